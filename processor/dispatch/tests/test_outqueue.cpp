// The output queue of fiscal device files, driven on a folder thread of
// this process: each device file queued in "outdir" with its ".say"
// description, and what is said, in the fiscal forwarding log and the day
// log, when a file cannot or need not be queued.
#include "platform/base/text.h"
#include "platform/proc/sync.h"
#include "processor/dispatch/tests/dispatch_fixture.h"

#include <filesystem>

namespace {

class OutQueue : public DispatchTest {
protected:
    void SetUp() override
    {
        DispatchTest::SetUp();
        LogEafdssLock = &eafdss_lock_;
        Seed({Key("maps\\1"), Key("maps\\1\\Master")});
        std::filesystem::create_directories(Catalog());
    }
    void TearDown() override
    {
        LogEafdssLock = nullptr;
        DispatchTest::TearDown();
    }

    std::string Catalog() const { return scratch_ / "catalog"; }
    std::string Out() const { return scratch_ / "out"; }
    std::string Queue() const { return Spool() + "/outdir"; }
    // The device files' common path.
    std::string Base() const { return Catalog() + "/ABC12345678_0001"; }
    static std::string DeviceText(const std::string& letter) { return "device file " + letter + "\r\n"; }

    void WriteDeviceFiles(const std::string& letters)
    {
        for (char letter : letters)
            WriteFileText(Base() + "_" + letter + ".txt", DeviceText(std::string(1, letter)));
    }
    void QueueFiles(const std::string& out_dir, const std::string& letters = "abe")
    {
        for (char letter : letters)
            Thread().AddFileForCopy(platform::WideFrom1253(out_dir), platform::WideFrom1253(Base()),
                                    std::string(1, letter));
    }

    std::string FiscalLog() const { return ReadFileText(DataDir() + "/EafdssFwd.log"); }
    // How many times both logs hold the line (the day log as the fixture
    // reads it takes in every ".log" file of the data folder).
    ::testing::AssertionResult InBothLogs(const std::string& line, int times = 1) const
    {
        const int fiscal = CountOf(FiscalLog(), line);
        const int day = CountLog(line) - fiscal;
        if (day == times && fiscal == times)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "\"" << line << "\": " << day << " times in the day log, " << fiscal
                                             << " in the fiscal forwarding log, not " << times << "\n"
                                             << DayLog();
    }

private:
    platform::TCriticalSection eafdss_lock_;
};

} // namespace

TEST_F(OutQueue, EachDeviceFileIsQueuedWithItsDescription)
{
    WriteDeviceFiles("abe");
    std::filesystem::create_directories(Queue());
    // The output folder as the settings may give it, with or without its
    // trailing separator: the same destination.
    for (const std::string& out : {Out(), Out() + "/"}) {
        SCOPED_TRACE(out);
        QueueFiles(out);
        EXPECT_EQ(FolderNames(Queue()), (std::vector<std::string>{"ABC12345678_0001_a.say", "ABC12345678_0001_a.txt",
                                                              "ABC12345678_0001_b.say", "ABC12345678_0001_b.txt",
                                                              "ABC12345678_0001_e.say", "ABC12345678_0001_e.txt"}));
        for (const char* letter : {"a", "b", "e"}) {
            const std::string name = std::string("ABC12345678_0001_") + letter;
            EXPECT_EQ(ReadFileText(Queue() + "/" + name + ".say"), "OUTPATH=" + Out() + "/" + name + ".txt\r\n");
            EXPECT_EQ(ReadFileText(Queue() + "/" + name + ".txt"), DeviceText(letter));
            EXPECT_EQ(ReadFileText(Base() + "_" + letter + ".txt"), DeviceText(letter)); // left in place
        }
        std::filesystem::remove_all(Queue());
        std::filesystem::create_directories(Queue());
    }
    EXPECT_EQ(FiscalLog(), "");
}

TEST_F(OutQueue, AFileAlreadyDeliveredOrMissingIsSaidAndTheOthersGo)
{
    struct Case {
        const char* what;
        std::string present;   // device files that exist
        std::string delivered; // letters whose destination exists already
        std::string queued;    // letters queued
        std::string line;
    } cases[] = {
        {"delivered", "abe", "a", "be", Out() + "/ABC12345678_0001_a.txt already exists!"},
        {"missing", "ab", "", "ab", Base() + "_e.txt not found (for forwarding)!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(Catalog());
        std::filesystem::remove_all(Out());
        std::filesystem::remove_all(Queue());
        std::filesystem::create_directories(Catalog());
        std::filesystem::create_directories(Out());
        std::filesystem::create_directories(Queue());
        WriteDeviceFiles(c.present);
        for (char letter : c.delivered)
            WriteFileText(Out() + "/ABC12345678_0001_" + letter + ".txt", "delivered before");
        QueueFiles(Out());
        std::vector<std::string> expected;
        for (char letter : c.queued)
            for (const char* ext : {".say", ".txt"})
                expected.push_back(std::string("ABC12345678_0001_") + letter + ext);
        EXPECT_EQ(FolderNames(Queue()), expected);
        EXPECT_TRUE(InBothLogs(c.line));
    }
}

TEST_F(OutQueue, AQueueFolderThatIsNotThereIsReported)
{
    WriteDeviceFiles("a");
    QueueFiles(Out(), "a");
    EXPECT_FALSE(Exists(Queue())); // not made here
    EXPECT_TRUE(InBothLogs("Cannot create file \"" + Queue() + "/ABC12345678_0001_a.say\". "));
}

TEST_F(OutQueue, ADeviceFileThatCannotBeCopiedLeavesNoDescriptionBehind)
{
    // A description without its file would never be delivered nor removed;
    // the copy that failed is said, not passed over.
    WriteDeviceFiles("a");
    WriteFileText(Base() + "_a.txt", std::string(8192, 'x'));
    std::filesystem::create_directories(Queue());
    Thread(); // with its settings read while the disk has room
    {
        FileSizeLimit disk_full(1024);
        QueueFiles(Out(), "a");
    }
    EXPECT_TRUE(FolderNames(Queue()).empty());
    EXPECT_TRUE(InBothLogs("TProcDirThread::AddFileForCopy: could not queue " + Base() + "_a.txt as " + Queue() +
                           "/ABC12345678_0001_a.txt, error "));
    EXPECT_EQ(ReadFileText(Base() + "_a.txt"), std::string(8192, 'x'));
}
