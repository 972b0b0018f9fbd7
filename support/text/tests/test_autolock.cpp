#include "platform/base/time.h"
#include "support/text/autolock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// A tick the test moves by hand, so that the measured times are exact.
std::atomic<std::uint32_t> fake_tick{0};
std::atomic<int> tick_reads{0};
platform::DWORD fake_tick_count()
{
    ++tick_reads;
    return fake_tick.load();
}

std::vector<std::string> reports;
void collect(const char* report) { reports.emplace_back(report); }

struct Fixture : ::testing::Test {
    void SetUp() override
    {
        reports.clear();
        platform::SetTickCountHook(fake_tick_count);
        AutoLockLogHook = collect;
    }
    void TearDown() override
    {
        platform::SetTickCountHook(nullptr);
        AutoLockLogHook = nullptr;
    }
};

} // namespace

using AutoLock = Fixture;

TEST_F(AutoLock, ReportsHoldsOverTheThreshold)
{
    struct Case { std::uint32_t start, held; bool reported; };
    const Case cases[] = {
        {1000, 100, false},       // exactly 100 ms does not report
        {1000, 101, true},
        {1000, 5, false},
        {0xFFFFFFF0u, 0x20, true}, // the tick wraps in between: reported
        {0xFFFFFFF0u, 0x05, false},
    };
    platform::TCriticalSection cs;
    for (const auto& c : cases) {
        reports.clear();
        fake_tick = c.start;
        {
            cAUTOLOCK hold(&cs, "Queue");
            fake_tick = c.start + c.held;
        }
        ASSERT_EQ(reports.size(), c.reported ? 1u : 0u) << c.start << "+" << c.held;
        if (c.reported) {
            EXPECT_EQ(reports[0], "cAUTOLOCK/Queue needed 0 ms for lock, elapsed " +
                                      std::to_string(c.held) + " ms");
        }
    }
}

TEST_F(AutoLock, WaitingTimeIsMeasuredAroundAcquire)
{
    // Another holder keeps the lock; the waiter notes its start tick, then
    // the holder lets 70 ms pass and releases; the waiter holds for 40 ms.
    platform::TCriticalSection cs;
    fake_tick = 5000;
    tick_reads = 0;
    cs.Acquire();
    std::thread waiter([&] {
        cAUTOLOCK hold(&cs, "Q");
        fake_tick = 5110;
    });
    // The hold reads its start tick before it tries the lock; once it has,
    // time may pass.
    while (tick_reads.load() < 1)
        std::this_thread::yield();
    fake_tick = 5070;
    cs.Release();
    waiter.join();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "cAUTOLOCK/Q needed 70 ms for lock, elapsed 110 ms");
}

TEST_F(AutoLock, NestedHoldsOfOneLockInOneThread)
{
    platform::TCriticalSection cs;
    fake_tick = 10;
    {
        cAUTOLOCK a(&cs, "a");
        cAUTOLOCK b(&cs, "b");
        b.Release();
        b.Release(); // a second release does nothing
        EXPECT_FALSE([&] {
            bool other_got_it = false;
            std::thread t([&] {
                other_got_it = cs.TryAcquire();
                if (other_got_it)
                    cs.Release();
            });
            t.join();
            return other_got_it;
        }());
    }
    std::thread t([&] {
        EXPECT_TRUE(cs.TryAcquire());
        cs.Release();
    });
    t.join();
    EXPECT_TRUE(reports.empty());
}

TEST_F(AutoLock, WithoutAHookNothingIsReported)
{
    AutoLockLogHook = nullptr;
    fake_tick = 0;
    {
        cAUTOLOCK t(nullptr, nullptr);
        fake_tick = 500;
    }
    EXPECT_TRUE(reports.empty());
}
