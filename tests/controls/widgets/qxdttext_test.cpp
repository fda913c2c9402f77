/*
 * Tests drive a TqxDateTimeText engine through a TDateTimeTextHost test double and check the text,
 * selection, part index and value left on the host, under a pinned clock and Spanish format
 * settings. The fixture's Show sets the format, data kind, value and part, then renders and
 * selects, and Press and Type feed keys through KeyDown. The fixed-case tests cover format
 * resolution and expansion, counting and locating parts, stepping, typed digits, name search, the
 * clipboard and limits. A seeded random run then checks invariants after every key across many
 * formats, values and limits.
 */
#include "controls/widgets/qxdttext.h"
#include "tests/controls/widgets/dttext_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>

#include "platform/rtl/datetime.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/utf8.h"
#include "platform/ui/testing.h"

namespace
{

// Each test gets a fresh engine bound to host, a beep counter starting at zero, and format
// settings that hold for the fixture's lifetime.
class DateTimeText : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Pinning the clock to 9 Dec 2026 14:30:15 makes "today" cases exact: Up on an empty date
        // gives 10 Dec 2026, and Right under "c" adds 14:30:15. TearDown clears the stub so it
        // cannot reach other tests.
        SetClock([] { return EncodeDate(2026, 12, 9) + EncodeTime(14, 30, 15, 0); });
        beeps_ = std::make_unique<BeepCounter>();
    }
    void TearDown() override { SetClock({}); }

    // An unbound picker showing value after format, part `part` selected.
    void Show(TDateTime value, const std::string &format, TqxDTEditDataType type = qxDTEdtDate, int part = 1)
    {
        // Value and Cleared are set before ShowText renders, and the part is selected only
        // afterwards, because selection positions come from the rendered text. Resetting Cleared
        // keeps a Cut from an earlier call from carrying over.
        engine.DisplayFormat = format;
        engine.UnboundDataType = type;
        engine.Value = value;
        engine.Cleared = false;
        engine.Part = part;
        engine.ShowText();
        engine.SelectCurrentPart();
    }

    void Press(uint16_t key, TShiftState shift = {})
    {
        // The character passed with the key comes from qxKeyCharacter for that key and shift
        // state, as a real key press would supply it.
        engine.KeyDown(key, shift, qxKeyCharacter(key, shift));
    }

    void Type(const std::string &digits)
    {
        // Each character's code is used as the virtual key, which works for digits and capital
        // letters because their Windows key codes equal their ASCII codes.
        for (const char c : digits)
            Press(static_cast<uint16_t>(c));
    }

    int Beeps() const { return beeps_->Count(); }

    // Members initialize in declaration order, so the settings scope is active before the engine
    // exists, and host is built before engine, which is constructed with a reference to it.
    TFormatSettingsScope settings_ { SpanishFormatSettings() };
    std::unique_ptr<BeepCounter> beeps_;
    TDateTimeTextHost host;
    TqxDateTimeText engine { host };
};

// ---- Formats and parts

TEST_F(DateTimeText, ResolvesTheDefaultFormatOfEachKind)
{
    struct Case {
        const char *name;
        TqxDTEditDataType type;
        TDTDateFormat dateFormat;
        std::string expected;
    } cases[] = {
        { "short date", qxDTEdtDate, dfShort, "dd/mm/yyyy" },
        { "long date", qxDTEdtDate, dfLong, "dddd, d 'de' mmmm 'de' yyyy" },
        { "short time", qxDTEdtTime, dfShort, "hh:nn" },
        { "long time", qxDTEdtTime, dfLong, "hh:nn:ss" },
        { "short date and time", qxDTEdtDateTime, dfShort, "c" },
        { "long date and time", qxDTEdtDateTime, dfLong, "dddd, d 'de' mmmm 'de' yyyy hh:nn:ss" },
    };
    // With true, each kind and length gives its default pattern. With false and no field format,
    // the result is empty. The lines after the loop show that a host field format is used for
    // false and that an explicit DisplayFormat wins for true.
    for (const Case &c : cases) {
        engine.UnboundDataType = c.type;
        engine.DateFormat = c.dateFormat;
        EXPECT_EQ(engine.ResolveDisplayFormat(true), c.expected) << c.name;
        EXPECT_EQ(engine.ResolveDisplayFormat(false), "") << c.name;
    }
    host.fieldFormat = "yyyy";
    EXPECT_EQ(engine.ResolveDisplayFormat(false), "yyyy");
    engine.DisplayFormat = "mm/yy";
    EXPECT_EQ(engine.ResolveDisplayFormat(true), "mm/yy");
}

TEST_F(DateTimeText, ExpandsTheNamedFormatsInOrder)
{
    // "c" expands to the short date plus the long time, while "ddddd t" gives the short date plus
    // the short time, as the two expected strings show.
    engine.DisplayFormat = "c";
    EXPECT_EQ(engine.ExpandDisplayFormat(), "dd/mm/yyyy hh:nn:ss");
    engine.DisplayFormat = "ddddd t";
    EXPECT_EQ(engine.ExpandDisplayFormat(), "dd/mm/yyyy hh:nn");
}

TEST_F(DateTimeText, FormatsLongDatesWithoutATimeAlone)
{
    // A date-time kind with a long date and a midnight value shows the date alone. A zero value
    // shows nothing, and so does any value once the host reports a source without a field.
    engine.UnboundDataType = qxDTEdtDateTime;
    engine.DateFormat = dfLong;
    EXPECT_EQ(engine.FormatValue(EncodeDate(2001, 1, 31)), "miércoles, 31 de enero de 2001");
    EXPECT_EQ(engine.FormatValue(0), "");
    host.sourceWithoutField = true;
    EXPECT_EQ(engine.FormatValue(EncodeDate(2001, 1, 31)), "");
}

TEST_F(DateTimeText, CountsThePartsTheKindEdits)
{
    const std::string both = "dd/mm/yyyy hh:nn:ss";
    // Only tokens of the edited kind count, so the six-token format gives 3 for a date, 3 for a
    // time and 6 for both. In "h:mm am/pm", h, mm (read as minutes) and the marker make 3.
    engine.UnboundDataType = qxDTEdtDate;
    EXPECT_EQ(engine.CountParts(both), 3);
    engine.UnboundDataType = qxDTEdtTime;
    EXPECT_EQ(engine.CountParts(both), 3);
    engine.UnboundDataType = qxDTEdtDateTime;
    EXPECT_EQ(engine.CountParts(both), 6);
    EXPECT_EQ(engine.CountParts("h:mm am/pm"), 3) << "m after h and the separator is the minute";
    EXPECT_EQ(engine.CountParts("yyyy m"), 1) << "a token at the very last character is not read";
}

TEST_F(DateTimeText, LocatesPartsInTheShownText)
{
    struct Case {
        const char *name;
        std::string format;
        TqxDTEditDataType type;
        TDateTime value;
        int part;
        int start;
        std::string token;
        int length;
    } cases[] = {
        { "day", "dd/mm/yyyy", qxDTEdtDate, EncodeDate(2001, 1, 31), 1, 0, "dd", 2 },
        { "year", "dd/mm/yyyy", qxDTEdtDate, EncodeDate(2001, 1, 31), 3, 6, "yyyy", 4 },
        { "past a quoted literal", "dddd, d 'de' mmmm 'de' yyyy", qxDTEdtDate, EncodeDate(2001, 1, 31), 3, 17,
            "mmmm", 5 },
        { "past an accented day name", "dddd dd", qxDTEdtDate, EncodeDate(2001, 1, 31), 2, 10, "dd", 2 },
        { "hour 0 on the 24-hour clock", "h:nn", qxDTEdtTime, EncodeTime(0, 5, 0, 0), 2, 2, "nn", 2 },
        { "hour 0 on the 12-hour clock", "h:nn am/pm", qxDTEdtTime, EncodeTime(0, 5, 0, 0), 2, 3, "nn", 2 },
        { "hour 21 on the 12-hour clock", "h:nn am/pm", qxDTEdtTime, EncodeTime(21, 5, 0, 0), 1, 0, "h", 1 },
        { "am/pm marker", "h:nn am/pm", qxDTEdtTime, EncodeTime(21, 5, 0, 0), 3, 5, "am/pm", 2 },
        { "settings' marker", "hh:nn ampm", qxDTEdtTime, EncodeTime(9, 5, 0, 0), 3, 6, "ampm", 5 },
        { "no such part", "dd/mm/yyyy", qxDTEdtDate, EncodeDate(2001, 1, 31), 4, 0, "", 0 },
    };
    // Start and Length are in characters of the shown text, not bytes. For "miércoles, 31 de enero
    // de 2001", "enero" starts at 17: "miércoles," is 10 characters, then " 31 de " brings it to
    // 17. Hour 0 shows as "0:05" on the 24-hour clock but "12:05 am" on the 12-hour clock, so the
    // minutes start at 2 and 3.
    for (const Case &c : cases) {
        Show(c.value, c.format, c.type);
        const TqxDTPart part = engine.LocatePart(c.part, c.value);
        EXPECT_EQ(part.Token, c.token) << c.name;
        if (!c.token.empty()) {
            EXPECT_EQ(part.Start, c.start) << c.name;
            EXPECT_EQ(part.Length, c.length) << c.name;
            // The located part must lie inside the shown text.
            EXPECT_EQ(static_cast<int>(Utf8Length(host.text)) >= part.Start + part.Length, true) << c.name;
        }
    }
}

TEST_F(DateTimeText, SelectsTheCurrentPartOrTheWholeTextWhenReadOnly)
{
    // In edit mode only the part's text is selected and the caret is hidden. A read-only host gets
    // the whole text selected, and a dropped-down host gets an empty selection.
    Show(EncodeDate(2001, 1, 31), "dd/mm/yyyy", qxDTEdtDate, 2);
    EXPECT_EQ(host.Selected(), "01");
    EXPECT_FALSE(host.caretVisible);
    host.canEdit = false;
    engine.SelectCurrentPart();
    EXPECT_EQ(host.Selected(), "31/01/2001");
    host.canEdit = true;
    host.dropped = true;
    engine.SelectCurrentPart();
    EXPECT_EQ(host.selLength, 0);
}

TEST_F(DateTimeText, CFormatShowsItsTimePartsOnlyWithATime)
{
    // An empty format under the date-time kind shows "c". A midnight value hides the time, leaving
    // 3 visible parts, and any time of day shows all 6.
    Show(EncodeDate(2001, 1, 31), "", qxDTEdtDateTime);
    EXPECT_EQ(host.text, "31/01/2001");
    EXPECT_EQ(engine.VisiblePartCount(), 3);
    Show(EncodeDate(2001, 1, 31) + EncodeTime(8, 0, 0, 0), "", qxDTEdtDateTime);
    EXPECT_EQ(engine.VisiblePartCount(), 6);
}

TEST_F(DateTimeText, PicksThePartUnderTheMouse)
{
    Show(EncodeDate(2001, 1, 31), "dd/mm/yyyy", qxDTEdtDate);
    // At 10 pixels per character in "31/01/2001", x=15 falls on character 1 (the day), x=35 on
    // character 3 (the month's "0"), and x=500 past the end gives the last part.
    const auto width = [](const std::string &t) { return static_cast<int>(Utf8Length(t)) * 10; };
    engine.SelectPartAt(15, width);
    EXPECT_EQ(engine.Part, 1);
    engine.SelectPartAt(35, width);
    EXPECT_EQ(engine.Part, 2);
    engine.SelectPartAt(500, width);
    EXPECT_EQ(engine.Part, 3);
    EXPECT_EQ(host.Selected(), "2001");
}

// ---- Keys

TEST_F(DateTimeText, StepsTheDayWithinItsMonth)
{
    // Day steps wrap within the month: Up from 31 Jan gives 1 Jan without touching the month, and
    // Down returns to 31. Each step marks the host modified.
    Show(EncodeDate(2001, 1, 31), "dd/mm/yyyy");
    Press(VK_UP);
    EXPECT_EQ(engine.Value, EncodeDate(2001, 1, 1));
    Press(VK_DOWN);
    EXPECT_EQ(engine.Value, EncodeDate(2001, 1, 31));
    EXPECT_EQ(host.text, "31/01/2001");
    EXPECT_EQ(host.Selected(), "31");
    EXPECT_TRUE(host.modified);
}

TEST_F(DateTimeText, StepsMonthsAndYearsCuttingTheDay)
{
    // The month step cuts 31 Jan to 28 Feb, December wraps to January of the same year, and the
    // year step cuts 29 Feb 2000 to 28 Feb 2001.
    Show(EncodeDate(2001, 1, 31), "dd/mm/yyyy", qxDTEdtDate, 2);
    Press(VK_UP);
    EXPECT_EQ(engine.Value, EncodeDate(2001, 2, 28));
    Show(EncodeDate(2001, 12, 15), "dd/mm/yyyy", qxDTEdtDate, 2);
    Press(VK_UP);
    EXPECT_EQ(engine.Value, EncodeDate(2001, 1, 15)) << "the month wraps within its year";
    Show(EncodeDate(2000, 2, 29), "dd/mm/yyyy", qxDTEdtDate, 3);
    Press(VK_UP);
    EXPECT_EQ(engine.Value, EncodeDate(2001, 2, 28));
}

TEST_F(DateTimeText, PlusAndMinusKeysStepAndTimePartsWrap)
{
    // VK_ADD acts as Up and VK_OEM_MINUS as Down. Minutes wrap 59→00 without carrying into the
    // hour, and the hour wraps 23→00.
    Show(EncodeTime(23, 59, 0, 0), "hh:nn", qxDTEdtTime, 2);
    Press(VK_ADD);
    EXPECT_EQ(host.text, "23:00");
    Press(VK_OEM_MINUS);
    EXPECT_EQ(host.text, "23:59");
    engine.Part = 1;
    Press(VK_UP);
    EXPECT_EQ(host.text, "00:59");
}

TEST_F(DateTimeText, UpOnAnEmptyDateStartsFromToday)
{
    // An empty value shows no text. Up starts from the pinned today, 9 Dec, and steps it to 10
    // Dec.
    Show(0, "dd/mm/yyyy");
    EXPECT_EQ(host.text, "");
    Press(VK_UP);
    EXPECT_EQ(engine.Value, EncodeDate(2026, 12, 10));
}

TEST_F(DateTimeText, HomeAndEndRespectTheLimits)
{
    // With limits of 20 Jan to 10 Mar 2001, Home on the day part gives 20 Jan, not the 1st. End on
    // the month from 31 Jan gives 28 Feb because 31 Mar is past the limit. Two Ups then stop at 10
    // Mar.
    engine.MinDate = EncodeDate(2001, 1, 20);
    engine.MaxDate = EncodeDate(2001, 3, 10);
    Show(EncodeDate(2001, 1, 25), "dd/mm/yyyy");
    Press(VK_HOME);
    EXPECT_EQ(engine.Value, EncodeDate(2001, 1, 20));
    Press(VK_END);
    EXPECT_EQ(engine.Value, EncodeDate(2001, 1, 31));
    engine.Part = 2;
    Press(VK_END);
    EXPECT_EQ(engine.Value, EncodeDate(2001, 2, 28)) << "the 31st of March is past the limit";
    Press(VK_UP);
    Press(VK_UP);
    EXPECT_EQ(engine.Value, EncodeDate(2001, 3, 10));
    engine.Part = 1;
    Press(VK_UP);
    EXPECT_EQ(engine.Value, EncodeDate(2001, 3, 10)) << "Up at the upper limit does nothing";
}

TEST_F(DateTimeText, TypesTwoDigitParts)
{
    // A lone "3" could still become 30 or 31, so it waits with Typing set and partial text shown.
    // "4" cannot start a valid two-digit day, so it commits at once as 04.
    Show(EncodeDate(2001, 1, 15), "dd/mm/yyyy");
    Type("3");
    EXPECT_TRUE(engine.Typing);
    EXPECT_EQ(host.text, "3/01/2001");
    Type("1");
    EXPECT_EQ(engine.Value, EncodeDate(2001, 1, 31));
    EXPECT_EQ(engine.Part, 2) << "typing moves on to the next part";
    Show(EncodeDate(2001, 1, 15), "dd/mm/yyyy");
    Type("4");
    EXPECT_EQ(host.text, "04/01/2001");
    EXPECT_EQ(engine.Value, EncodeDate(2001, 1, 4));
}

TEST_F(DateTimeText, ADayTooLongForTheMonthMovesTheMonth)
{
    // Typing 31 while February is shown with the day first moves the month on to March. With the
    // month first, the day is kept and the year moves from 2001 to 2004, the next leap year.
    Show(EncodeDate(2001, 2, 10), "dd/mm/yyyy");
    Type("31");
    EXPECT_EQ(engine.Value, EncodeDate(2001, 3, 31));
    Show(EncodeDate(2001, 2, 10), "mm/dd/yyyy", qxDTEdtDate, 2);
    Type("29");
    EXPECT_EQ(engine.Value, EncodeDate(2004, 2, 29)) << "with the month first, the year moves to the next leap year";
}

TEST_F(DateTimeText, RefusesBadDigitsWithABeep)
{
    // With MaxDate on 20 Jan, typing 25 is refused and leaves the value as it was, with one beep
    // after both digits. A day-name part refuses any digit and adds a second beep.
    engine.MaxDate = EncodeDate(2001, 1, 20);
    Show(EncodeDate(2001, 1, 15), "dd/mm/yyyy");
    Type("25");
    EXPECT_EQ(engine.Value, EncodeDate(2001, 1, 15));
    EXPECT_EQ(Beeps(), 1);
    Show(EncodeDate(2001, 1, 15), "dddd dd", qxDTEdtDate, 1);
    Type("2");
    EXPECT_EQ(Beeps(), 2) << "a day name takes no digits";
}

TEST_F(DateTimeText, TwoDigitYearsFollowTheEpoch)
{
    // On a two-digit year, "49" becomes 2049 and "50" becomes 1950, so the two sides of the
    // century cutoff are tested back to back.
    Show(EncodeDate(2001, 1, 15), "dd/mm/yy", qxDTEdtDate, 3);
    Type("49");
    EXPECT_EQ(engine.Value, EncodeDate(2049, 1, 15));
    engine.Part = 3;
    engine.SelectCurrentPart();
    Type("50");
    EXPECT_EQ(engine.Value, EncodeDate(1950, 1, 15));
}

TEST_F(DateTimeText, FourDigitYearsWaitForTheFourthDigit)
{
    // A four-digit year keeps Typing through three digits, showing "199", and commits only on the
    // fourth.
    Show(EncodeDate(2001, 1, 15), "dd/mm/yyyy", qxDTEdtDate, 3);
    Type("199");
    EXPECT_TRUE(engine.Typing);
    EXPECT_EQ(host.text, "15/01/199");
    Type("8");
    EXPECT_EQ(engine.Value, EncodeDate(1998, 1, 15));
    EXPECT_EQ(host.text, "15/01/1998");
}

TEST_F(DateTimeText, CommittingTypedDigitsOnLeavingThePart)
{
    // Leaving a part with Left or Right commits its pending digits. A lone "5" in the year becomes
    // 2005 and a lone "2" in the day becomes the 2nd, and Typing ends.
    Show(EncodeDate(2001, 1, 15), "dd/mm/yyyy", qxDTEdtDate, 3);
    Type("5");
    Press(VK_LEFT);
    EXPECT_EQ(engine.Value, EncodeDate(2005, 1, 15));
    EXPECT_EQ(engine.Part, 2);
    engine.Part = 1;
    engine.SelectCurrentPart();
    Type("2");
    Press(VK_RIGHT);
    EXPECT_EQ(engine.Value, EncodeDate(2005, 1, 2));
    EXPECT_FALSE(engine.Typing);
}

TEST_F(DateTimeText, SeparatorKeyMovesOnWhileTyping)
{
    // The divide key, used as the date separator here, commits the pending "2" and moves on to the
    // month.
    Show(EncodeDate(2001, 1, 15), "dd/mm/yyyy");
    Type("2");
    Press(VK_DIVIDE);
    EXPECT_EQ(engine.Value, EncodeDate(2001, 1, 2));
    EXPECT_EQ(engine.Part, 2);
}

TEST_F(DateTimeText, RightUnderCAddsThePresentTime)
{
    // Under "c" with a date-only value, Right from the year adds the pinned present time and moves
    // to the hour part. Backspace on a time part then drops the time and returns to part 3.
    Show(EncodeDate(2001, 1, 31), "", qxDTEdtDateTime, 3);
    Press(VK_RIGHT);
    EXPECT_EQ(host.text, "31/01/2001 14:30:15");
    EXPECT_EQ(engine.Part, 4);
    EXPECT_EQ(host.Selected(), "14");
    Press(VK_BACK);
    EXPECT_EQ(host.text, "31/01/2001") << "Backspace on a time part drops the time";
    EXPECT_EQ(engine.Part, 3);
}

TEST_F(DateTimeText, LettersSearchMonthAndDayNames)
{
    // Letters search the current language's names from the shown one onward. From enero, 'M' gives
    // marzo, then mayo, then wraps back to marzo.
    Show(EncodeDate(2001, 1, 15), "dd mmmm yyyy", qxDTEdtDate, 2);
    Press('M');
    EXPECT_EQ(host.text, "15 marzo 2001");
    Press('M');
    EXPECT_EQ(host.text, "15 mayo 2001");
    Press('M');
    EXPECT_EQ(host.text, "15 marzo 2001") << "the search wraps round from January";
    Show(EncodeDate(2001, 1, 15), "dddd dd", qxDTEdtDate, 1); // a Monday
    // From Monday 15 Jan 2001, 'V' finds Friday the 19th and 'L' returns to Monday the 15th, so
    // the search stays inside the shown week.
    Press('V');
    EXPECT_EQ(engine.Value, EncodeDate(2001, 1, 19));
    Press('L');
    EXPECT_EQ(engine.Value, EncodeDate(2001, 1, 15)) << "within the same week";
}

TEST_F(DateTimeText, AmPmLettersAndSteps)
{
    // The English scope inside the test overrides the fixture's Spanish one until the test ends.
    TFormatSettingsScope english(EnglishFormatSettings());
    Show(EncodeTime(9, 0, 0, 0), "h:nn am/pm", qxDTEdtTime, 3);
    // 'P' sets pm, and pressing it again leaves pm. Up toggles the marker to am, and typing 11
    // into the hour keeps am.
    Press('P');
    EXPECT_EQ(host.text, "9:00 pm");
    Press('P');
    EXPECT_EQ(host.text, "9:00 pm");
    Press(VK_UP);
    EXPECT_EQ(host.text, "9:00 am");
    engine.Part = 1;
    Type("1");
    Type("1");
    EXPECT_EQ(host.text, "11:00 am");
}

TEST_F(DateTimeText, BackspaceClearsADate)
{
    // Backspace on a date part clears the value and text, returns to part 1 and shows the caret.
    Show(EncodeDate(2001, 1, 15), "dd/mm/yyyy", qxDTEdtDate, 2);
    Press(VK_BACK);
    EXPECT_EQ(engine.Value, 0);
    EXPECT_EQ(host.text, "");
    EXPECT_EQ(engine.Part, 1);
    EXPECT_TRUE(host.caretVisible);
}

TEST_F(DateTimeText, TypingIntoAnEmptyPickerCreatesAValue)
{
    // Today (Dec 2026) is before MinDate, so the first typed digit opens one edit and builds on
    // June 2030: "4" gives 4 Jun 2030.
    engine.MinDate = EncodeDate(2030, 6, 1);
    Show(0, "dd/mm/yyyy");
    Type("4");
    EXPECT_EQ(host.beginEdits, 1);
    EXPECT_EQ(engine.Value, EncodeDate(2030, 6, 4)) << "today is before the limit, so the limit is the start";
}

TEST_F(DateTimeText, PasteReadsTheTextBack)
{
    Show(EncodeDate(2001, 1, 15), "dd/mm/yyyy");
    // Paste parses the text with the shown format and re-renders it padded. Text that fails to
    // parse leaves both value and text as they were. Cut empties the value and sets Cleared.
    engine.Paste("3/4/2005");
    EXPECT_EQ(engine.Value, EncodeDate(2005, 4, 3));
    EXPECT_EQ(host.text, "03/04/2005");
    engine.Paste("nonsense");
    EXPECT_EQ(engine.Value, EncodeDate(2005, 4, 3));
    EXPECT_EQ(host.text, "03/04/2005");
    engine.Cut();
    EXPECT_EQ(engine.Value, 0);
    EXPECT_TRUE(engine.Cleared);
}

TEST_F(DateTimeText, AKeyOnAnEmptyPickerStartsWithinTheLimits)
{
    // Today is past MaxDate (30 Jun 2020), so an empty picker starts from the limit's month: Home
    // gives 1 Jun and End gives 30 Jun.
    engine.MaxDate = EncodeDate(2020, 6, 30);
    Show(0, "dd/mm/yyyy");
    Press(VK_HOME);
    EXPECT_EQ(engine.Value, EncodeDate(2020, 6, 1)) << "today is past the limit: the limit's month";
    Show(0, "dd/mm/yyyy");
    Press(VK_END);
    EXPECT_EQ(engine.Value, EncodeDate(2020, 6, 30));
}

TEST_F(DateTimeText, TypingADayLeavesTheMonthAndYearTheFormatHides)
{
    // A hidden year or month stays fixed, so an overflowing day is cut rather than moving it. 29
    // under "mm/dd" in 2001 becomes 28, and 31 under "dd/yy" in June becomes 30.
    Show(EncodeDate(2001, 2, 10), "mm/dd", qxDTEdtDate, 2);
    Type("29");
    EXPECT_EQ(host.text, "02/28");
    EXPECT_EQ(engine.Value, EncodeDate(2001, 2, 28));
    Show(EncodeDate(1999, 6, 15), "dd/yy");
    Type("31");
    EXPECT_EQ(engine.Value, EncodeDate(1999, 6, 30));
    EXPECT_EQ(host.text, "30/99");
}

TEST_F(DateTimeText, TheTextShowsTheValueAfterARefusedKey)
{
    // A refused key drops the pending digit and restores the value's text and part selection. This
    // holds for Up at MaxDate and for a letter on a digit part, and F2 selects the current part
    // again.
    engine.MaxDate = EncodeDate(2001, 7, 5);
    Show(EncodeDate(2001, 7, 5), "dd/mm/yyyy");
    Type("2");
    Press(VK_UP);
    EXPECT_EQ(host.text, "05/07/2001") << "Up at the limit is refused";
    EXPECT_EQ(host.Selected(), "05");
    Show(EncodeDate(2000, 1, 30), "dd/mm/yyyy", qxDTEdtDate, 2);
    Type("0");
    Press('X');
    EXPECT_EQ(host.text, "30/01/2000") << "a letter on a digit part";
    engine.Part = 3;
    Press(VK_F2);
    EXPECT_EQ(host.Selected(), "2000");
}

TEST_F(DateTimeText, UpOnADayThatWrapsBelowTheLowerLimitChangesNothing)
{
    // Up from 31 Jan would wrap to 1 Jan, below MinDate, so nothing changes, while Down to the
    // 30th stays within the limits.
    engine.MinDate = EncodeDate(2001, 1, 15);
    Show(EncodeDate(2001, 1, 31), "dd/mm/yyyy");
    Press(VK_UP);
    EXPECT_EQ(engine.Value, EncodeDate(2001, 1, 31));
    Press(VK_DOWN);
    EXPECT_EQ(engine.Value, EncodeDate(2001, 1, 30));
}

TEST_F(DateTimeText, DayNameSearchesStopAtTheLastDay)
{
    // From Friday 31 Dec 9999, 'S' would need Saturday 1 Jan 10000, so the value stays and no
    // exception escapes. 'L' looks back to Monday the 27th.
    Show(EncodeDate(9999, 12, 31), "dddd dd/mm/yyyy"); // a Friday
    EXPECT_NO_THROW(Press('S'));
    EXPECT_EQ(engine.Value, EncodeDate(9999, 12, 31)) << "Saturday would pass the limit";
    EXPECT_NO_THROW(Press('L'));
    EXPECT_EQ(engine.Value, EncodeDate(9999, 12, 27));
}

// ---- Invariants over random formats, values, limits and keys

TEST_F(DateTimeText, RandomKeysKeepTheValueWithinLimitsShownAndItsHiddenPartsStill)
{
    // shows and first describe what each format displays, so the invariants know which date fields
    // must stay fixed and which overflow rule applies to a typed day.
    struct Format {
        std::string text;
        TqxDTEditDataType type;
        const char *shows; // Y, M, D: the date parts the format shows
        char first;        // D: the day number stands before the month, M: after it, 0: not both there
    };
    const Format formats[] = {
        { "dd/mm/yyyy", qxDTEdtDate, "YMD", 'D' },
        { "mm/dd", qxDTEdtDate, "MD", 'M' },
        { "dd/yy", qxDTEdtDate, "YD", 0 },
        { "mm/yyyy", qxDTEdtDate, "YM", 0 },
        { "yyyy", qxDTEdtDate, "Y", 0 },
        { "mmmm", qxDTEdtDate, "M", 0 },
        { "dddd", qxDTEdtDate, "D", 0 },
        { "dddd dd", qxDTEdtDate, "D", 0 },
        { "d mmm", qxDTEdtDate, "MD", 'D' },
        { "dd mmmm yyyy", qxDTEdtDate, "YMD", 'D' },
        { "ddd d/m/yy", qxDTEdtDate, "YMD", 'D' },
        { "yy/mm/dd", qxDTEdtDate, "YMD", 'M' },
        // A day name before the month is no day number.
        { "dddd, mm/dd/yyyy", qxDTEdtDate, "YMD", 'M' },
        { "ddd mmm dd ", qxDTEdtDate, "MD", 'M' },
        { "dddd yyyy-mm-dd", qxDTEdtDate, "YMD", 'M' },
        { "dddd dd/mm/yyyy", qxDTEdtDate, "YMD", 'D' },
        // One-letter tokens at the very end, and the same with a space after them.
        { "d/m", qxDTEdtDate, "MD", 'D' },
        { "d/m ", qxDTEdtDate, "MD", 'D' },
        { "yyyy-mm d", qxDTEdtDate, "YMD", 'M' },
        { "yyyy-mm d ", qxDTEdtDate, "YMD", 'M' },
        { "m, d", qxDTEdtDate, "MD", 'M' },
        { "m, d ", qxDTEdtDate, "MD", 'M' },
        { "d/m/y", qxDTEdtDate, "YMD", 'D' },
        { "d/m/y ", qxDTEdtDate, "YMD", 'D' },
        { "hh:nn", qxDTEdtTime, "", 0 },
        { "h:nn:ss am/pm", qxDTEdtTime, "", 0 },
        { "hh:nn ampm", qxDTEdtTime, "", 0 },
        { "h:n", qxDTEdtTime, "", 0 },
        { "c", qxDTEdtDateTime, "YMD", 0 },
        { "dd/mm/yyyy hh:nn", qxDTEdtDateTime, "YMD", 'D' },
        { "mm/yy h:n a/p", qxDTEdtDateTime, "YM", 0 },
        { "dddd hh:nn:ss", qxDTEdtDateTime, "D", 0 },
        { "hh:nn dd/m", qxDTEdtDateTime, "MD", 'D' },
    };
    // The key pool mixes digits (one from the numpad), letters that start month, day or marker
    // names, arrows, Home and End, editing keys, F2, plus, minus and separators.
    const uint16_t keys[] = { '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', VK_NUMPAD0 + 3, 'A', 'D', 'E', 'J', 'L',
        'M', 'P', 'S', 'V', 'X', VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT, VK_HOME, VK_END, VK_SPACE, VK_BACK, VK_DELETE,
        VK_F2, VK_ADD, VK_SUBTRACT, VK_DIVIDE, VK_OEM_1 };
    // The edge dates include the last date, a Sunday near it, the earliest date, a leap day, a
    // month end and the pinned today.
    const TDateTime edges[] = { EncodeDate(9999, 12, 31), EncodeDate(9999, 12, 26), EncodeDate(1900, 1, 1),
        EncodeDate(2000, 2, 29), EncodeDate(2001, 1, 31), EncodeDate(2026, 12, 9) };
    const auto dayOf = [](TDateTime value) { return static_cast<int>(std::trunc(value)); };
    const auto yearMonthDay = [](TDateTime value) {
        uint16_t y, m, d;
        DecodeDate(value, y, m, d);
        return std::array<int, 3> { y, m, d };
    };

    // A fixed seed makes every run repeat. The trace records the format, value, limits, first day
    // and keys, so any failing assertion can be replayed by hand.
    std::mt19937 random(20261209);
    const auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // A quarter of the picks take an edge date, and the rest take a random whole day counting from
    // 1.
    const auto someDate = [&] {
        return pick(4) == 0 ? edges[pick(std::size(edges))] : static_cast<TDateTime>(pick(2958465 - 1) + 1);
    };
    for (int run = 0; run < 1500; ++run) {
        // Every third run uses English names, so letter searches and markers meet both languages.
        TFormatSettingsScope language(run % 3 == 0 ? EnglishFormatSettings() : SpanishFormatSettings());
        const Format &format = formats[pick(std::size(formats))];
        // The engine persists across runs, so the host, limits and Typing are reset by hand, while
        // the week's first day is drawn anew.
        host = TDateTimeTextHost();
        host.firstDay = pick(7);
        engine.MinDate = engine.MaxDate = 0;
        engine.Typing = false;
        const TDateTime time = EncodeTime(static_cast<uint16_t>(pick(24)), static_cast<uint16_t>(pick(60)),
            static_cast<uint16_t>(pick(60)), 0);
        // Time kinds get only a time. Other kinds get a date, and half of those also carry a time
        // of day.
        TDateTime value = format.type == qxDTEdtTime ? time : someDate() + (pick(2) ? time : 0);
        if (format.type != qxDTEdtTime) {
            const TDateTime a = someDate(), b = someDate();
            switch (pick(4)) {
            case 1:
                engine.MinDate = std::min(a, b);
                break;
            case 2:
                engine.MaxDate = std::max(a, b);
                break;
            case 3:
                engine.MinDate = std::min(a, b);
                engine.MaxDate = std::max(a, b);
                break;
            default:
                break;
            }
            // The start value is pulled inside any limit, keeping its time, and after that one
            // value in eight is made empty.
            if (dayOf(engine.MaxDate) != 0 && dayOf(value) > dayOf(engine.MaxDate))
                value = std::trunc(engine.MaxDate) + time;
            if (dayOf(engine.MinDate) != 0 && dayOf(value) < dayOf(engine.MinDate))
                value = std::trunc(engine.MinDate) + time;
            if (pick(8) == 0)
                value = 0;
        }
        Show(value, format.text, format.type, 1);

        std::ostringstream trace;
        trace << "format \"" << format.text << "\" value " << value << " limits " << engine.MinDate << ".."
              << engine.MaxDate << " first day " << host.firstDay << " keys";
        for (int k = 0; k < 25; ++k) {
            const TDateTime before = engine.Value;
            const bool wasTyping = engine.Typing;
            // Now and then a whole day number typed into the day part.
            int typedDay = 0;
            // For one key in five, when the format shows both day number and month, the value is
            // set and no digits are pending, the key becomes a typed day of 29 to 31 in the
            // day-number part. That drives overflow into shorter months.
            if (format.first != 0 && before != 0 && !wasTyping && pick(5) == 0) {
                for (int n = 1; n <= engine.CountParts(engine.ExpandDisplayFormat()); ++n) {
                    const std::string token = engine.LocatePart(n, before).Token;
                    if (token == "d" || token == "dd") {
                        engine.Part = n;
                        engine.SelectCurrentPart();
                        typedDay = 29 + pick(3);
                    }
                }
            }
            // The token is read before the key, because the year checks below depend on the part
            // the key acted on.
            const std::string token = engine.LocatePart(engine.Part, before).Token;
            const uint16_t key = typedDay ? 0 : keys[pick(std::size(keys))];
            if (typedDay)
                trace << " day " << typedDay;
            else
                trace << " " << key;
            try {
                if (typedDay)
                    Type(std::to_string(typedDay));
                else
                    Press(key);
            } catch (const std::exception &e) {
                FAIL() << trace.str() << ": " << e.what();
            }
            const TDateTime now = engine.Value;
            const int length = static_cast<int>(Utf8Length(host.text));
            // Even with digits pending, the selection must stay inside the text. All later checks
            // are skipped while Typing, because the text then holds partial digits.
            ASSERT_LE(host.selStart + host.selLength, length) << trace.str();
            if (engine.Typing)
                continue;
            if (now != 0 && length > 0) {
                const TqxDTPart part = engine.LocatePart(engine.Part, now);
                // After each finished key, the selection must exactly cover the current part.
                ASSERT_EQ(host.selStart, part.Start) << trace.str() << ": the selection marks the part";
                ASSERT_EQ(host.selLength, part.Length) << trace.str() << ": the selection marks the part";
            }
            if (format.type == qxDTEdtTime) {
                // A time kind always shows the formatted time, never empty text.
                ASSERT_EQ(host.text, FormatDateTime(format.text, now)) << trace.str();
                continue;
            }
            ASSERT_EQ(host.text, now == 0 ? "" : FormatDateTime(format.text, now)) << trace.str();
            if (now == 0)
                continue;
            // The part must stay among the visible parts, and the value's day must stay within the
            // engine's limits.
            ASSERT_GE(engine.Part, 1) << trace.str();
            ASSERT_LE(engine.Part, std::max(1, engine.VisiblePartCount())) << trace.str();
            ASSERT_LE(dayOf(now), dayOf(engine.UpperLimit())) << trace.str();
            ASSERT_GE(dayOf(now), dayOf(engine.LowerLimit())) << trace.str();
            if (before == 0)
                continue;
            const auto was = yearMonthDay(before), is = yearMonthDay(now);
            const std::string shows = format.shows;
            // A day too long for the month moves the month on when the day
            // number comes first, else it is cut to the month's last day.
            const int monthLength = DaysInAMonth(static_cast<uint16_t>(was[0]), static_cast<uint16_t>(was[1]));
            // The rule applies only when the typed day exceeds the original month's length and was
            // accepted. For example, 31 typed into February moves the month when the day comes
            // first and keeps February otherwise.
            if (typedDay > monthLength && now != before) {
                if (format.first == 'D') {
                    ASSERT_NE(is[1], was[1]) << trace.str() << ": the day comes first, the month moves on";
                } else {
                    ASSERT_EQ(is[1], was[1]) << trace.str() << ": the month was chosen first";
                }
            }
            // Up and Down on a year shown with its month and day reach the
            // limit's year at least.
            if (!typedDay && token[0] == 'y' && shows == "YMD") {
                const int low = yearMonthDay(engine.LowerLimit())[0], high = yearMonthDay(engine.UpperLimit())[0];
                if (key == VK_DOWN && was[0] > low) {
                    ASSERT_LT(is[0], was[0]) << trace.str() << ": Down on the year";
                }
                if (key == VK_UP && was[0] < high) {
                    ASSERT_GT(is[0], was[0]) << trace.str() << ": Up on the year";
                }
            }
            if (shows.find('Y') == std::string::npos) {
                ASSERT_EQ(is[0], was[0]) << trace.str() << ": the hidden year moved";
            }
            if (shows.find('M') == std::string::npos) {
                ASSERT_EQ(is[1], was[1]) << trace.str() << ": the hidden month moved";
            }
            if (shows.find('D') == std::string::npos) {
                // A hidden day may still be cut to the new month's length: 31 Jan with its month
                // moved to February 2001 must read 28.
                ASSERT_EQ(is[2], std::min(was[2], static_cast<int>(DaysInAMonth(static_cast<uint16_t>(is[0]),
                                                      static_cast<uint16_t>(is[1])))))
                    << trace.str() << ": the hidden day moved";
            }
        }
    }
}

TEST_F(DateTimeText, TheSelectedPartStaysAmongThePartsAfterACut)
{
    // An empty format under the date-time kind and an explicit date format are both tested. After
    // Cut empties the value, navigation and space must keep Part between 1 and the number of parts
    // in the expanded format.
    for (const char *format : { "", "dd/mm/yyyy" }) {
        Show(EncodeDate(2001, 1, 31), format, qxDTEdtDateTime, 3);
        engine.Cut();
        for (uint16_t key : { VK_RIGHT, VK_SPACE, VK_RIGHT, VK_LEFT }) {
            Press(key);
            EXPECT_GE(engine.Part, 1) << format << " key " << key;
            EXPECT_LE(engine.Part, engine.CountParts(engine.ExpandDisplayFormat())) << format << " key " << key;
        }
    }
}

} // namespace
