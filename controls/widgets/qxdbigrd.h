/*
 * Declares a data-aware grid that shows dataset records in rows and mapped fields in columns, plus
 * the helper types it works with. TqxGridDataLink overrides the TDataLink notifications and holds
 * the grid's field map and an unwritten-edit flag. Since the grid names it a friend, the link can
 * reach the grid's protected data-event methods. Each mapped field gets one TqxColumn in columns_.
 * TqxInplaceEdit is the cell editor, with picture-mask entry, and TqxIButton sits in the indicator
 * title cell and sizes the indicator column. The scroll bar uses the record count and record
 * number fields near the end of the grid, and that count is taken in steps through the message
 * queue.
 */
#pragma once

#include "controls/base/qxdbedit.h"
#include "platform/db/db.h"
#include "platform/ui/buttons.h"
#include "platform/ui/grids.h"

#include <memory>
#include <string>
#include <vector>

// The library's data grid: records of a dataset in rows, its fields (or the
// grid's own field-layout lines) in columns. The grid reads only the records
// of its visible rows through the data link's buffer window.

class TqxCustomDBGrid;
class TImageList;

// Flags for the grid's look and behaviour, held as a TqxDBGridOptions set. Options returns a copy
// and SetOptions takes a whole set, so to change one flag, read the set, edit the copy and pass it
// back.
enum TqxDBGridOption {
    dgEditing,
    dgAlwaysShowEditor,
    dgTitles,
    dgIndicator,
    dgColumnResize,
    dgColLines,
    dgRowLines,
    dgTabs,
    dgRowSelect,
    dgAlwaysShowSelection,
    dgConfirmDelete,
    dgCancelOnExit,
    dgWordWrap,
    dgPerfectRowFit,
    dgMultiSelect,
    dgShowFooter,
    dgFooter3DCells,
    dgNoLimitColSize,
    dgTrailingEllipsis
};
using TqxDBGridOptions = TSet<TqxDBGridOption>;
// keyOptions_ below starts with dgAllowDelete and dgAllowInsert on and dgEnterToTab off.
enum TqxDBGridKeyOption { dgEnterToTab, dgAllowDelete, dgAllowInsert };
using TqxDBGridKeyOptions = TSet<TqxDBGridKeyOption>;
enum TqxMultiSelectOption { msoAutoUnselect, msoShiftSelect };
using TqxMultiSelectOptions = TSet<TqxMultiSelectOption>;
enum TqxEditControlOption { ecoCheckboxSingleClick, ecoSearchOwnerForm, ecoDisableCustomControls, ecoDisableDateTimePicker };
using TqxEditControlOptions = TSet<TqxEditControlOption>;
// memoAttributes_ below starts with mSizeable and mWordWrap on.
enum TqxMemoAttribute { mSizeable, mWordWrap, mGridShow, mViewOnly, mDisableDialog };
using TqxMemoAttributes = TSet<TqxMemoAttribute>;
enum TIndicatorColorType { icBlack, icYellow };

// Per-title image settings. An OnCalcTitleImage handler gets them by reference and can change them
// for the title it is called for. Every title starts from these defaults.
struct TqxTitleImageAttributes {
    // The default is -1, not any image list index.
    int ImageIndex = -1;
    int Placement = 1; // 0 left, 1 right, 2 centre
    int Margin = 3;
};

using TCalcCellColorsEvent = TEvent<TObject *, TField *, TGridDrawState, bool, TFont *, TBrush *>;
using TCalcTitleAttributesEvent = TEvent<TObject *, const std::string &, TFont *, TBrush *, TAlignment &>;
using TColWidthChangedEvent = TEvent<TObject *, int>;
using TTitleButtonClickEvent = TEvent<TObject *, const std::string &>;
using TqxDrawDataCellEvent = TEvent<TObject *, const TRect &, TField *, TGridDrawState>;
using TqxCalcTitleImageEvent = TEvent<TObject *, TField *, TqxTitleImageAttributes &>;
using TDrawFooterCellEvent = TEvent<TObject *, TCanvas *, TRect, TField *, const std::string &, bool &>;
using TqxDrawTitleCellEvent = TEvent<TObject *, TCanvas *, TField *, TRect, bool &>;
using TqxFieldChangedEvent = TEvent<TObject *, TField *>;
using TqxValidateEvent = TEvent<TObject *, bool>;
using TqxLeftColChangedEvent = TEvent<TObject *, int>;

// One data column: its field and its footer text.
class TqxColumn
{
public:
    // Keeps the grid pointer and the field name. The column does not own the grid; the grid owns
    // its columns through columns_.
    TqxColumn(TqxCustomDBGrid *grid, const std::string &fieldName);
    const std::string &FieldName() const { return fieldName_; }
    const std::string &FooterValue() const { return footerValue_; }
    void SetFooterValue(const std::string &value);
    TqxCustomDBGrid *Grid() const { return grid_; }

private:
    // Lets the grid write grid_, fieldName_ and footerValue_ directly, without the setter.
    friend class TqxCustomDBGrid;
    TqxCustomDBGrid *grid_;
    std::string fieldName_;
    std::string footerValue_;
};

// The grid's link: the field map (dataset field indices, one per column)
// and whether the grid holds an edit not yet written.
class TqxGridDataLink : public TDataLink
{
public:
    // The grid owns the link through its link_ member, and the link only keeps a plain pointer
    // back to that grid.
    explicit TqxGridDataLink(TqxCustomDBGrid *grid);
    ~TqxGridDataLink() override;

    bool AddMapping(const std::string &fieldName);
    void ClearMapping();
    // Counts the entries of map_, which can differ from the separately stored capacity_.
    int FieldCount() const { return static_cast<int>(map_.size()); }
    int Capacity() const { return capacity_; }
    // Range: a column outside map_ gives -1 rather than an index, so callers must check for it
    // before using the result against the dataset.
    int FieldIndex(int column) const; // -1 outside the map
    bool Modified() const { return modified_; }
    // Sets the flag only. Clearing it is left to other members such as Reset, which are declared
    // here and defined elsewhere.
    void SetModified() { modified_ = true; }
    void Reset();
    bool InUpdateData() const { return inUpdateData_; }

protected:
    // TDataLink's notification overrides, which the data-link machinery calls when the dataset's
    // state, position, layout or current record changes.
    void ActiveChanged() override;
    void DataSetChanged() override;
    void DataSetScrolled(int distance) override;
    void EditingChanged() override;
    void LayoutChanged() override;
    void RecordChanged(TField *field) override;
    void UpdateData() override;

private:
    TqxCustomDBGrid *grid_;
    std::vector<int> map_;
    int capacity_ = 0;
    bool modified_ = false;
    bool inUpdateData_ = false;
};

// The in-place editor with picture-mask entry.
class TqxInplaceEdit : public TInplaceEdit
{
public:
    explicit TqxInplaceEdit(TComponent *owner);
    ~TqxInplaceEdit() override;
    // ClassType returns the address of this static object, so a type test on an editor compares
    // against TqxInplaceEdit::Class.
    static const TMetaClass Class;
    const TMetaClass *ClassType() const override { return &Class; }

    // The picture belongs to the editor through picture_. The returned pointer is valid only while
    // this editor exists, and it is null when no picture was created.
    TqxDBPicture *Picture() const { return picture_.get(); }
    bool UsePicture() const { return usePicture_; }
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool wordWrap);
    bool EditorHasPicture() const;
    // True for an empty text or an editor without a picture; otherwise
    // whether the text fills the picture. Tells OnCheckValue.
    bool CellEditorValid(const std::string &text);

protected:
    void CreateParams(TCreateParams &params) override;
    void WMSetFocus(TMessage &message) override;
    void KeyDown(uint16_t &key, TShiftState shift) override;
    void KeyUp(uint16_t &key, TShiftState shift) override;
    void KeyPress(char32_t &key) override;
    void WMPaste(TMessage &message) override;

private:
    TqxCustomDBGrid *dbGrid_;
    std::unique_ptr<TqxDBPicture> picture_;
    // Starts true, and wordWrap_ starts false.
    bool usePicture_ = true;
    bool wordWrap_ = false;
    void CheckValue(bool passes);
};

// A button in the grid's indicator title cell. Placed in a grid, it sets
// the indicator column's width to its own width - 1 and follows its size.
class TqxIButton : public TSpeedButton
{
public:
    explicit TqxIButton(TComponent *owner);
    static const TMetaClass Class;
    const TMetaClass *ClassType() const override { return &Class; }
    // Overridden so that a size change of the button can reach the grid's indicator column, as the
    // class comment describes.
    void SetBounds(int left, int top, int width, int height) override;

protected:
    void Loaded() override;
};

// The grid control itself. Dataset notifications come in through link_. Layout setters and the
// platform grid's overrides for drawing, editing, keys and mouse live on this class. Derived
// classes refine the virtual hooks, such as the multi-selection and control-info members.
class TqxCustomDBGrid : public TCustomGrid
{
public:
    explicit TqxCustomDBGrid(TComponent *owner);
    ~TqxCustomDBGrid() override;
    static const TMetaClass Class;
    const TMetaClass *ClassType() const override { return &Class; }

    // Data
    TDataSource *DataSource() const;
    void SetDataSource(TDataSource *source);
    // The link is owned by the grid through link_, so the pointer lives as long as the grid does.
    TqxGridDataLink *DataLink() const { return link_.get(); }
    TField *GetColField(int dataCol) const;
    TField *SelectedField() const;
    int SelectedIndex() const; // the current data column
    TqxColumn *ColumnByName(const std::string &fieldName) const;
    // Counts the TqxColumn objects in columns_.
    int ColumnCount() const { return static_cast<int>(columns_.size()); }
    TqxColumn *Columns(int dataCol) const;
    void UpdateData();
    void SelectField(int dataCol);

    // Layout
    TStrings *Selected() const { return selected_.get(); }
    void SetSelected(TStrings *lines);
    TStrings *ControlType() const { return controlType_.get(); }
    void SetControlType(TStrings *lines);
    bool ControlInfoInDataset() const { return controlInfoInDataset_; }
    void SetControlInfoInDataset(bool on) { controlInfoInDataset_ = on; }
    bool UseTFields() const { return useTFields_; }
    void SetUseTFields(bool on);
    TqxDBGridOptions Options() const { return options_; }
    void SetOptions(TqxDBGridOptions options);
    TqxDBGridKeyOptions KeyOptions() const { return keyOptions_; }
    void SetKeyOptions(TqxDBGridKeyOptions options) { keyOptions_ = options; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool EditCalculated() const { return editCalculated_; }
    void SetEditCalculated(bool on);
    bool DefaultDrawing() const { return dbDefaultDrawing_; }
    void SetDefaultDrawing(bool on);
    int RowHeightPercent() const { return rowHeightPercent_; }
    void SetRowHeightPercent(int percent);
    int TitleLines() const { return titleLines_; }
    void SetTitleLines(int lines);
    TAlignment TitleAlignment() const { return titleAlignment_; }
    void SetTitleAlignment(TAlignment alignment);
    TFont *TitleFont() const { return titleFont_.get(); }
    void SetTitleFont(TFont *font);
    TColor TitleColor() const { return titleColor_; }
    void SetTitleColor(TColor color);
    bool TitleButtons() const { return titleButtons_; }
    void SetTitleButtons(bool on) { titleButtons_ = on; }
    TIndicatorColorType IndicatorColor() const { return indicatorColor_; }
    void SetIndicatorColor(TIndicatorColorType color);
    TColor FooterColor() const { return footerColor_; }
    void SetFooterColor(TColor color);
    TColor FooterCellColor() const { return footerCellColor_; }
    void SetFooterCellColor(TColor color);
    int FooterHeight() const { return footerHeight_; }
    void SetFooterHeight(int height);
    int DragVertOffset() const { return dragVertOffset_; }
    void SetDragVertOffset(int offset) { dragVertOffset_ = offset; }
    bool ShowVertScrollBar() const { return showVertScrollBar_; }
    void SetShowVertScrollBar(bool on);
    bool ShowHorzScrollBar() const;
    void SetShowHorzScrollBar(bool on);
    TqxMemoAttributes MemoAttributes() const { return memoAttributes_; }
    // Virtual, unlike the other setters, so a derived grid can react to a change of memo
    // attributes.
    virtual void SetMemoAttributes(TqxMemoAttributes attributes);
    TImageList *ImageList() const { return imageList_; }
    void SetImageList(TImageList *list);
    TImageList *TitleImageList() const { return titleImageList_; }
    void SetTitleImageList(TImageList *list);
    int IndicatorWidth() const { return indicatorWidth_; }
    // The button of the indicator title cell; streamed as the grid's child
    // control, not as a property.
    TqxIButton *IndicatorButton() const { return indicatorButton_; }
    void SetIndicatorButton(TqxIButton *button);
    // The button's offset from the top of the title row.
    int IndicatorButtonTop() const { return buttonTop_; }
    int TitleOffset() const { return titleOffset_; }
    int IndicatorOffset() const { return indicatorOffset_; }
    // Forwards to the platform grid's DefaultRowHeight.
    int DefaultDataRowHeight() const { return DefaultRowHeight(); }
    TRect ClientRect() const override;
    TRect GetFooterRect() const;

    // Events
    TNotifyEvent OnRowChanged;
    TNotifyEvent OnCellChanged;
    TNotifyEvent OnTopRowChanged;
    TNotifyEvent OnColEnter;
    TNotifyEvent OnColExit;
    TNotifyEvent OnUpdateFooter;
    TCalcCellColorsEvent OnCalcCellColors;
    // The alignment is passed by reference, so a handler can change how that title is aligned.
    TCalcTitleAttributesEvent OnCalcTitleAttributes;
    TColWidthChangedEvent OnColWidthChanged;
    TTitleButtonClickEvent OnTitleButtonClick;
    TqxDrawDataCellEvent OnDrawDataCell;
    TqxCalcTitleImageEvent OnCalcTitleImage;
    // The bool is passed by reference, so the handler returns a result through it to the grid.
    TDrawFooterCellEvent OnDrawFooterCell;
    TqxDrawTitleCellEvent OnDrawTitleCell;
    TqxFieldChangedEvent OnFieldChanged;
    TqxValidateEvent OnCheckValue;
    TMovedEvent OnColumnMoved;
    TqxLeftColChangedEvent OnLeftColChanged;

    // The text of the cell being edited.
    const std::string &EditText() const { return editText_; }
    // Whether the grid is the active control of its form.
    bool IsActiveControl() const;

protected:
    // Layout
    virtual void LayoutChanged();
    virtual void DefineFieldMap();
    virtual void SetColumnAttributes();
    virtual void UpdateRowHeights();
    void UpdateRowCount();
    void UpdateActive();
    void UpdateScrollBar();
    void WriteColumnWidths();
    // The index parameter is optional; pass nullptr (the default) when only the line itself is
    // wanted.
    bool SelectedLineOf(const std::string &fieldName, std::string &line, int *index = nullptr) const;
    bool ColumnReadOnlyBySelected(int dataCol) const;

    // Data events
    virtual void LinkActive(bool value);
    virtual void DataChanged();
    virtual void Scroll(int distance);
    virtual void EditingChanged();
    virtual void RecordChanged(TField *field);
    virtual void FieldChanged(TField *field);
    virtual void TopRowChanged();
    virtual void RowChanged();
    virtual void CellChanged();
    virtual void CheckRowChanged();
    virtual void UpdateFooter();
    virtual void CheckUpdateFooter();
    virtual void FlushEdit();
    virtual void ColEnter();
    virtual void ColExit();
    // The base grid always allows cancelling on exit; a derived grid can override this to refuse.
    virtual bool CanCancelOnExit() { return true; }

    // Cells
    virtual bool IsCustomCell(int col, int row);
    virtual bool IsMemoCell(int col, int row);
    virtual void GetControlInfo(const std::string &fieldName, std::string &controlType, std::string &parameters);
    virtual void GetFieldText(int dataCol, std::string &text);
    virtual bool HighlightCell(int dataCol, int dataRow, TGridDrawState state);
    // The base grid has no multi-selection: IsSelectedRow and IsSelectedRecord always return
    // false, and the hooks below do nothing until a derived grid overrides them.
    virtual bool IsSelectedRow(int dataRow) { (void)dataRow; return false; }
    virtual bool IsSelectedRecord() { return false; }
    virtual void SelectRecord() {}
    virtual void UnselectRecord() {}
    virtual void UnselectAll() {}
    virtual void UpdateSelectionCache() {}
    virtual void HideControls() {}
    virtual TColor GetColumnColor(int col);
    virtual void DrawDataCell(const TRect &rect, TField *field, TGridDrawState state);
    virtual void DrawCheckBox(const TRect &rect, bool checked, bool readOnlyColumn);
    // Draws the cell kinds of the library (Bitmap, ImageIndex, CheckBox);
    // false when the cell is of none of them.
    virtual bool DrawCustomCell(int col, int row, const TRect &rect, TGridDrawState state);
    void DrawTitleCell(int col, const TRect &rect);
    void DrawIndicator(const TRect &rect);
    void DrawFooter();
    void InvalidateFooter();

    // The platform grid
    void DrawCell(int col, int row, const TRect &rect, TGridDrawState state) override;
    void Paint() override;
    bool SelectCell(int col, int row) override;
    TInplaceEdit *CreateEditor() override;
    bool CanEditAcceptKey(char32_t key) override;
    bool CanEditModify() override;
    bool CanEditShow() override;
    std::string GetEditText(int col, int row) override;
    void SetEditText(int col, int row, const std::string &value) override;
    std::string GetEditMask(int col, int row) override;
    int GetEditLimit() override;
    void ColWidthsChanged() override;
    void TopLeftChanged() override;
    void KeyDown(uint16_t &key, TShiftState shift) override;
    void KeyPress(char32_t &key) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void WMVScroll(TMessage &message) override;
    void Dispatch(TMessage &message) override;
    void CMExit(TMessage &message) override;
    void CreateWnd() override;
    void Loaded() override;
    void Notification(TComponent *component, TOperation operation) override;
    void CMFontChanged(TMessage &message) override;
    virtual void ColumnMoved(int fromIndex, int toIndex) override;
    void DoExit() override;

    // Record moves of the keys
    void NextRecord(bool appendAtEnd);
    void PriorRecord();
    void TabMove(bool back);
    void CancelEdit();

    friend class TqxGridDataLink;
    friend class TqxInplaceEdit;
    friend class TqxColumn;

    // Owned parts: the link, one TqxColumn per data column, the two string lists behind Selected
    // and ControlType, and the title font.
    std::unique_ptr<TqxGridDataLink> link_;
    std::vector<std::unique_ptr<TqxColumn>> columns_;
    std::unique_ptr<TqxColumn> emptyColumn_;
    std::unique_ptr<TStringList> selected_;
    std::unique_ptr<TStringList> controlType_;
    std::unique_ptr<TFont> titleFont_;
    TqxDBGridOptions options_;
    // Default key options: deleting and inserting are allowed, and Enter does not act as Tab.
    TqxDBGridKeyOptions keyOptions_ { dgAllowDelete, dgAllowInsert };
    TqxMemoAttributes memoAttributes_ { mSizeable, mWordWrap };
    bool controlInfoInDataset_ = true;
    bool useTFields_ = true;
    bool readOnly_ = false;
    bool editCalculated_ = false;
    bool dbDefaultDrawing_ = true;
    bool titleButtons_ = false;
    bool showVertScrollBar_ = true;
    int rowHeightPercent_ = 100;
    int titleLines_ = 1;
    TAlignment titleAlignment_ = taLeftJustify;
    TColor titleColor_ = clBtnFace;
    TIndicatorColorType indicatorColor_ = icBlack;
    TColor footerColor_ = clBtnFace;
    TColor footerCellColor_ = clBtnFace;
    int footerHeight_ = 0;
    int dragVertOffset_ = 15;
    // Plain pointers set through SetImageList and SetTitleImageList, unlike the unique_ptr members
    // above.
    TImageList *imageList_ = nullptr;
    TImageList *titleImageList_ = nullptr;

    int titleOffset_ = 1;
    int indicatorOffset_ = 1;
    // The indicator column's width, which TqxIButton can overwrite from its own width through the
    // friend access granted below.
    int indicatorWidth_ = 11;
    // Set through SetIndicatorButton. It is null until a button is placed, so code that uses it
    // must check for null.
    TqxIButton *indicatorButton_ = nullptr;
    int buttonTop_ = 2;
    friend class TqxIButton;
    std::string editText_;
    // The last bookmark is meaningful only while haveLastBookmark_ is true.
    TBookmark lastBookmark_;
    bool haveLastBookmark_ = false;
    TBookmark lastMasterBookmark_;
    bool footerPending_ = false;
    int lastEnteredCol_ = -1;
    bool colEnterDeferred_ = false;
    bool inLayout_ = false;
    bool inRowCount_ = false;
    bool inColExit_ = false;
    // Mouse-press state: the pressed cell (-1 when none), whether the mouse has moved since the
    // press, and where the press happened.
    int pressedCol_ = -1, pressedRow_ = -1;
    bool pressedMoved_ = false;
    int pressX_ = 0, pressY_ = 0;
    // Column dragging and column-border resizing each have their own flag and starting column.
    bool dragging_ = false;
    int dragFrom_ = -1;
    bool borderPress_ = false;
    int borderCol_ = 0;
    // Flags that guard the order in which the row, cell and field change events fire.
    bool holdCellChanged_ = false;
    bool rowChangedInStep_ = false;
    bool fieldChangedFired_ = false;
    int visibleRows_ = 0;
    int vertPos_ = -1;
    // For the scroll bar: the dataset's record count and the current record's
    // number (-1: ask the dataset again), and the link's active record then.
    bool textMapped_ = false; // GetFieldText gave a cell control's text: drawn left-aligned
    int recordCount_ = -1;
    int recNo_ = -1;
    int recNoActive_ = 0;
    bool countPosted_ = false; // a step of the count waits in the message queue
    int countStepRows_ = 0; // rows the last step counted through
    int droppedAt_ = -1; // a thumb let go before the count was known: its record is gone to once it is
    // Together with countPosted_, countStepRows_ and droppedAt_, these carry the record count in
    // steps through the message queue. A thumb released before the count is known is then served
    // by GoToThumbPosition once the count arrives.
    void CountRecordsLater();
    void WMCountRecords(TMessage &message);
    bool CountForTheThumb(bool &failed);
    void GoToThumbPosition(int pos);
};
