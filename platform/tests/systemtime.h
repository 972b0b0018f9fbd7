// A SYSTEMTIME built from its fields, for tests that pin a date and time.
#pragma once

#include "platform/base/time.h"

// The date and time given; the day of the week is taken as given, not
// worked out from the date.
inline platform::SYSTEMTIME MakeSystemTime(int year, int month, int day, int hour = 0, int minute = 0,
                                           int second = 0, int ms = 0, int day_of_week = 0)
{
    platform::SYSTEMTIME t;
    t.wYear = static_cast<platform::WORD>(year);
    t.wMonth = static_cast<platform::WORD>(month);
    t.wDay = static_cast<platform::WORD>(day);
    t.wHour = static_cast<platform::WORD>(hour);
    t.wMinute = static_cast<platform::WORD>(minute);
    t.wSecond = static_cast<platform::WORD>(second);
    t.wMilliseconds = static_cast<platform::WORD>(ms);
    t.wDayOfWeek = static_cast<platform::WORD>(day_of_week);
    return t;
}
