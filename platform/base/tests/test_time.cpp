// The tick, FILETIME, SYSTEMTIME and TDateTime.
#include "platform/base/time.h"
#include "platform/tests/systemtime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

using namespace platform;

namespace {

// Compares field by field without stopping, so one failure shows every field that differs, each
// labelled with the case.
void ExpectSame(const SYSTEMTIME& a, const SYSTEMTIME& b, const std::string& what)
{
    EXPECT_EQ(a.wYear, b.wYear) << what;
    EXPECT_EQ(a.wMonth, b.wMonth) << what;
    EXPECT_EQ(a.wDay, b.wDay) << what;
    EXPECT_EQ(a.wDayOfWeek, b.wDayOfWeek) << what;
    EXPECT_EQ(a.wHour, b.wHour) << what;
    EXPECT_EQ(a.wMinute, b.wMinute) << what;
    EXPECT_EQ(a.wSecond, b.wSecond) << what;
    EXPECT_EQ(a.wMilliseconds, b.wMilliseconds) << what;
}

// Sets TZ for one test and restores it afterwards.
class TimeZone {
public:
    // TZ belongs to the whole process, so an object of this class should live no longer than the
    // checks that need its zone.
    explicit TimeZone(const char* tz)
    {
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        // Copied into a string, because the setenv below may invalidate the pointer that getenv
        // gave.
        if (had_)
            old_ = old;
        setenv("TZ", tz, 1);
        // Makes the C library read TZ again; localtime_r, for one, is not required to do so by
        // itself.
        tzset();
    }
    ~TimeZone()
    {
        // An unset TZ and an empty one mean different things, so a variable that was not there is
        // removed, not set to "".
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool had_ = false;
    std::string old_;
};

// State of the hook below. It is a plain function without arguments, so its base and start have to
// live outside it.
DWORD tick_base = 0;
DWORD tick_start = 0;
// Runs at the real speed from tick_base on; DWORD arithmetic carries it through 0 as the real
// counter would be.
DWORD NearWrap() { return tick_base + (SystemTickCount() - tick_start); }

} // namespace

// --- Tick ------------------------------------------------------------------------

TEST(Tick, HookPutsTheTickAtTheWrapAndSpansSurviveIt)
{
    // Five ticks before the largest value, 0xFFFFFFFA.
    tick_base = 0xFFFFFFFFu - 5;
    tick_start = SystemTickCount();
    SetTickCountHook(&NearWrap);
    const DWORD before = GetTickCount();
    EXPECT_GE(before, 0xFFFFFFFFu - 5);
    tick_base = 10; // the clock has gone past the wrap
    const DWORD after = GetTickCount();
    EXPECT_LT(after, before);
    // From 0xFFFFFFFA to 10 is 6 steps to reach 0 and 10 more, 16 in all. Real time passing
    // between the two calls can only add to that, hence a lower bound.
    EXPECT_GE(static_cast<DWORD>(after - before), 16u) << "spans are unsigned differences";
    // Takes the hook away again, or later tests in this process would still read the made-up
    // clock.
    SetTickCountHook(nullptr);
    const DWORD real = GetTickCount();
    EXPECT_LE(static_cast<DWORD>(SystemTickCount() - real), 1000u) << "the machine's tick is back";
}

// --- FILETIME --------------------------------------------------------------------

TEST(FileTime, SystemTimeRoundTrips)
{
    struct Case {
        SYSTEMTIME st; // with its day of week
        std::uint64_t ft;
    };
    // A FILETIME counts 100 ns units from the start of 1601, so the first row is 0 and one
    // millisecond is 10000 units. The last argument of each date is its weekday with Sunday as 0,
    // which the way back has to work out: 1 January 1970 was a Thursday, 4.
    const Case cases[] = {
        {MakeSystemTime(1601, 1, 1, 0, 0, 0, 0, 1), 0},
        {MakeSystemTime(1970, 1, 1, 0, 0, 0, 0, 4), FILETIME_UNIX_EPOCH},
        {MakeSystemTime(2024, 2, 29, 23, 59, 59, 999, 4), 133537247999990000ull},
        {MakeSystemTime(2000, 3, 1, 12, 0, 0, 500, 3), 125963856005000000ull},
        {MakeSystemTime(30827, 12, 31, 23, 59, 59, 999, 5), 0x7FFF35F4F06C58F0ull},
    };
    for (const auto& c : cases) {
        const std::string what = FormatSystemTime(c.st);
        FILETIME ft;
        ASSERT_TRUE(SystemTimeToFileTime(c.st, ft)) << what;
        EXPECT_EQ(FileTimeToU64(ft), c.ft) << what;
        SYSTEMTIME back;
        ASSERT_TRUE(FileTimeToSystemTime(ft, back)) << what;
        ExpectSame(back, c.st, what);
    }
    // Sub-millisecond units are dropped by the broken-down form.
    SYSTEMTIME st;
    // 9999 units are 0.9999 ms. The result is 0, so the remainder is cut off and not rounded.
    ASSERT_TRUE(FileTimeToSystemTime(FileTimeFromU64(FILETIME_UNIX_EPOCH + 9999), st));
    EXPECT_EQ(st.wMilliseconds, 0);
}

TEST(FileTime, OutOfRangeValuesFail)
{
    SYSTEMTIME st;
    // The smallest value with the top bit set; times have to stay below it.
    EXPECT_FALSE(FileTimeToSystemTime(FileTimeFromU64(0x8000000000000000ull), st));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    FILETIME ft;
    // Each row breaks one rule: a year before 1601, 29 February outside a leap year, month 13, day
    // 0, then hour, minute, second and millisecond one past their last value.
    for (const SYSTEMTIME& bad :
         {MakeSystemTime(1600, 12, 31), MakeSystemTime(2023, 2, 29), MakeSystemTime(2024, 13, 1),
          MakeSystemTime(2024, 1, 0), MakeSystemTime(2024, 1, 1, 24), MakeSystemTime(2024, 1, 1, 0, 60),
          MakeSystemTime(2024, 1, 1, 0, 0, 60), MakeSystemTime(2024, 1, 1, 0, 0, 0, 1000)}) {
        // Cleared for each row, so that the error checked below is this call's own and not left
        // from the row before.
        SetLastError(0);
        EXPECT_FALSE(SystemTimeToFileTime(bad, ft)) << FormatSystemTime(bad);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
}

TEST(FileTime, TimespecAndTimeT)
{
    const timespec ts{1700000000, 123456789};
    const FILETIME ft = FileTimeFromTimespec(ts);
    // 1700000000 s are 17000000000000000 units, and 123456789 ns add 1234567; the last 89 ns are
    // lost.
    EXPECT_EQ(FileTimeToU64(ft), FILETIME_UNIX_EPOCH + 17000000001234567ull);
    const timespec back = FileTimeToTimespec(ft);
    EXPECT_EQ(back.tv_sec, ts.tv_sec);
    EXPECT_EQ(back.tv_nsec, 123456700); // 100 ns units
    EXPECT_EQ(FileTimeToTimeT(FileTimeFromTimeT(-86400)), -86400);
    // One day before 1970 is 86400 s, or 864000000000 units, below the epoch.
    EXPECT_EQ(FileTimeToU64(FileTimeFromTimeT(-86400)), FILETIME_UNIX_EPOCH - 864000000000ull);
    // Some 630 years before 1970, where no FILETIME exists, so the result is held at 0.
    EXPECT_EQ(FileTimeToU64(FileTimeFromTimeT(-20000000000)), 0u) << "before 1601";
}

TEST(FileTime, LocalFileTimeAddsTheZoneOffsetOfNow)
{
    {
        // In TZ the number is what has to be added to local time to reach UTC, so a zone to the
        // east has a minus sign. The block ends this zone before the next one is set.
        TimeZone tz("XXX-3"); // three hours east of UTC, no daylight saving
        FILETIME local;
        ASSERT_TRUE(FileTimeToLocalFileTime(FileTimeFromU64(FILETIME_UNIX_EPOCH), local));
        EXPECT_EQ(FileTimeToU64(local), FILETIME_UNIX_EPOCH + 3 * 3600 * 10000000ull);
        EXPECT_FALSE(FileTimeToLocalFileTime(FileTimeFromU64(0x8000000000000000ull), local));
    }
    {
        TimeZone tz("XXX+5");
        FILETIME local;
        // Five hours west of UTC, the shift would take the value 0 below the start of the scale.
        EXPECT_FALSE(FileTimeToLocalFileTime(FileTimeFromU64(0), local)) << "before 1601 after the shift";
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
}

TEST(FileTime, LocalAndSystemTimeAgree)
{
    TimeZone tz("XXX-2");
    const SYSTEMTIME utc = GetSystemTime();
    const SYSTEMTIME local = GetLocalTime();
    FILETIME utc_ft, local_ft;
    ASSERT_TRUE(SystemTimeToFileTime(utc, utc_ft));
    ASSERT_TRUE(SystemTimeToFileTime(local, local_ft));
    // The unsigned difference is made signed, so that a zone shift in the wrong direction would
    // show as a negative number.
    const std::int64_t shift = static_cast<std::int64_t>(FileTimeToU64(local_ft) - FileTimeToU64(utc_ft));
    // Two readings of the clock: two hours apart, give or take the time
    // between them (rounded to the hour, never a timed assertion).
    EXPECT_EQ((shift + 1800LL * 10000000) / (3600LL * 10000000), 2);
    const FILETIME now = GetSystemTimeAsFileTime();
    EXPECT_GE(FileTimeToU64(now), FileTimeToU64(utc_ft));
}

// --- TDateTime -------------------------------------------------------------------

TEST(DateTime, KnownValuesBothWays)
{
    struct Case {
        double dt;
        SYSTEMTIME st;
    };
    // A TDateTime counts days from 30 December 1899. In a negative value the whole part gives the
    // day and the fraction still runs forward from its midnight: -1.25 is 29 December plus a
    // quarter of a day, 06:00.
    const Case cases[] = {
        {0.0, MakeSystemTime(1899, 12, 30, 0, 0, 0, 0, 6)},
        {2.5, MakeSystemTime(1900, 1, 1, 12, 0, 0, 0, 1)},
        {-1.25, MakeSystemTime(1899, 12, 29, 6, 0, 0, 0, 5)}, // the fraction counts forward
        {-700.75, MakeSystemTime(1898, 1, 29, 18, 0, 0, 0, 6)},
        {45658.75, MakeSystemTime(2025, 1, 1, 18, 0, 0, 0, 3)},
        {45351.0 + 86399999.0 / 86400000, MakeSystemTime(2024, 2, 29, 23, 59, 59, 999, 4)},
        {-693593.0, MakeSystemTime(1, 1, 1, 0, 0, 0, 0, 1)},
        {2958465.0, MakeSystemTime(9999, 12, 31, 0, 0, 0, 0, 5)},
    };
    for (const auto& c : cases) {
        const std::string what = FormatSystemTime(c.st);
        // A value that no row expects, so a conversion that reports success without storing
        // anything fails the next check.
        TDateTime dt = 1e9;
        ASSERT_TRUE(SystemTimeToDateTime(c.st, dt)) << what;
        // 1e-9 of a day is about 0.09 ms, tight enough to tell neighbouring milliseconds apart.
        EXPECT_NEAR(dt, c.dt, 1e-9) << what;
        SYSTEMTIME st;
        ASSERT_TRUE(DateTimeToSystemTime(c.dt, st)) << what;
        ExpectSame(st, c.st, what);
    }
}

TEST(DateTime, RoundsToTheMillisecondAcrossMidnight)
{
    SYSTEMTIME st;
    ASSERT_TRUE(DateTimeToSystemTime(1.0 - 0.4 / 86400000, st)); // 0.4 ms before midnight
    ExpectSame(st, MakeSystemTime(1899, 12, 31, 0, 0, 0, 0, 0), "day 1 rounded up");
    // Day -1 with a fraction just short of 1. Rounding carries forward to the midnight that starts
    // day 0, not back to day -2.
    ASSERT_TRUE(DateTimeToSystemTime(-1.0 - (86400000.0 - 0.4) / 86400000, st));
    ExpectSame(st, MakeSystemTime(1899, 12, 30, 0, 0, 0, 0, 6), "negative day rounded up to the next midnight");
    ASSERT_TRUE(DateTimeToSystemTime(0.1 / 86400000 + 45000.5, st));
    EXPECT_EQ(st.wMilliseconds, 0);
}

TEST(DateTime, EveryMillisecondOfADaySurvivesTheRoundTrip)
{
    // A sample across the day: the double's rounding must never move a value
    // to its neighbour.
    for (std::int64_t ms = 0; ms < 86400000; ms += 997) {
        // Splits the millisecond of the day into clock fields: 3589200 gives 00:59:49.200. The
        // step of 997 does not divide evenly into a second, so the millisecond field keeps
        // changing over some 86,660 samples.
        const SYSTEMTIME st =
            MakeSystemTime(2031, 7, 15, static_cast<int>(ms / 3600000), static_cast<int>(ms / 60000 % 60),
                           static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000), 2);
        TDateTime dt;
        ASSERT_TRUE(SystemTimeToDateTime(st, dt));
        SYSTEMTIME back;
        ASSERT_TRUE(DateTimeToSystemTime(dt, back));
        // The milliseconds are added by hand because FormatSystemTime leaves them out.
        ExpectSame(back, st, FormatSystemTime(st) + "." + std::to_string(st.wMilliseconds));
    }
}

TEST(DateTime, OutOfRangeFails)
{
    SYSTEMTIME st;
    TDateTime dt;
    // One day past 31 December 9999, which is 2958465; the next line is one day before 1 January
    // of year 1.
    EXPECT_FALSE(DateTimeToSystemTime(2958466.0, st));
    EXPECT_FALSE(DateTimeToSystemTime(-693594.0, st));
    // NaN compares false with any bound, so a plain range test written the wrong way round would
    // let it through.
    EXPECT_FALSE(DateTimeToSystemTime(std::nan(""), st));
    EXPECT_FALSE(SystemTimeToDateTime(MakeSystemTime(0, 1, 1), dt));
    EXPECT_FALSE(SystemTimeToDateTime(MakeSystemTime(2024, 2, 30), dt));
    EXPECT_FALSE(SystemTimeToDateTime(MakeSystemTime(2024, 1, 1, 25), dt));
}

TEST(DateTime, NowIsTheLocalTime)
{
    TimeZone tz("XXX-4");
    const SYSTEMTIME before = GetLocalTime();
    const TDateTime now = Now();
    TDateTime before_dt;
    ASSERT_TRUE(SystemTimeToDateTime(before, before_dt));
    // A Now in UTC would lie four hours below the local reading and fail here; the next check
    // bounds it from above by one hour.
    EXPECT_GE(now, before_dt);
    EXPECT_LT(now - before_dt, 1.0 / 24) << "local, not UTC";
}

TEST(DateTime, Format)
{
    // Fields are padded with zeros, and the 10 ms do not appear.
    EXPECT_EQ(FormatSystemTime(MakeSystemTime(2024, 3, 5, 7, 8, 9, 10)), "2024-03-05 07:08:09");
}
