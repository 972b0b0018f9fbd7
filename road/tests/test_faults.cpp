// The road under faults: a processor killed in the middle of a batch and
// started again by the service manager, and a listener that is down while
// jobs are printed through a capture queue. Whatever happens, every invoice
// ends filed exactly once.
#include "capture/tests/capture_queues.h"
#include "platform/ipc/named_mutex.h"
#include "road/tests/road_fixture.h"

#include <signal.h>

#include <filesystem>

namespace {

class RoadFaultTest : public RoadTest {};

} // namespace

TEST_F(RoadFaultTest, AProcessorKilledInTheMiddleOfABatchLosesAndDoublesNothing)
{
    ASSERT_EQ(site_->StartService(), "");
    const platform::DWORD first = RoadSite::WorkerPid("Orvikex.Exe");
    ASSERT_NE(first, 0u);
    const int batch = 50;
    for (int n = 1; n <= batch; ++n)
        ASSERT_EQ(site_->Send(n), 0) << "invoice " << n;

    // Killed while it composes and hands off the batch (two prints an
    // invoice: the delivered PDF and the archived one).
    ASSERT_TRUE(site_->WaitLog("Finished printing ", 60000, 20)) << site_->DayLog();
    ASSERT_EQ(kill(static_cast<pid_t>(first), SIGKILL), 0);
    EXPECT_LT(site_->CountLog("Finished printing "), 2 * batch) << "the batch was done before the kill";

    // The service manager starts it again, and it finishes the batch.
    EXPECT_NE(RoadSite::WorkerPid("Orvikex.Exe", first, 30000), 0u) << site_->DayLog();
    ASSERT_TRUE(WaitRoadDone(batch)) << site_->DayLog();
    ExpectEachFiledOnce(batch);
}

TEST_F(RoadFaultTest, AListenerDownWhileJobsArePrintedGetsThemAllFromTheSchedulerOnceItIsBack)
{
    ASSERT_EQ(site_->StartService(), "");
    const std::string queue = site_->CaptureQueue();
    auto print = [&](int n) {
        const std::string file = scratch_ / ("invoice" + std::to_string(n) + ".prn");
        WriteFileText(file, RoadSite::Invoice(n));
        return site_->Print(file);
    };
    ASSERT_GT(print(1), 0);
    ASSERT_TRUE(WaitRoadDone(1)) << site_->DayLog();

    std::vector<int> jobs;
    {
        // The listener goes, and cannot come back while its name is held
        // here: the service manager's attempts to start it end at once.
        platform::NamedMutex held;
        ASSERT_TRUE(WaitUntil(
            [&] {
                if (const platform::DWORD pid = RoadSite::WorkerPid("Orviklis.Exe"))
                    kill(static_cast<pid_t>(pid), SIGTERM);
                held.Close();
                return held.Create("Global\\Orviklis.Exe") == 0;
            },
            60000));
        for (int n = 2; n <= 6; ++n)
            jobs.push_back(print(n));
        // The scheduler keeps them: the first is tried again and again,
        // the others wait behind it.
        ASSERT_TRUE(WaitCupsQueue(queue, "printer-state-message", "trying again", 60000))
            << CupsSchedulerLog();
        ASSERT_TRUE(site_->WaitLog("CreateMutex FAILURE for Global\\Orviklis.Exe", 30000)) << site_->DayLog();
        EXPECT_EQ(CupsJobState(jobs.back()), "pending");
        EXPECT_EQ(site_->Filed(), 1);
    }

    // Back (the service manager's next start), it gets every job once.
    ASSERT_TRUE(WaitCupsJobs(jobs, "completed", 120000)) << CupsSchedulerLog();
    ASSERT_TRUE(WaitRoadDone(6)) << site_->DayLog();
    ExpectEachFiledOnce(6);
}
