/*
 * Turns clock settings into fractions of a day and tells whether a moment lies in a duty's hour
 * and whether the duty still has to run. Compute fills the windows through TimeOfDayFromHhmm and
 * leaves the Last times alone. InWindow and IsDue keep no state and work only on the values handed
 * in.
 */
#include "dbprocessor/mail/sendschedule.h"

#include <cmath>

namespace {

constexpr double kHour = 1.0 / 24.0;
constexpr double kMinute = 1.0 / (24.0 * 60.0);

} // namespace

bool TimeOfDayFromHhmm(std::int32_t hhmm, platform::TDateTime& time)
{
    if (hhmm < 0)
        return false;
    const std::int32_t hours = hhmm / 100;
    const std::int32_t minutes = hhmm % 100;
    if (hours >= 24 || minutes >= 60)
        return false;
    time = hours * kHour + minutes * kMinute;
    return true;
}

bool InWindow(platform::TDateTime now, platform::TDateTime start, platform::TDateTime end)
{
    const double t = now - std::floor(now);
    // In a window from 23:30 to 24:30, 00:10 fails the first test but passes the second as 24:10.
    return (t >= start && t <= end) || t + 1.0 <= end;
}

bool IsDue(platform::TDateTime now, platform::TDateTime last, platform::TDateTime start)
{
    const double today = std::floor(now);
    // The 12 hours prevent a second run after midnight: with a start of 23:30 and a run at 23:35,
    // 00:10 is before the new day's start but only 35 minutes later.
    return last < today + start && now - last > 0.5;
}

void cSENDSCHEDULE::Compute(std::int32_t email_send_at, std::int32_t ad_run_at, std::int32_t ad_load_after)
{
    Problems.clear();
    SendValid = TimeOfDayFromHhmm(email_send_at, SendTime);
    if (SendValid) {
        SendEnd = SendTime + kHour;
    } else {
        SendTime = SendEnd = 0;
        Problems += "EmailSendAt " + std::to_string(email_send_at) + " is no time of day: no e-mail pass at a set "
                    "time and none after a set time. ";
    }

    RunEnabled = false;
    LoadEnabled = false;
    RunTime = RunEnd = LoadTime = LoadEnd = 0;
    // Zero would parse as midnight, so it has to be caught before the parse.
    if (ad_run_at == 0)
        return;
    if (!TimeOfDayFromHhmm(ad_run_at, RunTime)) {
        RunTime = 0;
        Problems += "ADrunAt " + std::to_string(ad_run_at) + " is no time of day: no directory export and no load. ";
        return;
    }
    RunEnabled = true;
    RunEnd = RunTime + kHour;
    if (ad_load_after < 0 || ad_load_after >= 24 * 60) {
        Problems += "ADloadAfter " + std::to_string(ad_load_after) + " is no delay within a day: no directory load. ";
        return;
    }
    LoadEnabled = true;
    LoadTime = RunTime + ad_load_after * kMinute;
    // A run at 23:30 with a delay of 60 minutes gives 24:30, kept as 00:30.
    if (LoadTime >= 1.0)
        LoadTime -= 1.0;
    LoadEnd = LoadTime + kHour;
}
