/*
 * Builds the path of a document's archive from its root, day and numbers, and takes the lock file
 * beside it.
 */
#include "support/documents/archive.h"

#include <cstdio>

std::string ArchiveFolder(const std::string& root, const std::string& day)
{
    std::string folder = root;
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder + day;
}

std::string ArchiveDayOf(platform::TDateTime created)
{
    platform::SYSTEMTIME st;
    if (!platform::DateTimeToSystemTime(created, st))
        return "00000000";
    char text[16];
    // Zero padding keeps the name at eight digits, as IsArchiveDay requires: month 3 gives 03.
    std::snprintf(text, sizeof text, "%04u%02u%02u", st.wYear, st.wMonth, st.wDay);
    return text;
}

std::string ArchivePath(const std::string& root, const std::string& day, std::int32_t station, std::int32_t seq_no)
{
    return ArchiveFolder(root, day) + "/" + std::to_string(station) + "_" + std::to_string(seq_no) + "_0.zip";
}

bool IsArchiveDay(const std::string& day)
{
    if (day.size() != 8)
        return false;
    // Only digits are checked, not the calendar, so "00000000" passes too.
    for (char c : day) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

cARCHIVELOCK::cARCHIVELOCK(const std::string& archive_path, platform::DWORD timeout_ms)
{
    error_ = lock_.Acquire(archive_path + ".lck", timeout_ms);
}
