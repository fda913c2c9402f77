#pragma once

#include <gtest/gtest.h>

#include "controls/widgets/qxdbdatetimepicker.h"

// Where a day of the shown month is on a picker's dropped calendar, found as
// a person's eye would: by asking the calendar what lies under each point.
inline TPoint DayOnCalendar(TqxDBCustomDateTimePicker *picker, int day)
{
    TqxPopupCalendar *calendar = picker->Calendar();
    for (int y = 0; y < calendar->Height(); y += 2)
        for (int x = 0; x < calendar->Width(); x += 2) {
            MCHITTESTINFO info;
            info.pt = { x, y };
            if (calendar->Perform(MCM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)) == MCHT_CALENDARDATE && info.st.wDay == day)
                return { x, y };
        }
    ADD_FAILURE() << "no day " << day;
    return { 0, 0 };
}
