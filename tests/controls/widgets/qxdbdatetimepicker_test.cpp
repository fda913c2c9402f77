/*
 * These tests cover the data-aware date-time picker on a shown form, with Spanish formats, Monday
 * as the first weekday and a clock fixed at 9 December 2026, 14:30. They check the shown text,
 * editing one part at a time with arrows and digits, the date limits, and the drop-down calendar
 * driven by mouse and keys. They also bind the picker to a SQLite table and read back the numbers
 * the file stores. The fixture holds the form, the picker and an edit that takes the focus. Bind
 * adds the table, while CalendarRound, EditDayAs and PostedDay chain keys, focus changes and
 * pending events the way a person would. A parameterized suite changes the record while a typed
 * digit still waits.
 */
#include "controls/widgets/qxdbdatetimepicker.h"
#include "tests/controls/widgets/calendar_day.h"
#include "tests/support/scratch_database.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "controls/data/Qxdatsrc.h"
#include "controls/data/Qxdbsets.h"
#include "platform/db/dbtables.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/formatsettings.h"
#include "platform/ui/forms.h"
#include "platform/ui/testing.h"
#include "platform/ui/testing_environment.h"

// The static keeps the result of registering the application environment, so the registration runs
// during static initialisation, before any test.
static auto *const environment = ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

namespace
{

class DateTimePicker : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Tests that read "now" get this fixed moment, for example Space on an empty picker.
        // TearDown clears the clock only after the form is gone.
        SetClock([] { return D(2026, 12, 9) + EncodeTime(14, 30, 0, 0); });
        form = std::make_unique<TForm>(nullptr);
        form->SetBounds(100, 100, 400, 300);
        picker = new TqxDBDateTimePicker(form.get());
        picker->SetParent(form.get());
        picker->SetBounds(10, 10, 150, 24);
        picker->CalendarAttributes()->SetFirstDayOfWeek(qxdowMonday);
        other = new TEdit(form.get());
        other->SetParent(form.get());
        other->SetBounds(10, 200, 100, 24);
        // Unlike the combo fixture, this form is already shown and its events have run before each
        // test begins.
        form->Show();
        ProcessPendingEvents();
    }
    void TearDown() override
    {
        form.reset();
        SetClock(nullptr);
    }

    // An event table in a fresh SQLite file, open in the library's table on
    // its data source.
    void Bind(const std::string &field)
    {
        // Emplacing replaces any earlier scratch database, so each Bind starts from a new file.
        file = scratch.emplace("picker", "events.db").File();
        scratch->Execute("CREATE TABLE events (Id INTEGER PRIMARY KEY, Day DATE, At DATETIME)");
        // The day is a serial number and the fraction is the time: 0.34375 × 24 = 8.25 hours,
        // which is 08:15. Record 2 has NULL in both fields.
        scratch->Execute("INSERT INTO events VALUES (1, 36922, 36922.34375)"); // 2001-01-31, 08:15
        scratch->Execute("INSERT INTO events VALUES (2, NULL, NULL)");
        table = new TqxTable(form.get());
        table->SetDatabaseName(file);
        table->SetTableName("events");
        table->Open();
        source = new TqxDataSource(form.get());
        source->SetDataSet(table);
        picker->SetDataSource(source);
        picker->SetDataField(field);
    }


    void DropAndShoot(const std::string &caption, const std::string &file)
    {
        picker->SetUnboundDataType(qxDTEdtDate);
        picker->SetDate(D(2026, 12, 9));
        form->SetCaption(caption);
        ClickControl(picker->Button());
        ASSERT_TRUE(picker->DroppedDown());
        ProcessPendingEvents();
        EXPECT_TRUE(picker->DroppedDown()) << "showing the calendar takes no focus from the picker";
        EXPECT_GT(SaveScreenshot(form.get(), ORVEX_BINARY_DIR "/screenshots/" + file), 0);
    }

    // A person's round with the calendar: drop it (by the button or by
    // Alt+Down), take a day (a click on it, or Right then Enter), leave the
    // picker with Tab and come back with Shift+Tab. The events are let in
    // after every step, as the window system's activation of the calendar's
    // window arrives then.
    void CalendarRound(bool byButton, int day)
    {
        // The day argument is used only on the button path. On the key path, Right moves one day
        // forward from the current date.
        if (byButton)
            ClickControl(picker->Button());
        else
            PressKey(picker, VK_DOWN, 0, TShiftState { ssAlt });
        ProcessPendingEvents();
        ASSERT_TRUE(picker->DroppedDown());
        EXPECT_EQ(FocusedControl(), picker) << "the calendar takes no focus from the picker";
        if (byButton) {
            const TPoint at = DayOnCalendar(picker, day);
            ClickControl(picker->Calendar(), at.X, at.Y);
        } else {
            PressKey(picker, VK_RIGHT);
            PressKey(picker, VK_RETURN, U'\r');
        }
        ProcessPendingEvents();
        EXPECT_FALSE(picker->DroppedDown());
        PressKey(picker, VK_TAB, U'\t');
        ProcessPendingEvents();
        EXPECT_EQ(FocusedControl(), other);
        PressKey(other, VK_TAB, U'\t', TShiftState { ssShift });
        ProcessPendingEvents();
        EXPECT_EQ(FocusedControl(), picker);
    }

    // The picker over the Day field of record 1 with a format, the field
    // set to a date, the focus in the picker on part `part`.
    void EditDayAs(const std::string &format, TDateTime day, int part)
    {
        // The field is set inside an edit. The four Lefts reach part 1 from any part of the
        // formats used here, which have at most four parts. Then part − 1 Rights move on, so part
        // 3 takes two Rights.
        picker->SetDisplayFormat(format);
        table->Edit();
        table->FieldByName("Day")->SetAsDateTime(day);
        picker->SetFocus();
        ProcessPendingEvents();
        for (int k = 0; k < 4; ++k)
            PressKey(picker, VK_LEFT);
        for (int k = 1; k < part; ++k)
            PressKey(picker, VK_RIGHT);
    }

    // Leaves the picker, posts and reads the day back from the file.
    TDateTime PostedDay()
    {
        // Leaving the picker writes its value to the field before Post. The stored text is then
        // parsed back into a TDateTime serial number.
        other->SetFocus();
        ProcessPendingEvents();
        table->Post();
        return std::stod(Stored(1, "Day"));
    }

    // The number the file holds in a field of a record, as SQLite writes it.
    std::string Stored(int id, const std::string &field)
    {
        // The cast to TEXT gives the serial number as SQLite prints it. For example, a date alone
        // reads "46365", with no fraction.
        return scratch->Value("SELECT CAST(" + field + " AS TEXT) FROM events WHERE Id = " + std::to_string(id));
    }

    TFormatSettingsScope spanish { SpanishFormatSettings() };
    // The tests check Count() to prove that no error box was shown.
    ScriptedMessageBoxes boxes; // an error that leaves a key handler is shown in one
    std::unique_ptr<TForm> form;
    TqxDBDateTimePicker *picker = nullptr;
    TEdit *other = nullptr;
    TqxTable *table = nullptr;
    TqxDataSource *source = nullptr;
    std::optional<ScratchDatabase> scratch; // made by Bind
    std::string file;
};

TEST_F(DateTimePicker, ShowsItsValueAndEditsThePartUnderTheKeys)
{
    picker->SetUnboundDataType(qxDTEdtDate);
    picker->SetDate(D(2001, 1, 31));
    // The Spanish format shows the date as dd/mm/yyyy.
    EXPECT_EQ(picker->Text(), "31/01/2001");
    picker->SetFocus();
    PressKey(picker, VK_RIGHT);
    // Right selects the month and Up moves it to February. February 2001 has no 31st, so the day
    // becomes 28.
    PressKey(picker, VK_UP);
    EXPECT_EQ(picker->Text(), "28/02/2001");
    PressKey(picker, VK_LEFT);
    TypeText(picker, "15");
    EXPECT_EQ(picker->Date(), D(2001, 2, 15));
    EXPECT_EQ(picker->SelText(), "02") << "typing moves on to the month";
}

TEST_F(DateTimePicker, LimitsRaiseWithTheirMessages)
{
    picker->SetUnboundDataType(qxDTEdtDate);
    picker->SetMaxDate(D(2001, 3, 31));
    // A minimum after the set maximum is refused. A date past the maximum raises an error whose
    // message uses the Spanish date format, and the date stays 1 March.
    EXPECT_THROW(picker->SetMinDate(D(2001, 4, 1)), EDateTimeError);
    picker->SetDate(D(2001, 3, 1));
    try {
        picker->SetDate(D(2001, 4, 2));
        FAIL() << "no error";
    } catch (const EDateTimeError &e) {
        EXPECT_STREQ(e.what(), "Date exceeds maximum of 31/03/2001");
    }
    EXPECT_EQ(picker->Date(), D(2001, 3, 1));
}

TEST_F(DateTimePicker, ATimePickerNeverDropsDownAndShowsNoButton)
{
    picker->SetUnboundDataType(qxDTEdtTime);
    picker->SetTime(EncodeTime(9, 5, 0, 0));
    // A time picker shows hh:mm, and DropDown leaves it closed.
    EXPECT_EQ(picker->Text(), "09:05");
    picker->SetFocus();
    picker->DropDown();
    EXPECT_FALSE(picker->DroppedDown());
}

TEST_F(DateTimePicker, TheButtonDropsTheCalendarBelowAndADayClosesIt)
{
    picker->SetUnboundDataType(qxDTEdtDate);
    picker->SetDate(D(2001, 1, 15));
    ClickControl(picker->Button());
    ASSERT_TRUE(picker->DroppedDown());
    // The calendar's left edge lines up with the picker's, and its top sits on the picker's last
    // pixel row on screen.
    const TPoint below = picker->ClientToScreen({ 0, picker->Height() - 1 });
    EXPECT_EQ(picker->Calendar()->Top(), below.Y);
    EXPECT_EQ(picker->Calendar()->Left(), below.X);
    const TPoint day = DayOnCalendar(picker, 20);
    ClickControl(picker->Calendar(), day.X, day.Y);
    EXPECT_FALSE(picker->DroppedDown());
    EXPECT_EQ(picker->Date(), D(2001, 1, 20));
    EXPECT_EQ(picker->Text(), "20/01/2001");
}

TEST_F(DateTimePicker, KeysWhileDroppedMoveTheCalendarAndEscapeRestores)
{
    picker->SetUnboundDataType(qxDTEdtDate);
    picker->SetDate(D(2001, 1, 15));
    picker->SetFocus();
    PressKey(picker, VK_DOWN, 0, TShiftState { ssAlt });
    ASSERT_TRUE(picker->DroppedDown());
    // While the calendar is down, Right moves both the calendar and the picker to the 16th. Escape
    // puts back the 15th and keeps the focus in the picker.
    PressKey(picker, VK_RIGHT);
    EXPECT_EQ(std::trunc(picker->Calendar()->Date()), D(2001, 1, 16));
    EXPECT_EQ(picker->Date(), D(2001, 1, 16)) << "the picker follows the calendar";
    PressKey(picker, VK_ESCAPE, 27);
    EXPECT_FALSE(picker->DroppedDown());
    EXPECT_EQ(picker->Date(), D(2001, 1, 15));
    EXPECT_TRUE(picker->Focused());
}

TEST_F(DateTimePicker, AClickOutsideClosesTheCalendarKeepingItsDate)
{
    picker->SetUnboundDataType(qxDTEdtDate);
    picker->SetDate(D(2001, 1, 15));
    picker->SetFocus();
    PressKey(picker, VK_DOWN, 0, TShiftState { ssAlt });
    ASSERT_TRUE(picker->DroppedDown());
    PressKey(picker, VK_RIGHT);
    // A click outside closes the calendar but, unlike Escape, keeps the date the keys moved to.
    ClickControl(form.get(), 300, 150);
    ProcessPendingEvents();
    EXPECT_FALSE(picker->DroppedDown());
    EXPECT_EQ(picker->Date(), D(2001, 1, 16));
}

TEST_F(DateTimePicker, SpaceOnAnEmptyPickerSetsThePresentMoment)
{
    picker->SetFocus();
    // With no data type set, the empty picker takes the whole present moment and shows both date
    // and time.
    PressKey(picker, VK_SPACE, U' ');
    EXPECT_EQ(picker->Date(), D(2026, 12, 9) + EncodeTime(14, 30, 0, 0));
    EXPECT_EQ(picker->Text(), "09/12/2026 14:30:00");
}

TEST_F(DateTimePicker, SpaceOnAPickerNamingAFieldWithoutADataSetDoesNothing)
{
    // A field name without any data source makes Space do nothing.
    picker->SetDataField("Day");
    picker->SetFocus();
    PressKey(picker, VK_SPACE, U' ');
    EXPECT_EQ(picker->Text(), "");
}

TEST_F(DateTimePicker, EditsAndPostsADateField)
{
    Bind("Day");
    EXPECT_EQ(picker->Text(), "31/01/2001");
    picker->SetFocus();
    // The caret starts on the day. Up from 31 wraps to 01 within January, leaving the month alone,
    // and the key alone is enough to put the table into edit.
    PressKey(picker, VK_UP);
    EXPECT_EQ(picker->Text(), "01/01/2001");
    EXPECT_EQ(table->State(), dsEdit);
    other->SetFocus(); // leaving writes the value to the field
    table->Post();
    // A separate table on the same file reads back what Post wrote.
    auto check = std::make_unique<TTable>(nullptr);
    check->SetDatabaseName(file);
    check->SetTableName("events");
    check->Open();
    EXPECT_EQ(check->FieldByName("Day")->AsDateTime(), D(2001, 1, 1));
}

TEST_F(DateTimePicker, ANullFieldShowsNothingAndMovingShowsTheRecord)
{
    Bind("At");
    EXPECT_EQ(picker->Text(), "31/01/2001 08:15:00") << "a date-time field shows its date and time";
    // The NULL record shows an empty text. Going back again refills the picker, and Engine().Value
    // holds both the date and the time.
    table->Next();
    EXPECT_EQ(picker->Text(), "");
    table->Prior();
    EXPECT_EQ(picker->Engine().Value, D(2001, 1, 31) + EncodeTime(8, 15, 0, 0));
}

TEST_F(DateTimePicker, ScreenshotDroppedDown)
{
    DropAndShoot("Fecha", "date-time-picker.png");
}

TEST_F(DateTimePicker, ScreenshotDroppedDownInEnglish)
{
    // This scope sits inside the fixture's Spanish one and switches to English formats for this
    // test only.
    TFormatSettingsScope english(EnglishFormatSettings());
    DropAndShoot("Date", "date-time-picker-en.png");
}

TEST_F(DateTimePicker, SpaceOnAnEmptyPickerKeepsWithinTheLimits)
{
    picker->SetMaxDate(D(2020, 6, 30));
    picker->SetFocus();
    // Today (2026) is past the maximum, so Space gives the maximum itself, 30 June 2020, and no
    // error box appears.
    PressKey(picker, VK_SPACE, U' ');
    EXPECT_EQ(picker->Date(), D(2020, 6, 30)) << "today is past the limit";
    EXPECT_EQ(picker->Text(), "30/06/2020");
    EXPECT_EQ(boxes.Count(), 0);

    // With a minimum of 15 January 2030 and no date set, End on the day part counts from the
    // minimum and so lands on 31 January 2030.
    picker->SetMaxDate(0);
    picker->SetMinDate(D(2030, 1, 15));
    picker->SetUnboundDataType(qxDTEdtDate);
    picker->SetDate(0);
    picker->SetFocus();
    PressKey(picker, VK_END);
    EXPECT_EQ(picker->Date(), D(2030, 1, 31)) << "End on the day starts from the limit, not from today";

    picker->SetDate(0);
    // Dropping the calendar on an empty picker starts from the minimum too, without an error box.
    PressKey(picker, VK_DOWN, 0, TShiftState { ssAlt });
    EXPECT_TRUE(picker->DroppedDown());
    EXPECT_EQ(picker->Date(), D(2030, 1, 15)) << "so does the calendar";
    EXPECT_EQ(boxes.Count(), 0);
}

TEST_F(DateTimePicker, SpaceOnANullDateFieldWritesTheDateAlone)
{
    Bind("Day");
    table->Next();
    ASSERT_EQ(picker->Text(), "");
    picker->SetFocus();
    // The field is a DATE, so Space writes the clock's day without its time. In the file that is
    // 46365, with no fraction.
    PressKey(picker, VK_SPACE, U' ');
    EXPECT_EQ(picker->Text(), "09/12/2026");
    other->SetFocus();
    table->Post();
    EXPECT_EQ(Stored(2, "Day"), "46365");
}

TEST_F(DateTimePicker, ARefusedKeyLeavesThePickerEditableOnceTheRecordIs)
{
    Bind("Day");
    // With AutoEdit off, a key cannot start an edit, so Up changes nothing while the table is
    // browsing.
    source->SetAutoEdit(false);
    picker->SetFocus();
    PressKey(picker, VK_UP);
    EXPECT_EQ(picker->Text(), "31/01/2001") << "browsing without AutoEdit refuses the key";
    EXPECT_EQ(table->State(), dsBrowse);
    // Once the table is in edit, the same key works: 31/01 becomes 01/01. That is 36922 − 30 =
    // 36892 in the file.
    table->Edit();
    PressKey(picker, VK_UP);
    EXPECT_EQ(picker->Text(), "01/01/2001");
    EXPECT_FALSE(picker->ReadOnly());
    other->SetFocus();
    table->Post();
    EXPECT_EQ(Stored(1, "Day"), "36892");
}

TEST_F(DateTimePicker, TypingADayOnAFieldLeavesTheMonthAndYearTheFormatHides)
{
    Bind("Day");
    picker->SetDisplayFormat("mm/dd");
    table->Edit();
    table->FieldByName("Day")->SetAsDateTime(D(2001, 2, 10));
    picker->SetFocus();
    // With "mm/dd", Right moves from the month to the day. The hidden year stays 2001, so 29
    // becomes 28, which is 36922 + 28 = 36950 in the file.
    PressKey(picker, VK_RIGHT);
    TypeText(picker, "29");
    EXPECT_EQ(picker->Text(), "02/28") << "2001 has no 29 February";
    other->SetFocus();
    table->Post();
    EXPECT_EQ(Stored(1, "Day"), "36950"); // 2001-02-28
}

TEST_F(DateTimePicker, TheCalendarDropsAgainAfterThePickerWasLeftAndEntered)
{
    int exits = 0;
    // Each of the three rounds presses Tab once, so exits reaches 3 only if dropping and closing
    // the calendar never counts as leaving the picker.
    picker->OnExit = [&exits](TObject *) { ++exits; };
    picker->SetUnboundDataType(qxDTEdtDate);
    picker->SetDate(D(2001, 1, 15));
    picker->SetFocus();
    ProcessPendingEvents();
    CalendarRound(true, 20);
    EXPECT_EQ(picker->Date(), D(2001, 1, 20));
    CalendarRound(false, 0);
    EXPECT_EQ(picker->Date(), D(2001, 1, 21));
    CalendarRound(true, 25);
    EXPECT_EQ(picker->Date(), D(2001, 1, 25));
    EXPECT_EQ(exits, 3) << "only Tab leaves the picker, never its calendar";
}

TEST_F(DateTimePicker, TheCalendarOfAFieldDropsAgainAfterThePickerWasLeftAndEntered)
{
    Bind("Day");
    picker->SetFocus();
    ProcessPendingEvents();
    // Round one by keys moves 31/01 to 01/02, and leaving the picker writes it to the field. The
    // button round then picks the 14th of February, and the last round by keys makes it the 15th:
    // 36922 + 15 = 36937.
    CalendarRound(false, 0);
    EXPECT_EQ(table->FieldByName("Day")->AsDateTime(), D(2001, 2, 1)) << "leaving wrote the day";
    CalendarRound(true, 14);
    CalendarRound(false, 0);
    EXPECT_EQ(picker->Text(), "15/02/2001");
    table->Post();
    EXPECT_EQ(Stored(1, "Day"), "36937"); // 2001-02-15
}

TEST_F(DateTimePicker, TheFocusReachingTheDroppedCalendarLeavesItWithThePicker)
{
    int exits = 0;
    picker->OnExit = [&exits](TObject *) { ++exits; };
    picker->SetUnboundDataType(qxDTEdtDate);
    picker->SetDate(D(2001, 1, 15));
    picker->SetFocus();
    PressKey(picker, VK_DOWN, 0, TShiftState { ssAlt });
    ASSERT_TRUE(picker->DroppedDown());
    // What the calendar's window hears when a window system gives it the focus.
    picker->Calendar()->Perform(WM_SETFOCUS, 0, 0);
    ASSERT_TRUE(picker->DroppedDown());
    EXPECT_EQ(form->ActiveControl(), picker);
    EXPECT_EQ(exits, 0);
    PressKey(picker, VK_RIGHT);
    PressKey(picker, VK_RETURN, U'\r');
    EXPECT_EQ(picker->Date(), D(2001, 1, 16));
}

TEST_F(DateTimePicker, AnExitCausedFromTheCalendarFreesItOnlyOnceItsHandlingIsOver)
{
    picker->SetUnboundDataType(qxDTEdtDate);
    picker->SetDate(D(2001, 1, 15));
    picker->SetFocus();
    // The picker's OnChange, run while the calendar takes a day, moves the focus on.
    picker->OnChange = [this](TObject *) { other->SetFocus(); };

    // Taking a day runs OnChange, which moves the focus away. The picker must wait until the
    // calendar's handling is over before the exit frees the calendar, and the day must still be
    // taken.
    ClickControl(picker->Button());
    ProcessPendingEvents();
    ASSERT_TRUE(picker->DroppedDown());
    const TPoint at = DayOnCalendar(picker, 20);
    ClickControl(picker->Calendar(), at.X, at.Y);
    ProcessPendingEvents();
    EXPECT_EQ(FocusedControl(), other);
    EXPECT_EQ(picker->Calendar(), nullptr) << "the exit frees the calendar";
    EXPECT_EQ(picker->Date(), D(2001, 1, 20));

    picker->SetFocus();
    // The same holds when a key on the dropped calendar starts the change: Right takes the 21st,
    // the focus moves, and the calendar is gone.
    PressKey(picker, VK_DOWN, 0, TShiftState { ssAlt });
    ProcessPendingEvents();
    ASSERT_TRUE(picker->DroppedDown());
    PressKey(picker, VK_RIGHT);
    ProcessPendingEvents();
    EXPECT_EQ(FocusedControl(), other);
    EXPECT_EQ(picker->Calendar(), nullptr);
    EXPECT_EQ(picker->Date(), D(2001, 1, 21));
}

TEST_F(DateTimePicker, ADayNameBeforeTheMonthLeavesTheMonthChosen)
{
    Bind("Day");
    struct Case {
        const char *format;
        int dayPart;
        TDateTime february29; // typed on 1 February 2001
    };
    // The day part is part 3 or 4, after a day name. Typing 31 in September gives the 30th,
    // because the month is already fixed. Typing 29 on 1 February 2001 gives 29 February 2004 only
    // in the format where the day comes before the year. Where the year is hidden or comes first,
    // the year stays 2001 and the day becomes 28.
    for (const Case c : { Case { "dddd, mm/dd/yyyy", 3, D(2004, 2, 29) }, Case { "ddd mmm dd ", 3, D(2001, 2, 28) },
             Case { "dddd yyyy-mm-dd", 4, D(2001, 2, 28) } }) {
        EditDayAs(c.format, D(2001, 9, 1), c.dayPart);
        TypeText(picker, "31");
        EXPECT_EQ(PostedDay(), D(2001, 9, 30)) << c.format << ": September has no 31st";
        EditDayAs(c.format, D(2001, 2, 1), c.dayPart);
        TypeText(picker, "29");
        EXPECT_EQ(PostedDay(), c.february29) << c.format << ": the day number before the year finds a leap year";
    }
    // Here the day number is part 1, before the month, so 31 in September moves the month on to 31
    // October.
    EditDayAs("dd, dddd mm/yyyy", D(2001, 9, 1), 1);
    TypeText(picker, "31");
    EXPECT_EQ(PostedDay(), D(2001, 10, 31)) << "a day number before the month still moves it";
}

TEST_F(DateTimePicker, AOneLetterTokenAtTheFormatsEndIsShown)
{
    Bind("Day");
    for (const char *format : { "d/m", "d/m " }) {
        // The day comes first, so 30 typed on 1 February 2004 moves the month on to 30 March. A
        // trailing space after the format does not change this.
        EditDayAs(format, D(2004, 2, 1), 1);
        TypeText(picker, "30");
        EXPECT_EQ(PostedDay(), D(2004, 3, 30)) << format << ": the day comes first, so the month moves on";
    }
    // In "yyyy-mm d", part 1 is the year. Down moves 30 June 1999 to 1998, which would be before
    // the minimum, so the date becomes the minimum, 27 December 1998.
    picker->SetMinDate(D(1998, 12, 27));
    for (const char *format : { "yyyy-mm d", "yyyy-mm d " }) {
        EditDayAs(format, D(1999, 6, 30), 1);
        PressKey(picker, VK_DOWN);
        EXPECT_EQ(PostedDay(), D(1998, 12, 27)) << format << ": the shown day may move to the limit";
    }
}

TEST_F(DateTimePicker, ASwallowedLetterLeavesThePartSelected)
{
    Bind("Day");
    EditDayAs("m, d ", D(1999, 1, 1), 1);
    // One digit typed into the one-letter month part waits for a second digit with nothing
    // selected. A letter ends the wait and selects the month again, and the value stays 1 January
    // 1999.
    PressKey(picker, '1', U'1');
    EXPECT_EQ(picker->SelLength(), 0) << "the caret waits for a second digit";
    PressKey(picker, 'U', U'u');
    EXPECT_EQ(picker->SelStart(), 0);
    EXPECT_EQ(picker->SelLength(), 1) << "the month is marked again";
    PressKey(picker, 'X', U'x');
    EXPECT_EQ(picker->SelStart(), 0);
    EXPECT_EQ(picker->SelLength(), 1);
    EXPECT_EQ(picker->Text(), "1, 1 ");
    EXPECT_EQ(PostedDay(), D(1999, 1, 1));
}

// ---- A data change while a digit waits: the typing starts afresh on the
// record as it now is, and the digit typed before goes to the record it was
// typed for when the change writes that record.

struct TDataChangeCase {
    // The name is printed for each case and used as its test name.
    const char *name;
    // A ">" stands for a Right key. Every other character is pressed as both the key code and the
    // typed character.
    const char *before;     // keys typed before the change
    void (*change)(TDataSet *table);
    TDateTime shownAfter;   // what the picker shows after the change
    TDateTime first, second; // the records' days in the file at the end
};

void PrintTo(const TDataChangeCase &c, std::ostream *out) { *out << c.name; }

class PickerDataChange : public DateTimePicker, public ::testing::WithParamInterface<TDataChangeCase>
{
};

TEST_P(PickerDataChange, StartsTheTypingAfresh)
{
    const TDataChangeCase &c = GetParam();
    Bind("Day");
    // Record 2 is given 28 February, so both records hold a day and the results show which record
    // each digit reached.
    scratch->Execute("UPDATE events SET Day = 36950 WHERE Id = 2"); // 2001-02-28
    table->Refresh();
    picker->SetDisplayFormat("dd/mm/yyyy");
    // Ctrl+PgDn is the form's shortcut for the change, as a menu's would be.
    form->SetKeyPreview(true);
    form->OnKeyDown = [&c, this](TObject *, uint16_t &key, TShiftState shift) {
        if (key == VK_NEXT && shift.Contains(ssCtrl)) {
            c.change(table);
            key = 0;
        }
    };
    picker->SetFocus();
    ProcessPendingEvents();
    for (const char *k = c.before; *k; ++k) {
        if (*k == '>')
            PressKey(picker, VK_RIGHT);
        else
            PressKey(picker, static_cast<uint16_t>(*k), static_cast<char32_t>(*k));
    }
    PressKey(picker, VK_NEXT, 0, TShiftState { ssCtrl });
    ProcessPendingEvents();
    // After the change, the picker shows the field as it now is, with the day (part 1) selected.
    // The '5' typed next therefore starts a new day, for example 05/02/2001 on record 2 after
    // Next.
    EXPECT_EQ(picker->Text(), FormatDateTime("dd/mm/yyyy", c.shownAfter)) << "the field's value, formatted";
    EXPECT_EQ(picker->SelStart(), 0) << "part 1 selected";
    EXPECT_GE(picker->SelLength(), 2);
    PressKey(picker, '5', U'5');
    other->SetFocus();
    ProcessPendingEvents();
    // The record is posted only if it is still in edit after the typing and the change of focus.
    if (table->State() == dsEdit)
        table->Post();
    EXPECT_EQ(std::stod(Stored(1, "Day")), c.first);
    EXPECT_EQ(std::stod(Stored(2, "Day")), c.second);
}

// Next writes the waiting "1" to record 1 as 1 January and then types 5 on record 2. A waiting,
// unfinished year "200" leaves record 1 at 31 January. Refresh and Post keep 01/01 on record 1,
// and Cancel brings back 31/01. In each of those three, the '5' then gives 5 January and record 2
// stays 28 February. The queued Refresh runs only when the pending events are processed after the
// key.
INSTANTIATE_TEST_SUITE_P(Changes, PickerDataChange,
    ::testing::Values(
        TDataChangeCase { "Next", "1", [](TDataSet *t) { t->Next(); }, D(2001, 2, 28), D(2001, 1, 1), D(2001, 2, 5) },
        TDataChangeCase { "NextWhileAYearWaits", ">>200", [](TDataSet *t) { t->Next(); }, D(2001, 2, 28),
            D(2001, 1, 31), D(2001, 2, 5) },
        TDataChangeCase { "Refresh", "1", [](TDataSet *t) { t->Refresh(); }, D(2001, 1, 1), D(2001, 1, 5), D(2001, 2, 28) },
        TDataChangeCase { "Post", "1", [](TDataSet *t) { t->Post(); }, D(2001, 1, 1), D(2001, 1, 5), D(2001, 2, 28) },
        TDataChangeCase { "Cancel", "1", [](TDataSet *t) { t->Cancel(); }, D(2001, 1, 31), D(2001, 1, 5), D(2001, 2, 28) },
        TDataChangeCase { "RefreshFromTheMessageLoop", "1",
            [](TDataSet *t) { QueueCall([t] { t->Refresh(); }); }, D(2001, 1, 1), D(2001, 1, 5), D(2001, 2, 28) }),
    [](const ::testing::TestParamInfo<TDataChangeCase> &info) { return std::string(info.param.name); });

} // namespace
