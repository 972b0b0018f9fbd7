/*
 * Converts between day numbers and QDate by counting whole days from 30 December 1899.
 */
#include "control/dbtools/shared/dayview.h"

#include <cmath>

namespace {
const QDate kDayZero(1899, 12, 30);
}

QDate DateOfDay(platform::TDateTime day)
{
    // The time of day is dropped: 2.75 gives 1 January 1900.
    return kDayZero.addDays(static_cast<qint64>(std::floor(day)));
}

platform::TDateTime DayOfDate(const QDate& date)
{
    return static_cast<platform::TDateTime>(kDayZero.daysTo(date));
}
