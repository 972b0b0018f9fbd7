/*
 * Reads the Linux clocks and converts between timespec, FILETIME, SYSTEMTIME and TDateTime. On the
 * way to and from SYSTEMTIME, both FILETIME and TDateTime pass through a day number plus
 * milliseconds into the day: CheckedDate validates and splits the fields, FromDayAndMs builds
 * them. Clock readings become SYSTEMTIME by way of std::tm and FromTm instead. The bool
 * conversions between FILETIME and the other forms set the last error when they fail, while the
 * TDateTime ones just return false. The one piece of state kept here is the tick hook, swapped
 * atomically.
 */
#include "platform/base/time.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace platform {

namespace {

using namespace std::chrono;

// Null means that the system clock is used.
std::atomic<TickCountHook> tick_hook{nullptr};

constexpr std::int64_t TICKS_PER_SECOND = 10000000; // 100 ns units
constexpr std::int64_t MS_PER_DAY = 86400000;
constexpr sys_days FILETIME_EPOCH_DAY = sys_days(year(1601) / January / 1);
constexpr sys_days DATETIME_EPOCH_DAY = sys_days(year(1899) / December / 30);

timespec RealTimeNow()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts;
}

SYSTEMTIME FromTm(const std::tm& tm, long nsec)
{
    SYSTEMTIME st;
    st.wYear = static_cast<WORD>(tm.tm_year + 1900);
    st.wMonth = static_cast<WORD>(tm.tm_mon + 1);
    st.wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    st.wDay = static_cast<WORD>(tm.tm_mday);
    st.wHour = static_cast<WORD>(tm.tm_hour);
    st.wMinute = static_cast<WORD>(tm.tm_min);
    // CheckedDate refuses seconds above 59, so without the cap a reading of second 60 would make
    // Now() return 0.
    st.wSecond = static_cast<WORD>(tm.tm_sec > 59 ? 59 : tm.tm_sec); // leap second
    st.wMilliseconds = static_cast<WORD>(nsec / 1000000);
    return st;
}

// A calendar date with its time of day checked, as days since 1970 plus
// milliseconds into the day.
bool CheckedDate(const SYSTEMTIME& st, int min_year, int max_year, sys_days& date, std::int64_t& ms)
{
    // wDayOfWeek is not looked at, so callers may leave it unset. On failure date and ms stay
    // untouched.
    if (st.wYear < min_year || st.wYear > max_year || st.wHour > 23 || st.wMinute > 59 ||
        st.wSecond > 59 || st.wMilliseconds > 999)
        return false;
    const year_month_day ymd{year(st.wYear), month(st.wMonth), day(st.wDay)};
    // Catches days that the month lacks, such as 30 February or 29 February outside a leap year.
    if (!ymd.ok())
        return false;
    date = sys_days(ymd);
    ms = ((st.wHour * 60 + st.wMinute) * 60 + st.wSecond) * 1000LL + st.wMilliseconds;
    return true;
}

// Needs ms within 0 to 86399999, since the hour is not reduced modulo 24. For example, 45296789
// gives 12:34:56.789.
SYSTEMTIME FromDayAndMs(sys_days d, std::int64_t ms)
{
    const year_month_day ymd{d};
    SYSTEMTIME st;
    st.wYear = static_cast<WORD>(static_cast<int>(ymd.year()));
    st.wMonth = static_cast<WORD>(static_cast<unsigned>(ymd.month()));
    st.wDay = static_cast<WORD>(static_cast<unsigned>(ymd.day()));
    st.wDayOfWeek = static_cast<WORD>(weekday(d).c_encoding());
    st.wHour = static_cast<WORD>(ms / 3600000);
    st.wMinute = static_cast<WORD>(ms / 60000 % 60);
    st.wSecond = static_cast<WORD>(ms / 1000 % 60);
    st.wMilliseconds = static_cast<WORD>(ms % 1000);
    return st;
}

} // namespace

// --- The tick -------------------------------------------------------------

DWORD SystemTickCount()
{
    // Boot time counts the time the machine slept, as the Windows tick does.
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    const std::uint64_t ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                             static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    // The cast keeps the low 32 bits, so the tick wraps to 0 after about 49.7 days; intervals must
    // be taken by unsigned subtraction.
    return static_cast<DWORD>(ms);
}

DWORD GetTickCount()
{
    // Loaded once, so the null test and the call see the same pointer even if another thread
    // changes the hook in between. The acquire pairs with the release in SetTickCountHook, making
    // data written before the hook was set visible to it.
    const TickCountHook hook = tick_hook.load(std::memory_order_acquire);
    return hook ? hook() : SystemTickCount();
}

void SetTickCountHook(TickCountHook hook) { tick_hook.store(hook, std::memory_order_release); }

// --- Now ------------------------------------------------------------------

SYSTEMTIME GetLocalTime()
{
    const timespec ts = RealTimeNow();
    std::tm tm{};
    localtime_r(&ts.tv_sec, &tm);
    return FromTm(tm, ts.tv_nsec);
}

SYSTEMTIME GetSystemTime()
{
    const timespec ts = RealTimeNow();
    std::tm tm{};
    gmtime_r(&ts.tv_sec, &tm);
    return FromTm(tm, ts.tv_nsec);
}

FILETIME GetSystemTimeAsFileTime() { return FileTimeFromTimespec(RealTimeNow()); }

TDateTime Now()
{
    TDateTime dt = 0;
    SystemTimeToDateTime(GetLocalTime(), dt);
    return dt;
}

// --- FILETIME ---------------------------------------------------------------

FILETIME FileTimeFromTimespec(const timespec& ts)
{
    const std::int64_t unix_ticks = static_cast<std::int64_t>(ts.tv_sec) * TICKS_PER_SECOND + ts.tv_nsec / 100;
    const std::int64_t epoch = static_cast<std::int64_t>(FILETIME_UNIX_EPOCH);
    // Times before 1601 have no FILETIME and give an empty one; the test must come before the cast
    // to unsigned.
    if (unix_ticks < -epoch)
        return FILETIME{};
    return FileTimeFromU64(static_cast<std::uint64_t>(unix_ticks + epoch));
}

timespec FileTimeToTimespec(const FILETIME& ft)
{
    const std::uint64_t v = FileTimeToU64(ft);
    // Split in unsigned arithmetic first: the FILETIME range exceeds int64.
    const std::uint64_t secs_1601 = v / TICKS_PER_SECOND;
    timespec ts{};
    // Only the seconds can go negative; tv_nsec stays within 0 to 999999900, as timespec requires.
    // One tick before 1970 gives tv_sec -1 and tv_nsec 999999900.
    ts.tv_sec = static_cast<time_t>(static_cast<std::int64_t>(secs_1601) -
                                    static_cast<std::int64_t>(FILETIME_UNIX_EPOCH / TICKS_PER_SECOND));
    ts.tv_nsec = static_cast<long>(v % TICKS_PER_SECOND) * 100;
    return ts;
}

FILETIME FileTimeFromTimeT(std::time_t t) { return FileTimeFromTimespec(timespec{t, 0}); }

std::time_t FileTimeToTimeT(const FILETIME& ft) { return FileTimeToTimespec(ft).tv_sec; }

bool FileTimeToLocalFileTime(const FILETIME& utc, FILETIME& local)
{
    // The offset is the one in force now, not at the time being converted, as on Windows: a summer
    // time converted in winter gets the winter offset.
    const time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    const std::int64_t bias = static_cast<std::int64_t>(tm.tm_gmtoff) * TICKS_PER_SECOND;
    const std::uint64_t v = FileTimeToU64(utc);
    if (v >= 0x8000000000000000ULL) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const std::int64_t r = static_cast<std::int64_t>(v) + bias;
    if (r < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    local = FileTimeFromU64(static_cast<std::uint64_t>(r));
    return true;
}

bool FileTimeToSystemTime(const FILETIME& ft, SYSTEMTIME& st)
{
    const std::uint64_t v = FileTimeToU64(ft);
    if (v >= 0x8000000000000000ULL) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // Anything finer than a millisecond is cut off, so a round trip through SYSTEMTIME can lose up
    // to 9999 ticks.
    const std::int64_t ms_total = static_cast<std::int64_t>(v / 10000);
    st = FromDayAndMs(FILETIME_EPOCH_DAY + days(ms_total / MS_PER_DAY), ms_total % MS_PER_DAY);
    return true;
}

bool SystemTimeToFileTime(const SYSTEMTIME& st, FILETIME& ft)
{
    sys_days d;
    std::int64_t ms = 0;
    // The lower limit of 1601 keeps day_count from going negative, which the unsigned cast below
    // relies on.
    if (!CheckedDate(st, 1601, 30827, d, ms)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const std::int64_t day_count = (d - FILETIME_EPOCH_DAY).count();
    ft = FileTimeFromU64(static_cast<std::uint64_t>(day_count * MS_PER_DAY + ms) * 10000u);
    return true;
}

// --- TDateTime --------------------------------------------------------------

bool SystemTimeToDateTime(const SYSTEMTIME& st, TDateTime& dt)
{
    sys_days d;
    std::int64_t ms = 0;
    if (!CheckedDate(st, 1, 9999, d, ms))
        return false;
    const double day_count = static_cast<double>((d - DATETIME_EPOCH_DAY).count());
    const double fraction = static_cast<double>(ms) / MS_PER_DAY;
    // The fraction is the time of day as a magnitude, even before day 0, so it is subtracted
    // there: 1899-12-29 06:00 is day -1 and gives -1.25, not -0.75.
    dt = day_count >= 0 ? day_count + fraction : day_count - fraction;
    return true;
}

bool DateTimeToSystemTime(TDateTime dt, SYSTEMTIME& st)
{
    // Years 1..9999: days -693593 .. 2958465.
    if (!std::isfinite(dt) || dt <= -693594.0 || dt >= 2958466.0)
        return false;
    // Truncation toward zero, not floor, undoes that encoding: -1.25 splits into day -1 and 0.25,
    // which is 06:00. Between -1 and 0 the sign is lost, so -0.25 and 0.25 are the same moment.
    std::int64_t day_count = static_cast<std::int64_t>(std::trunc(dt));
    std::int64_t ms = std::llround(std::fabs(dt - static_cast<double>(day_count)) * MS_PER_DAY);
    if (ms >= MS_PER_DAY) {
        // Rounded up to the next midnight, which lies later in time in both
        // directions of the scale.
        ms = 0;
        day_count += 1;
    }
    const sys_days d = DATETIME_EPOCH_DAY + days(day_count);
    // Checked again because rounding up in the last half millisecond of 9999 moves the date into
    // year 10000.
    if (year_month_day{d}.year() > year(9999) || year_month_day{d}.year() < year(1))
        return false;
    st = FromDayAndMs(d, ms);
    return true;
}

std::string FormatSystemTime(const SYSTEMTIME& st)
{
    // Six WORD fields of at most five digits, five separators and the terminator need 36 bytes, so
    // even unchecked fields fit.
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", st.wYear, st.wMonth, st.wDay, st.wHour,
                  st.wMinute, st.wSecond);
    return buf;
}

} // namespace platform
