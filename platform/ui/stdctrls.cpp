/*
 * Builds the standard controls on Qt widgets. Each windowed control keeps its settings in a
 * private Impl or in its own members while it has no window. CreateWindowHandle then makes a
 * TBridge widget, hands it to TQtBoundary::SetWidget, pushes the stored settings into it and wires
 * its signals through ConnectGuarded; from then on the getters ask the widget. Edit and list
 * messages (EM_*, LB_*, WM_CHAR, clipboard) reach the widget either through the controls' Dispatch
 * or, for edits, through the EditDefault translations near the end. Flags named creating, filling,
 * settingIndex and pulling mark changes the program makes, so that only the user's changes raise
 * Change or Click.
 */
#include "platform/ui/stdctrls.h"

#include "platform/classes/typinfo.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/utf8.h"
#include "platform/ui/forms.h"
#include "platform/ui/graphics_p.h"
#include "platform/ui/itemstrings_p.h"
#include "platform/ui/menus.h"
#include "platform/ui/qtbridge_p.h"

#include <QAbstractListModel>
#include <QComboBox>
#include <QLineEdit>
#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QKeySequence>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTextBlock>

#include <algorithm>
#include <cstring>

// Each metaclass names its parent's, so every class here chains through its Custom base up to
// TGraphicControl or TWinControl.
const TMetaClass TCustomLabel::Class { "TCustomLabel", &TGraphicControl::Class };
const TMetaClass TLabel::Class { "TLabel", &TCustomLabel::Class };
const TMetaClass TStaticText::Class { "TStaticText", &TWinControl::Class };
const TMetaClass TCustomGroupBox::Class { "TCustomGroupBox", &TWinControl::Class };
const TMetaClass TGroupBox::Class { "TGroupBox", &TCustomGroupBox::Class };
const TMetaClass TButton::Class { "TButton", &TWinControl::Class };
const TMetaClass TCustomEdit::Class { "TCustomEdit", &TWinControl::Class };
const TMetaClass TEdit::Class { "TEdit", &TCustomEdit::Class };
const TMetaClass TCustomMemo::Class { "TCustomMemo", &TCustomEdit::Class };
const TMetaClass TMemo::Class { "TMemo", &TCustomMemo::Class };
const TMetaClass TCustomComboBox::Class { "TCustomComboBox", &TWinControl::Class };
const TMetaClass TComboBox::Class { "TComboBox", &TCustomComboBox::Class };
const TMetaClass TCustomListBox::Class { "TCustomListBox", &TWinControl::Class };
const TMetaClass TListBox::Class { "TListBox", &TCustomListBox::Class };

// clang-format off
namespace {

// Name tables for the published enumerations, and the identifiers that ModalResult accepts, used
// by the registrars below.
const TEnumNames AlignmentNames = {"taLeftJustify", "taRightJustify", "taCenter"};
const TEnumNames LayoutNames = {"tlTop", "tlCenter", "tlBottom"};
const TEnumNames CharCaseNames = {"ecNormal", "ecUpperCase", "ecLowerCase"};
const TEnumNames BorderStyleNames = {"bsNone", "bsSingle"};
const TEnumNames StaticBorderNames = {"sbsNone", "sbsSingle", "sbsSunken"};
const TEnumNames ScrollStyleNames = {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"};
const TEnumNames ListBoxStyleNames = {"lbStandard", "lbOwnerDrawFixed", "lbOwnerDrawVariable"};
const TEnumNames ComboBoxStyleNames = {"csDropDown", "csSimple", "csDropDownList", "csOwnerDrawFixed", "csOwnerDrawVariable"};
const TIdentMap ModalResultIdents = {{"mrNone", mrNone}, {"mrOk", mrOk}, {"mrCancel", mrCancel},
                                     {"mrAbort", mrAbort}, {"mrRetry", mrRetry}, {"mrIgnore", mrIgnore},
                                     {"mrYes", mrYes}, {"mrNo", mrNo}, {"mrAll", mrAll},
                                     {"mrNoToAll", mrNoToAll}, {"mrYesToAll", mrYesToAll}};

using PL = TPublish<TCustomLabel>;
// The Custom classes register with empty lists. The published properties, with their getters,
// setters and defaults, are listed on the final classes and point at the Custom class members.
const TClassRegistrar<TCustomLabel> customLabelRegistrar({});
const TClassRegistrar<TLabel> labelRegistrar({
    //           name            getter                        setter                          default
    PL::String  ("Caption",      &TCustomLabel::Caption,       &TCustomLabel::SetCaption,      ""),
    PL::Enum    ("Alignment",    AlignmentNames,
                                 &TCustomLabel::Alignment,     &TCustomLabel::SetAlignment,    taLeftJustify),
    PL::Boolean ("AutoSize",     &TCustomLabel::AutoSize,      &TCustomLabel::SetAutoSize,     true),
    PL::Enum    ("Layout",       LayoutNames,
                                 &TCustomLabel::Layout,        &TCustomLabel::SetLayout,       tlTop),
    PL::Boolean ("Transparent",  &TCustomLabel::Transparent,   &TCustomLabel::SetTransparent,  false),
    PL::Boolean ("WordWrap",     &TCustomLabel::WordWrap,      &TCustomLabel::SetWordWrap,     false),
    PL::Boolean ("ShowAccelChar", &TCustomLabel::ShowAccelChar, &TCustomLabel::SetShowAccelChar, true),
    PL::Component("FocusControl", &TCustomLabel::FocusControl, &TCustomLabel::SetFocusControl),
});

using PS = TPublish<TStaticText>;
const TClassRegistrar<TStaticText> staticTextRegistrar({
    PS::String  ("Caption",      &TStaticText::Caption,        &TStaticText::SetCaption,       ""),
    PS::Enum    ("Alignment",    AlignmentNames,
                                 &TStaticText::Alignment,      &TStaticText::SetAlignment,     taLeftJustify),
    PS::Boolean ("AutoSize",     &TStaticText::AutoSize,       &TStaticText::SetAutoSize,      true),
    PS::Enum    ("BorderStyle",  StaticBorderNames,
                                 &TStaticText::BorderStyle,    &TStaticText::SetBorderStyle,   sbsNone),
    PS::Boolean ("ShowAccelChar", &TStaticText::ShowAccelChar, &TStaticText::SetShowAccelChar, true),
});

using PG = TPublish<TGroupBox>;
const TClassRegistrar<TGroupBox> groupBoxRegistrar({
    PG::String  ("Caption",      &TGroupBox::Caption,          &TGroupBox::SetCaption,         ""),
});

using PB = TPublish<TButton>;
// WithIdents attaches ModalResultIdents to ModalResult, so the property is paired with the names
// mrNone to mrYesToAll as well as its number.
const TClassRegistrar<TButton> buttonRegistrar({
    PB::String  ("Caption",      &TButton::Caption,            &TButton::SetCaption,           ""),
    PB::Boolean ("Default",      &TButton::Default,            &TButton::SetDefault,           false),
    PB::Boolean ("Cancel",       &TButton::Cancel,             &TButton::SetCancel,            false),
    PB::Integer ("ModalResult",  &TButton::ModalResult,        &TButton::SetModalResult,       0).WithIdents(ModalResultIdents),
});

using PE = TPublish<TCustomEdit>;
const TClassRegistrar<TCustomEdit> customEditRegistrar({
    PE::Boolean ("AutoSelect",   &TCustomEdit::AutoSelect,     &TCustomEdit::SetAutoSelect,    true),
    PE::Boolean ("AutoSize",     &TCustomEdit::AutoSize,       &TCustomEdit::SetAutoSize,      true),
    PE::Enum    ("BorderStyle",  BorderStyleNames,
                                 &TCustomEdit::BorderStyle,    &TCustomEdit::SetBorderStyle,   bsSingle),
    PE::Enum    ("CharCase",     CharCaseNames,
                                 &TCustomEdit::CharCase,       &TCustomEdit::SetCharCase,      ecNormal),
    PE::Boolean ("HideSelection", &TCustomEdit::HideSelection, &TCustomEdit::SetHideSelection, true),
    PE::Integer ("MaxLength",    &TCustomEdit::MaxLength,      &TCustomEdit::SetMaxLength,     0),
    PE::String  ("PasswordChar", &TCustomEdit::PasswordChar,   &TCustomEdit::SetPasswordChar,  ""),
    PE::Boolean ("ReadOnly",     &TCustomEdit::ReadOnly,       &TCustomEdit::SetReadOnly,      false),
    PE::Event   ("OnChange",     &TCustomEdit::OnChange),
});
using PT = TPublish<TEdit>;
const TClassRegistrar<TEdit> editRegistrar({
    PT::String  ("Text",         &TEdit::Text,                 &TEdit::SetText,                ""),
});

using PM = TPublish<TCustomMemo>;
const TClassRegistrar<TCustomMemo> customMemoRegistrar({});
const TClassRegistrar<TMemo> memoRegistrar({
    PM::Enum    ("Alignment",    AlignmentNames,
                                 &TCustomMemo::Alignment,      &TCustomMemo::SetAlignment,     taLeftJustify),
    PM::Strings ("Lines",        &TCustomMemo::Lines),
    PM::Enum    ("ScrollBars",   ScrollStyleNames,
                                 &TCustomMemo::ScrollBars,     &TCustomMemo::SetScrollBars,    ssNone),
    PM::Boolean ("WantReturns",  &TCustomMemo::WantReturns,    &TCustomMemo::SetWantReturns,   true),
    PM::Boolean ("WantTabs",     &TCustomMemo::WantTabs,       &TCustomMemo::SetWantTabs,      false),
    PM::Boolean ("WordWrap",     &TCustomMemo::WordWrap,       &TCustomMemo::SetWordWrap,      true),
});

using PC = TPublish<TCustomComboBox>;
const TClassRegistrar<TCustomComboBox> customComboBoxRegistrar({});
const TClassRegistrar<TComboBox> comboBoxRegistrar({
    PC::Integer ("DropDownCount", &TCustomComboBox::DropDownCount, &TCustomComboBox::SetDropDownCount, 8),
    PC::Strings ("Items",        &TCustomComboBox::Items),
    PC::Integer ("ItemIndex",    &TCustomComboBox::ItemIndex,   &TCustomComboBox::SetItemIndex,   -1),
    PC::Enum    ("Style",        ComboBoxStyleNames,
                                 &TCustomComboBox::Style,       &TCustomComboBox::SetStyle,       csDropDown),
    PC::Event   ("OnChange",     &TCustomComboBox::OnChange),
    PC::Event   ("OnDropDown",   &TCustomComboBox::OnDropDown),
});

using PX = TPublish<TCustomListBox>;
const TClassRegistrar<TCustomListBox> customListBoxRegistrar({});
// The ItemHeight default of 16 matches ListImpl's starting itemHeight.
const TClassRegistrar<TListBox> listBoxRegistrar({
    PX::Enum    ("BorderStyle",  BorderStyleNames,
                                 &TCustomListBox::BorderStyle, &TCustomListBox::SetBorderStyle, bsSingle),
    PX::Boolean ("IntegralHeight", &TCustomListBox::IntegralHeight, &TCustomListBox::SetIntegralHeight, false),
    PX::Integer ("ItemHeight",   &TCustomListBox::ItemHeight,  &TCustomListBox::SetItemHeight,  16),
    PX::Strings ("Items",        &TCustomListBox::Items),
    PX::Boolean ("MultiSelect",  &TCustomListBox::MultiSelect, &TCustomListBox::SetMultiSelect, false),
    PX::Boolean ("Sorted",       &TCustomListBox::Sorted,      &TCustomListBox::SetSorted,      false),
    PX::Enum    ("Style",        ListBoxStyleNames,
                                 &TCustomListBox::Style,       &TCustomListBox::SetStyle,       lbStandard),
    PX::Event   ("OnDrawItem",   &TCustomListBox::OnDrawItem),
});

// Positions in a QString (UTF-16 units) and in characters (code points).
int CharsBefore(const QString &text, int units) { return static_cast<int>(text.left(units).toUcs4().size()); }
// Converts a count of characters (code points) into UTF-16 units from the start of text;
// CharsBefore above does the reverse. A high surrogate followed by another unit is one character
// of two units. The loop stops at the end of text, so a count past it gives text.size(). Example:
// for "a", a surrogate pair and "b" (four units), chars 2 gives 3 and chars 9 gives 4, while
// CharsBefore with units 3 gives 2.
int UnitsBefore(const QString &text, int chars)
{
    int units = 0;
    for (int i = 0; i < chars && units < text.size(); ++i)
        units += (text.at(units).isHighSurrogate() && units + 1 < text.size()) ? 2 : 1;
    return units;
}

// A single border is sunken on 3D controls and a plain line on flat ones.
void AddBorderStyle(TCreateParams &params, TBorderStyle border, bool ctl3D)
{
    // Only bsSingle adds a border; bsNone leaves the params as the base class made them.
    if (border != bsSingle)
        return;
    if (ctl3D)
        params.ExStyle |= WS_EX_CLIENTEDGE;
    else
        params.Style |= WS_BORDER;
}

// Reads back what AddBorderStyle set: the client edge becomes Qt's styled panel, a plain border
// becomes a box, and no border becomes no frame. The client edge wins when both are present.
QFrame::Shape FrameShapeOf(const TCreateParams &params)
{
    if (params.ExStyle & WS_EX_CLIENTEDGE)
        return QFrame::StyledPanel;
    return params.Style & WS_BORDER ? QFrame::Box : QFrame::NoFrame;
}

// Centre is chosen only when all of ES_CENTER's bits are set and ES_RIGHT is clear. ES_RIGHT, or
// WS_EX_RIGHT in the extended style, gives right alignment; anything else is left.
Qt::Alignment EditAlignmentOf(uint32_t style, uint32_t exStyle)
{
    if ((style & ES_CENTER) == ES_CENTER && !(style & ES_RIGHT))
        return Qt::AlignHCenter;
    if ((style & ES_RIGHT) || (exStyle & WS_EX_RIGHT))
        return Qt::AlignRight;
    return Qt::AlignLeft;
}

} // namespace
// clang-format on

// ---- Labels ---------------------------------------------------------------------------

struct TCustomLabel::Impl {
    // A label has no widget, so its state lives only here, and Paint and AdjustBounds read it each
    // time they run.
    TAlignment alignment = taLeftJustify;
    bool autoSize = true;
    TTextLayout layout = tlTop;
    bool transparent = false;
    bool wordWrap = false;
    bool showAccelChar = true;
    TWinControl *focusControl = nullptr;
};

TCustomLabel::TCustomLabel(TComponent *owner)
    : TGraphicControl(owner)
    , l(std::make_unique<Impl>())
{
    // 65 by 17 is the starting size; AutoSize replaces it once the caption and font are known.
    SetBounds(0, 0, 65, 17);
    SetParentColor(true);
}

TCustomLabel::~TCustomLabel() = default;

TAlignment TCustomLabel::Alignment() const
{
    return l->alignment;
}
void TCustomLabel::SetAlignment(TAlignment alignment)
{
    // Alignment only repaints; the size is recomputed by the next AdjustBounds.
    l->alignment = alignment;
    Invalidate();
}
bool TCustomLabel::AutoSize() const
{
    return l->autoSize;
}
void TCustomLabel::SetAutoSize(bool autoSize)
{
    // Turning AutoSize on resizes at once; turning it off keeps the current bounds, because
    // AdjustBounds then returns early.
    l->autoSize = autoSize;
    AdjustBounds();
}
TTextLayout TCustomLabel::Layout() const
{
    return l->layout;
}
void TCustomLabel::SetLayout(TTextLayout layout)
{
    l->layout = layout;
    Invalidate();
}
bool TCustomLabel::Transparent() const
{
    return l->transparent;
}
void TCustomLabel::SetTransparent(bool transparent)
{
    l->transparent = transparent;
    Invalidate();
}
bool TCustomLabel::WordWrap() const
{
    return l->wordWrap;
}
void TCustomLabel::SetWordWrap(bool wordWrap)
{
    // Word wrap changes both the measured height and the drawing format, so the label resizes and
    // repaints.
    l->wordWrap = wordWrap;
    AdjustBounds();
    Invalidate();
}
bool TCustomLabel::ShowAccelChar() const
{
    return l->showAccelChar;
}
void TCustomLabel::SetShowAccelChar(bool show)
{
    // The prefix character counts toward the measured width only when it is drawn, hence the
    // resize.
    l->showAccelChar = show;
    AdjustBounds();
    Invalidate();
}
TWinControl *TCustomLabel::FocusControl() const
{
    return l->focusControl;
}
void TCustomLabel::SetFocusControl(TWinControl *control)
{
    // FreeNotification has the target report its destruction to Notification below, which clears
    // the pointer. Choosing another target leaves the old one's notification in place;
    // Notification compares only with the current target.
    l->focusControl = control;
    if (control)
        control->FreeNotification(this);
}

void TCustomLabel::Notification(TComponent *component, TOperation operation)
{
    TGraphicControl::Notification(component, operation);
    if (operation == opRemove && component == l->focusControl)
        l->focusControl = nullptr;
}

void TCustomLabel::Dispatch(TMessage &message)
{
    // Only CM_DIALOGCHAR is handled here; every other message goes to the base.
    if (message.Msg != CM_DIALOGCHAR)
        return TGraphicControl::Dispatch(message);
    TWinControl *target = l->focusControl;
    // The label answers its accelerator by focusing FocusControl and setting Result to 1. With no
    // target, a disabled label, prefixes off, a character that is not the caption's accelerator,
    // or a target that cannot take the focus, Result is left alone for other controls to answer.
    if (target && Enabled() && l->showAccelChar && IsAccel(static_cast<char32_t>(message.WParam), Caption()) &&
        target->CanFocus()) {
        target->SetFocus();
        message.Result = 1;
    }
}

uint32_t TCustomLabel::DrawTextFormat() const
{
    // Builds the DrawText flags shared by Paint and AdjustBounds, so drawing and measuring agree
    // on alignment, wrapping and whether the prefix character is shown.
    uint32_t format = DT_EXPANDTABS;
    format |= l->alignment == taRightJustify ? DT_RIGHT : l->alignment == taCenter ? DT_CENTER : DT_LEFT;
    if (l->wordWrap)
        format |= DT_WORDBREAK;
    if (!l->showAccelChar)
        format |= DT_NOPREFIX;
    return format;
}

void TCustomLabel::Paint()
{
    TCanvas *canvas = Canvas();
    // An opaque label fills its client area with its colour first; a transparent one draws only
    // the text over what lies beneath.
    if (!l->transparent) {
        canvas->Brush()->SetColor(Color());
        canvas->FillRect(ClientRect());
    }
    if (!Enabled())
        canvas->Font()->SetColor(clGrayText);
    TRect rect = ClientRect();
    uint32_t format = DrawTextFormat();
    // For centre and bottom layouts the text is measured with DT_CALCRECT on a copy of the
    // rectangle, and the top edge moves down by the spare height. Example: a client height of 30
    // and text 14 high leave 16, so tlCenter moves the text down 8 and tlBottom moves it down 16.
    if (l->layout != tlTop) {
        TRect measure = rect;
        DrawText(canvas, Caption(), measure, format | DT_CALCRECT);
        int offset = rect.Height() - measure.Height();
        rect.Top += l->layout == tlCenter ? offset / 2 : offset;
    }
    DrawText(canvas, Caption(), rect, format);
}

void TCustomLabel::AdjustBounds()
{
    // Does nothing while loading; Loaded calls it again once every property is read, so the size
    // does not depend on the order in which properties were set.
    if (!l->autoSize || ComponentState().Contains(csLoading))
        return;
    TCanvas *canvas = Canvas();
    canvas->SetFont(Font());
    // Without word wrap the measuring rectangle is zero wide, so DT_CALCRECT reports the text's
    // natural width. With word wrap the current width is kept and only the height follows the
    // text.
    TRect rect = Bounds(0, 0, l->wordWrap ? Width() : 0, 0);
    // An empty caption is measured as one space, so the label keeps the height of one line instead
    // of shrinking to zero.
    std::string text = Caption().empty() ? " " : Caption();
    DrawText(canvas, text, rect, DrawTextFormat() | DT_CALCRECT);
    int width = l->wordWrap ? Width() : rect.Width();
    int left = Left();
    // A right-justified label keeps its right edge. Example: with Width 65 and a measured width of
    // 40, Left moves right by 25.
    if (l->alignment == taRightJustify && !l->wordWrap)
        left += Width() - width;
    SetBounds(left, Top(), width, rect.Height());
}

void TCustomLabel::CMTextChanged(TMessage &message)
{
    TGraphicControl::CMTextChanged(message);
    // A new caption changes the measured size.
    AdjustBounds();
}

void TCustomLabel::CMFontChanged(TMessage &message)
{
    TGraphicControl::CMFontChanged(message);
    AdjustBounds();
}

void TCustomLabel::Loaded()
{
    TGraphicControl::Loaded();
    // This is the deferred AdjustBounds that was skipped while csLoading was set.
    AdjustBounds();
}

TLabel::TLabel(TComponent *owner)
    : TCustomLabel(owner)
{
}

TCustomGroupBox::TCustomGroupBox(TComponent *owner)
    : TWinControl(owner)
{
    // A group box starts 185 by 105.
    SetBounds(0, 0, 185, 105);
}

void TCustomGroupBox::CreateWindowHandle(const TCreateParams &params)
{
    auto *group = new TBridge<QGroupBox>(this, TQtBoundary::ParentWidgetFor(this));
    // The title comes from the caption in the CreateParams.
    group->setTitle(QString::fromStdString(params.Caption));
    TQtBoundary::SetWidget(this, group);
}

// The controls inside keep clear of the frame and of the caption on its top edge.
void TCustomGroupBox::AdjustClientRect(TRect &rect) const
{
    // A temporary canvas with the box's font measures the height of one caption line. Example:
    // with a caption 16 high, the rectangle 0,0,185,105 becomes 2,16,183,103. It first moves 2 in
    // from every side, then its top moves down a further 16 - 2.
    TCanvas canvas;
    canvas.Font()->Assign(Font());
    int captionHeight = canvas.TextHeight("0");
    InflateRect(rect, -2, -2);
    rect.Top += captionHeight - 2;
}

TGroupBox::TGroupBox(TComponent *owner)
    : TCustomGroupBox(owner)
{
}

TStaticText::TStaticText(TComponent *owner)
    : TWinControl(owner)
{
    // Static text is the windowed counterpart of the label, drawn by a QLabel. Its setters store a
    // member and then call ApplyLook or AdjustBounds.
    SetBounds(0, 0, 65, 17);
    SetParentColor(true);
}

void TStaticText::SetAlignment(TAlignment alignment)
{
    alignment_ = alignment;
    ApplyLook();
}
void TStaticText::SetAutoSize(bool autoSize)
{
    autoSize_ = autoSize;
    AdjustBounds();
}
void TStaticText::SetBorderStyle(TStaticBorderStyle style)
{
    borderStyle_ = style;
    ApplyLook();
}
void TStaticText::SetShowAccelChar(bool show)
{
    showAccelChar_ = show;
    ApplyLook();
}

void TStaticText::CreateWindowHandle(const TCreateParams &params)
{
    auto *label = new TBridge<QLabel>(this, TQtBoundary::ParentWidgetFor(this));
    // The text set here is replaced at once by ApplyLook, which decides whether hotkey markers are
    // shown.
    label->setText(QString::fromStdString(params.Caption));
    TQtBoundary::SetWidget(this, label);
    ApplyLook();
}

void TStaticText::ApplyLook()
{
    auto *label = qobject_cast<QLabel *>(TQtBoundary::Widget(this));
    // Has no effect while there is no window; CreateWindowHandle calls it again once the QLabel
    // exists.
    if (!label)
        return;
    label->setAlignment((alignment_ == taRightJustify    ? Qt::AlignRight
                                : alignment_ == taCenter ? Qt::AlignHCenter
                                                         : Qt::AlignLeft)
        | Qt::AlignTop);
    // Plain text format keeps Qt from reading markup in the caption.
    label->setTextFormat(Qt::PlainText);
    label->setFrameStyle(borderStyle_ == sbsNone ? QFrame::NoFrame
            : borderStyle_ == sbsSingle          ? (QFrame::Box | QFrame::Plain)
                                                 : (QFrame::Panel | QFrame::Sunken));
    QString text = QString::fromStdString(Caption());
    // With ShowAccelChar on, StripHotkey removes the hotkey markers from the displayed text; with
    // it off, the caption is shown exactly.
    if (showAccelChar_)
        text = QString::fromStdString(StripHotkey(Caption()));
    label->setText(text);
}

void TStaticText::AdjustBounds()
{
    // Sizes to the text's advance width and line height, plus a frame of 2 on every side when
    // there is a border. Example: text 50 wide and 15 high with sbsSingle gives 54 by 19. Left and
    // Top stay where they are.
    if (!autoSize_ || ComponentState().Contains(csLoading))
        return;
    QFontMetrics metrics(TFontAccess::ToQFont(*Font()));
    QString text = QString::fromStdString(showAccelChar_ ? StripHotkey(Caption()) : Caption());
    int frame = borderStyle_ == sbsNone ? 0 : 2;
    SetBounds(Left(), Top(), metrics.horizontalAdvance(text) + 2 * frame, metrics.height() + 2 * frame);
}

void TStaticText::CMTextChanged(TMessage &message)
{
    TWinControl::CMTextChanged(message);
    // The caption must reach the QLabel before it is measured.
    ApplyLook();
    AdjustBounds();
}

void TStaticText::CMFontChanged(TMessage &message)
{
    TWinControl::CMFontChanged(message);
    AdjustBounds();
}

void TStaticText::Loaded()
{
    TWinControl::Loaded();
    AdjustBounds();
}

// ---- Buttons -------------------------------------------------------------------------------

TButton::TButton(TComponent *owner)
    : TWinControl(owner)
{
    SetBounds(0, 0, 75, 25);
    SetTabStop(true);
    SetColor(clBtnFace);
}

void TButton::SetDefault(bool value)
{
    default_ = value;
    // Only this button's look is updated, and it depends on which control the form has active. A
    // button with no parent form is passed null.
    TCustomForm *form = GetParentForm(this);
    ShowAsDefault(form ? form->ActiveControl() : nullptr);
}

// Enter presses the focused button, or the default one while no button has
// the focus: that button is the one drawn as default.
void TButton::ShowAsDefault(TWinControl *focused)
{
    // Example: while another button has the focus, this one is drawn non-default even with Default
    // set. While an edit has the focus, or nothing does, it is drawn as default exactly when
    // Default is set.
    const bool focusedButton = dynamic_cast<TButton *>(focused) != nullptr;
    if (auto *button = qobject_cast<QPushButton *>(TQtBoundary::Widget(this)))
        button->setDefault(focusedButton ? focused == this : default_);
}

void TButton::Click()
{
    // A button with a ModalResult sets it on its parent form and then runs the base Click. A
    // button with no parent form only runs the base Click.
    if (modalResult_ != mrNone)
        if (TCustomForm *form = GetParentForm(this))
            form->SetModalResult(modalResult_);
    TWinControl::Click();
}

void TButton::CreateWindowHandle(const TCreateParams &params)
{
    auto *button = new TBridge<QPushButton>(this, TQtBoundary::ParentWidgetFor(this));
    button->setText(QString::fromStdString(params.Caption));
    button->setShortcut(QKeySequence()); // see TControl::SetTextValue
    // Turning autoDefault off stops Qt from making a button default when it gets the focus, which
    // leaves the default look entirely to ShowAsDefault.
    button->setAutoDefault(false);
    button->setDefault(default_);
    TQtBoundary::SetWidget(this, button);
    // Qt's clicked signal reaches Click through ConnectGuarded, so an exception from the handler
    // goes to the application's handler and nothing runs once the control or widget is gone.
    ConnectGuarded(*button, button, &QPushButton::clicked, [this] { Click(); });
}

void TButton::Dispatch(TMessage &message)
{
    if (message.Msg == CM_DIALOGKEY) {
        TCustomForm *form = GetParentForm(this);
        bool focusedButton = form && dynamic_cast<TButton *>(form->ActiveControl());
        // Enter clicks this button when it has the focus, when it is the form's active control, or
        // when it is Default and no button is active. Escape clicks it when Cancel is set.
        bool mine = (message.WParam == VK_RETURN
                        && (Focused() || form->ActiveControl() == this || (default_ && !focusedButton)))
            || (message.WParam == VK_ESCAPE && cancel_);
        // Result 1 tells the sender the key was used. A button that cannot take the focus leaves
        // the key unanswered.
        if (mine && CanFocus()) {
            Click();
            message.Result = 1;
        }
        return;
    }
    if (message.Msg == BM_CLICK) {
        // BM_CLICK clicks directly, without the focus checks that the dialog keys use.
        Click();
        return;
    }
    if (message.Msg == CM_FOCUSCHANGED) {
        // CM_FOCUSCHANGED carries the newly focused control in LParam, and the default look
        // follows it.
        ShowAsDefault(reinterpret_cast<TWinControl *>(message.LParam));
        return;
    }
    if (message.Msg == CM_DIALOGCHAR) {
        // The caption's accelerator clicks the button, as Enter does, provided it can take the
        // focus.
        if (IsAccel(static_cast<char32_t>(message.WParam), Caption()) && CanFocus()) {
            Click();
            message.Result = 1;
        }
        return;
    }
    TWinControl::Dispatch(message);
}

bool TButton::WantsKey(uint16_t) const
{
    // The button claims no key as its own.
    return false;
}

// ---- Edits ----------------------------------------------------------------------------------

struct TCustomEdit::EditImpl {
    // The edit's settings, kept while there is no window and turned into styles by CreateParams
    // when one is made. maxLength 0 means no limit of the control's own; a line edit then gets
    // 32767.
    int maxLength = 0;
    bool readOnly = false;
    bool modified = false;
    std::string passwordChar;
    TEditCharCase charCase = ecNormal;
    bool autoSelect = true;
    bool autoSize = true;
    TBorderStyle borderStyle = bsSingle;
    bool hideSelection = true;
    TAlignment alignment = taLeftJustify;
    bool creating = false; // the first text of a new window is no change
    // Multi-line edits (memos)
    bool multiLine = false;
    TScrollStyle scrollBars = ssNone;
    bool wantReturns = true;
    bool wantTabs = false;
    bool wordWrap = true;
    std::function<void()> nativeChanged; // a memo refreshes its lines
};

TCustomEdit::TCustomEdit(TComponent *owner)
    : TWinControl(owner)
    , e(std::make_unique<EditImpl>())
{
    SetBounds(0, 0, 121, 25);
    SetTabStop(true);
    SetColor(clWindow);
}

TCustomEdit::~TCustomEdit() = default;

namespace
{
QLineEdit *LineOf(const TControl *control)
{
    // Each of these returns null while there is no window, or when the widget is of the other
    // kind.
    return qobject_cast<QLineEdit *>(TQtBoundary::Widget(control));
}
QPlainTextEdit *PlainOf(const TControl *control)
{
    return qobject_cast<QPlainTextEdit *>(TQtBoundary::Widget(control));
}
// The selection of a native edit of another kind, as it answers EM_GETSEL.
std::pair<uint32_t, uint32_t> SelectionByMessage(const TCustomEdit *edit)
{
    // Both outputs start at 0, so a message that nothing answers reads as an empty selection at 0.
    uint32_t start = 0, end = 0;
    const_cast<TCustomEdit *>(edit)->Perform(
        EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return { start, end };
}
} // namespace

namespace
{
// What of text a multi-line edit still takes in place of its selection
// under the edit's MaxLength, counted as the system counts it: a line break
// is two characters (CR LF). Every way text enters the edit goes through
// here; the text that was set is not cut. Line breaks come back as '\n'.
QString TakeUnderLimit(QPlainTextEdit *edit, TControl *control, QString text)
{
    // Line breaks are normalised first: CR LF, a lone CR and the paragraph separator all become
    // '\n'. With no owning TCustomEdit, or a MaxLength of 0, the whole text is taken.
    text.replace("\r\n", "\n").replace('\r', '\n').replace(QChar::ParagraphSeparator, '\n');
    auto *owner = dynamic_cast<TCustomEdit *>(control);
    if (!owner || owner->MaxLength() <= 0)
        return text;
    auto counted = [](const QString &piece) {
        int n = 0;
        for (char32_t c : piece.toStdU32String())
            n += c == U'\n' || c == QChar::ParagraphSeparator ? 2 : 1;
        return n;
    };
    const QTextCursor cursor = edit->textCursor();
    // The room is the limit less what stays after the selection is replaced. Example: MaxLength
    // 10, and the text "abc", a break, "def" counts 8. With nothing selected the room is 2, so
    // "x", a break, "y" yields only "x": the break needs 2 more, and the loop stops there and
    // drops everything after it.
    int room = owner->MaxLength() - (counted(edit->toPlainText()) - counted(cursor.selectedText()));
    std::u32string taken;
    for (char32_t c : text.toStdU32String()) {
        room -= c == U'\n' ? 2 : 1;
        if (room < 0)
            break;
        taken += c;
    }
    return QString::fromStdU32String(taken);
}

// The native multi-line edit: what is pasted, dropped or composed by an
// input method is cut at the edit's MaxLength too.
class TPlainEditBridge : public TBridge<QPlainTextEdit>
{
public:
    using TBridge::TBridge;

protected:
    void insertFromMimeData(const QMimeData *source) override
    {
        // Replaces Qt's insertion of pasted or dropped data: only the text of the mime data is
        // inserted, cut to the limit, so formatting does not enter.
        if (source && source->hasText())
            textCursor().insertText(TakeUnderLimit(this, control, source->text()));
        ensureCursorVisible();
    }
    void inputMethodEvent(QInputMethodEvent *e) override
    {
        // When the commit string fits, the event passes on unchanged. Otherwise a copy carries the
        // shortened commit with the same preedit text, attributes and replacement range.
        const QString commit = TakeUnderLimit(this, control, e->commitString());
        if (commit == e->commitString())
            return TBridge::inputMethodEvent(e);
        QInputMethodEvent cut(e->preeditString(), e->attributes());
        cut.setCommitString(commit, e->replacementStart(), e->replacementLength());
        TBridge::inputMethodEvent(&cut);
    }
};
} // namespace

bool TCustomEdit::IsMultiLine() const
{
    // Reflects the kind of window last created, and keeps that value after the window is
    // destroyed.
    return e->multiLine;
}

std::string TCustomEdit::GetText() const
{
    // Without a window the base control's text answers. Multi-line text comes back with CR LF
    // breaks, so "a", '\n', "b" in the widget reads as "a\r\nb".
    if (QLineEdit *line = LineOf(this))
        return line->text().toStdString();
    if (QPlainTextEdit *plain = PlainOf(this))
        return plain->toPlainText().replace("\n", "\r\n").toStdString();
    return TWinControl::GetText();
}

void TCustomEdit::SetTextValue(const std::string &text)
{
    // The base keeps the text, so it is there with or without a window. A multi-line edit needs
    // '\n' breaks, so "a\r\nb" and "a\rb" both become "a\nb".
    TWinControl::SetTextValue(text);
    if (QLineEdit *line = LineOf(this)) {
        line->setText(QtString(text));
    } else if (QPlainTextEdit *plain = PlainOf(this)) {
        QString qtext = QtString(text);
        qtext.replace("\r\n", "\n").replace('\r', '\n');
        plain->setPlainText(qtext);
    }
}

void TCustomEdit::CMTextChanged(TMessage &message)
{
    TWinControl::CMTextChanged(message);
    // Without a window no native change notice comes.
    if (!HandleAllocated())
        Change();
}

void TCustomEdit::Change()
{
    // The memo's lines are updated before OnChange runs, so a handler that reads Lines sees the
    // new text.
    if (e->nativeChanged)
        e->nativeChanged();
    OnChange(this);
}

int TCustomEdit::SelStart() const
{
    // HandleNeeded creates the window, so the position comes from the native edit. A line edit
    // counts in characters rather than UTF-16 units, and with no selection reports the caret. A
    // plain edit reports a document position, and any other native edit is asked by EM_GETSEL.
    const_cast<TCustomEdit *>(this)->HandleNeeded();
    if (QLineEdit *line = LineOf(this)) {
        int start = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
        return CharsBefore(line->text(), start);
    }
    if (QPlainTextEdit *plain = PlainOf(this))
        return plain->textCursor().selectionStart();
    return static_cast<int>(SelectionByMessage(this).first);
}

void TCustomEdit::SetSelStart(int start)
{
    // A negative start becomes 0. The plain edit clamps to characterCount() - 1, the last cursor
    // position, because the document counts one position more than its text.
    HandleNeeded();
    if (QLineEdit *line = LineOf(this)) {
        line->deselect();
        line->setCursorPosition(UnitsBefore(line->text(), std::max(0, start)));
    } else if (QPlainTextEdit *plain = PlainOf(this)) {
        QTextCursor cursor = plain->textCursor();
        cursor.setPosition(std::clamp(start, 0, static_cast<int>(plain->document()->characterCount()) - 1));
        plain->setTextCursor(cursor);
    } else {
        Perform(EM_SETSEL, static_cast<WPARAM>(std::max(0, start)), std::max(0, start));
    }
}

int TCustomEdit::SelLength() const
{
    const_cast<TCustomEdit *>(this)->HandleNeeded();
    if (QLineEdit *line = LineOf(this))
        return static_cast<int>(line->selectedText().toUcs4().size());
    if (QPlainTextEdit *plain = PlainOf(this))
        return plain->textCursor().selectionEnd() - plain->textCursor().selectionStart();
    auto [start, end] = SelectionByMessage(this);
    return static_cast<int>(end - start);
}

void TCustomEdit::SetSelLength(int length)
{
    HandleNeeded();
    // The selection runs length characters from SelStart. Example: on "abcdef" with SelStart 2,
    // length 3 selects "cde" in a line edit; a negative length there selects nothing.
    int start = SelStart();
    if (QLineEdit *line = LineOf(this)) {
        int from = UnitsBefore(line->text(), start);
        int to = UnitsBefore(line->text(), start + std::max(0, length));
        line->setSelection(from, to - from);
    } else if (QPlainTextEdit *plain = PlainOf(this)) {
        QTextCursor cursor = plain->textCursor();
        int end = std::clamp(start + length, 0, static_cast<int>(plain->document()->characterCount()) - 1);
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        plain->setTextCursor(cursor);
    } else {
        Perform(EM_SETSEL, static_cast<WPARAM>(start), start + std::max(0, length));
    }
}

std::string TCustomEdit::SelText() const
{
    const_cast<TCustomEdit *>(this)->HandleNeeded();
    if (QLineEdit *line = LineOf(this))
        return line->selectedText().toStdString();
    if (QPlainTextEdit *plain = PlainOf(this))
        return plain->textCursor().selectedText().replace(QChar(0x2029), "\r\n").toStdString();
    // Another kind of native edit (the rich edit) answers EM_GETSELTEXT into
    // a buffer of four bytes a character and two for each line break.
    auto [start, end] = SelectionByMessage(this);
    // Six bytes for each selected character cover four for the character and two for a possible
    // line break, and one more byte holds the terminator. The string is then cut at the first NUL.
    // Example: a selection of 3 characters gets a 19-byte buffer.
    std::string buffer(static_cast<size_t>(end - start) * 6 + 1, '\0');
    const_cast<TCustomEdit *>(this)->Perform(EM_GETSELTEXT, 0, reinterpret_cast<LPARAM>(buffer.data()));
    buffer.resize(std::strlen(buffer.c_str()));
    return buffer;
}

void TCustomEdit::SetSelText(const std::string &text)
{
    HandleNeeded();
    // EM_REPLACESEL reaches the native edit, which inserts at the selection; a multi-line edit
    // first cuts the text to MaxLength.
    Perform(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void TCustomEdit::SelectAll()
{
    HandleNeeded();
    // An end of -1 selects to the end of the text (see EM_SETSEL in EditDefault).
    Perform(EM_SETSEL, 0, -1);
}

void TCustomEdit::ClearSelection()
{
    // WM_CLEAR deletes the selection, and does nothing when nothing is selected.
    Perform(WM_CLEAR, 0, 0);
}
void TCustomEdit::Clear()
{
    // Clearing goes through SetText, so the usual change handling runs.
    SetText("");
}
int TCustomEdit::GetTextLen() const
{
    // Counts characters of GetText, so a multi-line edit counts each line break as two.
    return static_cast<int>(Utf8Length(GetText()));
}

int TCustomEdit::MaxLength() const
{
    return e->maxLength;
}
void TCustomEdit::SetMaxLength(int maxLength)
{
    // A negative limit becomes 0. Only a line edit is told directly; a multi-line edit checks
    // e->maxLength each time text enters, through TakeUnderLimit. Text already longer than the
    // limit is kept.
    e->maxLength = std::max(0, maxLength);
    if (QLineEdit *line = LineOf(this))
        line->setMaxLength(e->maxLength > 0 ? e->maxLength : 32767);
}

bool TCustomEdit::ReadOnly() const
{
    return e->readOnly;
}
void TCustomEdit::SetReadOnly(bool readOnly)
{
    e->readOnly = readOnly;
    // With a window the message changes both the widget and the ES_READONLY style (see
    // SharedEditDefault); without one, CreateParams applies the setting at creation.
    if (HandleAllocated())
        Perform(EM_SETREADONLY, readOnly, 0);
}

bool TCustomEdit::Modified() const
{
    // While a window exists the native edit's flag is the one that counts; DestroyWnd saves it
    // into e->modified so it outlives a recreation.
    if (HandleAllocated())
        return const_cast<TCustomEdit *>(this)->Perform(EM_GETMODIFY, 0, 0) != 0;
    return e->modified;
}

void TCustomEdit::SetModified(bool modified)
{
    e->modified = modified;
    if (HandleAllocated())
        Perform(EM_SETMODIFY, modified, 0);
}

std::string TCustomEdit::PasswordChar() const
{
    return e->passwordChar;
}
void TCustomEdit::SetPasswordChar(const std::string &passwordChar)
{
    // Only the first character is kept, so "**" becomes "*". The native edit is sent its code
    // point, or 0 to stop hiding the text.
    e->passwordChar = passwordChar.empty() ? "" : CodePointToUtf8(Utf8ToCodePoints(passwordChar).front());
    if (HandleAllocated())
        Perform(
            EM_SETPASSWORDCHAR, e->passwordChar.empty() ? 0 : Utf8ToCodePoints(e->passwordChar).front(), 0);
}

TEditCharCase TCustomEdit::CharCase() const
{
    return e->charCase;
}
void TCustomEdit::SetCharCase(TEditCharCase charCase)
{
    e->charCase = charCase;
    // The current text is converted at once. The window is then recreated so that its style
    // carries ES_UPPERCASE or ES_LOWERCASE, which CasedChar applies to typed characters; ecNormal
    // leaves the text as it is.
    if (charCase == ecUpperCase)
        SetText(AnsiUpperCase(Text()));
    else if (charCase == ecLowerCase)
        SetText(AnsiLowerCase(Text()));
    RecreateWnd();
}

bool TCustomEdit::AutoSelect() const
{
    return e->autoSelect;
}
void TCustomEdit::SetAutoSelect(bool autoSelect)
{
    e->autoSelect = autoSelect;
}
bool TCustomEdit::AutoSize() const
{
    return e->autoSize;
}
void TCustomEdit::SetAutoSize(bool autoSize)
{
    e->autoSize = autoSize;
}
TBorderStyle TCustomEdit::BorderStyle() const
{
    return e->borderStyle;
}
void TCustomEdit::SetBorderStyle(TBorderStyle style)
{
    // Any style other than bsNone is stored as bsSingle. The border is a creation parameter, so a
    // new window is made.
    e->borderStyle = style == bsNone ? bsNone : bsSingle;
    RecreateWnd();
}
bool TCustomEdit::HideSelection() const
{
    return e->hideSelection;
}
void TCustomEdit::SetHideSelection(bool hide)
{
    e->hideSelection = hide;
}

TAlignment TCustomEdit::EditAlignment() const
{
    return e->alignment;
}
void TCustomEdit::SetEditAlignment(TAlignment alignment)
{
    e->alignment = alignment;
    // Alignment reaches the native edit through the ES_RIGHT or ES_CENTER style of the new window.
    RecreateWnd();
}

void TCustomEdit::CopyToClipboard()
{
    // The clipboard operations are sent as messages, so a control can intercept them in its own
    // handling before the native edit acts.
    Perform(WM_COPY, 0, 0);
}
void TCustomEdit::CutToClipboard()
{
    Perform(WM_CUT, 0, 0);
}
void TCustomEdit::PasteFromClipboard()
{
    Perform(WM_PASTE, 0, 0);
}
void TCustomEdit::Undo()
{
    Perform(WM_UNDO, 0, 0);
}
bool TCustomEdit::CanUndo() const
{
    // Without a window there is nothing to undo.
    return HandleAllocated() && const_cast<TCustomEdit *>(this)->Perform(EM_CANUNDO, 0, 0) != 0;
}

void TCustomEdit::CreateParams(TCreateParams &params)
{
    TWinControl::CreateParams(params);
    params.WinClassName = "EDIT";
    // The native edit is configured from these style bits, both at creation and in
    // WindowStyleChanged. A word-wrapping memo clears ES_AUTOHSCROLL again.
    params.Style |= ES_AUTOHSCROLL | ES_AUTOVSCROLL;
    AddBorderStyle(params, e->borderStyle, Ctl3D());
    if (e->readOnly)
        params.Style |= ES_READONLY;
    if (!e->passwordChar.empty())
        params.Style |= ES_PASSWORD;
    if (!e->hideSelection)
        params.Style |= ES_NOHIDESEL;
    if (e->charCase == ecUpperCase)
        params.Style |= ES_UPPERCASE;
    else if (e->charCase == ecLowerCase)
        params.Style |= ES_LOWERCASE;
    if (e->alignment == taRightJustify)
        params.Style |= ES_RIGHT;
    else if (e->alignment == taCenter)
        params.Style |= ES_CENTER;
}

void TCustomEdit::CreateWindowHandle(const TCreateParams &params)
{
    QWidget *parent = TQtBoundary::ParentWidgetFor(this);
    // The kind of native edit follows ES_MULTILINE in the params rather than the class, and
    // QPlainTextEdit serves the multi-line kind.
    e->multiLine = (params.Style & ES_MULTILINE) != 0;
    if (e->multiLine) {
        auto *plain = new TPlainEditBridge(this, parent);
        plain->setFrameShape(FrameShapeOf(params));
        // Lines wrap at the widget's width unless ES_AUTOHSCROLL asks for horizontal scrolling.
        // The scroll bars are always shown or always hidden, as WS_VSCROLL and WS_HSCROLL say.
        plain->setLineWrapMode(
            params.Style & ES_AUTOHSCROLL ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
        plain->setVerticalScrollBarPolicy(
            params.Style & WS_VSCROLL ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        plain->setHorizontalScrollBarPolicy(
            params.Style & WS_HSCROLL ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        // Qt does not type a tab here; a typed tab arrives as WM_CHAR and is inserted by
        // EditDefault only when tabChangesFocus is off, which SetWantTabs controls.
        plain->setTabChangesFocus(true);
        TQtBoundary::SetWidget(this, plain);
        // Both native edits report every text change, but while e->creating is set, the text given
        // to a new window raises no Change.
        ConnectGuarded(*plain, plain, &QPlainTextEdit::textChanged, [this] {
            if (!e->creating)
                Change();
        });
    } else {
        auto *line = new TBridge<QLineEdit>(this, parent);
        // Either border style gives the line edit its frame.
        line->setFrame(params.ExStyle & WS_EX_CLIENTEDGE || params.Style & WS_BORDER);
        line->setMaxLength(e->maxLength > 0 ? e->maxLength : 32767);
        TQtBoundary::SetWidget(this, line);
        ConnectGuarded(*line, line, &QLineEdit::textChanged, [this](const QString &) {
            if (!e->creating)
                Change();
        });
    }
}

void TCustomEdit::CreateWnd()
{
    // creating is cleared on failure too, before the rethrow, so a failed creation does not
    // silence later changes.
    e->creating = true;
    try {
        TWinControl::CreateWnd();
    } catch (...) {
        e->creating = false;
        throw;
    }
    e->creating = false;
    // The current style is passed as the old one, so the ES_MULTILINE check finds no difference
    // and WindowStyleChanged only configures the widget instead of recreating it.
    WindowStyleChanged(WindowStyle(), WindowExStyle());
    // Restores the flag that DestroyWnd saved; a new plain edit's document starts unmodified.
    if (QLineEdit *line = LineOf(this))
        line->setModified(e->modified);
}

void TCustomEdit::DestroyWnd()
{
    // Modified still asks the native edit here, because the window has not been destroyed yet.
    if (HandleAllocated())
        e->modified = Modified();
    TWinControl::DestroyWnd();
}

void TCustomEdit::WindowStyleChanged(uint32_t oldStyle, uint32_t)
{
    uint32_t style = WindowStyle(), exStyle = WindowExStyle();
    if ((style & ES_MULTILINE) != (oldStyle & ES_MULTILINE)) {
        // Another kind of native edit serves the other kind of window.
        RecreateWnd();
        return;
    }
    // Every setting is read from the current styles, so neither the old extended style nor, past
    // this check, the old style is needed.
    Qt::Alignment alignment = EditAlignmentOf(style, exStyle);
    if (QLineEdit *line = LineOf(this)) {
        line->setAlignment(alignment | Qt::AlignVCenter);
        // A line edit gets read-only and password echo from the style; a plain edit gets read-only
        // and the document's alignment, since it has no password mode.
        line->setReadOnly(style & ES_READONLY);
        line->setEchoMode(style & ES_PASSWORD ? QLineEdit::Password : QLineEdit::Normal);
    } else if (QPlainTextEdit *plain = PlainOf(this)) {
        plain->setReadOnly(style & ES_READONLY);
        QTextOption option = plain->document()->defaultTextOption();
        option.setAlignment(alignment);
        plain->document()->setDefaultTextOption(option);
    }
}

void TCustomEdit::CMEnter(TMessage &message)
{
    // A single-line edit selects all its text on entry. A held left button means a click is
    // placing the caret, so the selection is left to that click.
    if (e->autoSelect && !(QApplication::mouseButtons() & Qt::LeftButton) && !e->multiLine)
        SelectAll();
    TWinControl::CMEnter(message);
}

bool TCustomEdit::WantsKey(uint16_t) const
{
    // Edits claim no key; TCustomMemo::WantsKey claims Enter and Tab when the memo uses them.
    return false;
}

TEdit::TEdit(TComponent *owner)
    : TCustomEdit(owner)
{
}

// ---- Memos ----------------------------------------------------------------------------------

namespace
{
// The lines of a memo: kept in the list and written to the window on every
// change; the window's own edits come back through OnChange.
class TMemoStrings : public TStringList
{
public:
    explicit TMemoStrings(TCustomMemo *memo)
        : memo_(memo)
    {
    }
    // pulling is set while the lines and the window are synchronised in either direction, so
    // neither direction echoes back into the other.
    bool pulling = false;

protected:
    void Changed() override
    {
        // Each change rewrites the whole window text, with lines joined by CR LF. While an update
        // is in progress, or the change came from the window (pulling), nothing is written.
        if (!pulling && UpdateCount() == 0) {
            pulling = true;
            std::string text;
            for (int i = 0; i < Count(); ++i)
                text += (i ? "\r\n" : "") + Strings(i);
            // SetText fires the native textChanged signal, whose Change reaches nativeChanged;
            // that call returns at once because pulling is set.
            memo_->SetText(text);
            pulling = false;
        }
        TStringList::Changed();
    }

private:
    TCustomMemo *memo_;
};
} // namespace

struct TCustomMemo::MemoImpl {
    std::unique_ptr<TMemoStrings> lines;
};

TCustomMemo::TCustomMemo(TComponent *owner)
    : TCustomEdit(owner)
    , m(std::make_unique<MemoImpl>())
{
    SetBounds(0, 0, 185, 89);
    m->lines = std::make_unique<TMemoStrings>(this);
    // nativeChanged reloads the lines from the window text whenever the native edit changes.
    e->nativeChanged = [this] {
        TMemoStrings &lines = *m->lines;
        if (lines.pulling)
            return;
        lines.pulling = true;
        std::string text = GetText();
        lines.SetText(text);
        // A text that ends in a line break gets one more empty line, so the final break is kept
        // when the lines are written back.
        if (!text.empty() && (text.back() == '\n'))
            lines.Add("");
        lines.pulling = false;
    };
}

TCustomMemo::~TCustomMemo()
{
    // Cleared first, so a change reported while the base edit is torn down does not reach lines
    // that MemoImpl has already destroyed.
    e->nativeChanged = nullptr;
}

TStrings *TCustomMemo::Lines() const
{
    return m->lines.get();
}
void TCustomMemo::SetLines(TStrings *lines)
{
    // Copies the given list into the memo's own; the memo keeps its own TMemoStrings and does not
    // take the argument.
    Lines()->Assign(*lines);
}
TScrollStyle TCustomMemo::ScrollBars() const
{
    return e->scrollBars;
}
void TCustomMemo::SetScrollBars(TScrollStyle scrollBars)
{
    e->scrollBars = scrollBars;
    // Scroll bars are creation parameters, so a new window is made.
    RecreateWnd();
}
bool TCustomMemo::WantReturns() const
{
    return e->wantReturns;
}
void TCustomMemo::SetWantReturns(bool wantReturns)
{
    e->wantReturns = wantReturns;
    RecreateWnd();
}
bool TCustomMemo::WantTabs() const
{
    return e->wantTabs;
}
void TCustomMemo::SetWantTabs(bool wantTabs)
{
    e->wantTabs = wantTabs;
    // Applied to the live widget without recreation; WantsKey reads the stored value as well.
    if (QPlainTextEdit *plain = PlainOf(this))
        plain->setTabChangesFocus(!wantTabs);
}
bool TCustomMemo::WordWrap() const
{
    return e->wordWrap;
}
void TCustomMemo::SetWordWrap(bool wordWrap)
{
    e->wordWrap = wordWrap;
    RecreateWnd();
}

void TCustomMemo::CreateParams(TCreateParams &params)
{
    TCustomEdit::CreateParams(params);
    params.Style |= ES_MULTILINE;
    // ES_WANTRETURN lets WM_CHAR type Enter as a line break. Word wrap removes ES_AUTOHSCROLL, so
    // the plain edit wraps at its width. ssBoth adds both scroll bars.
    if (e->wantReturns)
        params.Style |= ES_WANTRETURN;
    if (e->wordWrap)
        params.Style &= ~ES_AUTOHSCROLL;
    if (e->scrollBars == ssVertical || e->scrollBars == ssBoth)
        params.Style |= WS_VSCROLL;
    if (e->scrollBars == ssHorizontal || e->scrollBars == ssBoth)
        params.Style |= WS_HSCROLL;
}

bool TCustomMemo::WantsKey(uint16_t key) const
{
    // Enter and Tab are claimed only when the memo uses them; no other key is.
    return (key == VK_RETURN && e->wantReturns) || (key == VK_TAB && e->wantTabs);
}

TMemo::TMemo(TComponent *owner)
    : TCustomMemo(owner)
{
}

// ---- The native edit's own handling -----------------------------------------------------------

namespace
{
bool CommonChar(TControl *control, char32_t c)
{
    // Characters 3, 22, 24 and 26 become the copy, paste, cut and undo messages, as the bridge
    // describes for 22, so a control can intercept them. Any other character returns false and is
    // left to the caller to type.
    switch (c) {
    case 3:
        control->Perform(WM_COPY, 0, 0);
        return true;
    case 22:
        control->Perform(WM_PASTE, 0, 0);
        return true;
    case 24:
        control->Perform(WM_CUT, 0, 0);
        return true;
    case 26:
        control->Perform(WM_UNDO, 0, 0);
        return true;
    default:
        return false;
    }
}

QString CasedChar(TControl *control, char32_t c)
{
    // Follows the edit's ES_UPPERCASE or ES_LOWERCASE style, so "a" typed into an upper-case edit
    // is inserted as "A".
    QString text = QString::fromUcs4(&c, 1);
    uint32_t style = static_cast<TWinControl *>(control)->WindowStyle();
    if (style & ES_UPPERCASE)
        return text.toUpper();
    if (style & ES_LOWERCASE)
        return text.toLower();
    return text;
}

// Keeps the window style in step with what a message changed in the native edit.
void SetStyleBit(TControl *control, uint32_t bit, bool on)
{
    auto *win = static_cast<TWinControl *>(control);
    // Sets or clears one bit and writes the style back with the extended style unchanged, so
    // WindowStyle reports what the native edit now does.
    uint32_t style = on ? win->WindowStyle() | bit : win->WindowStyle() & ~bit;
    win->SetWindowStyle(style, win->WindowExStyle());
}

// EM_GETSEL answers in the result and, when given, in the two places its
// parameters point to.
void AnswerSelection(TMessage &m, uint32_t start, uint32_t end)
{
    if (m.WParam)
        *reinterpret_cast<uint32_t *>(m.WParam) = start;
    if (m.LParam)
        *reinterpret_cast<uint32_t *>(m.LParam) = end;
    // The result packs end into the high 16 bits and start into the low. Example: start 3 and end
    // 7 give 7 × 65536 + 3 = 458755.
    m.Result = static_cast<LRESULT>((end << 16) | (start & 0xFFFF));
}

// The messages that single- and multi-line native edits handle alike; false
// leaves m to the one that knows its kind.
template <class Edit> bool SharedEditDefault(Edit *edit, TControl *control, TMessage &m)
{
    switch (m.Msg) {
    case WM_CHAR: {
        auto c = static_cast<char32_t>(m.WParam);
        if (CommonChar(control, c))
            return true;
        // Character 1 selects all; any other character falls through to the kind-specific
        // handling.
        if (c != 1)
            return false;
        edit->selectAll();
        return true;
    }
    case WM_COPY:
        // Copy works in a read-only edit. Cut and paste are ignored there but still count as
        // handled, so nothing else acts on them.
        edit->copy();
        return true;
    case WM_CUT:
        if (!edit->isReadOnly())
            edit->cut();
        return true;
    case WM_PASTE:
        if (!edit->isReadOnly())
            edit->paste();
        return true;
    case EM_SETREADONLY:
        // The widget and the ES_READONLY style change together, and Result 1 reports success.
        edit->setReadOnly(m.WParam != 0);
        SetStyleBit(control, ES_READONLY, m.WParam != 0);
        m.Result = 1;
        return true;
    default:
        return false;
    }
}
} // namespace

void TQtBoundary::EditDefault(QLineEdit *edit, TWidgetLink &link, TMessage &m)
{
    TControl *control = link.control;
    // Positions in these messages count characters, and CharsBefore and UnitsBefore convert them
    // to and from the QLineEdit's UTF-16 units.
    if (SharedEditDefault(edit, control, m))
        return;
    QString text = edit->text();
    switch (m.Msg) {
    case WM_CHAR: {
        auto c = static_cast<char32_t>(m.WParam);
        // Backspace deletes, other characters below 32 are dropped, and printable ones are
        // inserted in the style's case. A read-only edit types nothing.
        if (c == VK_BACK) {
            if (!edit->isReadOnly())
                edit->backspace();
            return;
        }
        if (c >= 32 && !edit->isReadOnly())
            edit->insert(CasedChar(control, c));
        return;
    }
    case WM_CLEAR:
        if (!edit->isReadOnly() && edit->hasSelectedText())
            edit->del();
        return;
    case WM_UNDO:
    case EM_UNDO:
        // The result says whether there was anything to undo, read before undo runs.
        m.Result = edit->isUndoAvailable();
        edit->undo();
        return;
    case EM_CANUNDO:
        m.Result = edit->isUndoAvailable();
        return;
    case WM_GETTEXTLENGTH:
        // The length is counted in code points, not UTF-16 units.
        m.Result = static_cast<LRESULT>(text.toUcs4().size());
        return;
    case EM_GETSEL: {
        // Without a selection, the caret gives both ends.
        int start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
        int end = edit->hasSelectedText() ? edit->selectionEnd() : start;
        AnswerSelection(m, CharsBefore(text, start), CharsBefore(text, end));
        return;
    }
    case EM_SETSEL: {
        auto start = static_cast<intptr_t>(m.WParam), end = static_cast<intptr_t>(m.LParam);
        int length = static_cast<int>(text.toUcs4().size());
        // A start below 0 removes the selection. An end below 0 or past the text means the end,
        // the start is clamped to the length, and the two may come in either order. Example: on
        // "abcdef", (5, 2) selects "cde" and (0, -1) selects everything.
        if (start < 0) {
            edit->deselect();
            return;
        }
        if (end < 0 || end > length)
            end = length;
        start = std::min<intptr_t>(start, length);
        int from = UnitsBefore(text, static_cast<int>(std::min(start, end)));
        int to = UnitsBefore(text, static_cast<int>(std::max(start, end)));
        edit->setSelection(from, to - from);
        return;
    }
    case EM_REPLACESEL:
        // The text replaces the selection or goes in at the caret; a null pointer inserts nothing.
        if (m.LParam)
            edit->insert(QtString(reinterpret_cast<const char *>(m.LParam)));
        return;
    case EM_LIMITTEXT:
        // 0 restores the 32767 that CreateWindowHandle and SetMaxLength use for no limit.
        edit->setMaxLength(m.WParam ? static_cast<int>(m.WParam) : 32767);
        return;
    case EM_GETMODIFY:
        m.Result = edit->isModified();
        return;
    case EM_SETMODIFY:
        edit->setModified(m.WParam != 0);
        return;
    case EM_SETPASSWORDCHAR:
        edit->setEchoMode(m.WParam ? QLineEdit::Password : QLineEdit::Normal);
        SetStyleBit(control, ES_PASSWORD, m.WParam != 0);
        return;
    case EM_GETLINECOUNT:
        m.Result = 1;
        return;
    case EM_SETRECT:
    case EM_SETRECTNP:
        // The rectangle is the text area inside the widget, turned into margins. Example: a widget
        // 100 by 20 given Left 4, Top 2, Right 90, Bottom 20 gets margins 4, 2, 10, 0, and a
        // negative margin becomes 0. EM_GETRECT turns the margins back into a rectangle.
        if (auto *rect = reinterpret_cast<const TRect *>(m.LParam)) {
            QRect inside = edit->rect();
            edit->setTextMargins(std::max(0, rect->Left), std::max(0, rect->Top),
                std::max(0, inside.width() - rect->Right), std::max(0, inside.height() - rect->Bottom));
        }
        return;
    case EM_GETRECT:
        if (auto *rect = reinterpret_cast<TRect *>(m.LParam)) {
            QMargins margins = edit->textMargins();
            QRect inside = edit->rect();
            *rect = Rect(margins.left(), margins.top(), inside.width() - margins.right(),
                inside.height() - margins.bottom());
        }
        return;
    default:
        return;
    }
}

void TQtBoundary::EditDefault(QPlainTextEdit *edit, TWidgetLink &link, TMessage &m)
{
    TControl *control = link.control;
    // Positions in these messages are QTextCursor document positions, and all typed or replaced
    // text is cut to MaxLength by TakeUnderLimit.
    if (SharedEditDefault(edit, control, m))
        return;
    QTextCursor cursor = edit->textCursor();
    switch (m.Msg) {
    case WM_CHAR: {
        auto c = static_cast<char32_t>(m.WParam);
        // A read-only memo ignores every character, backspace included.
        if (edit->isReadOnly())
            return;
        uint32_t style = static_cast<TWinControl *>(control)->WindowStyle();
        QString typed;
        // Backspace deletes the previous character. Enter types a line break only with
        // ES_WANTRETURN, and Tab is typed only when the widget is not using it to move the focus.
        // Other characters below 32 are dropped.
        if (c == VK_BACK)
            cursor.deletePreviousChar();
        else if (c == VK_RETURN && (style & ES_WANTRETURN))
            typed = "\n";
        else if (c == VK_TAB && !edit->tabChangesFocus())
            typed = "\t";
        else if (c >= 32)
            typed = CasedChar(control, c);
        else
            return;
        // When the limit leaves no room the character is dropped and the widget's cursor is left
        // as it was. Otherwise the edited cursor is set back, so the widget's caret follows the
        // edit.
        if (!typed.isEmpty()) {
            typed = TakeUnderLimit(edit, control, typed);
            if (typed.isEmpty())
                return;
            cursor.insertText(typed);
        }
        edit->setTextCursor(cursor);
        return;
    }
    case WM_CLEAR:
        if (!edit->isReadOnly() && cursor.hasSelection())
            cursor.removeSelectedText();
        return;
    case WM_UNDO:
    case EM_UNDO:
        // As in the line edit, the result reports availability before undo runs.
        m.Result = edit->document()->isUndoAvailable();
        edit->undo();
        return;
    case EM_SCROLLCARET:
        // Scrolls the caret into view.
        edit->ensureCursorVisible();
        m.Result = 1;
        return;
    case EM_CANUNDO:
        m.Result = edit->document()->isUndoAvailable();
        return;
    case EM_GETSEL: {
        AnswerSelection(
            m, static_cast<uint32_t>(cursor.selectionStart()), static_cast<uint32_t>(cursor.selectionEnd()));
        return;
    }
    case EM_SETSEL: {
        // As for the line edit, a negative start clears the selection, and an end below 0 or past
        // the last position means the end. The anchor goes to start and the caret to end, so a
        // start after end selects backwards. Example: on "abc", last is 3, and (0, -1) selects
        // positions 0 to 3.
        int last = edit->document()->characterCount() - 1;
        auto start = static_cast<intptr_t>(m.WParam), end = static_cast<intptr_t>(m.LParam);
        if (start < 0) {
            cursor.clearSelection();
        } else {
            if (end < 0 || end > last)
                end = last;
            cursor.setPosition(static_cast<int>(std::min<intptr_t>(start, last)));
            cursor.setPosition(static_cast<int>(end), QTextCursor::KeepAnchor);
        }
        edit->setTextCursor(cursor);
        return;
    }
    case EM_REPLACESEL:
        if (m.LParam) {
            // Replaced text is cut to MaxLength like typed text.
            cursor.insertText(TakeUnderLimit(edit, control, QtString(reinterpret_cast<const char *>(m.LParam))));
            edit->setTextCursor(cursor);
        }
        return;
    case EM_GETMODIFY:
        m.Result = edit->document()->isModified();
        return;
    case EM_SETMODIFY:
        edit->document()->setModified(m.WParam != 0);
        return;
    case EM_GETLINECOUNT:
        // Each line is one block of the document, so this counts lines; an empty memo has one.
        m.Result = edit->document()->blockCount();
        return;
    case WM_GETTEXTLENGTH:
        m.Result = static_cast<LRESULT>(edit->toPlainText().toUcs4().size());
        return;
    default:
        return;
    }
}

// ---- List boxes --------------------------------------------------------------------------------

namespace
{
// Presents the items list to the view without copying it: each row is read from the list when Qt
// asks. Reset tells the view that everything has changed.
class TListBoxModel : public QAbstractListModel
{
public:
    explicit TListBoxModel(TStrings *items, QObject *parent)
        : QAbstractListModel(parent)
        , items_(items)
    {
    }
    // A list model has rows only at its root.
    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : items_->Count(); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::DisplayRole && index.row() >= 0 && index.row() < items_->Count())
            return QString::fromStdString(items_->Strings(index.row()));
        return QVariant();
    }
    void Reset()
    {
        beginResetModel();
        endResetModel();
    }

private:
    TStrings *items_;
};
} // namespace

// Paints owner-drawn items through the list box's canvas.
class TListBoxDelegate : public QStyledItemDelegate
{
public:
    TListBoxDelegate(TCustomListBox *box, QObject *parent)
        : QStyledItemDelegate(parent)
        , box_(box)
    {
    }

    void paint(
        QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Every row is ItemHeight high, whatever the style suggests; the view is also told that all
    // rows are the same size.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(box_->ItemHeight());
        return size;
    }

private:
    TCustomListBox *box_;
};

// itemIndex, selected and topIndex hold the state while there is no window, and CreateWindowHandle
// replays them. While a window exists the view is asked instead. view is a QPointer and reads null
// once Qt has deleted the widget. model is a child of the view.
struct TCustomListBox::ListImpl {
    std::unique_ptr<TItemStrings<TCustomListBox>> items;
    int itemIndex = -1; // while there is no window
    TListBoxStyle style = lbStandard;
    int itemHeight = 16;
    int topIndex = 0;
    TBorderStyle borderStyle = bsSingle;
    bool integralHeight = false;
    bool multiSelect = false;
    std::vector<bool> selected; // while there is no window
    // settingIndex is set while the program changes the selection, so the selectionChanged handler
    // does not report a click.
    bool settingIndex = false;
    QPointer<QListView> view;
    TListBoxModel *model = nullptr;
};

void TListBoxDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Qt's item state is turned into the owner-draw state.
    TOwnerDrawState state;
    if (option.state & QStyle::State_Selected)
        state.Include(odSelected);
    if (option.state & QStyle::State_HasFocus)
        state.Include(odFocused);
    if (!(option.state & QStyle::State_Enabled))
        state.Include(odDisabled);
    TRect rect = FromQRect(option.rect);
    // The drawing runs through GuardedCall, so an exception from an OnDrawItem handler goes to the
    // application's handler instead of unwinding through Qt's painting.
    GuardedCall(box_, [&] {
        TCanvas *canvas = box_->Canvas();
        TCanvasBinding binding(*canvas, painter);
        canvas->SetFont(box_->Font());
        canvas->Brush()->SetColor(box_->Color());
        canvas->Brush()->SetStyle(bsSolid);
        // Selected items get the highlight colours before either kind of drawing, so an owner-draw
        // handler starts from them.
        if (state.Contains(odSelected)) {
            canvas->Brush()->SetColor(clHighlight);
            canvas->Font()->SetColor(clHighlightText);
        }
        // A standard list draws its text itself, 2 pixels in from the left; the owner-draw styles
        // call DrawItem.
        if (box_->b->style == lbStandard) {
            canvas->FillRect(rect);
            canvas->TextOut(rect.Left + 2, rect.Top, box_->Items()->Strings(index.row()));
        } else {
            box_->DrawItem(index.row(), rect, state);
        }
        if (state.Contains(odFocused))
            canvas->DrawFocusRect(rect);
    });
}

TCustomListBox::TCustomListBox(TComponent *owner)
    : TWinControl(owner)
    , b(std::make_unique<ListImpl>())
{
    b->items = std::make_unique<TItemStrings<TCustomListBox>>(this);
    SetBounds(0, 0, 121, 97);
    SetTabStop(true);
    SetColor(clWindow);
}

TCustomListBox::~TCustomListBox()
{
    // The handle is destroyed here, while the items and ListImpl still exist, so the view, model
    // and delegate that read them are gone before these members are destroyed.
    Destroying();
    DestroyHandle();
}

TStrings *TCustomListBox::Items() const
{
    return b->items.get();
}
void TCustomListBox::SetItems(TStrings *items)
{
    b->items->Assign(*items);
}

int TCustomListBox::ItemIndex() const
{
    // With a window the selection model answers with the first of the selected rows it returns, or
    // -1; without one the stored index answers.
    if (QListView *view = b->view) {
        QModelIndexList rows = view->selectionModel()->selectedRows();
        return rows.isEmpty() ? -1 : rows.first().row();
    }
    return b->itemIndex;
}

void TCustomListBox::SetItemIndex(int index)
{
    // Any index outside the list becomes -1, which clears the selection. With a window the new
    // item is also scrolled into view.
    if (index < -1 || index >= b->items->Count())
        index = -1;
    b->itemIndex = index;
    QListView *view = b->view;
    if (!view)
        return;
    b->settingIndex = true;
    if (index < 0) {
        view->selectionModel()->clearSelection();
    } else {
        QModelIndex item = b->model->index(index);
        view->selectionModel()->setCurrentIndex(item, QItemSelectionModel::ClearAndSelect);
        view->scrollTo(item);
    }
    b->settingIndex = false;
}

TListBoxStyle TCustomListBox::Style() const
{
    return b->style;
}
void TCustomListBox::SetStyle(TListBoxStyle style)
{
    b->style = style;
    if (b->view)
        b->view->viewport()->update();
}

int TCustomListBox::ItemHeight() const
{
    // A standard list's rows are one line of the current font high, whatever ItemHeight was set
    // to; only the owner-draw styles use the stored height.
    if (b->style == lbStandard) {
        QFontMetrics metrics(TFontAccess::ToQFont(*Font()));
        return metrics.height();
    }
    return b->itemHeight;
}

void TCustomListBox::SetItemHeight(int height)
{
    // A height of 0 or less is ignored. ItemsChanged rebuilds the model so the view asks the
    // delegate for the new size.
    if (height <= 0)
        return;
    b->itemHeight = height;
    ItemsChanged();
}

int TCustomListBox::TopIndex() const
{
    if (QListView *view = b->view) {
        // The row under the view's top-left corner; an empty area there answers 0.
        QModelIndex top = view->indexAt(QPoint(1, 1));
        return top.isValid() ? top.row() : 0;
    }
    return b->topIndex;
}

void TCustomListBox::SetTopIndex(int index)
{
    // The stored value is kept even when it is out of range, for replay at creation; the view
    // scrolls only to an existing row.
    b->topIndex = std::max(0, index);
    if (QListView *view = b->view; view && index >= 0 && index < b->items->Count())
        view->scrollTo(b->model->index(index), QAbstractItemView::PositionAtTop);
}

bool TCustomListBox::Sorted() const
{
    return b->items->Sorted();
}
void TCustomListBox::SetSorted(bool sorted)
{
    b->items->SetSorted(sorted);
}
TBorderStyle TCustomListBox::BorderStyle() const
{
    return b->borderStyle;
}
void TCustomListBox::SetBorderStyle(TBorderStyle style)
{
    b->borderStyle = style == bsNone ? bsNone : bsSingle;
    RecreateWnd();
}
bool TCustomListBox::IntegralHeight() const
{
    return b->integralHeight;
}
void TCustomListBox::SetIntegralHeight(bool value)
{
    b->integralHeight = value;
}
bool TCustomListBox::MultiSelect() const
{
    return b->multiSelect;
}
void TCustomListBox::SetMultiSelect(bool value)
{
    if (value == b->multiSelect)
        return;
    b->multiSelect = value;
    if (QListView *view = b->view)
        view->setSelectionMode(value ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}
bool TCustomListBox::Selected(int index) const
{
    // Out-of-range indices throw.
    if (index < 0 || index >= b->items->Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    if (QListView *view = b->view)
        return view->selectionModel()->isRowSelected(index, QModelIndex());
    // Without a window, a single-selection box compares with the stored index, and a multi-select
    // box reads its stored flags, where a row never set counts as not selected.
    if (!b->multiSelect)
        return index == b->itemIndex;
    return static_cast<size_t>(index) < b->selected.size() && b->selected[static_cast<size_t>(index)];
}
void TCustomListBox::SetSelected(int index, bool selected)
{
    if (index < 0 || index >= b->items->Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    // In a single-selection box, selecting an item makes it ItemIndex, and deselecting the current
    // item clears it. Deselecting any other item does nothing.
    if (!b->multiSelect) {
        if (selected)
            SetItemIndex(index);
        else if (ItemIndex() == index)
            SetItemIndex(-1);
        return;
    }
    if (QListView *view = b->view) {
        b->settingIndex = true;
        view->selectionModel()->select(
            b->model->index(index), selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
        b->settingIndex = false;
        return;
    }
    // Without a window the flags grow as needed: selecting row 5 of an empty vector makes it 6
    // long.
    if (b->selected.size() <= static_cast<size_t>(index))
        b->selected.resize(static_cast<size_t>(index) + 1);
    b->selected[static_cast<size_t>(index)] = selected;
}
int TCustomListBox::SelCount() const
{
    // -1 matches what LB_GETSELCOUNT gives a single-selection box.
    if (!b->multiSelect)
        return -1; // as LB_GETSELCOUNT answers for a single-selection box
    int count = 0;
    // Counts by asking Selected for each row, so it works with or without a window.
    for (int i = 0; i < b->items->Count(); ++i)
        count += Selected(i) ? 1 : 0;
    return count;
}

TRect TCustomListBox::ItemRect(int index) const
{
    if (QListView *view = b->view)
        return FromQRect(view->visualRect(b->model->index(index)));
    // Without a window, rows stack from TopIndex. Example: with TopIndex 2 and a height of 16, row
    // 5 starts at 48, is 16 high and spans the client width.
    int height = ItemHeight();
    return Bounds(0, (index - b->topIndex) * height, ClientWidth(), height);
}

int TCustomListBox::ItemAtPos(TPoint pos, bool existing) const
{
    if (QListView *view = b->view) {
        QModelIndex index = view->indexAt(QPoint(pos.X, pos.Y));
        if (index.isValid())
            return index.row();
        return existing ? -1 : b->items->Count();
    }
    // Example without a window: with TopIndex 0 and a height of 16, Y 40 gives row 2. With
    // existing false, a point past the last row answers Count, the position after the last item.
    // max(1, ...) avoids dividing by zero.
    int row = b->topIndex + pos.Y / std::max(1, ItemHeight());
    if (row < b->items->Count())
        return row;
    return existing ? -1 : b->items->Count();
}

void TCustomListBox::Clear()
{
    b->items->Clear();
}

void TCustomListBox::DrawItem(int index, const TRect &rect, TOwnerDrawState state)
{
    // With no OnDrawItem the item is filled and its text written; an index outside the list is
    // only filled.
    if (OnDrawItem) {
        OnDrawItem(this, index, rect, state);
        return;
    }
    TCanvas *canvas = Canvas();
    canvas->FillRect(rect);
    if (index >= 0 && index < b->items->Count())
        canvas->TextOut(rect.Left + 2, rect.Top, b->items->Strings(index));
}

void TCustomListBox::ItemsChanged()
{
    // A stored index past the new end is dropped.
    if (b->itemIndex >= b->items->Count())
        b->itemIndex = -1;
    QListView *view = b->view;
    if (!view)
        return;
    // The model is rebuilt; the selection and the scroll position survive it.
    int index = ItemIndex();
    int scroll = view->verticalScrollBar()->value();
    // settingIndex keeps the model reset and the reselection below from counting as clicks.
    b->settingIndex = true;
    b->model->Reset();
    b->settingIndex = false;
    view->verticalScrollBar()->setValue(scroll);
    if (index >= 0 && index < b->items->Count()) {
        b->settingIndex = true;
        view->selectionModel()->setCurrentIndex(b->model->index(index), QItemSelectionModel::ClearAndSelect);
        b->settingIndex = false;
    }
}

void TCustomListBox::CreateParams(TCreateParams &params)
{
    TWinControl::CreateParams(params);
    params.WinClassName = "LISTBOX";
    // The box always has a vertical scroll bar and notifies; IntegralHeight off adds
    // LBS_NOINTEGRALHEIGHT.
    params.Style |= LBS_NOTIFY | LBS_HASSTRINGS | WS_VSCROLL;
    if (b->style == lbOwnerDrawFixed)
        params.Style |= LBS_OWNERDRAWFIXED;
    else if (b->style == lbOwnerDrawVariable)
        params.Style |= LBS_OWNERDRAWVARIABLE;
    if (!b->integralHeight)
        params.Style |= LBS_NOINTEGRALHEIGHT;
    AddBorderStyle(params, b->borderStyle, Ctl3D());
}

void TCustomListBox::CreateWindowHandle(const TCreateParams &params)
{
    // The two-argument ParentWidgetFor lets a list box made as a drop-down have no parent.
    // MakeDropDown then makes it a window of its own, and NoFocus keeps the focus on the control
    // it drops from.
    auto *view = new TBridge<QListView>(this, TQtBoundary::ParentWidgetFor(this, params));
    if (TQtBoundary::MakeDropDown(view, params))
        view->setFocusPolicy(Qt::NoFocus);
    // The model and the delegate are children of the view and are deleted with it.
    b->model = new TListBoxModel(b->items.get(), view);
    view->setModel(b->model);
    view->setItemDelegate(new TListBoxDelegate(this, view));
    view->setUniformItemSizes(true);
    view->setSelectionMode(
        b->multiSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setFrameShape(FrameShapeOf(params));
    b->view = view;
    TQtBoundary::SetWidget(this, view);
    // Every selection change, from the user or the program, updates the stored index, so it is
    // current if the window is later destroyed.
    ConnectGuarded(*view, view->selectionModel(), &QItemSelectionModel::selectionChanged, [this](auto &&...) {
        b->itemIndex = ItemIndex();
        // Only the user's choice is a click; a program's ItemIndex is not.
        if (!b->settingIndex)
            Click();
    });
    // The state kept while there was no window is replayed: the index first, then each stored
    // multi-selection flag that lies within the list, then the top row. The flags are taken out of
    // b->selected, because from now on the view holds the selection.
    int index = b->itemIndex;
    b->itemIndex = -1;
    SetItemIndex(index);
    if (b->multiSelect) {
        std::vector<bool> selected = std::exchange(b->selected, {});
        for (size_t i = 0; i < selected.size() && static_cast<int>(i) < b->items->Count(); ++i)
            if (selected[i])
                SetSelected(static_cast<int>(i), true);
    }
    SetTopIndex(b->topIndex);
}

void TCustomListBox::CMFontChanged(TMessage &message)
{
    TWinControl::CMFontChanged(message);
    ItemsChanged();
}

bool TCustomListBox::WantsKey(uint16_t key) const
{
    // The list claims every key except Enter and Escape.
    return key != VK_RETURN && key != VK_ESCAPE;
}

void TCustomListBox::Dispatch(TMessage &message)
{
    // Most messages carry an index in WParam, and LParam carries a string or a rectangle pointer;
    // a null string pointer reads as an empty string.
    auto text = [&message] {
        return message.LParam ? std::string(reinterpret_cast<const char *>(message.LParam)) : std::string();
    };
    int count = b->items->Count();
    auto index = static_cast<intptr_t>(message.WParam);
    switch (message.Msg) {
    case LB_ADDSTRING:
        message.Result = b->items->Add(text());
        return;
    case LB_INSERTSTRING:
        // -1 appends. Any other index must lie from 0 to Count inclusive, and on success Result is
        // where the string went.
        if (index == -1)
            index = count;
        if (index < 0 || index > count) {
            message.Result = LB_ERR;
            return;
        }
        b->items->Insert(static_cast<int>(index), text());
        message.Result = index;
        return;
    case LB_DELETESTRING:
        if (index < 0 || index >= count) {
            message.Result = LB_ERR;
            return;
        }
        b->items->Delete(static_cast<int>(index));
        // Result is the number of items left.
        message.Result = count - 1;
        return;
    case LB_RESETCONTENT:
        b->items->Clear();
        return;
    case LB_GETCOUNT:
        message.Result = count;
        return;
    case LB_GETCURSEL:
        message.Result = ItemIndex();
        return;
    case LB_SETCURSEL:
        // The index is set in any case, so an out-of-range one clears the selection, but Result
        // reports LB_ERR for anything outside the list, -1 included.
        SetItemIndex(static_cast<int>(index));
        message.Result = (index >= 0 && index < count) ? index : LB_ERR;
        return;
    case LB_GETTOPINDEX:
        message.Result = TopIndex();
        return;
    case LB_SETTOPINDEX:
        // An empty list still accepts index 0.
        if (index < 0 || index >= std::max(1, count)) {
            message.Result = LB_ERR;
            return;
        }
        SetTopIndex(static_cast<int>(index));
        return;
    case LB_GETITEMHEIGHT:
        message.Result = ItemHeight();
        return;
    case LB_SETITEMHEIGHT:
        SetItemHeight(static_cast<int>(message.LParam));
        return;
    case LB_GETITEMRECT:
        if (index < 0 || index >= count || !message.LParam) {
            message.Result = LB_ERR;
            return;
        }
        *reinterpret_cast<TRect *>(message.LParam) = ItemRect(static_cast<int>(index));
        return;
    case WM_KEYDOWN: {
        // The base key handling runs first; the extra selection below applies only when it leaves
        // Result at 0.
        TWinControl::Dispatch(message);
        // A key that moves through the list selects the item it lands on,
        // the first one too: Qt's view only moves its current item when
        // nothing is selected yet.
        const auto key = static_cast<uint16_t>(message.WParam);
        const bool moves = key == VK_UP || key == VK_DOWN || key == VK_HOME || key == VK_END || key == VK_PRIOR ||
                           key == VK_NEXT;
        QListView *view = b->view;
        // Applies only to a single-selection box with no selection and at least one item. The
        // view's current item is selected, or the first row when there is no current item.
        if (moves && message.Result == 0 && view && !b->multiSelect && ItemIndex() < 0 && b->items->Count() > 0) {
            const QModelIndex current = view->currentIndex().isValid() ? view->currentIndex() : b->model->index(0);
            view->selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect);
        }
        return;
    }
    default:
        TWinControl::Dispatch(message);
    }
}

TListBox::TListBox(TComponent *owner)
    : TCustomListBox(owner)
{
}

// ---- Combo boxes ------------------------------------------------------------------

namespace
{
// Tells the control when its list drops down.
class TComboBridge : public TBridge<QComboBox>
{
public:
    using TBridge<QComboBox>::TBridge;
    // dropping runs before the popup shows, so an OnDropDown handler can change the items first.
    // dropped is true while the popup is open and answers DroppedDown.
    std::function<void()> dropping;
    bool dropped = false;
    void showPopup() override
    {
        if (dropping)
            dropping();
        dropped = true;
        QComboBox::showPopup();
    }
    void hidePopup() override
    {
        dropped = false;
        QComboBox::hidePopup();
    }
};
} // namespace

// itemIndex holds the choice while there is no window. filling is set while the program fills the
// list or sets the index or text, so the combo's signals raise no Change. combo reads null once Qt
// has deleted the widget.
struct TCustomComboBox::ComboImpl {
    std::unique_ptr<TItemStrings<TCustomComboBox>> items;
    int itemIndex = -1; // while there is no window
    TComboBoxStyle style = csDropDown;
    int dropDownCount = 8;
    bool filling = false; // the program fills the list or sets the index
    QPointer<TComboBridge> combo;
};

TCustomComboBox::TCustomComboBox(TComponent *owner)
    : TWinControl(owner)
    , c(std::make_unique<ComboImpl>())
{
    c->items = std::make_unique<TItemStrings<TCustomComboBox>>(this);
    SetBounds(0, 0, 145, 21);
    SetTabStop(true);
    SetColor(clWindow);
}

TCustomComboBox::~TCustomComboBox()
{
    // As for the list box, the window goes first, while the items and ComboImpl still exist.
    Destroying();
    DestroyHandle();
}

TStrings *TCustomComboBox::Items() const
{
    return c->items.get();
}
void TCustomComboBox::SetItems(TStrings *items)
{
    c->items->Assign(*items);
}
int TCustomComboBox::ItemIndex() const
{
    if (QComboBox *combo = c->combo)
        return combo->currentIndex();
    return c->itemIndex;
}
void TCustomComboBox::SetItemIndex(int index)
{
    // An index outside the list becomes -1. With a window the combo changes quietly under filling.
    // Without one the text becomes the item's: with the items "a" and "b", index 1 makes Text "b",
    // and -1 empties it.
    if (index < -1 || index >= c->items->Count())
        index = -1;
    c->itemIndex = index;
    if (QComboBox *combo = c->combo) {
        c->filling = true;
        combo->setCurrentIndex(index);
        c->filling = false;
    } else {
        TWinControl::SetTextValue(index >= 0 ? c->items->Strings(index) : std::string());
    }
}
TComboBoxStyle TCustomComboBox::Style() const
{
    return c->style;
}
void TCustomComboBox::SetStyle(TComboBoxStyle style)
{
    if (style == c->style)
        return;
    c->style = style;
    RecreateWnd();
}
int TCustomComboBox::DropDownCount() const
{
    return c->dropDownCount;
}
void TCustomComboBox::SetDropDownCount(int count)
{
    c->dropDownCount = count;
    // The stored count is kept as given, but the widget always shows at least one row.
    if (QComboBox *combo = c->combo)
        combo->setMaxVisibleItems(std::max(1, count));
}
bool TCustomComboBox::DroppedDown() const
{
    // Without a window the list cannot be dropped.
    return c->combo && c->combo->dropped;
}
void TCustomComboBox::Clear()
{
    c->items->Clear();
    // The text is cleared too, because an editable box's text need not come from the list.
    SetTextValue({});
}

void TCustomComboBox::Change()
{
    OnChange(this);
}

std::string TCustomComboBox::GetText() const
{
    // With a window the combo's current text answers; without one, the stored text does.
    if (QComboBox *combo = c->combo)
        return combo->currentText().toStdString();
    return TWinControl::GetText();
}

void TCustomComboBox::SetTextValue(const std::string &text)
{
    // The text is stored in the base first, then shown under filling.
    TWinControl::SetTextValue(text);
    QComboBox *combo = c->combo;
    if (!combo)
        return;
    c->filling = true;
    if (combo->isEditable()) {
        combo->setEditText(QString::fromStdString(text));
    } else {
        // A list-only box shows text of its list, or nothing.
        combo->setCurrentIndex(c->items->IndexOf(text));
    }
    c->filling = false;
}

void TCustomComboBox::ItemsChanged()
{
    QComboBox *combo = c->combo;
    if (!combo)
        return;
    // The combo's list is refilled from the items. An editable box keeps the text it had, while a
    // list-only box is left with nothing chosen.
    std::string text = GetText();
    c->filling = true;
    combo->clear();
    for (int i = 0; i < c->items->Count(); ++i)
        combo->addItem(QString::fromStdString(c->items->Strings(i)));
    if (combo->isEditable())
        combo->setEditText(QString::fromStdString(text));
    else
        combo->setCurrentIndex(-1);
    c->filling = false;
}

void TCustomComboBox::CreateParams(TCreateParams &params)
{
    TWinControl::CreateParams(params);
    params.WinClassName = "COMBOBOX";
    params.Style |= WS_VSCROLL | CBS_AUTOHSCROLL;
    switch (c->style) {
    case csSimple:
        params.Style |= CBS_SIMPLE;
        break;
    case csDropDown:
        params.Style |= CBS_DROPDOWN;
        break;
    // csDropDownList and both owner-draw styles become CBS_DROPDOWNLIST.
    default:
        params.Style |= CBS_DROPDOWNLIST;
        break;
    }
}

void TCustomComboBox::CreateWindowHandle(const TCreateParams &)
{
    auto *combo = new TComboBridge(this, TQtBoundary::ParentWidgetFor(this));
    // csDropDown and csSimple give an editable combo. NoInsert keeps typed text out of the list.
    const bool editable = c->style == csDropDown || c->style == csSimple;
    combo->setEditable(editable);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setMaxVisibleItems(std::max(1, c->dropDownCount));
    // OnDropDown is guarded because it runs from Qt's showPopup.
    combo->dropping = [this] { GuardedCall(this, [this] { OnDropDown(this); }); };
    c->combo = combo;
    TQtBoundary::SetWidget(this, combo);
    // The stored text is read from the base: c->combo is already set, so GetText would read the
    // new, empty widget. ItemsChanged also rewrites the text from that widget.
    std::string text = TWinControl::GetText();
    ItemsChanged();
    // A stored index wins over stored text, and a list-only box with no index stays empty.
    c->filling = true;
    if (c->itemIndex >= 0)
        combo->setCurrentIndex(c->itemIndex);
    else if (editable)
        combo->setEditText(QString::fromStdString(text));
    c->filling = false;
    // A choice from the list: the text becomes the item's, then Click and Change.
    ConnectGuarded(*combo, combo, &QComboBox::activated, [this](int index) {
        // Qt emits activated for the user's choice, so no filling check is needed here.
        c->itemIndex = index;
        Click();
        Change();
    });
    // Only an editable combo has a line edit; typing in it raises Change.
    if (QLineEdit *line = combo->lineEdit())
        ConnectGuarded(*combo, line, &QLineEdit::textEdited, [this](const QString &) {
            if (!c->filling)
                Change();
        });
}

bool TCustomComboBox::WantsKey(uint16_t key) const
{
    // Up and Down move through the list; Enter and Escape close it when dropped.
    return key == VK_UP || key == VK_DOWN || ((key == VK_RETURN || key == VK_ESCAPE) && DroppedDown());
}

TComboBox::TComboBox(TComponent *owner)
    : TCustomComboBox(owner)
{
}
