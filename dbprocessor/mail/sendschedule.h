// When the e-mail thread runs its three timed duties: the e-mail passes,
// the daily start of the directory export program and the later load of
// its output.
//
// Times of day are kept as the settings keep them (hours x 100 + minutes)
// and become fractions of a day; date-times are day numbers with the time
// of day as a fraction (one hour is 1/24). A duty at time of day T has a
// window of one hour [T, T + 1 h], which may pass midnight, and is due when
// it has not run since today's T and not within the last 12 hours, so it
// runs once a day, at the first cycle inside its window.
#pragma once

#include "platform/base/time.h"

#include <cstdint>
#include <string>

// The time of day of hours x 100 + minutes as a fraction of a day; false
// for a value that is no time (negative, minutes of 60 or more, hours of 24
// or more).
bool TimeOfDayFromHhmm(std::int32_t hhmm, platform::TDateTime& time);

// The window test: t = the time of day of now; true when T <= t <= E, or
// when t + 1 day <= E (a window that passes midnight, seen after it).
bool InWindow(platform::TDateTime now, platform::TDateTime start, platform::TDateTime end);

// The due test: last < today + T and now - last > 12 hours.
bool IsDue(platform::TDateTime now, platform::TDateTime last, platform::TDateTime start);

// The schedule of the e-mail thread, fixed when the thread first runs: a
// later change of EmailSendAt, ADrunAt or ADloadAfter takes effect at the
// next start of the program.
struct cSENDSCHEDULE {
    // From the settings. A value that is no time switches its duty off
    // (the daily pass of mode 1 and the minimum age of mode 2 for
    // EmailSendAt; the run and the load for ADrunAt), and Problems says so
    // for the log. ADrunAt 0 means no run. The load follows every run,
    // ADloadAfter minutes later (past midnight into the next day); a delay
    // that is negative or a day or longer switches the load off.
    void Compute(std::int32_t email_send_at, std::int32_t ad_run_at, std::int32_t ad_load_after);

    bool SendValid = false;
    platform::TDateTime SendTime = 0, SendEnd = 0;
    bool RunEnabled = false;
    platform::TDateTime RunTime = 0, RunEnd = 0;
    bool LoadEnabled = false;
    platform::TDateTime LoadTime = 0, LoadEnd = 0;
    // Shared by modes 0 and 1.
    platform::TDateTime LastSend = 0;
    platform::TDateTime LastRun = 0;
    platform::TDateTime LastLoad = 0;
    // Why a duty is off, one sentence each; empty when all is well.
    std::string Problems;
};
