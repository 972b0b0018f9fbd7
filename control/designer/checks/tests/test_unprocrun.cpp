// A run of the unprocessed-text check on its own thread: the files it
// checks, in order, its end, and a stop request that ends it before the
// next file.
#include "control/designer/checks/unprocrun.h"

#include "platform/tests/scratch.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

namespace {

// What the run sent, as the window would take it over.
struct cSEEN {
    // Guards the fields below: the events write them on the run's thread while the test's thread
    // sits in WaitEnd.
    std::mutex lock;
    std::condition_variable changed;
    std::size_t listed = 0;
    std::vector<std::string> checked;
    bool ended = false;
    std::size_t done = 0;
    bool stopped = false;

    // The callbacks hold this object by address, so it has to outlive the run. The tests declare
    // it before the cUNPROCRUN, whose destructor then joins the thread first.
    cUNPROCRUN::cEVENTS Events()
    {
        cUNPROCRUN::cEVENTS events;
        events.Listed = [this](std::size_t total) {
            std::lock_guard<std::mutex> hold(lock);
            listed = total;
        };
        events.Checked = [this](const cUNPROCROW& row) {
            std::lock_guard<std::mutex> hold(lock);
            // Keeps the name after the last slash, so the expected lists do not depend on the
            // scratch folder's path.
            checked.push_back(row.File.substr(row.File.rfind('/') + 1));
        };
        events.Ended = [this](std::size_t n, bool early) {
            std::lock_guard<std::mutex> hold(lock);
            ended = true;
            done = n;
            stopped = early;
            changed.notify_all();
        };
        return events;
    }
    void WaitEnd()
    {
        std::unique_lock<std::mutex> hold(lock);
        // The predicate also covers a run that ended before the wait began; without it that
        // notification would be lost and the test would hang.
        changed.wait(hold, [this] { return ended; });
    }
};

// Writes count small files into a "drop" folder and makes a job with two entries: entry 0 has an
// empty form, entry 1 has none at all.
cUNPROCJOB GoodFiles(const ScratchFolder& scratch, int count)
{
    std::filesystem::create_directories(scratch / "drop");
    for (int i = 0; i < count; ++i)
        WriteFileText((scratch / "drop") + "/f" + std::to_string(i) + ".prn", "INVOICE\r\n");
    cUNPROCJOB job;
    job.Dropped = {scratch / "drop"};
    cUNPROCENTRY entry;
    entry.Form = std::make_shared<cXMLPAGEDATA>();
    job.Entries = {entry, cUNPROCENTRY{}};
    return job;
}

} // namespace

TEST(UnprocRun, ChecksEveryFileInOrderOffTheCallersThread)
{
    ScratchFolder scratch;
    cSEEN seen;
    cUNPROCRUN run;
    const std::thread::id caller = std::this_thread::get_id();
    bool elsewhere = true;
    ASSERT_TRUE(run.Start(GoodFiles(scratch, 3), seen.Events(),
                          [&](const std::string&, const cUNPROCENTRY&, const cUNPROCJOB&) {
                              // Written on the run's thread and read by the test only after Wait
                              // has joined it, so a plain bool is enough.
                              elsewhere = elsewhere && std::this_thread::get_id() != caller;
                              cUNPROCRESULT result;
                              result.Covered = true;
                              return result;
                          }));
    seen.WaitEnd();
    run.Wait();
    EXPECT_TRUE(elsewhere);
    EXPECT_EQ(seen.listed, 3u);
    EXPECT_EQ(seen.checked, (std::vector<std::string>{"f0.prn", "f1.prn", "f2.prn"}));
    EXPECT_EQ(seen.done, 3u);
    EXPECT_FALSE(seen.stopped);
    EXPECT_FALSE(run.Running());
}

TEST(UnprocRun, AStopRequestEndsTheRunBeforeTheNextFile)
{
    ScratchFolder scratch;
    cSEEN seen;
    cUNPROCRUN run;
    // The operator presses Stop while the second file is checked.
    ASSERT_TRUE(run.Start(GoodFiles(scratch, 50), seen.Events(),
                          [&](const std::string& file, const cUNPROCENTRY&, const cUNPROCJOB&) {
                              // The stop flag is read only between files, so f1 is still checked
                              // and counted: done is 2 of 50. In byte order "f1.prn" comes before
                              // "f10.prn", because '.' sorts below '0', so f1 is indeed the second
                              // file.
                              if (file.ends_with("/f1.prn"))
                                  run.RequestStop();
                              cUNPROCRESULT result;
                              result.Covered = true;
                              return result;
                          }));
    seen.WaitEnd();
    run.Wait();
    EXPECT_EQ(seen.checked, (std::vector<std::string>{"f0.prn", "f1.prn"}));
    EXPECT_EQ(seen.done, 2u);
    EXPECT_TRUE(seen.stopped);
}

TEST(UnprocRun, OneRunAtATimeAndAFileWithoutItsFormIsPassedOver)
{
    ScratchFolder scratch;
    cSEEN seen;
    cUNPROCRUN run;
    std::mutex gate;
    gate.lock(); // the first check waits until the test lets it go
    cUNPROCJOB job = GoodFiles(scratch, 2);
    // Listed files go ahead of the dropped ones, so this one takes place 0 and f0.prn is in the
    // run twice: 3 files listed, 2 checked.
    job.Files = {{scratch / "drop/f0.prn", 1}}; // the second entry has no form
    ASSERT_TRUE(run.Start(job, seen.Events(), [&](const std::string&, const cUNPROCENTRY&, const cUNPROCJOB&) {
        std::lock_guard<std::mutex> wait(gate);
        return cUNPROCRESULT{};
    }));
    // The first check is still blocked on the gate, so the run cannot have ended by the time of
    // the second Start.
    EXPECT_TRUE(run.Running());
    cSEEN other;
    EXPECT_FALSE(run.Start(GoodFiles(scratch, 1), other.Events())) << "a second run while one runs";
    gate.unlock();
    seen.WaitEnd();
    run.Wait();
    EXPECT_EQ(seen.listed, 3u);
    EXPECT_EQ(seen.checked, (std::vector<std::string>{"f0.prn", "f1.prn"})) << "the listed file is passed over";
    // Files passed over count as done too.
    EXPECT_EQ(seen.done, 3u);
    EXPECT_FALSE(other.ended);
}
