// The class library's date and time values (days since 30 December 1899,
// the time of day as the fraction) in Qt's date and time editors.
#pragma once

#include "platform/base/time.h"

#include <QDate>
#include <QTime>

namespace desktop {

// The day of a value (its fraction dropped).
QDate DateOf(platform::TDateTime value);
// The time of day of a value, to the second.
QTime TimeOf(platform::TDateTime value);
// The value of a day and a time of day (midnight when none is given).
platform::TDateTime DateTimeOf(const QDate& date, const QTime& time = QTime(0, 0));

} // namespace desktop
