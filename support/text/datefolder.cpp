/*
 * Makes and recognises eight-digit day folder names.
 */
#include "support/text/datefolder.h"

#include "platform/base/time.h"

#include <cstdio>

std::string TodayFolderName()
{
    const platform::SYSTEMTIME now = platform::GetLocalTime();
    // Zero padding fixes the width: 7 March 2024 gives "20240307".
    char text[16];
    std::snprintf(text, sizeof text, "%04hu%02hu%02hu", static_cast<unsigned short>(now.wYear),
                  static_cast<unsigned short>(now.wMonth), static_cast<unsigned short>(now.wDay));
    return text;
}

bool IsDateFolderName(const std::string& name)
{
    if (name.size() != 8)
        return false;
    // Only the digits are checked, not the calendar, so "99999999" passes too.
    for (char c : name)
        if (c < '0' || c > '9')
            return false;
    return true;
}
