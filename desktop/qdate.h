// Days between the system (TDateTime: days since 30 December 1899) and Qt's
// dates, for the date pickers.
#pragma once

#include "platform/base/time.h"

#include <QDate>

#include <cmath>

namespace desktop {

// TDateTime day 0 is 30 December 1899.
inline const QDate& DayZero()
{
    static const QDate zero(1899, 12, 30);
    return zero;
}

// The date of the day (its time of day dropped).
inline QDate QDateOf(platform::TDateTime day)
{
    return DayZero().addDays(static_cast<qint64>(std::floor(day)));
}

// The whole day of the date.
inline platform::TDateTime DayOfQDate(const QDate& date)
{
    return static_cast<platform::TDateTime>(DayZero().daysTo(date));
}

} // namespace desktop
