// The date pickers of the database tool windows and the day numbers their
// models compare (days since 30 December 1899).
#pragma once

#include "platform/base/time.h"

#include <QDate>

QDate DateOfDay(platform::TDateTime day);
platform::TDateTime DayOfDate(const QDate& date);
