// The operator's days as the date pickers show them: a TDateTime day
// (days since 30 December 1899) and the QDate of the same day.
#pragma once

#include "platform/base/time.h"

#include <QDate>

#include <cmath>

inline QDate QDateOfDay(platform::TDateTime day)
{
    return QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(day)));
}

inline platform::TDateTime DayOfQDate(const QDate& date)
{
    return static_cast<platform::TDateTime>(QDate(1899, 12, 30).daysTo(date));
}
