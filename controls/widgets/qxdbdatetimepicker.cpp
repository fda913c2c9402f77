/*
 * Implements a data-aware date and time edit with a drop-down month calendar, and registers its
 * published properties for streaming. Impl keeps the picker's state and serves as the host for a
 * TqxDateTimeText engine, which formats, parses and types the value held in engine.Value. A
 * TFieldDataLink loads the field into the engine through DataChange and writes it back through
 * UpdateData. DropDown creates the popup calendar when first needed, places it on screen and
 * installs a mouse hook, and CloseUp applies or undoes the chosen date. WndProc wraps user input
 * in AsOneEdit, so Change and OnChange run once per edit, after the value, the typing state and
 * the modified flag agree.
 */
#include "controls/widgets/qxdbdatetimepicker.h"

#include <algorithm>
#include <cmath>

#include "controls/base/Qxintl.h"
#include "controls/widgets/qxwidgets_p.h"
#include "platform/classes/typinfo.h"
#include "platform/db/db.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/utf8.h"
#include "platform/ui/clipbrd.h"
#include "platform/ui/extctrls.h"
#include "platform/ui/forms.h"
#include "platform/ui/services.h"

using namespace qxwidgets;

// Each record names a class and points at the record of the class it derives from, matching the
// bases the constructors below use, such as TqxMonthCalendar for the popup and TCustomEdit for the
// picker.
const TMetaClass TqxCalendarOptions::Class { "TqxCalendarOptions", &TPersistent::Class };
const TMetaClass TqxPopupCalendar::Class { "TqxPopupCalendar", &TqxMonthCalendar::Class };
const TMetaClass TqxDateComboButton::Class { "TqxDateComboButton", &TSpeedButton::Class };
const TMetaClass TqxDBCustomDateTimePicker::Class { "TqxDBCustomDateTimePicker", &TCustomEdit::Class };
const TMetaClass TqxDBDateTimePicker::Class { "TqxDBDateTimePicker", &TqxDBCustomDateTimePicker::Class };

// clang-format off
namespace {

// Names the registrars below use to stream enum and set values; each list goes to one Enum or Set
// entry.
const TEnumNames CalAlignmentNames = {"qxdtaLeft", "qxdtaRight", "qxdtaCenter"};
const TEnumNames MonthOptionNames = {"mdoDayState", "mdoWeekNumbers", "mdoNoToday", "mdoNoTodayCircle", "mdoMultiSelect"};
const TEnumNames DayOfWeekNames = {"qxdowMonday", "qxdowTuesday", "qxdowWednesday", "qxdowThursday", "qxdowFriday",
                                   "qxdowSaturday", "qxdowSunday", "qxdowLocaleDefault"};
const TEnumNames DataTypeNames = {"qxDTEdtDate", "qxDTEdtTime", "qxDTEdtDateTime"};
const TEnumNames DateFormatNames = {"dfShort", "dfLong"};
const TEnumNames BorderStyleNames = {"bsNone", "bsSingle"};

using PO = TPublish<TqxCalendarOptions>;
// Publishes the calendar options as name, getter, setter and, where one is given, a default.
// Colors, Font and PopupYearOptions are objects the options own, so they take no default.
const TClassRegistrar<TqxCalendarOptions> optionsRegistrar({
    //             name                getter                                  setter                                     default
    PO::Enum      ("Alignment",        CalAlignmentNames,
                                       &TqxCalendarOptions::Alignment,         &TqxCalendarOptions::SetAlignment,         qxdtaLeft),
    PO::Persistent("Colors",           &TqxCalendarOptions::Colors,            &TqxCalendarOptions::SetColors),
    PO::Persistent("Font",             &TqxCalendarOptions::Font,              &TqxCalendarOptions::SetFont),
    PO::Set       ("Options",          MonthOptionNames,
                                       &TqxCalendarOptions::Options,           &TqxCalendarOptions::SetOptions,           TqxMonthOptions { mdoDayState }),
    PO::Persistent("PopupYearOptions", &TqxCalendarOptions::PopupYearOptions,  &TqxCalendarOptions::SetPopupYearOptions),
    PO::Enum      ("FirstDayOfWeek",   DayOfWeekNames,
                                       &TqxCalendarOptions::FirstDayOfWeek,    &TqxCalendarOptions::SetFirstDayOfWeek,    qxdowLocaleDefault),
});

// The popup calendar, the button and the abstract picker publish nothing of their own; only the
// concrete picker below does.
const TClassRegistrar<TqxPopupCalendar> popupCalendarRegistrar({});
const TClassRegistrar<TqxDateComboButton> buttonRegistrar({});
const TClassRegistrar<TqxDBCustomDateTimePicker> customPickerRegistrar({});

using PP = TPublish<TqxDBDateTimePicker>;
// Date, Epoch, Time and ShowButton take NoDefault. MinDate and MaxDate default to 0, which the
// limit checks read as no limit because they test Days(...) != 0.
const TClassRegistrar<TqxDBDateTimePicker> pickerRegistrar({
    PP::Boolean   ("AutoSize",         &TqxDBDateTimePicker::AutoSize,         &TqxDBDateTimePicker::SetAutoSize,         true),
    PP::Enum      ("BorderStyle",      BorderStyleNames,
                                       &TqxDBDateTimePicker::BorderStyle,      &TqxDBDateTimePicker::SetBorderStyle,      bsSingle),
    PP::Persistent("CalendarAttributes", &TqxDBDateTimePicker::CalendarAttributes, &TqxDBDateTimePicker::SetCalendarAttributes),
    PP::Integer   ("Color",            &TqxDBDateTimePicker::Color,            &TqxDBDateTimePicker::SetColor,            clWindow),
    PP::String    ("DataField",        &TqxDBDateTimePicker::DataField,        &TqxDBDateTimePicker::SetDataField,        ""),
    PP::Enum      ("DateFormat",       DateFormatNames,
                                       &TqxDBDateTimePicker::DateFormat,       &TqxDBDateTimePicker::SetDateFormat,       dfShort),
    PP::Component ("DataSource",       &TqxDBDateTimePicker::DataSource,       &TqxDBDateTimePicker::SetDataSource),
    PP::Date      ("Date",             &TqxDBDateTimePicker::Date,             &TqxDBDateTimePicker::SetDate,             NoDefault),
    PP::Integer   ("Epoch",            &TqxDBDateTimePicker::Epoch,            &TqxDBDateTimePicker::SetEpoch,            NoDefault),
    PP::Date      ("Time",             &TqxDBDateTimePicker::Time,             &TqxDBDateTimePicker::SetTime,             NoDefault),
    PP::Boolean   ("Enabled",          &TqxDBDateTimePicker::Enabled,          &TqxDBDateTimePicker::SetEnabled,          true),
    PP::Persistent("Font",             &TqxDBDateTimePicker::Font,             &TqxDBDateTimePicker::SetFont),
    PP::Date      ("MaxDate",          &TqxDBDateTimePicker::MaxDate,          &TqxDBDateTimePicker::SetMaxDate,          0),
    PP::Date      ("MinDate",          &TqxDBDateTimePicker::MinDate,          &TqxDBDateTimePicker::SetMinDate,          0),
    PP::Boolean   ("ParentColor",      &TqxDBDateTimePicker::ParentColor,      &TqxDBDateTimePicker::SetParentColor,      false),
    PP::Boolean   ("ParentFont",       &TqxDBDateTimePicker::ParentFont,       &TqxDBDateTimePicker::SetParentFont,       true),
    PP::Boolean   ("ReadOnly",         &TqxDBDateTimePicker::ReadOnly,         &TqxDBDateTimePicker::SetReadOnly,         false),
    PP::Boolean   ("ShowButton",       &TqxDBDateTimePicker::ShowButton,       &TqxDBDateTimePicker::SetShowButton,       NoDefault),
    PP::Integer   ("TabOrder",         &TqxDBDateTimePicker::TabOrder,         &TqxDBDateTimePicker::SetTabOrder,         -1),
    PP::Enum      ("UnboundDataType",  DataTypeNames,
                                       &TqxDBDateTimePicker::UnboundDataType,  &TqxDBDateTimePicker::SetUnboundDataType,  qxDTEdtDateTime),
    PP::String    ("DisplayFormat",    &TqxDBDateTimePicker::DisplayFormat,    &TqxDBDateTimePicker::SetDisplayFormat,    ""),
    PP::Boolean   ("Visible",          &TqxDBDateTimePicker::Visible,          &TqxDBDateTimePicker::SetVisible,          true),
    PP::Event     ("OnCalcBoldDay",    &TqxDBDateTimePicker::OnCalcBoldDay),
    PP::Event     ("OnClick",          &TqxDBDateTimePicker::OnClick),
    PP::Event     ("OnCloseUp",        &TqxDBDateTimePicker::OnCloseUp),
    PP::Event     ("OnChange",         &TqxDBDateTimePicker::OnChange),
    PP::Event     ("OnDropDown",       &TqxDBDateTimePicker::OnDropDown),
    PP::Event     ("OnDblClick",       &TqxDBDateTimePicker::OnDblClick),
    PP::Event     ("OnEnter",          &TqxDBDateTimePicker::OnEnter),
    PP::Event     ("OnExit",           &TqxDBDateTimePicker::OnExit),
    PP::Event     ("OnKeyDown",        &TqxDBDateTimePicker::OnKeyDown),
    PP::Event     ("OnKeyPress",       &TqxDBDateTimePicker::OnKeyPress),
    PP::Event     ("OnKeyUp",          &TqxDBDateTimePicker::OnKeyUp),
});

} // namespace
// clang-format on

namespace {


// The width of a vertical scroll bar (SM_CXVSCROLL) on the classic desktop.
int ScrollBarWidth() { return 16; }

// The grid's options that the picker reads, by their bit in TqxDBGridOptions.
constexpr int dgAlwaysShowEditor = 1;
// When this bit is set in the grid's Options, KeyDown hands Tab to the grid instead of keeping it
// in the picker.
constexpr int dgTabs = 7;

} // namespace

// ---- Calendar options, popup calendar, button ----------------------------------

TqxCalendarOptions::TqxCalendarOptions(TqxDBCustomDateTimePicker *picker)
    : colors_(std::make_unique<TqxDateTimeColors>(picker))
    , font_(std::make_unique<TFont>())
    , yearOptions_(std::make_unique<TqxPopupYearOptions>())
{
}

TqxCalendarOptions::~TqxCalendarOptions() = default;

// Keeps the picker so that Change and left-button clicks can drive the picker's value and call its
// CloseUp.
TqxPopupCalendar::TqxPopupCalendar(TqxDBCustomDateTimePicker *picker)
    : TqxMonthCalendar(picker)
    , picker_(picker)
{
}

// Makes a bordered tool window parented to the desktop, so the calendar can reach past the edges
// of the picker and its form and gets no taskbar button.
void TqxPopupCalendar::CreateParams(TCreateParams &params)
{
    TqxMonthCalendar::CreateParams(params);
    params.Style |= WS_BORDER;
    params.ExStyle |= WS_EX_TOOLWINDOW;
    params.WndParent = GetDesktopWindow();
}

void TqxPopupCalendar::KeyDown(uint16_t &key, TShiftState shift)
{
    TqxMonthCalendar::KeyDown(key, shift);
}

// Marks a stretch in which the calendar is still on the call stack. Guards nest through busy_, and
// the outermost one to end deletes a calendar that Release flagged in the meantime.
TqxPopupCalendar::Busy::Busy(TqxPopupCalendar &c)
    : calendar(c)
{
    ++calendar.busy_;
}

TqxPopupCalendar::Busy::~Busy()
{
    if (--calendar.busy_ == 0 && calendar.released_)
        delete &calendar;
}

// Deletes at once only when no Busy guard is active. Otherwise it only flags the calendar, for
// example when the picker's exit is reached from the calendar's own WndProc or Change, and the
// last guard deletes it after that handler returns.
void TqxPopupCalendar::Release()
{
    if (busy_)
        released_ = true;
    else
        delete this;
}

void TqxPopupCalendar::WndProc(TMessage &message)
{
    // The calendar draws as focused but never becomes the form's focused
    // control: that would make the picker exit while the calendar is open.
    if (message.Msg == WM_SETFOCUS)
        return DefaultHandler(message);
    // The base handler or CloseUp below may lead to Release, so the guard keeps the object alive
    // until this function ends.
    Busy busy(*this);
    TqxMonthCalendar::WndProc(message);
    // Only a released left button is hit-tested, and only while the calendar has not been released
    // during this message.
    if (message.Msg != WM_LBUTTONUP || released_)
        return;
    MCHITTESTINFO hit;
    // LParam packs the click's client coordinates as signed 16-bit halves, so positions left of or
    // above the window stay negative.
    hit.pt = { LoWordSigned(message.LParam), HiWordSigned(message.LParam) };
    Perform(MCM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    // Any date, the grey ones of the neighbouring months too, and the area's
    // background close it; the day names and week numbers do not.
    if ((hit.uHit & MCHT_CALENDAR) == MCHT_CALENDAR && hit.uHit != MCHT_CALENDARDAY && hit.uHit != MCHT_CALENDARWEEKNUM)
        picker_->CloseUp(true);
}

TqxDateComboButton::TqxDateComboButton(TComponent *owner)
    : TSpeedButton(owner)
{
    // The arrow of a combo box: seven pixels wide, four high.
    TBitmap arrow;
    arrow.SetSize(7, 4);
    TCanvas *canvas = arrow.Canvas();
    canvas->Brush()->SetColor(clBtnFace);
    canvas->FillRect(Rect(0, 0, 7, 4));
    canvas->Pen()->SetColor(clBtnText);
    // Draws a down-pointing triangle, one row narrower on each side per step. Row 0 runs from x 0
    // up to but not including 7, row 1 from 1 to 6, row 2 from 2 to 5, and row 3 leaves the single
    // pixel at 3.
    for (int row = 0; row < 4; ++row) {
        canvas->MoveTo(row, row);
        canvas->LineTo(7 - row, row);
    }
    SetGlyph(&arrow);
}

// ---- The picker -------------------------------------------------------------------

struct TqxDBCustomDateTimePicker::Impl : public TqxDateTimeTextHost {
    // The picker this state belongs to; the picker owns the Impl through p.
    TqxDBCustomDateTimePicker &q;
    // Holds the value in Value and calls back into this Impl through the host overrides below. For
    // date kinds a Value of 0 is the empty state, and SetValue clears the text for it.
    TqxDateTimeText engine { *this };
    // Created on the first DropDown and handed to Release in DoExit. Notification clears it if the
    // calendar is freed some other way.
    TqxPopupCalendar *calendar = nullptr;
    // Set for the length of CloseUpNow, so that a focus loss caused by hiding the calendar does
    // not start a second close.
    bool closing = false;
    std::unique_ptr<TqxCalendarOptions> attributes;
    // The value on entry, which Escape restores when the picker is unbound.
    TDateTime enterValue = 0;
    TFieldDataLink link;
    TCustomPanel *panel = nullptr;
    TqxDateComboButton *button = nullptr;
    // The field alignment last applied. DataChange empties the text when the alignment changes,
    // before it shows the new value.
    TAlignment alignment = taLeftJustify;
    // Set by CM_ENTER and cleared at the end of CM_EXIT. DataChange selects all of a browsed
    // record only while it is set.
    bool hasFocus = false;
    // True only during a button click, so CM_ENTER does not select the whole text when the button
    // moved the focus.
    bool droppedByButton = false;
    // The value from before the calendar opened, which CloseUp(false) restores.
    TDateTime dropValue = 0;
    // Set when Escape closes the calendar, so that KeyPress swallows the Escape character that
    // follows instead of undoing the edit.
    bool escapeClosed = false;
    bool showButton = true;
    bool modified = false;
    // Handle returned by SetMouseHook; 0 means no hook is installed.
    int hook = 0;
    int editing = 0;      // edits of the value under way (they nest)
    bool changed = false; // the text changed during them

    // Runs one edit of the value by the user. The text may change half-way
    // through (a digit that waits for the next one, a paste before it is
    // read); OnChange runs once the value, the typing state and the modified
    // flag agree, so whatever its handler does (take the focus away, disable
    // the picker, show a box) finds the whole edit to write to the field.
    template <class F> void AsOneEdit(F &&edit)
    {
        ++editing;
        try {
            edit();
        } catch (...) {
            --editing;
            Changed();
            throw;
        }
        --editing;
        Changed();
    }
    void Changed()
    {
        // exchange reads changed and clears it at once. For example, a paste that sets the text
        // twice at depth 1 marks changed twice, and back at depth 0 it yields one q.Change.
        if (editing == 0 && std::exchange(changed, false))
            q.Change();
    }

    explicit Impl(TqxDBCustomDateTimePicker &picker)
        : q(picker)
        , attributes(std::make_unique<TqxCalendarOptions>(&picker))
    {
    }

    // ---- What the text engine needs

    std::string Text() const override { return q.Text(); }
    // Skips identical text so an unchanged value does not go through the control's SetText.
    void SetText(const std::string &text) override
    {
        if (text != q.Text())
            q.SetText(text);
    }
    int SelStart() const override { return q.SelStart(); }
    int SelLength() const override { return q.SelLength(); }
    void SetSelection(int start, int length) override
    {
        q.SetSelStart(start);
        q.SetSelLength(length);
    }
    void SetCaretVisible(bool) override {} // the selection marks the part; Qt draws the caret at its end
    void Repaint() override { q.Invalidate(); }
    // ftDate and ftTime map to their own kinds; a field of any other type is treated as date-time.
    TqxDTFieldKind FieldKind() const override
    {
        TField *field = link.Field();
        if (!field)
            return TqxDTFieldKind::None;
        switch (field->DataType()) {
        case ftDate:
            return TqxDTFieldKind::Date;
        case ftTime:
            return TqxDTFieldKind::Time;
        default:
            return TqxDTFieldKind::DateTime;
        }
    }
    std::string FieldDisplayFormat() const override
    {
        const auto *field = dynamic_cast<const TDateTimeField *>(link.Field());
        return field ? field->DisplayFormat() : std::string();
    }
    // False when no field resolves, so unbound pickers never count as null.
    bool FieldIsNull() const override { return link.Field() && link.Field()->IsNull(); }
    bool HasSourceWithoutField() const override
    {
        // True in the third state: a data source or a field name is set but no field resolves.
        // Such a picker is neither Bound nor Unbound, and DropDown and the space key refuse to act
        // on it.
        return !link.Field() && (link.DataSource() || !link.FieldName().empty());
    }
    bool BeginEdit() override { return q.BeginEdit(); }
    bool CanEdit() const override { return q.CanEditNow(); }
    // The picker's own flag: the edit's is reset by every text it is given.
    bool Modified() const override { return modified; }
    void SetModified(bool value) override { modified = value; }
    bool CalendarDropped() const override { return q.DroppedDown(); }
    int FirstDayOfWeek() const override
    {
        const TqxCalDayOfWeek day = attributes->FirstDayOfWeek();
        // The locale setting replaces qxdowLocaleDefault; any other value passes on as its enum
        // ordinal.
        return day == qxdowLocaleDefault ? LocaleFirstDayOfWeek() : static_cast<int>(day);
    }

    // ---- The rest

    bool Bound() const { return link.Field() != nullptr; }
    // Bound needs a resolved field and Unbound needs no source and no name, so a picker can be
    // neither.
    bool Unbound() const { return !link.DataSource() && link.FieldName().empty(); }

    // Matches the parent by class name, so this file needs no grid type.
    bool InGrid() const { return InheritsFromClassNamed(q.Parent(), "TqxDBGrid"); }
    bool InFocusedGrid() const { return InGrid() && Bound() && q.Parent()->Focused(); }
    bool GridOption(int bit) const
    {
        // Reads the parent's Options through RTTI as an ordinal and tests one bit; a parent
        // without that property gives false. For example, Options of 0x82 answers true for bits 1
        // and 7.
        return q.Parent() && GetPropInfo(q.Parent(), "Options") && (GetOrdProp(q.Parent(), "Options") >> bit) & 1;
    }

    // Sets the value, the one way every path takes.
    void SetValue(TDateTime value)
    {
        // A nonzero value equal to the current one changes nothing. A value of 0 never takes this
        // exit, so a clear always goes through.
        if ((Bound() || value != 0) && value != 0 && value == engine.Value)
            return;
        // For date and date-time kinds, 0 is the empty state and leaves the text blank. Time kinds
        // go on and format 0 like any other value.
        if (value == 0 && !engine.IsTimeKind()) {
            engine.Value = 0;
            SetText({});
            return;
        }
        // The modified flag is saved here and restored at the end, so setting the value and text
        // leaves it as the caller had it.
        const bool wasModified = modified;
        engine.Value = value;
        // Limits are checked for unbound pickers and for bound fields that hold a value; a null
        // bound field skips the check.
        if (Unbound() || !FieldIsNull())
            CheckLimits(value);
        const std::string shown = engine.FormatValue(value);
        if (shown != q.Text())
            SetText(shown);
        engine.SelectCurrentPart();
        modified = wasModified;
    }

    // Compares whole days only, and a limit whose day is 0 is off. For example, with MaxDate at
    // 45000.0, the value 45000.75 passes because both fall on day 45000.
    void CheckLimits(TDateTime value) const
    {
        if (Days(engine.MaxDate) != 0 && Days(value) > Days(engine.MaxDate))
            throw EDateTimeError(Format("Date exceeds maximum of %s", DateToStr(engine.MaxDate)));
        if (Days(engine.MinDate) != 0 && Days(value) < Days(engine.MinDate))
            throw EDateTimeError(Format("Date is less than minimum of %s", DateToStr(engine.MinDate)));
    }

    void SetDatePart(TDateTime date)
    {
        // Time kinds have no date part, so setting one does nothing.
        if (engine.IsTimeKind())
            return;
        if (Bound() || date != 0) {
            // The same day is a no-op, which keeps the current time of day unchanged.
            if (Days(date) == Days(engine.Value))
                return;
            // Joins the new day to the current time of day. With a current value of 44990.25 and a
            // new date of 45000, the candidate is 45000.25.
            const TDateTime candidate = WithTime(date, TimeOfDay(engine.Value));
            if (candidate != 0) {
                try {
                    CheckLimits(candidate);
                } catch (...) {
                    // When the candidate breaks a limit, the current value is shown again before
                    // the error goes on.
                    SetValue(engine.Value);
                    throw;
                }
                SetValue(candidate);
            } else {
                SetValue(0);
                q.Invalidate();
            }
        } else {
            // An unbound picker set to 0 is emptied with Cleared reset, so UpdateData's clear path
            // does not treat it as a user clear.
            engine.Cleared = false;
            SetValue(0);
        }
    }

    // Runs when the link reports a new record or field value, and loads the field into the engine
    // and the text.
    void DataChange()
    {
        TField *field = link.Field();
        if (!field) {
            // Without a field, a picker that has a source or name still has its text redrawn; a
            // fully unbound picker keeps what it shows.
            if (!Unbound())
                engine.ShowText();
            return;
        }
        if (field->Alignment() != alignment) {
            SetText({});
            alignment = field->Alignment();
        }
        const TDataSetState state = field->DataSet() ? field->DataSet()->State() : dsInactive;
        // Digits typed for the record shown before are not this one's.
        engine.Typing = false;
        // In browse state the record shown is not being edited, so nothing is left to write.
        if (state == dsBrowse)
            modified = false;
        if (field->IsNull()) {
            engine.Value = 0;
            SetText({});
            if (state == dsBrowse || state == dsInsert)
                engine.Part = 1;
        } else {
            engine.Value = field->AsDateTime();
            SetText(engine.FormatValue(engine.Value));
            if (state == dsBrowse) {
                engine.Part = 1;
                if (hasFocus)
                    q.SelectAll();
            }
            q.Invalidate();
        }
        // If the text is still empty for a non-null field, it is formatted once more so a value is
        // never shown blank.
        if (q.Text().empty() && !field->IsNull())
            SetText(engine.FormatValue(field->AsDateTime()));
    }

    // Runs when the link writes the record and puts the engine's value into the field.
    void UpdateData()
    {
        TField *field = link.Field();
        if (!field || q.ReadOnly())
            return;
        // Digits still waiting for the next one are part of the value.
        engine.CommitTyping();
        if (!modified)
            return;
        // When the link is not editing, data fields are left alone; fields of any other kind are
        // still written.
        if (!link.Editing() && field->FieldKind() == fkData)
            return;
        TDateTime value = engine.Value;
        // A date-only value keeps the field's time of day, none on a null field.
        if (engine.IsDateOnly() && value != 0)
            value = WithTime(value, field->IsNull() ? 0 : TimeOfDay(field->AsDateTime()));
        if (engine.IsTimeKind()) {
            if (q.Text().empty()) {
                field->Clear();
                return;
            }
            // A time kind keeps the field's day and takes only the new time: a field of 45000.25
            // and a typed 0.5 write 45000.5.
            value = field->IsNull() ? value : WithTime(field->AsDateTime(), TimeOfDay(value));
        }
        // A value of 0 clears the field only when the engine marked it Cleared; otherwise the
        // field is left untouched.
        if (value != 0)
            field->SetAsDateTime(value);
        else if (engine.Cleared)
            field->Clear();
    }

    void PlaceCalendar()
    {
        TqxPopupCalendar *c = calendar;
        TRect minimum;
        c->Perform(MCM_GETMINREQRECT, 0, reinterpret_cast<LPARAM>(&minimum));
        // The size is the larger of the attributes' size and the control's minimum rectangle,
        // taken one dimension at a time.
        const int width = attributes->Width() >= minimum.Right ? attributes->Width() : minimum.Right;
        const int height = attributes->Height() >= minimum.Bottom ? attributes->Height() : minimum.Bottom;
        const TPoint origin = q.ClientToScreen({ 0, 0 });
        int top = origin.Y + q.Height() - 1;
        // Opens below the picker, overlapping its last row. For example, with the picker at screen
        // y 200, height 24 and a calendar 160 high, top is 223. If 383 would pass the screen's
        // height, top becomes 40, above the picker.
        if (top + height > Screen->Height() && origin.Y - height > 0)
            top = origin.Y - height;
        const int buttonWidth = showButton ? button->Width() : 0;
        int left = origin.X;
        // Right alignment puts the calendar's right edge at the picker's right edge, less the
        // button and one pixel; center alignment splits the rest between both sides.
        if (attributes->Alignment() == qxdtaRight)
            left = origin.X + q.Width() - buttonWidth - width - 1;
        else if (attributes->Alignment() == qxdtaCenter)
            left = origin.X + (q.Width() - width - buttonWidth - 1) / 2;
        // A calendar that would cross the screen's right edge is aligned to the picker's right
        // edge instead.
        if (left + width >= Screen->Width())
            left = origin.X + q.Width() - width - 1;
        c->SetBounds(left, top, width, height);
    }

    void InstallHook()
    {
        if (hook)
            return;
        // Only one hook exists at a time. A left click outside both the calendar and the picker
        // posts CM_CANCELMODE with LParam 0, which Dispatch turns into CloseUp(true). Because the
        // message is posted, the close runs later from the queue and not inside the hook.
        hook = SetMouseHook([this](uint32_t msg, TPoint at) {
            if (msg != WM_LBUTTONDOWN || !q.DroppedDown())
                return;
            // While the calendar's year or month popup is showing, clicks are ignored, since those
            // popups lie outside the calendar's rectangle.
            if ((calendar->YearPopup() && calendar->YearPopup()->Showing()) || calendar->MonthPopup()->Showing())
                return;
            const TRect calendarRect = calendar->BoundsRect();
            const TPoint origin = q.ClientToScreen({ 0, 0 });
            const TRect pickerRect = Rect(origin.X, origin.Y, origin.X + q.Width(), origin.Y + q.Height());
            if (!PtInRect(calendarRect, at) && !PtInRect(pickerRect, at))
                PostMessage(q.Handle(), CM_CANCELMODE, 0, 0);
        });
    }

    void RemoveHook()
    {
        if (hook)
            RemoveMouseHook(std::exchange(hook, 0));
    }

    void LayOutButton()
    {
        // With ScrollBarWidth at 16, the button is 16 wide. A bordered 3D picker 121 wide puts the
        // panel at x 101, that is 121 - 16 - 4.
        const int width = std::max(ScrollBarWidth(), 15);
        button->SetWidth(width);
        const bool bordered = q.BorderStyle() == bsSingle;
        const int client = q.ClientHeight();
        panel->SetBounds(q.Width() - width - (bordered && q.Ctl3D() ? 4 : 0), 0, width, client);
        // Without a border, the button starts one pixel higher and is one pixel taller.
        button->SetBounds(0, bordered ? 0 : -1, width, bordered ? panel->Height() : panel->Height() + 1);
        SetEditRect();
    }

    void SetEditRect()
    {
        if (!q.HandleAllocated())
            return;
        // The margin is 2 for a borderless picker in a grid, 0 with a single border and 1
        // otherwise. The text area stops 2 pixels left of the panel so typing never runs under the
        // button.
        const int m = InGrid() && q.BorderStyle() == bsNone ? 2 : q.BorderStyle() == bsSingle ? 0 : 1;
        TRect r = Rect(m, m, showButton ? panel->Left() - 2 : q.ClientWidth() - 2, q.ClientHeight() + 1);
        // EM_SETRECTNP sets the edit's formatting rectangle without repainting it.
        q.Perform(EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&r));
    }

    // Hands a key to the grid the picker edits in.
    void ToGrid(uint16_t &key)
    {
        auto *grid = q.Parent();
        // The key is forwarded only if the grid really took the focus, and it is zeroed either way
        // so the picker does not handle it as well.
        grid->SetFocus();
        if (grid->Focused())
            grid->Perform(WM_KEYDOWN, key, 0);
        key = 0;
    }
};

void TqxPopupCalendar::Change()
{
    // Guards the calendar, since the picker's SetDate may start a chain that releases it.
    Busy busy(*this);
    TqxMonthCalendar::Change();
    // The picker follows the calendar while it is open.
    if (!released_ && picker_->p && picker_->CanEditNow()) {
        picker_->p->AsOneEdit([this] {
            picker_->BeginEdit();
            picker_->p->modified = true;
            picker_->SetDate(Date());
        });
    }
}

TqxDBCustomDateTimePicker::TqxDBCustomDateTimePicker(TComponent *owner)
    : TCustomEdit(owner)
    , p(std::make_unique<Impl>(*this))
{
    // The link calls back into Impl when the record changes or is written.
    p->link.SetControl(this);
    p->link.OnDataChange = [this](TObject *) { p->DataChange(); };
    p->link.OnUpdateData = [this](TObject *) { p->UpdateData(); };
    // Starts as cleared; SetDataField later sets this to whether a field resolved.
    p->engine.Cleared = true;
    // The panel holds the button at the picker's right edge; LayOutButton sizes both.
    p->panel = new TCustomPanel(this);
    p->panel->SetBevelOuter(bvNone);
    p->panel->SetParent(this);
    p->panel->SetBounds(0, 0, std::max(ScrollBarWidth() + 4, 17), 17);
    p->button = new TqxDateComboButton(this);
    p->button->SetParent(p->panel);
    p->button->SetWidth(std::max(ScrollBarWidth(), 15));
    p->button->OnClick = [this](TObject *) {
        // A click while the calendar is open closes it and keeps the calendar's date.
        if (DroppedDown())
            return CloseUp(true);
        p->droppedByButton = true;
        struct Reset {
            bool &flag;
            ~Reset() { flag = false; }
        } reset { p->droppedByButton };
        // The calendar opens only if the focus actually arrives, and CM_ENTER sees droppedByButton
        // while that happens.
        if (CanFocus())
            SetFocus();
        if (Focused())
            DropDown();
    };
    p->engine.Epoch = qxIntl()->DefaultEpochYear();
    SetParentCtl3D(false);
    SetCtl3D(true);
    SetWidth(121);
    SetHeight(24);
}

TqxDBCustomDateTimePicker::~TqxDBCustomDateTimePicker()
{
    // The hook's callback captures this, so it has to go before the picker does.
    p->RemoveHook();
}

TqxDateTimeText &TqxDBCustomDateTimePicker::Engine() const { return p->engine; }
TqxPopupCalendar *TqxDBCustomDateTimePicker::Calendar() const { return p->calendar; }
TqxDateComboButton *TqxDBCustomDateTimePicker::Button() const { return p->button; }

TDateTime TqxDBCustomDateTimePicker::Date() const
{
    // Pending digits are committed first, so the result includes a half-typed part. Time kinds
    // report 0.
    p->engine.CommitTyping();
    return p->engine.IsTimeKind() ? 0 : p->engine.Value;
}

void TqxDBCustomDateTimePicker::SetDate(TDateTime date) { p->SetDatePart(date); }

TDateTime TqxDBCustomDateTimePicker::Time() const
{
    p->engine.CommitTyping();
    return p->engine.IsDateKind() ? 0 : p->engine.Value;
}

void TqxDBCustomDateTimePicker::SetTime(TDateTime time)
{
    if (p->engine.IsDateKind())
        return;
    // An unbound picker set to 0 is emptied with Cleared reset. Otherwise the time of day replaces
    // the current one and the day is kept.
    if (p->Bound() || time != 0) {
        if (TimeOfDay(time) == TimeOfDay(p->engine.Value))
            return;
        p->SetValue(WithTime(p->engine.Value, TimeOfDay(time)));
    } else {
        p->engine.Cleared = false;
        p->SetValue(0);
    }
}

TDateTime TqxDBCustomDateTimePicker::MaxDate() const { return p->engine.MaxDate; }

void TqxDBCustomDateTimePicker::SetMaxDate(TDateTime date)
{
    // A maximum below a nonzero minimum is refused, comparing days only. A maximum of 0 is always
    // taken and turns the limit off.
    if (Days(date) != 0 && Days(p->engine.MinDate) != 0 && Days(date) < Days(p->engine.MinDate))
        throw EDateTimeError(Format("Date is less than minimum of %s", DateToStr(p->engine.MinDate)));
    p->engine.MaxDate = date;
}

TDateTime TqxDBCustomDateTimePicker::MinDate() const { return p->engine.MinDate; }

void TqxDBCustomDateTimePicker::SetMinDate(TDateTime date)
{
    // A minimum above a nonzero maximum is refused, comparing days only.
    if (Days(p->engine.MaxDate) != 0 && Days(date) > Days(p->engine.MaxDate))
        throw EDateTimeError(Format("Date exceeds maximum of %s", DateToStr(p->engine.MaxDate)));
    p->engine.MinDate = date;
}

int TqxDBCustomDateTimePicker::Epoch() const { return p->engine.Epoch; }
void TqxDBCustomDateTimePicker::SetEpoch(int epoch) { p->engine.Epoch = epoch; }

TDataSource *TqxDBCustomDateTimePicker::DataSource() const { return p->link.DataSource(); }

void TqxDBCustomDateTimePicker::SetDataSource(TDataSource *source)
{
    p->link.SetDataSource(source);
    // Asks the source to report its own destruction, so Notification can drop it. Clearing the
    // source returns the unbound type to date and time.
    if (source)
        source->FreeNotification(this);
    else
        p->engine.UnboundDataType = qxDTEdtDateTime;
}

std::string TqxDBCustomDateTimePicker::DataField() const { return p->link.FieldName(); }

void TqxDBCustomDateTimePicker::SetDataField(const std::string &name)
{
    p->link.SetFieldName(name);
    if (name.empty())
        p->engine.UnboundDataType = qxDTEdtDateTime;
    // With a field resolved, a null stays unset until the user clears it; with none, the picker
    // starts out cleared.
    p->engine.Cleared = !p->link.Field();
}

TField *TqxDBCustomDateTimePicker::Field() const { return p->link.Field(); }
bool TqxDBCustomDateTimePicker::ReadOnly() const { return p->link.ReadOnly(); }

void TqxDBCustomDateTimePicker::SetReadOnly(bool readOnly)
{
    // Sets both the link's flag and the edit's, because CanEditNow reads the link's.
    p->link.SetReadOnly(readOnly);
    TCustomEdit::SetReadOnly(readOnly);
}

TqxDTEditDataType TqxDBCustomDateTimePicker::UnboundDataType() const { return p->engine.UnboundDataType; }

void TqxDBCustomDateTimePicker::SetUnboundDataType(TqxDTEditDataType type)
{
    if (type == p->engine.UnboundDataType)
        return;
    p->engine.UnboundDataType = type;
    p->engine.ShowText();
}

std::string TqxDBCustomDateTimePicker::DisplayFormat() const { return p->engine.DisplayFormat; }

void TqxDBCustomDateTimePicker::SetDisplayFormat(const std::string &format)
{
    if (format == p->engine.DisplayFormat)
        return;
    p->engine.DisplayFormat = format;
    p->engine.ShowText();
}

TDTDateFormat TqxDBCustomDateTimePicker::DateFormat() const { return p->engine.DateFormat; }

void TqxDBCustomDateTimePicker::SetDateFormat(TDTDateFormat format)
{
    if (format == p->engine.DateFormat)
        return;
    p->engine.DateFormat = format;
    p->engine.ShowText();
}

TqxCalendarOptions *TqxDBCustomDateTimePicker::CalendarAttributes() const { return p->attributes.get(); }

void TqxDBCustomDateTimePicker::SetCalendarAttributes(TqxCalendarOptions *options)
{
    // The options are copied property by property and the pointer is not kept; null is ignored.
    if (!options)
        return;
    TqxCalendarOptions &mine = *p->attributes;
    mine.SetAlignment(options->Alignment());
    mine.SetColors(options->Colors());
    mine.SetFont(options->Font());
    mine.SetOptions(options->Options());
    mine.SetPopupYearOptions(options->PopupYearOptions());
    mine.SetFirstDayOfWeek(options->FirstDayOfWeek());
}

bool TqxDBCustomDateTimePicker::ShowButton() const { return p->showButton; }

void TqxDBCustomDateTimePicker::SetShowButton(bool show)
{
    if (show == p->showButton)
        return;
    p->showButton = show;
    // The panel's visibility carries the button with it. The text area is recomputed only once a
    // window handle exists.
    p->panel->SetVisible(show);
    if (HandleAllocated()) {
        p->SetEditRect();
        Invalidate();
    }
}

bool TqxDBCustomDateTimePicker::DroppedDown() const { return p->calendar && p->calendar->Visible(); }

// An unbound picker accepts any date, and so does one whose dataset is already editing or
// inserting. Otherwise only a non-data field that it and the picker may write, on a modifiable
// dataset, accepts it.
bool TqxDBCustomDateTimePicker::CanAcceptCalendarDate() const
{
    TField *field = p->link.Field();
    if (!field)
        return true;
    TDataSet *dataSet = field->DataSet();
    if (dataSet && (dataSet->State() == dsEdit || dataSet->State() == dsInsert))
        return true;
    return field->FieldKind() != fkData && !field->ReadOnly() && !ReadOnly() && dataSet && dataSet->CanModify();
}

bool TqxDBCustomDateTimePicker::CanEditNow() const
{
    // The property, never the edit's own state: the key handler writes that
    // from this answer, and a key refused while browsing must not outlive
    // the browsing.
    if (p->link.ReadOnly())
        return false;
    TField *field = p->link.Field();
    if (!field)
        return true;
    if (field->ReadOnly() || !field->CanModify())
        return false;
    TDataSource *source = p->link.DataSource();
    const TDataSetState state = field->DataSet() ? field->DataSet()->State() : dsInactive;
    // With a data source in browse state, keys are accepted only when the source has AutoEdit on.
    return !source || source->AutoEdit() || state == dsEdit || state == dsInsert;
}

bool TqxDBCustomDateTimePicker::BeginEdit()
{
    return p->link.Edit();
}

void TqxDBCustomDateTimePicker::DropDown()
{
    // Refused while already open, in the neither-bound-nor-unbound state, and for time kinds.
    if (DroppedDown() || (!p->Bound() && !p->Unbound()) || p->engine.IsTimeKind())
        return;
    if (!CanEditNow()) {
        // A refused drop makes the edit read-only, so typing is refused the same way.
        TCustomEdit::SetReadOnly(true);
        return;
    }
    TCustomEdit::SetReadOnly(false);
    p->dropValue = p->engine.Value;
    p->engine.CommitTyping();
    const bool first = !p->calendar;
    if (first) {
        p->calendar = new TqxPopupCalendar(this);
        p->calendar->SetVisible(false);
        p->calendar->SetParent(this);
    }
    TqxPopupCalendar *c = p->calendar;
    c->SetBorderStyle(bsSingle);
    c->SetCalColors(p->attributes->Colors());
    c->OnCalcBoldDay = OnCalcBoldDay;
    c->SetOptions(p->attributes->Options());
    // MinDate is cleared first so the new MaxDate is not checked against a stale minimum.
    c->SetMinDate(0);
    c->SetMaxDate(p->engine.UpperLimit());
    c->SetMinDate(p->engine.LowerLimit());
    c->SetFont(p->attributes->Font());
    c->SetPopupYearOptions(p->attributes->PopupYearOptions());
    c->SetFirstDayOfWeek(p->attributes->FirstDayOfWeek());
    // An empty picker starts the edit and is marked modified; empty text is filled with today,
    // kept within the limits.
    if (Text().empty() || p->engine.Value == 0) {
        BeginEdit();
        p->modified = true;
        if (Text().empty())
            p->SetValue(p->engine.WithinLimits(::Date()));
    }
    p->engine.ShowText();
    c->SetDate(p->engine.Value);
    c->SetTime(p->engine.Value);
    SetSelLength(0);
    OnDropDown(this);
    SetShowHint(false);
    // The calendar is placed before it first shows, and after it shows on each later drop.
    if (first)
        p->PlaceCalendar();
    c->SetVisible(true);
    if (!first)
        p->PlaceCalendar();
    c->BringToFront();
    p->InstallHook();
}

void TqxDBCustomDateTimePicker::CloseUp(bool accept)
{
    // Wraps the close so an accepted date produces a single OnChange.
    p->AsOneEdit([&] { CloseUpNow(accept); });
}

void TqxDBCustomDateTimePicker::CloseUpNow(bool accept)
{
    // Hiding the calendar can move the focus and send WM_KILLFOCUS, which would call CloseUp
    // again; the flag stops that nested close.
    if (p->closing)
        return;
    p->closing = true;
    struct Reset {
        bool &flag;
        ~Reset() { flag = false; }
    } reset { p->closing };
    if (DroppedDown()) {
        p->calendar->SetVisible(false);
        if (accept && p->Bound()) {
            const std::string chosen = p->engine.FormatValue(p->calendar->Date());
            // The formatted strings are compared, so a date that differs only in parts the format
            // hides is not written.
            if (chosen != p->engine.FormatValue(p->link.Field()->AsDateTime()) && CanAcceptCalendarDate()) {
                if (chosen.empty())
                    SetText({});
                else
                    SetDate(p->calendar->Date());
                p->modified = true;
            }
        } else if (!accept) {
            // Cancelling restores the value from before the drop; an accepted close while unbound
            // keeps the value the picker took from the calendar as it changed.
            p->engine.Value = p->dropValue;
            p->engine.ShowText();
        }
        OnCloseUp(this);
        SetShowHint(true);
        Invalidate();
        p->engine.SelectCurrentPart();
    }
    // Runs even when the calendar was not open, so no hook is ever left behind.
    p->RemoveHook();
}

void TqxDBCustomDateTimePicker::Loaded()
{
    TCustomEdit::Loaded();
    // Lays out the button once loading is done, when the stored size and border are known.
    p->LayOutButton();
}

void TqxDBCustomDateTimePicker::Notification(TComponent *component, TOperation operation)
{
    TCustomEdit::Notification(component, operation);
    // Only removals matter: each pointer to a freed object is cleared. Losing the data source also
    // returns the unbound type to date and time.
    if (operation != opRemove)
        return;
    if (component == p->link.DataSource())
        SetDataSource(nullptr);
    if (component == p->calendar)
        p->calendar = nullptr;
    if (component == p->button)
        p->button = nullptr;
    if (component == p->panel)
        p->panel = nullptr;
}

void TqxDBCustomDateTimePicker::CreateParams(TCreateParams &params)
{
    TCustomEdit::CreateParams(params);
    params.Style &= ~(ES_WANTRETURN | ES_AUTOVSCROLL);
    // Clips child windows so the edit's painting does not draw over the button panel.
    params.Style |= WS_CLIPCHILDREN;
}

bool TqxDBCustomDateTimePicker::WantsKey(uint16_t key) const
{
    // Enter and Escape close the calendar instead of reaching the dialog's buttons.
    if ((key == VK_RETURN || key == VK_ESCAPE) && DroppedDown())
        return true;
    return TCustomEdit::WantsKey(key) || key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN;
}

void TqxDBCustomDateTimePicker::Dispatch(TMessage &message)
{
    switch (message.Msg) {
    case CM_GETDATALINK:
        // Returns the link's address to code that asks the control for its data link.
        message.Result = reinterpret_cast<LRESULT>(&p->link);
        return;
    case CM_CANCELMODE:
        // A cancel coming from the calendar or the button only commits pending digits and leaves
        // the calendar open. Any other cancel, the hook's included, closes it and keeps the date.
        if (message.LParam && (reinterpret_cast<TObject *>(message.LParam) == p->calendar ||
                                  reinterpret_cast<TObject *>(message.LParam) == p->button))
            return p->engine.CommitTyping();
        return CloseUp(true);
    case CM_ENTER: {
        if (!p->hasFocus) {
            p->hasFocus = true;
            if (p->alignment != taLeftJustify)
                Invalidate();
            // On the first entry the link reloads the field, so the text shows the stored value.
            if (p->Bound())
                p->link.Reset();
        }
        if (p->InGrid())
            p->engine.Part = 1;
        if (p->FieldIsNull()) {
            SetText({});
        } else {
            p->enterValue = p->engine.Value;
            p->engine.ShowText();
            p->engine.SelectCurrentPart();
        }
        TCustomEdit::Dispatch(message);
        // Selects all unless the button opened the calendar, which also clears the selection.
        if (p->engine.Value != 0 && !Text().empty() && !p->droppedByButton)
            SelectAll();
        // An unbound picker starts each visit unmodified.
        if (!p->Bound())
            p->modified = false;
        return;
    }
    case CM_EXIT: {
        p->engine.CommitTyping();
        const bool modified = p->modified;
        try {
            // Writes the record only if the user changed the value.
            if (modified)
                p->link.UpdateRecord();
        } catch (...) {
            // When writing fails, the picker takes the focus back and keeps its modified flag. The
            // base exit is skipped and the error goes on.
            p->engine.SelectCurrentPart();
            SetFocus();
            p->modified = modified;
            throw;
        }
        TCustomEdit::Dispatch(message);
        p->hasFocus = false;
        return;
    }
    case WM_KILLFOCUS: {
        TCustomEdit::Dispatch(message);
        // Showing the calendar may make its window the active one; that keeps it open.
        const bool toCalendar = p->calendar && p->calendar->HandleAllocated() &&
                                message.WParam == reinterpret_cast<WPARAM>(p->calendar->Handle());
        if (!p->closing && !toCalendar)
            CloseUp(true);
        return;
    }
    case WM_SIZE:
        TCustomEdit::Dispatch(message);
        p->LayOutButton();
        return;
    case CM_FONTCHANGED:
        TCustomEdit::Dispatch(message);
        if (!ComponentState().Contains(csLoading))
            p->SetEditRect();
        return;
    case CM_ENABLEDCHANGED:
        TCustomEdit::Dispatch(message);
        if (p->button)
            p->button->SetEnabled(Enabled());
        return;
    case WM_LBUTTONDOWN:
        TCustomEdit::Dispatch(message);
        if (!Text().empty()) {
            TCanvas measure;
            measure.SetFont(Font());
            // Selects the part under the click, measuring text widths with the picker's font.
            p->engine.SelectPartAt(LoWordSigned(message.LParam), [&measure](const std::string &t) { return measure.TextWidth(t); });
        }
        return;
    case WM_LBUTTONDBLCLK:
        TCustomEdit::Dispatch(message);
        SelectAll();
        return;
    case WM_PASTE:
        // The paste never reaches the base edit; the engine parses the clipboard text into the
        // value instead.
        if (CanEditNow())
            p->engine.Paste(Clipboard()->AsText());
        return;
    case WM_CUT:
        // The base edit cuts first, and the engine then rebuilds the value from what is left.
        TCustomEdit::Dispatch(message);
        if (CanEditNow())
            p->engine.Cut();
        return;
    default:
        return TCustomEdit::Dispatch(message);
    }
}

void TqxDBCustomDateTimePicker::WndProc(TMessage &message)
{
    switch (message.Msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_CHAR:
    case WM_PASTE:
    case WM_CUT:
    case WM_CLEAR:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case CM_CANCELMODE:
        // Input that may change the value runs as one edit, so OnChange fires once, after the
        // whole message.
        return p->AsOneEdit([&] { EditingWndProc(message); });
    default:
        return EditingWndProc(message);
    }
}

void TqxDBCustomDateTimePicker::EditingWndProc(TMessage &message)
{
    if (message.Msg == WM_KEYDOWN && DroppedDown()) {
        uint16_t key = static_cast<uint16_t>(message.WParam);
        const bool alt = GetKeyState(VK_MENU) < 0;
        if ((key == VK_RETURN || key == VK_ESCAPE) && !alt) {
            CloseUp(key == VK_RETURN);
            // Set after CloseUp, so KeyPress swallows the Escape character that follows instead of
            // treating it as an undo.
            p->escapeClosed = key == VK_ESCAPE;
            return;
        }
        if ((key == VK_UP || key == VK_DOWN) && alt) {
            CloseUp(true);
            return;
        }
        if (key == VK_TAB) {
            // Tab closes the calendar, then falls through to the base edit so it still moves the
            // focus.
            CloseUp(true);
        } else {
            // Other keys move the calendar, and the picker follows it.
            p->calendar->Perform(WM_KEYDOWN, message.WParam, message.LParam);
            // The key may have taken the focus away, which closes the calendar.
            if (DroppedDown() && CanEditNow()) {
                // Every key the calendar takes also starts the edit and copies its date into the
                // picker.
                BeginEdit();
                p->modified = true;
                SetDate(p->calendar->Date());
            }
            return;
        }
    }
    TCustomEdit::WndProc(message);
}

void TqxDBCustomDateTimePicker::KeyDown(uint16_t &key, TShiftState shift)
{
    const bool alt = shift.Contains(ssAlt);
    // Alt with Up or Down toggles the calendar, and the key stops here.
    if ((key == VK_UP || key == VK_DOWN) && alt) {
        if (DroppedDown())
            CloseUp(true);
        else
            DropDown();
        key = 0;
        return;
    }
    // Delete on an empty required field does nothing.
    if (key == VK_DELETE && p->Bound() && p->link.Field()->Required() && Text().empty()) {
        key = 0;
        return;
    }
    if (p->InGrid()) {
        const bool wholeText = SelLength() == static_cast<int>(Utf8Length(Text()));
        const bool ctrl = shift.Contains(ssCtrl);
        const int caret = SelStart();
        const int length = static_cast<int>(Utf8Length(Text()));
        const bool always = p->GridOption(dgAlwaysShowEditor);
        bool toGrid = false;
        switch (key) {
        case VK_ESCAPE:
            toGrid = !p->modified;
            break;
        case VK_PRIOR:
        case VK_NEXT:
            toGrid = !DroppedDown() && !alt;
            break;
        case VK_END:
            // For example, End with the whole text selected and the selection reaching the end
            // goes to the grid, but only with the grid's always-show-editor bit set.
            toGrid = always && !DroppedDown() && (ctrl || (wholeText && caret + SelLength() == length));
            break;
        case VK_HOME:
            toGrid = always && !DroppedDown() && (ctrl || (wholeText && caret == 0));
            break;
        case VK_LEFT:
            toGrid = always && (ctrl || caret == 0);
            break;
        case VK_RIGHT:
            toGrid = always && (ctrl || caret + SelLength() >= length);
            break;
        case VK_UP:
        case VK_DOWN:
            toGrid = ctrl || wholeText;
            break;
        case VK_INSERT:
            toGrid = !shift.Contains(ssShift);
            break;
        case VK_DELETE:
            toGrid = ctrl;
            break;
        case VK_TAB:
            toGrid = p->GridOption(dgTabs);
            break;
        case VK_RETURN:
            toGrid = true;
            break;
        default:
            // Any key not listed stays with the picker. The exception is End, Home, Left or Right
            // when the picker cannot edit, and those reach this default only through their own
            // cases, which do not fall through.
            toGrid = !CanEditNow() && (key == VK_END || key == VK_HOME || key == VK_LEFT || key == VK_RIGHT);
            break;
        }
        if (toGrid)
            return p->ToGrid(key);
    }
    TCustomEdit::KeyDown(key, shift);
    if (key == 0)
        return;
    // Backspace with part of the text selected and no digits pending moves to the part on the left
    // instead of deleting.
    if (key == VK_BACK && SelLength() != static_cast<int>(Utf8Length(Text())) && !p->engine.Typing)
        key = VK_LEFT;
    // On a required field, Backspace and Delete do nothing when they would empty it. That is when
    // the whole text is selected, the format is not a C format, or fewer parts show than the
    // expanded format holds.
    if ((key == VK_BACK || key == VK_DELETE) && p->Bound() && p->link.Field()->Required() &&
        (SelLength() == static_cast<int>(Utf8Length(Text())) || !p->engine.IsCFormat() ||
            p->engine.VisiblePartCount() < p->engine.CountParts(p->engine.ExpandDisplayFormat()))) {
        key = 0;
        return;
    }
    // Shift+Right on part 1 selects the whole text.
    if (key == VK_RIGHT && shift.Contains(ssShift) && p->engine.Part == 1) {
        SelectAll();
        key = 0;
        return;
    }
    // The edit's read-only flag follows CanEditNow before the key reaches the engine.
    TCustomEdit::SetReadOnly(!CanEditNow());
    if (!CanEditNow()) {
        key = 0;
        return;
    }
    // Ctrl combinations and keys for the open calendar are left to the base edit.
    if (shift.Contains(ssCtrl) || DroppedDown())
        return;
    // Space on an empty picker is the present moment, which KeyPress sets.
    if (key == VK_SPACE && Text().empty())
        return;
    // A key that changes the value puts the dataset into edit state before
    // the change, so that leaving the picker writes it.
    const bool moves = key == VK_LEFT || key == VK_RIGHT || key == VK_F2 || key == VK_TAB || key == VK_SPACE ||
                       key == VK_RETURN || key == VK_ESCAPE || key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU;
    if (!moves && p->Bound() && !p->link.Editing())
        BeginEdit();
    // The engine edits the text for the key, using the character the key and shift state produce.
    p->engine.KeyDown(key, shift, qxKeyCharacter(key, shift));
}

void TqxDBCustomDateTimePicker::KeyPress(char32_t &key)
{
    const bool printable = key >= 32 || key == 8;
    // Printable characters are dropped when editing is not allowed now.
    if (printable && !CanEditNow())
        return;
    TCustomEdit::KeyPress(key);
    // Space on an empty picker fills in the present moment, kept within the limits. It is refused
    // in the neither-bound-nor-unbound state.
    if (key == U' ' && Text().empty()) {
        if (!p->Unbound() && !p->Bound()) {
            key = 0;
            return;
        }
        BeginEdit();
        p->modified = true;
        p->engine.Cleared = false;
        p->SetValue(p->engine.WithinLimits(Now()));
        p->engine.SelectCurrentPart();
        key = 0;
        return;
    }
    // Characters 8, 22, 24 and anything from 32 up were already handled in KeyDown.
    if (key == 8 || key == 22 || key == 24 || key >= 32) {
        key = 0; // the editing happened in KeyDown
        return;
    }
    // In a grid, Tab and Enter belong to the grid, which KeyDown has already given them to.
    if ((key == U'\t' || key == U'\r') && p->InGrid()) {
        key = 0;
        return;
    }
    if (key == U'\r') {
        // Enter commits pending digits and keeps the focus on the picker.
        p->engine.CommitTyping();
        p->engine.SelectCurrentPart();
        key = 0;
        return;
    }
    if (key == 27) {
        // Swallowed once after an Escape that closed the calendar.
        if (std::exchange(p->escapeClosed, false)) {
            key = 0;
            return;
        }
        // Otherwise it undoes the edit: a bound picker reloads the field and an unbound one
        // returns to its value on entry.
        if (p->Bound())
            p->link.Reset();
        else
            p->SetValue(p->enterValue);
        p->modified = false;
        p->engine.Typing = false;
        p->engine.ShowText();
        p->engine.SelectCurrentPart();
        // Inside a grid the focus goes back to the grid; elsewhere the text is selected.
        if (p->InGrid())
            Parent()->SetFocus();
        else
            SelectAll();
        key = 0;
    }
}

void TqxDBCustomDateTimePicker::Change()
{
    // Empty text keeps only the other half of the value. For example, 45000.75 becomes 0.75 for
    // date kinds and 45000 for time kinds.
    if (Text().empty())
        p->engine.Value = p->engine.IsTimeKind() ? std::trunc(p->engine.Value) : TimeOfDay(p->engine.Value);
    // During an edit, Change only records that the text changed; AsOneEdit reports it once the
    // edit ends.
    if (p->editing) {
        p->changed = true;
        return;
    }
    // The link learns of the edit before OnChange: a handler that moves the
    // focus away makes the exit write the value now, not a stale field.
    p->link.Modified();
    TCustomEdit::Change();
}

void TqxDBCustomDateTimePicker::DoExit()
{
    TCustomEdit::DoExit();
    // Closes the calendar and keeps its date, then drops the pointer before Release. If the
    // calendar is still on the call stack, Release leaves its deletion to the last Busy guard.
    if (p->calendar) {
        CloseUp(true);
        std::exchange(p->calendar, nullptr)->Release();
    }
}
