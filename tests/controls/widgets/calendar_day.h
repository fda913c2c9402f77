#pragma once

#include <gtest/gtest.h>

#include "controls/widgets/qxdbdatetimepicker.h"
#include "platform/rtl/datetime.h"

// A day as the tests write it.
inline TDateTime D(int y, int m, int d)
{
    return EncodeDate(static_cast<uint16_t>(y), static_cast<uint16_t>(m), static_cast<uint16_t>(d));
}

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
