/*
 * Turns file times into display text by way of one shared helper, which shifts the time to local
 * time and then splits it into calendar fields. The two public functions differ in their format
 * and in whether the caller learns why a conversion failed.
 */
#include "control/monitors/filetimes.h"

#include "platform/base/winerror.h"

#include <cstdio>

namespace {

// The fields in st may be used only after true; error may be null.
bool LocalFields(const platform::FILETIME& time, platform::SYSTEMTIME& st, std::string* error)
{
    platform::FILETIME local;
    if (!platform::FileTimeToLocalFileTime(time, local)) {
        if (error)
            *error = "FileTimeToLocalFileTime error :" + std::to_string(platform::GetLastError());
        return false;
    }
    if (!platform::FileTimeToSystemTime(local, st)) {
        if (error)
            *error = "FileTimeToSystemTime error :" + std::to_string(platform::GetLastError());
        return false;
    }
    return true;
}

} // namespace

bool FileTimeText(const platform::FILETIME& time, std::string& text, std::string* error)
{
    // Cleared first, so that a failure cannot leave the text of an earlier call.
    text.clear();
    platform::SYSTEMTIME st;
    if (!LocalFields(time, st, error))
        return false;
    // The usual text takes 12 characters and the terminator.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d.%03d", st.wHour, st.wMinute, st.wSecond,
                  st.wMilliseconds);
    text = buffer;
    return true;
}

std::string FileDateTimeText(const platform::FILETIME& time)
{
    platform::SYSTEMTIME st;
    if (!LocalFields(time, st, nullptr))
        return std::string();
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d", st.wYear, st.wMonth, st.wDay,
                  st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
    return buffer;
}
