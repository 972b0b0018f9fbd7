// A folder thread's pass as the folder sees it: what each pass takes, what
// it leaves, what it says, and what it counts.
#include "platform/fs/file.h"
#include "processor/folder/procdirthread.h"
#include "processor/tests/processor_fixture.h"

#include <atomic>
#include <filesystem>

namespace {

// These tests drive a folder thread by calling ProcessTempDir directly, one pass at a time, and
// check the file names in the folder, the returned count and the log after each. A test first
// seeds its definitions and then calls Thread(), which builds the environment and the thread on
// first use and returns the same thread afterwards, so what it remembers between passes is under
// test too. Time comes from this counter, which stands still unless a test advances it, so
// repeated passes happen at the same instant. It is not set back between tests; they rely on
// differences, not on its value.
std::atomic<platform::DWORD> fake_tick{1000000};
platform::DWORD FakeTick()
{
    return fake_tick.load();
}

// Seeding must come before the first Thread() call, because the environment is built there. SetUp
// can install the tick hook safely ahead of that, as no thread exists yet.
class Intake : public ProcessorTest {
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        platform::SetTickCountHook(FakeTick);
    }
    void TearDown() override
    {
        // The thread goes first, while the tick hook and the base fixture it was built on are
        // still in place.
        thread_.reset();
        platform::SetTickCountHook(nullptr);
        ProcessorTest::TearDown();
    }

    // Definition 1: two print actions to a printer, a database copy, no
    // escape file of its own (a missing one: the bytes pass unchanged).
    void SeedTwoActions(const std::vector<std::string>& more = {})
    {
        // FileRetryTime stands before the first Key and so outside definition 1. Its 5 is in
        // seconds, while the ticks count milliseconds.
        std::vector<std::string> lines = {Dw("FileRetryTime", 5),
                                          Key("maps\\1"),
                                          Sz("EscFile", Spool() + "/none.esc"),
                                          Dw("SaveImage", 1),
                                          Key("maps\\1\\Master"),
                                          Sz("Printer", "lp"),
                                          Key("maps\\1\\Copy"),
                                          Sz("Printer", "lp2")};
        // The extra lines follow the values of the Copy action, so a caller has to begin them with
        // a Key of its own, or they would land in that action.
        lines.insert(lines.end(), more.begin(), more.end());
        Seed(lines);
    }
    TProcDirThread& Thread()
    {
        // A test that seeds anew must reset thread_ as well; otherwise this hands back the old
        // thread and Env() is not called again.
        if (!thread_) {
            Env();
            thread_ = std::make_unique<TProcDirThread>(0);
        }
        return *thread_;
    }

    std::unique_ptr<TProcDirThread> thread_;
};

} // namespace

TEST_F(Intake, AJobCrossesTheFolderInPasses)
{
    SeedTwoActions();
    const std::string folder = Folder(1);
    WriteFileText(folder + "/orvik_0000000042.txt", "INVOICE 42\r\n");

    // The prepared file made here is not fanned out in the same pass: the count is 1 and no .tx1
    // exists until the next call.
    EXPECT_EQ(Thread().ProcessTempDir(), 1);
    EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"!orvik_0000000042.bin1", "!orvik_0000000042.bin2",
                                                       "!orvik_0000000042.txt"}));
    EXPECT_EQ(Thread().ProcessTempDir(), 1);
    EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"!orvik_0000000042.bin1", "!orvik_0000000042.bin2",
                                                       "!orvik_0000000042.tx1", "!orvik_0000000042.tx2",
                                                       "!orvik_0000000042.txx"}));
    // The working files and the database copy go to their dispatch in name
    // order. Without forms none of them can be handled (the actions print
    // on forms, and a database copy has no fields to file): all stay as
    // they were, and the pass counts nothing.
    EXPECT_EQ(Thread().ProcessTempDir(), 0);
    EXPECT_TRUE(LogHasInOrder({"Adding !orvik_0000000042.tx1 in process list",
                               "Adding !orvik_0000000042.tx2 in process list",
                               "Adding !orvik_0000000042.txx in process list", "about to process 3 files",
                               "TProcDirThread::ProcessFile_1_2: value (1) without cXMLINFO",
                               "TProcDirThread::ProcessFile_1_2: value (2) without cXMLINFO",
                               "has a form with objects; " + folder + "/!orvik_0000000042.txx is kept"}));
    EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"!orvik_0000000042.bin1", "!orvik_0000000042.bin2",
                                                       "!orvik_0000000042.tx1", "!orvik_0000000042.tx2",
                                                       "!orvik_0000000042.txx"}));
    EXPECT_EQ(ReadFileText(folder + "/!orvik_0000000042.tx2"), "INVOICE 42\r\n");
}

TEST_F(Intake, FilesThatCannotBeDispatchedYetWaitInsteadOfSpinning)
{
    SeedTwoActions();
    const std::string folder = Folder(1);
    WriteFileText(folder + "/!x.tx1", "doc");
    EXPECT_EQ(Thread().ProcessTempDir(), 0);
    // No tick has passed since the first attempt, so this pass leaves the file alone and both log
    // counts stay at 1.
    EXPECT_EQ(Thread().ProcessTempDir(), 0);
    EXPECT_EQ(CountLog("Adding !x.tx1"), 1);
    EXPECT_EQ(CountLog("value (1) without cXMLINFO"), 1);
    // After FileRetryTime it is met again.
    fake_tick += 5001;
    // 5 seconds are 5000 ticks, and the step of 5001 lies just past them.
    EXPECT_EQ(Thread().ProcessTempDir(), 0);
    EXPECT_EQ(CountLog("Adding !x.tx1"), 2);
    EXPECT_EQ(CountLog("value (1) without cXMLINFO"), 2);
    // A change brings it back at once.
    WriteFileText(folder + "/!x.tx1", "document");
    // The clock has not moved since the last attempt, so only the changed file, now 8 bytes
    // instead of 3, can explain the third log line.
    EXPECT_EQ(Thread().ProcessTempDir(), 0);
    EXPECT_EQ(CountLog("Adding !x.tx1"), 3);
}

TEST_F(Intake, ExtensionsDecideTheStepWhateverTheirCase)
{
    SeedTwoActions();
    const std::string folder = Folder(1);
    for (const char* name : {"!a.tx", "!b.tx12", "!c.TXX", "!d.Tx2"})
        WriteFileText(folder + "/" + name, "x");
    Thread().ProcessTempDir();
    // Actions 0 and 12 are out of the definition's two; 2 is its second.
    EXPECT_EQ(CountLog("x value out of bounds (count 1,2,...)"), 2);
    EXPECT_EQ(CountLog("value (2) without cXMLINFO"), 1);
    EXPECT_EQ(CountLog("value (1) without cXMLINFO"), 0);
    EXPECT_EQ(CountLog("form with objects; " + folder + "/!c.TXX is kept"), 1);

    // Captured upper-case jobs go the ways of their lower-case forms.
    WriteFileText(folder + "/e.TXT", "all");
    WriteFileText(folder + "/f.SC2", "second");
    // The four files from the first pass are still in the folder; the checks below look only at e
    // and f.
    Thread().ProcessTempDir();
    EXPECT_TRUE(Exists(folder + "/!e.TXT"));
    EXPECT_TRUE(Exists(folder + "/!f.SC2"));
    // The digit in SC2 picks action 2, so its raw companion is made and that of action 1 is not.
    EXPECT_TRUE(Exists(folder + "/!f.bin2"));
    EXPECT_FALSE(Exists(folder + "/!f.bin1"));
    EXPECT_EQ(CountLog("About to call preprocForBatch for " + folder + "/e.TXT"), 1);
    EXPECT_EQ(CountLog("About to call preprocForBatch for " + folder + "/f.SC2"), 0);
}

TEST_F(Intake, ANameThatBeginsWithBangIsNeverPreprocessed)
{
    SeedTwoActions();
    const std::string folder = Folder(1);
    WriteFileText(folder + "/!dropped.txt", "made elsewhere");
    // The 1 counts the fan-out of the document, which a name with the bang reaches in its first
    // pass.
    EXPECT_EQ(Thread().ProcessTempDir(), 1);
    EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"!dropped.tx1", "!dropped.tx2", "!dropped.txx"}));
    EXPECT_EQ(CountLog("preprocForBatch"), 0);
}

TEST_F(Intake, JobsCapturedWhilePrintingIsStoppedWaitToldOnceAndAreTakenWhenItIsOn)
{
    SeedTwoActions({Key(""), Dw("Printing", 0)});
    const std::string folder = Folder(1);
    for (const char* name : {"a.txt", "b.sc1", "!c.tx1", "!c.bin1", "d.tno"})
        WriteFileText(folder + "/" + name, "x");
    EXPECT_EQ(Thread().ProcessTempDir(), 0);
    EXPECT_EQ(Thread().ProcessTempDir(), 0);
    EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"!c.bin1", "!c.tx1", "a.txt", "b.sc1", "d.tno"}));
    for (const char* name : {"a.txt", "b.sc1", "!c.tx1"})
        EXPECT_EQ(CountLog(std::string("TProcDirThread::ProcessTempDir: Printing is stopped, ") + folder + "/" +
                           name + " waits until it is switched on"),
                  1)
            << name;
    // Three lines for five files: the raw companion !c.bin1 and d.tno wait without being
    // mentioned.
    EXPECT_EQ(CountLog("Printing is stopped"), 3);

    // Switched on: the waiting jobs are taken as any others.
    SeedTwoActions({Key(""), Dw("Printing", 1)});
    ResetEnv();
    // Dropping the thread makes the next Thread() call build the environment again, from the new
    // seed.
    thread_.reset();
    EXPECT_GT(Thread().ProcessTempDir(), 0);
    EXPECT_FALSE(Exists(folder + "/a.txt"));
    // One pass prepares the job and no more, so the file is still there under its prepared name.
    EXPECT_TRUE(Exists(folder + "/!a.txt")) << ::testing::PrintToString(FolderNames(folder));
    EXPECT_EQ(CountLog("About to call preprocForBatch for " + folder + "/a.txt"), 1);
}

TEST_F(Intake, EmptyOrMissingFolderIsIdleAndSilent)
{
    SeedTwoActions();
    EXPECT_EQ(Thread().ProcessTempDir(), 0); // no folder
    // Folder(1) creates the folder, which is why the pass above had to run before it.
    Folder(1);
    EXPECT_EQ(Thread().ProcessTempDir(), 0); // empty
    EXPECT_EQ(CountLog("TProcDirThread::"), 0);
}

TEST_F(Intake, FileThatStaysLockedIsReportedOnceAndHoldsNothingBack)
{
    SeedTwoActions();
    const std::string folder = Folder(1);
    for (const char* name : {"a.txt", "b.txt", "!p.txt", "!q.txt"})
        WriteFileText(folder + "/" + name, name);
    // Held the way the system's writers hold their files.
    platform::FileHandle held_job, held_prepared;
    // Share mode 0 lets nobody else open the file. The prepared file below is held with reading
    // shared, and the pass still meets error 32, a sharing violation.
    ASSERT_EQ(held_job.Open(folder + "/a.txt", platform::GENERIC_WRITE, 0, platform::OPEN_EXISTING), 0u);
    ASSERT_EQ(held_prepared.Open(folder + "/!p.txt", platform::GENERIC_WRITE, platform::FILE_SHARE_READ,
                                 platform::OPEN_EXISTING),
              0u);

    EXPECT_EQ(Thread().ProcessTempDir(), 2); // b.txt and !q.txt
    EXPECT_TRUE(Exists(folder + "/!b.txt"));
    EXPECT_TRUE(Exists(folder + "/!q.tx1"));
    EXPECT_TRUE(Exists(folder + "/a.txt"));
    EXPECT_TRUE(Exists(folder + "/!p.txt"));
    // Two more passes meet the same locks, yet the counts below stay at 1 for each file.
    Thread().ProcessTempDir();
    Thread().ProcessTempDir();
    EXPECT_EQ(CountLog("TProcDirThread::ProcessTempDir: Error 32 trying to open " + folder + "/a.txt"), 1);
    EXPECT_EQ(CountLog("TProcDirThread::ProcessTempDir: Error 32 trying to open " + folder + "/!p.txt"), 1);

    held_job.Close();
    held_prepared.Close();
    // The tick counter was not advanced, so a file that was locked is taken as soon as it is free,
    // without waiting for FileRetryTime.
    Thread().ProcessTempDir();
    EXPECT_TRUE(Exists(folder + "/!a.txt"));
    EXPECT_TRUE(Exists(folder + "/!p.tx1"));
}
