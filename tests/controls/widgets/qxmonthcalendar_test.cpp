/*
 * Drives a TqxMonthCalendar on a shown form through its setters, key presses, mouse clicks and
 * title popups, and checks the date, the selection and what the native control reports back. SetUp
 * fixes the clock at noon on 9 December 2026, places the calendar at (8, 8) with Monday-first
 * weeks, and counts OnChange calls in changes. The spanish member keeps Spanish format settings
 * active for the fixture's whole life, which gives the dd/mm/yyyy limit messages and the month
 * names. Clicks land on points that Find locates by hit-testing. Popups are inspected by a call
 * queued before the click that opens them.
 */
#include "controls/widgets/qxmonthcalendar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractButton>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QWidget>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/datetime.h"
#include "tests/controls/widgets/calendar_day.h"
#include "platform/rtl/formatsettings.h"
#include "platform/ui/forms.h"
#include "platform/ui/testing.h"
#include "platform/ui/testing_environment.h"

// Registered at static initialisation so the application exists before any test runs; the test
// framework takes ownership of the environment and the pointer is never read.
static auto *const environment = ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

namespace
{

class MonthCalendar : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The fraction 0.5 is noon, and a new value takes its time of day from here:
        // SetDate(D(2001, 5, 5)) later reads back as D(2001, 5, 5) + 0.5.
        SetClock([] { return D(2026, 12, 9) + 0.5; });
        form = std::make_unique<TForm>(nullptr);
        form->SetBounds(100, 100, 600, 400);
        // The form owns the calendar, so resetting form in TearDown destroys it and calendar is
        // never deleted on its own.
        calendar = new TqxMonthCalendar(form.get());
        calendar->SetParent(form.get());
        calendar->SetLeft(8);
        calendar->SetTop(8);
        // Find scans the drawn grid, and the first day of the week decides which column each date
        // sits in.
        calendar->SetFirstDayOfWeek(qxdowMonday);
        calendar->OnChange = [this](TObject *) { ++changes; };
        form->Show();
        // Lets the form lay out and paint, so that hit-testing in Find sees the final geometry.
        ProcessPendingEvents();
    }
    void TearDown() override
    {
        // The form and the calendar it owns go first, while the fixed clock is still in place;
        // only then is the clock cleared.
        form.reset();
        SetClock(nullptr);
    }

    // A point of the calendar whose hit-test code is code.
    TPoint Find(uint32_t code, int day = 0)
    {
        // Tests every second pixel in rows from the top, so the first matching point is returned;
        // day 0 accepts a hit on any day.
        for (int y = 0; y < calendar->Height(); y += 2)
            for (int x = 0; x < calendar->Width(); x += 2) {
                MCHITTESTINFO info;
                info.pt = { x, y };
                // MCM_HITTEST fills uHit with the part under pt and, for a date cell, st with that
                // date.
                calendar->Perform(MCM_HITTEST, 0, reinterpret_cast<LPARAM>(&info));
                if (info.uHit == code && (day == 0 || info.st.wDay == day))
                    return { x, y };
            }
        // The test goes on after this failure, and the click at (-1, -1) falls outside the
        // control.
        ADD_FAILURE() << "no point with hit code " << code;
        return { -1, -1 };
    }

    void Click(TPoint p) { ClickControl(calendar, p.X, p.Y); }

    // Runs inspect while the next popup menu is open, then closes it.
    void WhilePopupOpen(std::function<void(QMenu *)> inspect)
    {
        // Must be called before the click that opens the popup: the click does not return while
        // the menu is open, so inspect runs from inside the popup's own event loop. A failed
        // ASSERT_NE leaves only this lambda.
        QueueCall([inspect] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            inspect(menu);
            // inspect may already have closed the menu by triggering one of its items.
            if (menu->isVisible())
                menu->close();
        });
    }

    TFormatSettingsScope spanish { SpanishFormatSettings() };
    std::unique_ptr<TForm> form;
    TqxMonthCalendar *calendar = nullptr;
    int changes = 0;
};

// ---- Limits and the value

TEST_F(MonthCalendar, DateSettersRespectTheLimits)
{
    calendar->SetMinDate(D(2000, 1, 10));
    calendar->SetMaxDate(D(2000, 3, 31));
    calendar->SetDate(D(2000, 2, 1));
    EXPECT_EQ(std::trunc(calendar->Date()), D(2000, 2, 1));
    try {
        calendar->SetDate(D(2000, 4, 1));
        FAIL() << "no error past the maximum";
    } catch (const EDateTimeError &e) {
        EXPECT_STREQ(e.what(), "Date exceeds maximum of 31/03/2000");
    }
    try {
        calendar->SetDate(D(2000, 1, 9));
        FAIL() << "no error before the minimum";
    } catch (const EDateTimeError &e) {
        EXPECT_STREQ(e.what(), "Date is less than minimum of 10/01/2000");
    }
    EXPECT_EQ(std::trunc(calendar->Date()), D(2000, 2, 1));
    EXPECT_THROW(calendar->SetMaxDate(D(2000, 1, 1)), EDateTimeError);
    EXPECT_THROW(calendar->SetMinDate(D(2000, 4, 1)), EDateTimeError);
}

TEST_F(MonthCalendar, DateKeepsTheTimeOfDayAndTimeKeepsTheDate)
{
    calendar->SetDate(D(2001, 5, 5));
    // The date changed, but the noon time of day taken from the fixed clock stayed.
    EXPECT_DOUBLE_EQ(calendar->Date(), D(2001, 5, 5) + 0.5);
    calendar->SetTime(0.25);
    // SetTime replaces only the fraction, here 0.25 or 06:00, and keeps 5 May 2001.
    EXPECT_DOUBLE_EQ(calendar->Time(), D(2001, 5, 5) + 0.25);
}

TEST_F(MonthCalendar, ClearedLimitsReachTheControl)
{
    calendar->SetMinDate(D(2000, 1, 10));
    // A minimum of 0 clears the limit. MCM_GETCURSEL then checks that the native control accepted
    // day 5, below the old minimum of the 10th.
    calendar->SetMinDate(0);
    calendar->SetDate(D(2000, 1, 5));
    SYSTEMTIME st;
    calendar->Perform(MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(&st));
    EXPECT_EQ(st.wDay, 5) << "the control forgot the old minimum";
}

TEST_F(MonthCalendar, PageDownCutsTheDayToTheMonth)
{
    calendar->SetDate(D(2001, 1, 31));
    PressKey(calendar, VK_NEXT);
    // Page Down keeps the day number only where the next month has it: 31 January 2001 becomes 28
    // February, and in the leap year 2000 it becomes 29 February.
    EXPECT_EQ(std::trunc(calendar->Date()), D(2001, 2, 28));
    calendar->SetDate(D(2000, 1, 31));
    PressKey(calendar, VK_NEXT);
    EXPECT_EQ(std::trunc(calendar->Date()), D(2000, 2, 29));
    PressKey(calendar, VK_PRIOR);
    // Page Up from 29 February keeps day 29 in January, and the Down arrow adds a week: 29 January
    // + 7 = 5 February.
    EXPECT_EQ(std::trunc(calendar->Date()), D(2000, 1, 29));
    PressKey(calendar, VK_DOWN);
    EXPECT_EQ(std::trunc(calendar->Date()), D(2000, 2, 5));
    // SetDate fires no OnChange, so only the four key presses count.
    EXPECT_EQ(changes, 4);
}

TEST_F(MonthCalendar, ArrowPastALimitRaises)
{
    calendar->SetMaxDate(D(2000, 3, 31));
    calendar->SetDate(D(2000, 3, 31));
    // Records message boxes instead of showing them. A key past the maximum reports the error in a
    // box, with a trailing period, and leaves the date where it was.
    ScriptedMessageBoxes boxes;
    PressKey(calendar, VK_RIGHT);
    EXPECT_EQ(std::trunc(calendar->Date()), D(2000, 3, 31));
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, "Date exceeds maximum of 31/03/2000.");
}

// ---- The mouse

TEST_F(MonthCalendar, ClickingADaySelectsIt)
{
    calendar->SetDate(D(2001, 1, 15));
    Click(Find(MCHT_CALENDARDATE, 20));
    EXPECT_EQ(std::trunc(calendar->Date()), D(2001, 1, 20));
    EXPECT_EQ(changes, 1);
}

TEST_F(MonthCalendar, ADayOutsideTheLimitsIsNeverSelected)
{
    calendar->SetDate(D(2001, 1, 15));
    calendar->SetMaxDate(D(2001, 1, 18));
    Click(Find(MCHT_CALENDARDATE, 25));
    // The date ends at the maximum, 18, rather than at the clicked 25 or the earlier 15.
    EXPECT_EQ(std::trunc(calendar->Date()), D(2001, 1, 18));
}

TEST_F(MonthCalendar, NextButtonStopsAtTheMaximumWithABeep)
{
    BeepCounter beeps;
    calendar->SetDate(D(2001, 1, 15));
    calendar->SetMaxDate(D(2001, 2, 10));
    Click(Find(MCHT_TITLEBTNNEXT));
    // One month on from 15 January would be 15 February, past the maximum of the 10th, so the date
    // stops at 10 February with a single beep.
    EXPECT_EQ(std::trunc(calendar->Date()), D(2001, 2, 10));
    EXPECT_EQ(beeps.Count(), 1);
    calendar->SetMaxDate(0);
    Click(Find(MCHT_TITLEBTNNEXT));
    // With the maximum cleared, the next button moves a whole month from 10 February to 10 March.
    EXPECT_EQ(std::trunc(calendar->Date()), D(2001, 3, 10));
}

TEST_F(MonthCalendar, MouseEventsTellTheDateUnderThePointer)
{
    calendar->SetDate(D(2001, 1, 15));
    std::vector<std::tuple<int, int, int>> downs;
    // The handler receives the month, day and year under the pointer, and stores them as (year,
    // month, day).
    calendar->OnMouseDown = [&](TObject *, TMouseButton, TShiftState, int, int, int m, int d, int y) { downs.emplace_back(y, m, d); };
    Click(Find(MCHT_CALENDARDATE, 12));
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0], std::make_tuple(2001, 1, 12));
}

TEST_F(MonthCalendar, AMultiSelectDragChangesNothingUntilRelease)
{
    calendar->SetOptions(TqxMonthOptions { mdoMultiSelect });
    calendar->SetDate(D(2001, 1, 15));
    // Counting starts after the setup calls, so only the drag is measured.
    changes = 0;
    const TPoint from = Find(MCHT_CALENDARDATE, 15), to = Find(MCHT_CALENDARDATE, 17);
    MouseDownOn(calendar, from.X, from.Y);
    // A move with the left button held stands for dragging across the grid between the press and
    // the release.
    calendar->Perform(WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(to.X, to.Y));
    EXPECT_EQ(changes, 0);
    MouseUpOn(calendar, to.X, to.Y);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(calendar->SelStart(), D(2001, 1, 15));
    EXPECT_EQ(calendar->SelEnd(), D(2001, 1, 17));
}

TEST_F(MonthCalendar, AShiftArrowRangeStopsAtMaxSelectCount)
{
    calendar->SetOptions(TqxMonthOptions { mdoMultiSelect });
    calendar->SetMaxSelectCount(3);
    calendar->SetDate(D(2001, 1, 15));
    calendar->SetFocus();
    // Four Shift+Right presses from the 15th would end on the 19th, but a MaxSelectCount of 3 caps
    // the range at 15 to 17.
    for (int k = 0; k < 4; ++k)
        PressKey(calendar, VK_RIGHT, 0, TShiftState { ssShift });
    EXPECT_EQ(calendar->SelStart(), D(2001, 1, 15));
    EXPECT_EQ(calendar->SelEnd(), D(2001, 1, 17)) << "three days at most";
    SYSTEMTIME shown[2];
    // MCM_GETSELRANGE fills a start and an end; the end is checked so that the native control
    // shows the same capped range.
    calendar->Perform(MCM_GETSELRANGE, 0, reinterpret_cast<LPARAM>(shown));
    EXPECT_EQ(shown[1].wDay, 17);
}

// ---- Bold days

TEST_F(MonthCalendar, AsksForTheBoldDaysOfEveryMonthThatShowsDays)
{
    std::vector<std::pair<int, int>> months;
    int days = 0;
    // Called once per day; day 1 marks a new month, and only the 24th is accepted as bold.
    calendar->OnCalcBoldDay = [&](TObject *, TDateTime, int m, int d, int y, bool &accept) {
        if (d == 1)
            months.emplace_back(y, m);
        ++days;
        accept = d == 24;
    };
    calendar->SetDate(D(1999, 12, 15));
    // The handler is set before mdoDayState is switched on, and the repaint plus the event
    // processing make the control ask for the bold days.
    calendar->SetOptions(TqxMonthOptions { mdoDayState });
    calendar->Repaint();
    ProcessPendingEvents();
    ASSERT_EQ(months.size(), 3u);
    EXPECT_EQ(months[0], std::make_pair(1999, 11));
    EXPECT_EQ(months[1], std::make_pair(1999, 12));
    EXPECT_EQ(months[2], std::make_pair(2000, 1));
    // With December 1999 shown, the partly visible November and January are asked for in full,
    // giving 30 + 31 + 31 = 92 days.
    EXPECT_EQ(days, 30 + 31 + 31);
}

// ---- The title popups

TEST_F(MonthCalendar, YearPopupDisablesYearsPastTheLimit)
{
    calendar->SetMaxDate(D(2000, 3, 31));
    calendar->SetDate(D(2000, 1, 31));
    bool seen = false;
    WhilePopupOpen([&](QMenu *) {
        seen = true;
        TMenuItem *items = calendar->YearPopup()->Items();
        // Twenty years with 2000 at index 10, so the list runs from 1990 to 2009; 2001, at index
        // 11, lies past the March 2000 maximum and is disabled.
        ASSERT_EQ(items->Count(), 20);
        EXPECT_EQ(items->Items(10)->Caption(), "2000");
        EXPECT_TRUE(items->Items(10)->Enabled());
        EXPECT_TRUE(items->Items(10)->Checked());
        EXPECT_FALSE(items->Items(11)->Enabled());
        EXPECT_EQ(items->Items(10)->Break(), mbBarBreak) << "each column holds ten years";
    });
    Click(Find(MCHT_TITLEYEAR));
    EXPECT_TRUE(seen);
}

TEST_F(MonthCalendar, AClickOnTheTitleYearWhileItsPopupShowsOnlyClosesIt)
{
    calendar->SetDate(D(2001, 1, 15));
    // Found once and reused, so that all three clicks hit the same point.
    const TPoint year = Find(MCHT_TITLEYEAR);
    int opened = 0;
    WhilePopupOpen([&](QMenu *) { ++opened; });
    Click(year);
    EXPECT_EQ(opened, 1);
    Click(year); // arrives as the click that closed the popup
    EXPECT_EQ(opened, 1);
    WhilePopupOpen([&](QMenu *) { ++opened; });
    Click(year);
    EXPECT_EQ(opened, 2);
}

TEST_F(MonthCalendar, ChoosingAYearMovesTheDateAndCutsTheDay)
{
    calendar->SetDate(D(2000, 2, 29));
    WhilePopupOpen([](QMenu *menu) {
        // Years appear as tool buttons inside the menu, not as actions, so they are found by their
        // text.
        for (QToolButton *button : menu->findChildren<QToolButton *>())
            if (button->text() == "2001")
                button->click();
    });
    Click(Find(MCHT_TITLEYEAR));
    // 29 February 2000 has no counterpart in 2001, so the day is cut to 28.
    EXPECT_EQ(std::trunc(calendar->Date()), D(2001, 2, 28));
    EXPECT_EQ(changes, 1);
}

TEST_F(MonthCalendar, ChoosingAMonthFromTheMonthPopup)
{
    calendar->SetDate(D(2001, 1, 31));
    WhilePopupOpen([](QMenu *menu) {
        // Months are menu actions with Spanish names; "abril" moves 31 January to 30 April, the
        // last day of that month.
        for (QAction *action : menu->actions())
            if (action->text() == "abril")
                action->trigger();
    });
    Click(Find(MCHT_TITLEMONTH));
    EXPECT_EQ(std::trunc(calendar->Date()), D(2001, 4, 30));
}

TEST_F(MonthCalendar, TheYearPromptNamesTheAllowedYearsAndCancelLeavesIt)
{
    // Puts an "Edit Year" button in the year popup that opens a modal year prompt.
    calendar->PopupYearOptions()->SetShowEditYear(true);
    calendar->SetMaxDate(D(2000, 3, 31));
    calendar->SetDate(D(1999, 4, 30));
    std::string caption;
    WhilePopupOpen([&](QMenu *menu) {
        // Queued before the button is clicked, so it runs inside the prompt's modal loop, reads
        // the title and presses Cancel.
        QueueCall([&] {
            QWidget *box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            caption = box->windowTitle().toStdString();
            for (QAbstractButton *button : box->findChildren<QAbstractButton *>())
                if (button->text() == "Cancel")
                    button->click();
        });
        for (QToolButton *button : menu->findChildren<QToolButton *>())
            if (button->text() == "Edit Year")
                button->click();
    });
    Click(Find(MCHT_TITLEYEAR));
    EXPECT_EQ(caption, "Enter Valid Year (<=1999)") << "30 April 2000 would be past the limit";
    EXPECT_EQ(std::trunc(calendar->Date()), D(1999, 4, 30));
}

TEST_F(MonthCalendar, TheYearPromptAsksAgainUntilTheYearIsAllowed)
{
    calendar->PopupYearOptions()->SetShowEditYear(true);
    calendar->SetMinDate(D(1995, 1, 1));
    calendar->SetMaxDate(D(2005, 12, 31));
    calendar->SetDate(D(2000, 6, 15));
    std::vector<std::string> captions;
    // Each box gets the next answer, queued by the one before it.
    std::function<void(std::vector<std::string>)> answer = [&](std::vector<std::string> texts) {
        QueueCall([&, texts] {
            QWidget *box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            captions.push_back(box->windowTitle().toStdString());
            if (texts.size() > 1)
                answer({ texts.begin() + 1, texts.end() });
            box->findChild<QLineEdit *>()->setText(QString::fromStdString(texts.front()));
            for (QAbstractButton *button : box->findChildren<QAbstractButton *>())
                if (button->text() == "OK")
                    button->click();
        });
    };
    WhilePopupOpen([&](QMenu *menu) {
        // 2010 lies outside 1995-2005, so the prompt comes back once and 2003 is accepted; the
        // date becomes 15 June 2003.
        answer({ "2010", "2003" });
        for (QToolButton *button : menu->findChildren<QToolButton *>())
            if (button->text() == "Edit Year")
                button->click();
    });
    Click(Find(MCHT_TITLEYEAR));
    ASSERT_EQ(captions.size(), 2u);
    EXPECT_EQ(captions[0], "Enter Valid Year (1995-2005)");
    EXPECT_EQ(std::trunc(calendar->Date()), D(2003, 6, 15));
}

// ---- What it looks like

TEST_F(MonthCalendar, TheTodayLineSpeaksTheLanguageOfTheMonthNames)
{
    calendar->SetDate(D(2026, 12, 14));
    // Repaints under the given LC_ALL and returns every pixel, so two locales can be compared
    // picture against picture.
    const auto grab = [this](const char *locale) {
        setenv("LC_ALL", locale, 1);
        calendar->Repaint();
        ProcessPendingEvents();
        TBitmap picture;
        GrabControl(calendar, picture);
        std::vector<TColor> pixels;
        for (int y = 0; y < picture.Height(); ++y)
            for (int x = 0; x < picture.Width(); ++x)
                pixels.push_back(picture.Canvas()->Pixels(x, y));
        return pixels;
    };
    // Copied into a string at once, because setenv may overwrite the storage getenv returned.
    const char *saved = std::getenv("LC_ALL");
    const std::string before = saved ? saved : "";
    for (const TFormatSettings &settings : { SpanishFormatSettings(), EnglishFormatSettings() }) {
        TFormatSettingsScope language(settings);
        // Under either format setting, the picture must not change when only the process locale
        // changes.
        EXPECT_TRUE(grab("C.UTF-8") == grab("es_ES.UTF-8")) << settings.LongMonthNames[0];
    }
    // Puts LC_ALL back as it was, or removes it if it was unset.
    if (saved)
        setenv("LC_ALL", before.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

TEST_F(MonthCalendar, ScreenshotOfTwoMonthsWithARangeAndBoldDays)
{
    calendar->SetOptions(TqxMonthOptions { mdoDayState, mdoMultiSelect, mdoWeekNumbers });
    calendar->OnCalcBoldDay = [](TObject *, TDateTime, int, int d, int, bool &accept) { accept = d == 6 || d == 25; };
    calendar->SetDate(D(2026, 12, 14));
    // Doubling the width and adding 10 gives room for a second month, and MCM_GETMONTHRANGE with
    // GMR_VISIBLE later confirms 2 visible months.
    calendar->SetWidth(calendar->Width() * 2 + 10);
    // Setting only the end after SetDate makes the range 14 to 18 December with the start kept.
    calendar->SetSelEnd(D(2026, 12, 18));
    EXPECT_EQ(calendar->SelStart(), D(2026, 12, 14));
    form->SetClientWidth(calendar->Width() + 16);
    form->SetClientHeight(calendar->Height() + 16);
    form->SetCaption("Calendario");
    ProcessPendingEvents();
    SYSTEMTIME range[2];
    EXPECT_EQ(calendar->Perform(MCM_GETMONTHRANGE, GMR_VISIBLE, reinterpret_cast<LPARAM>(range)), 2);
    EXPECT_GT(SaveScreenshot(form.get(), ORVEX_BINARY_DIR "/screenshots/month-calendar.png"), 0);
}

} // namespace
