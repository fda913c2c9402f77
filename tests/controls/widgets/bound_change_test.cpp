// Every bound control of the library whose OnChange handler moves the focus
// away: what the user chose reaches the field, with the keys and the mouse a
// person uses, over a SQLite file.
#include "controls/base/qxdbedit.h"
#include "controls/data/Qxdatsrc.h"
#include "controls/data/Qxdbsets.h"
#include "controls/widgets/qxdbcomb.h"
#include "controls/widgets/qxdbdatetimepicker.h"
#include "controls/widgets/qxdbgrid.h"
#include "controls/widgets/qxriched.h"
#include "tests/controls/widgets/calendar_day.h"
#include "tests/support/scratch_database.h"

#include "platform/db/dbtables.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/formatsettings.h"
#include "platform/ui/clipbrd.h"
#include "platform/ui/forms.h"
#include "platform/ui/testing.h"
#include "platform/ui/testing_environment.h"
#include "tests/support/on_the_display.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <memory>
#include <ostream>
#include <tuple>
#include <vector>
#include <string>

// Checks that a value entered into each of the library's bound controls reaches the field and the
// SQLite file. This holds even when the control's OnChange handler moves the focus, disables the
// control or shows a message box. A table of roads pairs a way to place a control, take the focus
// into it and enter a value with the text the control should show and the value the file should
// hold. Each road runs under each handler as a parameterised test: enter the value, come back into
// the control, leave it, post, and read the row back with SQL. Further tests cover a combo choice
// the handler cancels, the edit's picture and Space fill, and input sent through a real display.
static auto *const environment = ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

namespace
{

class BoundControlChange : public ::testing::Test
{
public:
    void SetUp() override
    {
        // A fixed clock of 9 December 2026 supplies the year and today's date for any date fill.
        SetClock([] { return D(2026, 12, 9) + EncodeTime(14, 30, 0, 0); });
        scratch.Execute("CREATE TABLE things (Id INTEGER PRIMARY KEY, Name VARCHAR(20), Code VARCHAR(5), "
                        "Colour VARCHAR(1), Day DATE, Notes BLOB)");
        // Notes is a BLOB that starts null; Colour holds the code G.
        scratch.Execute("INSERT INTO things VALUES (1, 'Ann', '12-34', 'G', 36922, NULL)"); // 2001-01-31
        form = std::make_unique<TForm>(nullptr);
        form->SetBounds(100, 100, 520, 360);
        // TqxTable carries the PictureMasks list that the masked edit test fills.
        table = new TqxTable(form.get());
        table->SetDatabaseName(file);
        table->SetTableName("things");
        source = new TqxDataSource(form.get());
        source->SetDataSet(table);
    }
    void TearDown() override
    {
        form.reset();
        SetClock(nullptr);
    }

    // The control under test, then the edit the handler sends the focus to:
    // Shift+Tab from that edit comes back.
    template <class T> T *Place(int height = 24)
    {
        // Every call also makes a fresh `other`, and the last one placed is the one the handlers,
        // Back and Post use.
        auto *control = new T(form.get());
        control->SetParent(form.get());
        control->SetBounds(10, 10, 480, height);
        other = new TEdit(form.get());
        other->SetParent(form.get());
        other->SetBounds(10, 320, 100, 24);
        return control;
    }
    void Show()
    {
        table->Open();
        form->Show();
        ProcessPendingEvents();
    }
    // The first change the user makes in `control` sends the focus away.
    void MoveFocusOnChange(TCustomEdit *control, TWinControl *focused = nullptr)
    {
        control->OnChange = [this, control, focused](TObject *) {
            TWinControl *holder = focused ? focused : control;
            // Acts only while the control or the given holder has the focus, so text loaded from
            // the field does not count. moves records each jump.
            if (holder->Focused() || control->Focused()) {
                ++moves;
                other->SetFocus();
            }
        };
    }
    void Back()
    {
        // Fails the test unless the handler left the focus on other, then comes back with
        // Shift+Tab.
        ASSERT_EQ(FocusedControl(), other) << "the handler moved the focus";
        PressKey(other, VK_TAB, U'\t', TShiftState { ssShift });
        ProcessPendingEvents();
    }
    // Leaves the control and posts the record.
    void Post()
    {
        // Leaving the control makes it write its text to the field before Post.
        other->SetFocus();
        ProcessPendingEvents();
        table->Post();
    }
    std::string Stored(const std::string &field)
    {
        // Reads row 1 straight from the file, cast to text. StoredText and the roads treat an
        // empty answer as null.
        return scratch.Value("SELECT CAST(" + field + " AS TEXT) FROM things WHERE Id = 1");
    }
    // A DATE column holds a day number, possibly with a fraction. Only its whole part is kept, to
    // compare against Number of the expected day.
    std::string StoredDay() { return std::to_string(static_cast<int>(std::stod(Stored("Day")))); }
    static std::string Number(TDateTime day) { return std::to_string(static_cast<int>(day)); }

    TFormatSettingsScope spanish { SpanishFormatSettings() };
    // The boxes the code shows are scripted, so a modal call returns without a person; Count tells
    // how many appeared.
    ScriptedMessageBoxes boxes;
    ScratchDatabase scratch { "change", "things.db" };
    const std::string file = scratch.File();
    std::unique_ptr<TForm> form;
    TqxTable *table = nullptr;
    TqxDataSource *source = nullptr;
    TEdit *other = nullptr;
    int moves = 0;
};

// ---- Every road a value takes into a bound control, whatever OnChange does

enum class Handler { MovesTheFocus, DisablesTheControl, ShowsABox };

// Lets gtest print the handler by name in failure messages.
void PrintTo(Handler does, std::ostream *out)
{
    *out << (does == Handler::MovesTheFocus ? "MovesTheFocus" : does == Handler::DisablesTheControl ? "Disables" : "ShowsABox");
}

class BoundRoad;

// One way a value enters a control. The functions run in order (place, prepare, enter), and the
// strings give the expected outcome.
struct TRoad {
    const char *name;
    // Places the control, before the form shows.
    void (*place)(BoundRoad &test);
    // Takes the focus there the user's way; answers the edit whose OnChange runs.
    TCustomEdit *(*prepare)(BoundRoad &test);
    // Enters a value the user's way.
    void (*enter)(BoundRoad &test, TCustomEdit *edit);
    // The table column the road writes, read back by FieldText and StoredText.
    const char *field;
    const char *shown;  // the control's text once it is left; null: not compared
    const char *stored; // the field's value as text, a day as yyyy-mm-dd; empty: null; "*x": holds x
};

void PrintTo(const TRoad &road, std::ostream *out) { *out << road.name; }

// Each instance runs one road under one handler. The pointers let a road's functions hand the
// placed control back to the test.
class BoundRoad : public BoundControlChange, public ::testing::WithParamInterface<std::tuple<TRoad, Handler>>
{
public:
    // The handler acts on the first change the user makes, once.
    void ActOnFirstChange(TCustomEdit *edit, TWinControl *holder, Handler does)
    {
        edit->OnChange = [this, edit, holder, does](TObject *) {
            // acted makes the handler run once. It ignores changes made while neither the holder
            // nor the edit has the focus; for the grid, the holder is the grid and the edit is its
            // in-place editor.
            if (acted || !(holder->Focused() || edit->Focused()))
                return;
            acted = true;
            switch (does) {
            case Handler::MovesTheFocus: other->SetFocus(); break;
            case Handler::DisablesTheControl: holder->SetEnabled(false); break;
            case Handler::ShowsABox: Application->MessageBox("Cambiado", "Aviso", MB_OK); break;
            }
        };
    }
    // What the field holds, written as the rows write it.
    std::string FieldText(const char *name)
    {
        // Null reads as empty, dates as yyyy-mm-dd, anything else as AsString: the same form the
        // roads' stored column uses.
        TField *field = table->FieldByName(name);
        if (field->IsNull())
            return {};
        if (field->DataType() != ftDate && field->DataType() != ftDateTime)
            return field->AsString();
        return FormatDateTime("yyyy-mm-dd", field->AsDateTime());
    }
    std::string StoredText(const char *name)
    {
        const std::string stored = Stored(name);
        // Only Day is converted, since its text is a day number; an empty answer means null and is
        // passed through.
        if (stored.empty() || std::string(name) != "Day")
            return stored;
        return FormatDateTime("yyyy-mm-dd", std::stod(stored));
    }
    TWinControl *control = nullptr;
    TqxDBDateTimePicker *picker = nullptr;
    TqxDBComboBox *combo = nullptr;
    bool acted = false;
};

TEST_P(BoundRoad, ReachesTheFieldAndTheFile)
{
    const TRoad &road = std::get<0>(GetParam());
    const Handler does = std::get<1>(GetParam());
    // Points the scripted boxes at a path under gtest's temporary directory.
    boxes.PictureInto(::testing::TempDir() + "bound-road-box");
    road.place(*this);
    Show();
    // Set before prepare, so EditPasted pastes the word Pasted; PickerPasted puts its own text on
    // the clipboard.
    Clipboard()->SetAsText("Pasted");
    TCustomEdit *edit = road.prepare(*this);
    ProcessPendingEvents();
    ASSERT_NE(edit, nullptr);
    // Attached after prepare, so focusing and selecting do not count as the first change.
    ActOnFirstChange(edit, control, does);
    road.enter(*this, edit);
    ProcessPendingEvents();
    EXPECT_TRUE(acted) << "the value changed";
    EXPECT_EQ(boxes.Count(), does == Handler::ShowsABox ? 1 : 0);
    // Back in the control and out again, the value is written.
    control->SetEnabled(true);
    // Only the focus-moving handler leaves the focus on other; after the other handlers, the test
    // focuses the control directly.
    if (does == Handler::MovesTheFocus) {
        Back();
    } else {
        control->SetFocus();
        ProcessPendingEvents();
    }
    Post();
    // Left, the control shows the field: a digit may still wait in it before.
    if (road.shown) {
        EXPECT_EQ(edit->Text(), road.shown);
    }
    // A leading * means the field need only contain the rest, as with RichEditTyped's N in Notes.
    if (road.stored[0] == '*') {
        EXPECT_NE(FieldText(road.field).find(road.stored + 1), std::string::npos) << FieldText(road.field);
        EXPECT_NE(StoredText(road.field).find(road.stored + 1), std::string::npos) << "read back from the file";
    } else {
        EXPECT_EQ(FieldText(road.field), road.stored);
        EXPECT_EQ(StoredText(road.field), road.stored) << "read back from the file";
    }
}

void PlacePicker(BoundRoad &t)
{
    t.picker = t.Place<TqxDBDateTimePicker>();
    t.picker->SetWidth(150);
    // The calendar road clicks a day by its position, so the week's first day is fixed here.
    t.picker->CalendarAttributes()->SetFirstDayOfWeek(qxdowMonday);
    t.picker->SetDataSource(t.source);
    t.picker->SetDataField("Day");
    t.control = t.picker;
}
TCustomEdit *FocusPicker(BoundRoad &t)
{
    // Returns the picker itself, whose OnChange the test's handler is attached to.
    t.picker->SetFocus();
    return t.picker;
}
void PlaceEdit(BoundRoad &t)
{
    auto *edit = t.Place<TqxDBEdit>();
    edit->SetDataSource(t.source);
    edit->SetDataField("Name");
    t.control = edit;
}
TCustomEdit *FocusEdit(BoundRoad &t)
{
    auto *edit = static_cast<TqxDBEdit *>(t.control);
    edit->SetFocus();
    // Selecting all lets the road replace Ann entirely: typing B leaves B, and Delete or Cut
    // leaves an empty text.
    edit->SelectAll();
    return edit;
}
void PlaceCombo(BoundRoad &t)
{
    t.combo = t.Place<TqxDBComboBox>();
    // Map list lines are display, tab, value: the combo shows Red, Green or Blue and stores R, G
    // or B. Row 1's G shows Green, so Down moves to Blue.
    t.combo->SetMapList(true);
    for (const char *line : { "Red\tR", "Green\tG", "Blue\tB" })
        t.combo->Items()->Add(line);
    t.combo->SetStyle(csDropDownList);
    // Lets Delete clear the choice, which ComboClearedByDelete expects to leave the field null.
    t.combo->SetAllowClearKey(true);
    t.combo->SetDataSource(t.source);
    t.combo->SetDataField("Colour");
    t.control = t.combo;
}
TCustomEdit *FocusCombo(BoundRoad &t)
{
    t.combo->SetFocus();
    return t.combo;
}

// Row 1's day is 2001-01-31. A digit over the selected day gives the 1st, Up turns the 31st into
// the 1st of January, and Delete or Cut leaves the field null.
const TRoad roads[] = {
    { "PickerDigit", PlacePicker, FocusPicker,
        [](BoundRoad &, TCustomEdit *e) { PressKey(e, '1', U'1'); }, "Day", "01/01/2001", "2001-01-01" },
    { "PickerLetter", [](BoundRoad &t) { PlacePicker(t); t.picker->SetDisplayFormat("dd mmmm yyyy"); }, FocusPicker,
        [](BoundRoad &, TCustomEdit *e) {
            // Right moves from the day to the month, written as a word by this format. F chooses
            // the month beginning with f, February, and the 31st becomes the 28th.
            PressKey(e, VK_RIGHT);
            PressKey(e, 'F', U'f');
        },
        "Day", nullptr, "2001-02-28" },
    { "PickerUp", PlacePicker, FocusPicker, [](BoundRoad &, TCustomEdit *e) { PressKey(e, VK_UP); }, "Day",
        "01/01/2001", "2001-01-01" },
    { "PickerDelete", PlacePicker, FocusPicker, [](BoundRoad &, TCustomEdit *e) { PressKey(e, VK_DELETE); }, "Day",
        "", "" },
    { "PickerPasted", PlacePicker, FocusPicker,
        [](BoundRoad &, TCustomEdit *e) {
            // Pasting replaces the selected date with 15/02/2001.
            Clipboard()->SetAsText("15/02/2001");
            e->PasteFromClipboard();
        },
        "Day", "15/02/2001", "2001-02-15" },
    { "PickerCut", PlacePicker, FocusPicker, [](BoundRoad &, TCustomEdit *e) { e->CutToClipboard(); }, "Day", "",
        "" },
    { "PickerCalendarDay", PlacePicker,
        [](BoundRoad &t) -> TCustomEdit * {
            // Drops the calendar by its button; prepare returns the picker with the calendar still
            // open.
            ClickControl(t.picker->Button());
            ProcessPendingEvents();
            EXPECT_TRUE(t.picker->DroppedDown());
            return t.picker;
        },
        [](BoundRoad &t, TCustomEdit *) {
            // Clicks day 20 of the shown month, January 2001.
            const TPoint at = DayOnCalendar(t.picker, 20);
            ClickControl(t.picker->Calendar(), at.X, at.Y);
        },
        "Day", "20/01/2001", "2001-01-20" },
    { "PickerCalendarKey", PlacePicker,
        [](BoundRoad &t) -> TCustomEdit * {
            t.picker->SetFocus();
            // Alt+Down drops the calendar; the road's Left then moves one day back, from the 31st
            // to the 30th.
            PressKey(t.picker, VK_DOWN, 0, TShiftState { ssAlt });
            EXPECT_TRUE(t.picker->DroppedDown());
            return t.picker;
        },
        [](BoundRoad &, TCustomEdit *e) { PressKey(e, VK_LEFT); }, "Day", "30/01/2001", "2001-01-30" },
    { "EditTyped", PlaceEdit, FocusEdit, [](BoundRoad &, TCustomEdit *e) { TypeText(e, "B"); }, "Name", "B", "B" },
    { "EditPasted", PlaceEdit, FocusEdit, [](BoundRoad &, TCustomEdit *e) { e->PasteFromClipboard(); }, "Name",
        "Pasted", "Pasted" },
    { "EditCut", PlaceEdit, FocusEdit, [](BoundRoad &, TCustomEdit *e) { e->CutToClipboard(); }, "Name", "", "" },
    { "EditDeleteKey", PlaceEdit, FocusEdit, [](BoundRoad &, TCustomEdit *e) { PressKey(e, VK_DELETE); }, "Name", "",
        "" },
    { "ComboFromTheDroppedList", PlaceCombo, FocusCombo,
        [](BoundRoad &, TCustomEdit *e) {
            // Alt+Down opens the list, Down moves from Green to Blue, and Enter takes it.
            PressKey(e, VK_DOWN, 0, TShiftState { ssAlt });
            PressKey(e, VK_DOWN);
            PressKey(e, VK_RETURN, U'\r');
        },
        "Colour", "Blue", "B" },
    { "ComboDownWhileClosed", PlaceCombo, FocusCombo, [](BoundRoad &, TCustomEdit *e) { PressKey(e, VK_DOWN); },
        "Colour", "Blue", "B" },
    { "ComboFirstLetter", PlaceCombo, FocusCombo, [](BoundRoad &, TCustomEdit *e) { PressKey(e, 'B', U'b'); },
        "Colour", "Blue", "B" },
    { "ComboClearedByDelete", PlaceCombo, FocusCombo,
        [](BoundRoad &, TCustomEdit *e) {
            // Selecting first lets Delete clear the whole choice.
            e->SelectAll();
            PressKey(e, VK_DELETE);
        },
        "Colour", "", "" },
    { "GridCellTyped",
        [](BoundRoad &t) {
            auto *grid = t.Place<TqxDBGrid>(200);
            grid->SetDataSource(t.source);
            t.control = grid;
        },
        [](BoundRoad &t) -> TCustomEdit * {
            auto *grid = static_cast<TqxDBGrid *>(t.control);
            grid->SetFocus();
            ProcessPendingEvents();
            PressKey(grid, VK_RIGHT); // from Id to Name
            // F2 opens the in-place editor. If none appears, prepare answers null and the test's
            // ASSERT stops it.
            PressKey(grid, VK_F2);
            if (!grid->InplaceEditor())
                return nullptr;
            grid->InplaceEditor()->SelectAll();
            return grid->InplaceEditor();
        },
        [](BoundRoad &, TCustomEdit *e) { TypeText(e, "x"); }, "Name", nullptr, "x" },
    { "RichEditTyped",
        [](BoundRoad &t) {
            auto *rich = t.Place<TqxDBRichEdit>(200);
            rich->SetDataSource(t.source);
            rich->SetDataField("Notes");
            t.control = rich;
        },
        [](BoundRoad &t) -> TCustomEdit * {
            t.control->SetFocus();
            return static_cast<TCustomEdit *>(t.control);
        },
        [](BoundRoad &, TCustomEdit *e) {
            // Ctrl+End puts the caret after any existing text before the N is typed.
            PressKey(e, VK_END, 0, TShiftState { ssCtrl });
            TypeText(e, "N");
        },
        "Notes", nullptr, "*N" },
};

// Every road runs with every handler; the names read like PickerDigit_MovesTheFocus.
INSTANTIATE_TEST_SUITE_P(Roads, BoundRoad,
    ::testing::Combine(::testing::ValuesIn(roads),
        ::testing::Values(Handler::MovesTheFocus, Handler::DisablesTheControl, Handler::ShowsABox)),
    [](const ::testing::TestParamInfo<std::tuple<TRoad, Handler>> &info) {
        const Handler does = std::get<1>(info.param);
        return std::string(std::get<0>(info.param).name) + "_" +
               (does == Handler::MovesTheFocus ? "MovesTheFocus" : does == Handler::DisablesTheControl ? "Disables" : "ShowsABox");
    });

// Picks roads by name prefix: Combo yields the four combo roads, and PickerDigit yields that road
// alone.
std::vector<TRoad> RoadsOf(const std::string &control)
{
    std::vector<TRoad> of;
    for (const TRoad &road : roads)
        if (std::string(road.name).starts_with(control))
            of.push_back(road);
    return of;
}

// A choice that OnChange cancels: the combo box shows the field's value at
// once, not when the focus leaves.
class CancelledChoice : public BoundRoad
{
};

TEST_P(CancelledChoice, ShowsTheFieldsValueAtOnce)
{
    const TRoad &road = std::get<0>(GetParam());
    road.place(*this);
    Show();
    TCustomEdit *edit = road.prepare(*this);
    ProcessPendingEvents();
    edit->OnChange = [this](TObject *) {
        // Acts only while the dataset is editing, so the change back caused by Cancel is not
        // counted again and moves ends at 1.
        if (table->State() == dsEdit) {
            ++moves;
            table->Cancel();
        }
    };
    road.enter(*this, edit);
    ProcessPendingEvents();
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(FocusedControl(), combo);
    EXPECT_EQ(combo->Text(), "Green");
    EXPECT_EQ(combo->ItemIndex(), 1);
    EXPECT_EQ(FieldText("Colour"), "G");
    // Leaving the combo writes nothing new: the file still holds G.
    other->SetFocus();
    ProcessPendingEvents();
    EXPECT_EQ(combo->Text(), "Green");
    EXPECT_EQ(StoredText("Colour"), "G");
}

// Only the combo roads, each paired with one handler value that this test never reads.
INSTANTIATE_TEST_SUITE_P(Combo, CancelledChoice,
    ::testing::Combine(::testing::ValuesIn(RoadsOf("Combo")), ::testing::Values(Handler::MovesTheFocus)),
    [](const ::testing::TestParamInfo<std::tuple<TRoad, Handler>> &info) {
        return std::string(std::get<0>(info.param).name);
    });

// ---- The edit: filled by its picture, filled on Space, with OnChange moving the focus

TEST_F(BoundControlChange, MaskedEditTextWrittenByItsPicture)
{
    // A mask line as in the edit tests: the field, the mask, then the flags.
    table->PictureMasks()->Add("Code\t##-##\tT\tT");
    auto *edit = Place<TqxDBEdit>();
    edit->SetDataSource(source);
    edit->SetDataField("Code");
    Show();
    edit->SetFocus();
    edit->SelectAll();
    TypeText(edit, "987");
    ASSERT_EQ(edit->Text(), "98-7") << "the picture wrote the dash";
    MoveFocusOnChange(edit); // once the text is whole, the exit takes it
    // This digit completes 98-76; the change it makes triggers the focus move.
    TypeText(edit, "6");
    EXPECT_EQ(moves, 1);
    Back();
    EXPECT_EQ(edit->Text(), "98-76");
    Post();
    EXPECT_EQ(Stored("Code"), "98-76");
}

TEST_F(BoundControlChange, DateEditFilledOnSpace)
{
    auto *edit = Place<TqxDBEdit>();
    edit->SetDataSource(source);
    edit->SetDataField("Day");
    Show();
    edit->SetFocus();
    edit->SelectAll();
    // Day and month are typed; Space then fills the year from the clock, 2026.
    TypeText(edit, "15/02/");
    MoveFocusOnChange(edit);
    PressKey(edit, VK_SPACE, U' ');
    EXPECT_EQ(moves, 1);
    Back();
    EXPECT_EQ(edit->Text(), "15/02/2026");
    Post();
    // Compared as whole day numbers, since the file's DATE holds a number.
    EXPECT_EQ(StoredDay(), Number(D(2026, 2, 15)));
}

// ---- On a real display, keys and clicks through the X server

// The day clicked and a digit typed: OnChange takes the focus away or
// disables the picker, and the digit still reaches the field and the file.
class PickerDigitOnTheDisplay : public BoundRoad
{
};

TEST_P(PickerDigitOnTheDisplay, ReachesTheFieldAndTheFile)
{
    PlacePicker(*this);
    table->Open();
    ShowOnTheDisplay(form.get());
    // The picker is both the edit and the holder here.
    ActOnFirstChange(picker, picker, std::get<1>(GetParam()));
    // A click near the left edge lands on the day part, which SelStart 0 confirms.
    XClick(picker, 4, picker->ClientHeight() / 2); // the day
    ASSERT_EQ(picker->SelStart(), 0);
    XType("1");
    EXPECT_TRUE(acted);
    picker->SetEnabled(true);
    // Comes back by Shift+Tab if the focus went to other; otherwise the re-enabled picker is
    // clicked on its day again.
    if (FocusedControl() == other)
        XKey(XK_Tab, { ssShift });
    else
        XClick(picker, 4, picker->ClientHeight() / 2);
    EXPECT_EQ(FocusedControl(), picker);
    EXPECT_EQ(picker->Text(), "01/01/2001");
    XClick(other);
    table->Post();
    EXPECT_EQ(FieldText("Day"), "2001-01-01");
    EXPECT_EQ(StoredText("Day"), "2001-01-01") << "read back from the file";
}

// Only the digit road, under the two handlers that move the focus or disable the picker.
INSTANTIATE_TEST_SUITE_P(Handlers, PickerDigitOnTheDisplay,
    ::testing::Combine(::testing::ValuesIn(RoadsOf("PickerDigit")),
        ::testing::Values(Handler::MovesTheFocus, Handler::DisablesTheControl)),
    [](const ::testing::TestParamInfo<std::tuple<TRoad, Handler>> &info) {
        return std::get<1>(info.param) == Handler::MovesTheFocus ? std::string("MovesTheFocus") : std::string("Disables");
    });

// Down chooses Blue in a closed list-only combo box; OnChange cancels, and
// the box shows Green at once.
TEST_F(BoundRoad, ACancelledChoiceShowsTheFieldsValueOnTheDisplay)
{
    PlaceCombo(*this);
    table->Open();
    ShowOnTheDisplay(form.get());
    // BoundRoad serves here as a plain fixture; GetParam is never called.
    combo->OnChange = [this](TObject *) {
        if (table->State() == dsEdit) {
            ++moves;
            table->Cancel();
        }
    };
    XClick(other);
    XKey(XK_Tab, { ssShift }); // a click on a list-only box would drop its list
    ASSERT_EQ(FocusedControl(), combo);
    // Down alone picks Blue in the closed list, and the handler cancels the edit at once.
    XKey(XK_Down);
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(FocusedControl(), combo);
    EXPECT_EQ(combo->Text(), "Green");
    XClick(other);
    // The cancelled edit is never posted, so the file keeps G.
    EXPECT_EQ(StoredText("Colour"), "G");
}

} // namespace
