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

#include <gtest/gtest.h>

#include <memory>
#include <string>

static auto *const environment = ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

namespace
{

class BoundControlChange : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetClock([] { return D(2026, 12, 9) + EncodeTime(14, 30, 0, 0); });
        scratch.Execute("CREATE TABLE things (Id INTEGER PRIMARY KEY, Name VARCHAR(20), Code VARCHAR(5), "
                        "Colour VARCHAR(1), Day DATE, Notes BLOB)");
        scratch.Execute("INSERT INTO things VALUES (1, 'Ann', '12-34', 'G', 36922, NULL)"); // 2001-01-31
        form = std::make_unique<TForm>(nullptr);
        form->SetBounds(100, 100, 520, 360);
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
            if (holder->Focused() || control->Focused()) {
                ++moves;
                other->SetFocus();
            }
        };
    }
    void Back()
    {
        ASSERT_EQ(FocusedControl(), other) << "the handler moved the focus";
        PressKey(other, VK_TAB, U'\t', TShiftState { ssShift });
        ProcessPendingEvents();
    }
    // Leaves the control and posts the record.
    void Post()
    {
        other->SetFocus();
        ProcessPendingEvents();
        table->Post();
    }
    std::string Stored(const std::string &field)
    {
        return scratch.Value("SELECT CAST(" + field + " AS TEXT) FROM things WHERE Id = 1");
    }
    std::string StoredDay() { return std::to_string(static_cast<int>(std::stod(Stored("Day")))); }
    static std::string Number(TDateTime day) { return std::to_string(static_cast<int>(day)); }

    TFormatSettingsScope spanish { SpanishFormatSettings() };
    ScriptedMessageBoxes boxes;
    ScratchDatabase scratch { "change", "things.db" };
    const std::string file = scratch.File();
    std::unique_ptr<TForm> form;
    TqxTable *table = nullptr;
    TqxDataSource *source = nullptr;
    TEdit *other = nullptr;
    int moves = 0;
};

// ---- The date/time picker: a day clicked, a key on a part, a key in the calendar

class PickerChange : public BoundControlChange
{
protected:
    void SetUp() override
    {
        BoundControlChange::SetUp();
        picker = Place<TqxDBDateTimePicker>();
        picker->SetWidth(150);
        picker->CalendarAttributes()->SetFirstDayOfWeek(qxdowMonday);
        picker->SetDataSource(source);
        picker->SetDataField("Day");
        MoveFocusOnChange(picker);
        Show();
    }
    // Back in the picker, the chosen day is shown and posted.
    void ExpectKept(TDateTime day, const std::string &text)
    {
        EXPECT_EQ(moves, 1);
        Back();
        EXPECT_EQ(picker->Text(), text);
        Post();
        EXPECT_EQ(StoredDay(), Number(day));
    }
    TqxDBDateTimePicker *picker = nullptr;
};

TEST_F(PickerChange, ADayClickedInTheCalendar)
{
    ClickControl(picker->Button());
    ProcessPendingEvents();
    ASSERT_TRUE(picker->DroppedDown());
    const TPoint at = DayOnCalendar(picker, 20);
    ClickControl(picker->Calendar(), at.X, at.Y);
    ProcessPendingEvents();
    ExpectKept(D(2001, 1, 20), "20/01/2001");
}

TEST_F(PickerChange, UpOnTheDay)
{
    picker->SetFocus();
    ProcessPendingEvents();
    PressKey(picker, VK_UP);
    ProcessPendingEvents();
    ExpectKept(D(2001, 1, 1), "01/01/2001");
}

TEST_F(PickerChange, LeftInTheDroppedCalendar)
{
    picker->SetFocus();
    PressKey(picker, VK_DOWN, 0, TShiftState { ssAlt });
    ProcessPendingEvents();
    ASSERT_TRUE(picker->DroppedDown());
    PressKey(picker, VK_LEFT);
    ProcessPendingEvents();
    ExpectKept(D(2001, 1, 30), "30/01/2001");
}

// ---- The edit: typed, filled by a picture, filled on Space, pasted, cut, deleted

TEST_F(BoundControlChange, EditTypedText)
{
    auto *edit = Place<TqxDBEdit>();
    edit->SetDataSource(source);
    edit->SetDataField("Name");
    MoveFocusOnChange(edit);
    Show();
    edit->SetFocus();
    edit->SelectAll();
    TypeText(edit, "B");
    EXPECT_EQ(moves, 1);
    Back();
    EXPECT_EQ(edit->Text(), "B");
    Post();
    EXPECT_EQ(Stored("Name"), "B");
}

TEST_F(BoundControlChange, MaskedEditTextWrittenByItsPicture)
{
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
    TypeText(edit, "15/02/");
    MoveFocusOnChange(edit);
    PressKey(edit, VK_SPACE, U' ');
    EXPECT_EQ(moves, 1);
    Back();
    EXPECT_EQ(edit->Text(), "15/02/2026");
    Post();
    EXPECT_EQ(StoredDay(), Number(D(2026, 2, 15)));
}

// Pasted, cut or deleted by the key: the edit's own roads past typing.
struct TEditRoad {
    const char *name;
    void (*edit)(TqxDBEdit *edit);
    const char *text;
};

void PrintTo(const TEditRoad &road, std::ostream *out) { *out << road.name; }

class EditChange : public BoundControlChange, public ::testing::WithParamInterface<TEditRoad>
{
};

TEST_P(EditChange, ReachesTheField)
{
    auto *edit = Place<TqxDBEdit>();
    edit->SetDataSource(source);
    edit->SetDataField("Name");
    MoveFocusOnChange(edit);
    Show();
    Clipboard()->SetAsText("Pasted");
    edit->SetFocus();
    edit->SelectAll();
    GetParam().edit(edit);
    ProcessPendingEvents();
    EXPECT_EQ(moves, 1);
    Back();
    EXPECT_EQ(edit->Text(), GetParam().text);
    Post();
    EXPECT_EQ(Stored("Name"), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Roads, EditChange,
    ::testing::Values(TEditRoad { "Pasted", [](TqxDBEdit *edit) { edit->PasteFromClipboard(); }, "Pasted" },
        TEditRoad { "Cut", [](TqxDBEdit *edit) { edit->CutToClipboard(); }, "" },
        TEditRoad { "DeletedByTheKey", [](TqxDBEdit *edit) { PressKey(edit, VK_DELETE); }, "" }),
    [](const ::testing::TestParamInfo<TEditRoad> &info) { return std::string(info.param.name); });

// ---- The combo box: a line chosen from its dropped list, by Down while it is
// closed or by its first letter; the value cleared by Delete

struct TComboRoad {
    const char *name;
    void (*choose)(TqxDBComboBox *combo);
    const char *shown, *stored;
};

void PrintTo(const TComboRoad &road, std::ostream *out) { *out << road.name; }

class ComboChange : public BoundControlChange, public ::testing::WithParamInterface<TComboRoad>
{
};

TEST_P(ComboChange, ReachesTheField)
{
    auto *combo = Place<TqxDBComboBox>();
    combo->SetMapList(true);
    for (const char *line : { "Red\tR", "Green\tG", "Blue\tB" })
        combo->Items()->Add(line);
    combo->SetStyle(csDropDownList);
    combo->SetAllowClearKey(true);
    combo->SetDataSource(source);
    combo->SetDataField("Colour");
    MoveFocusOnChange(combo);
    Show();
    combo->SetFocus();
    ProcessPendingEvents();
    GetParam().choose(combo);
    ProcessPendingEvents();
    EXPECT_EQ(moves, 1);
    Back();
    EXPECT_EQ(combo->Text(), GetParam().shown);
    Post();
    EXPECT_EQ(Stored("Colour"), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(Roads, ComboChange,
    ::testing::Values(
        TComboRoad { "FromTheDroppedList",
            [](TqxDBComboBox *combo) {
                PressKey(combo, VK_DOWN, 0, TShiftState { ssAlt });
                ASSERT_TRUE(combo->IsDroppedDown());
                PressKey(combo, VK_DOWN);
                PressKey(combo, VK_RETURN, U'\r');
            },
            "Blue", "B" },
        TComboRoad { "DownWhileClosed", [](TqxDBComboBox *combo) { PressKey(combo, VK_DOWN); }, "Blue", "B" },
        TComboRoad { "ByItsFirstLetter", [](TqxDBComboBox *combo) { PressKey(combo, 'B', U'b'); }, "Blue", "B" },
        TComboRoad { "ClearedByDelete",
            [](TqxDBComboBox *combo) {
                combo->SelectAll();
                PressKey(combo, VK_DELETE);
            },
            "", "" }),
    [](const ::testing::TestParamInfo<TComboRoad> &info) { return std::string(info.param.name); });

// ---- The grid: a key typed into its cell editor

TEST_F(BoundControlChange, GridCellEditorTypedText)
{
    auto *grid = Place<TqxDBGrid>(200);
    grid->SetDataSource(source);
    Show();
    grid->SetFocus();
    ProcessPendingEvents();
    PressKey(grid, VK_RIGHT); // from Id to Name
    PressKey(grid, VK_F2);
    ASSERT_NE(grid->InplaceEditor(), nullptr);
    ASSERT_TRUE(grid->InplaceEditor()->Visible());
    grid->InplaceEditor()->SelectAll();
    MoveFocusOnChange(grid->InplaceEditor(), grid);
    TypeText(grid->InplaceEditor(), "x");
    ProcessPendingEvents();
    EXPECT_EQ(moves, 1);
    Back();
    Post();
    EXPECT_EQ(Stored("Name"), "x");
}

// ---- The rich edit: typed text

TEST_F(BoundControlChange, RichEditTypedText)
{
    auto *rich = Place<TqxDBRichEdit>(200);
    rich->SetDataSource(source);
    rich->SetDataField("Notes");
    MoveFocusOnChange(rich);
    Show();
    rich->SetFocus();
    ProcessPendingEvents();
    TypeText(rich, "N");
    ProcessPendingEvents();
    EXPECT_EQ(moves, 1);
    Back();
    EXPECT_NE(rich->Text().find('N'), std::string::npos);
    Post();
    EXPECT_NE(Stored("Notes").find('N'), std::string::npos) << Stored("Notes");
}

} // namespace
