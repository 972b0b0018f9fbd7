// Clock readings and the time formats the system keeps: the 32-bit
// millisecond tick, SYSTEMTIME (a broken-down date and time with
// milliseconds), FILETIME (100 ns units since 1601-01-01 UTC, as file times
// are stored) and the class library's TDateTime (days since 1899-12-30 as a
// double, the time of day in the fraction).
#pragma once

#include "platform/base/winerror.h"

#include <cstdint>
#include <ctime>
#include <string>

namespace platform {

using WORD = std::uint16_t;

struct SYSTEMTIME {
    WORD wYear = 0;
    WORD wMonth = 0;     // 1..12
    WORD wDayOfWeek = 0; // 0 = Sunday .. 6 = Saturday
    WORD wDay = 0;       // 1..31
    WORD wHour = 0;
    WORD wMinute = 0;
    WORD wSecond = 0;
    WORD wMilliseconds = 0;
};

struct FILETIME {
    DWORD dwLowDateTime = 0;
    DWORD dwHighDateTime = 0;
};

// TDateTime: whole days since 1899-12-30 plus the time of day as a fraction.
// Before that day the value is negative and the fraction still counts
// forward from midnight: -1.25 is 1899-12-29 06:00.
using TDateTime = double;

// --- The tick -------------------------------------------------------------

// Milliseconds since the machine started, in 32 bits: it wraps to 0 after
// 49.7 days, and callers measure spans as unsigned differences.
DWORD GetTickCount();
// The machine's own tick, whatever hook is set.
DWORD SystemTickCount();
// Replaces the tick GetTickCount returns (tests put it just below the wrap);
// nullptr restores the machine's tick. The hook may be called from any thread.
using TickCountHook = DWORD (*)();
void SetTickCountHook(TickCountHook hook);

// --- Now ------------------------------------------------------------------

SYSTEMTIME GetLocalTime();
SYSTEMTIME GetSystemTime(); // UTC
FILETIME GetSystemTimeAsFileTime();
// The local date and time as a TDateTime, to the millisecond.
TDateTime Now();

// --- FILETIME ---------------------------------------------------------------

constexpr std::uint64_t FileTimeToU64(const FILETIME& ft)
{
    return (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}
constexpr FILETIME FileTimeFromU64(std::uint64_t v)
{
    return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)};
}
constexpr bool operator==(const FILETIME& a, const FILETIME& b)
{
    return FileTimeToU64(a) == FileTimeToU64(b);
}

// 100 ns units between 1601-01-01 and 1970-01-01.
constexpr std::uint64_t FILETIME_UNIX_EPOCH = 116444736000000000ULL;

// File times of the system calls (UTC). Times before 1601 become 0; the
// conversion back truncates to the second for time_t.
FILETIME FileTimeFromTimespec(const timespec& ts);
timespec FileTimeToTimespec(const FILETIME& ft);
FILETIME FileTimeFromTimeT(std::time_t t);
std::time_t FileTimeToTimeT(const FILETIME& ft);

// UTC file time to local file time with the time zone's offset of now (not
// of the file time's date), as Windows does: the span between two converted
// times stays the real span across a daylight-saving change. false (last
// error ERROR_INVALID_PARAMETER) when the result leaves the FILETIME range.
bool FileTimeToLocalFileTime(const FILETIME& utc, FILETIME& local);
// The date and time of a file time, without a time zone. false (last error
// ERROR_INVALID_PARAMETER) for times from 0x8000000000000000 on.
bool FileTimeToSystemTime(const FILETIME& ft, SYSTEMTIME& st);
// The reverse; wDayOfWeek is ignored. false (ERROR_INVALID_PARAMETER) when a
// field is out of range or the date lies outside the years 1601 to 30827.
bool SystemTimeToFileTime(const SYSTEMTIME& st, FILETIME& ft);

// --- TDateTime --------------------------------------------------------------

// false when a field is out of range or the year outside 1..9999 (the class
// library's EncodeDate/EncodeTime range).
bool SystemTimeToDateTime(const SYSTEMTIME& st, TDateTime& dt);
// Rounded to the millisecond; false for a value outside the years 1..9999.
bool DateTimeToSystemTime(TDateTime dt, SYSTEMTIME& st);

// "yyyy-mm-dd hh:nn:ss".
std::string FormatSystemTime(const SYSTEMTIME& st);

} // namespace platform
