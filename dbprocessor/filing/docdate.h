// The date of a document (DOCDATE of its ".dbi") as the row's DOCDATE
// column takes it: a date and time value, never the text the document
// printed, which the server would refuse ("Incorrect datetime value") at
// every retry.
#pragma once

#include "platform/base/time.h"

#include <string>

// The date of a DOCDATE value as documents print it: day first, the day and
// month in one or two digits and the year in two (20yy) or four, separated
// by "/", "-" or "." ("05/12/2026" is 5 December 2026, "5.12.26" too), or
// the ISO form year first ("2026-12-05"). A time of day may follow after a
// blank or "T" ("2026-12-05 10:20:30", "05/12/2026 10:20"). Blanks around
// the value are ignored. False, date untouched, for anything else: another
// text, a day the calendar does not have (31/02/2026), a time out of range,
// a year before 1753 (the first one MS SQL Server's datetime holds).
bool ReadDocDate(const std::string& value, platform::TDateTime& date);
