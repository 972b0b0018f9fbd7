/*
 * Turns a file time into a local date and time and measures its age against a limit in seconds.
 */
#include "support/environ/fileage.h"

bool IsFileOldEnough(const platform::FILETIME& file_time, std::int32_t seconds)
{
    platform::FILETIME local;
    platform::SYSTEMTIME st;
    platform::TDateTime written;
    if (!platform::FileTimeToLocalFileTime(file_time, local) || !platform::FileTimeToSystemTime(local, st) ||
        !platform::SystemTimeToDateTime(st, written))
        return true;
    // TDateTime counts days, so a difference of 0.5 gives 43200 seconds.
    double age_seconds = (platform::Now() - written) * 86400.0;
    return age_seconds >= static_cast<double>(seconds);
}
