/*
 * Splits a day number into a Qt date and time at its floor and joins the two again.
 */
#include "desktop/qdatetime.h"

#include <cmath>

namespace desktop {

namespace {

const QDate kDayZero(1899, 12, 30);

} // namespace

QDate DateOf(platform::TDateTime value)
{
    return kDayZero.addDays(static_cast<qint64>(std::floor(value)));
}

QTime TimeOf(platform::TDateTime value)
{
    // 2.25 leaves 0.25, which is 21600 seconds or 06:00.
    const double fraction = value - std::floor(value);
    return QTime(0, 0).addSecs(static_cast<int>(std::lround(fraction * 86400.0)) % 86400);
}

platform::TDateTime DateTimeOf(const QDate& date, const QTime& time)
{
    return static_cast<double>(kDayZero.daysTo(date)) + QTime(0, 0).secsTo(time) / 86400.0;
}

} // namespace desktop
