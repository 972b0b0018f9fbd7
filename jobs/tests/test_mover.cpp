// The output mover's pass over the output queue, driven in this process.
#include "jobs/movefilethread.h"
#include "jobs/saydesc.h"
#include "jobs_testutil.h"
#include "platform/base/stringlist.h"
#include "platform/fs/pathcheck.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <filesystem>

namespace {

std::atomic<platform::DWORD> fake_tick{1000};
platform::DWORD FakeTick() { return fake_tick.load(); }

class Mover : public JobsTest {
protected:
    void SetUp() override
    {
        JobsTest::SetUp();
        fake_tick = 1000;
        platform::SetTickCountHook(&FakeTick);
    }
    void TearDown() override
    {
        mover_.reset();
        platform::SetTickCountHook(nullptr);
        JobsTest::TearDown();
    }

    TMoveFileThread& Thread()
    {
        if (!mover_)
            mover_ = std::make_unique<TMoveFileThread>(Env());
        return *mover_;
    }

    // A queue file with its description.
    void Queue(const std::string& name, const std::string& bytes, const std::string& say_text)
    {
        WriteFileText(Outdir() + "/" + name, bytes);
        const std::size_t dot = name.rfind('.');
        WriteFileText(Outdir() + "/" + name.substr(0, dot) + ".say", say_text);
    }

    std::unique_ptr<TMoveFileThread> mover_;
};

TEST_F(Mover, DescriptionLines)
{
    struct Case {
        const char* text;
        std::vector<std::string> destinations;
    } cases[] = {
        {"OUTPATH=/d/a.pdf\r\nOUTPATH2=/e/a.pdf\r\n", {"/d/a.pdf", "/e/a.pdf"}},
        {"TITLE=x\r\nOUTPATH=/d/a.pdf\r\n", {"/d/a.pdf"}},
        {"outpath=/d/a.pdf\r\nOUTPATH =/d/b.pdf\r\n", {}},
        {"OUTPATH=\r\nOUTPATH2=/e/a.pdf", {"/e/a.pdf"}},
        // A path may hold "=" itself.
        {"OUTPATH=/d/x=1/a.pdf\r\n", {"/d/x=1/a.pdf"}},
        {"OUTPATH2=/e/1.pdf\nOUTPATH=/d/2.pdf\nOUTPATH2=/f/3.pdf", {"/e/1.pdf", "/d/2.pdf", "/f/3.pdf"}},
    };
    for (const Case& c : cases) {
        platform::TStringList lines;
        lines.SetText(c.text);
        EXPECT_EQ(SayDestinations(lines), c.destinations) << c.text;
    }
    EXPECT_EQ(SayLines({"/d/a.pdf", "/e/b.pdf"}).Text(), "OUTPATH=/d/a.pdf\r\nOUTPATH2=/e/b.pdf\r\n");
}

TEST_F(Mover, DeliversToEveryDestinationAndClearsTheQueue)
{
    Seed();
    std::filesystem::create_directories(Dest() + "/b");
    WriteFileText(Dest() + "/b/doc.bin", "old bytes");
    Queue("doc.bin", "RAW DATA", "OUTPATH=" + Dest() + "/doc.prn\r\nOUTPATH2=" + Dest() + "/b/doc.bin\r\n");
    Queue("scan.pdf", "%PDF-1.4 x", "OUTPATH=" + Dest() + "/scan.prn\r\n");
    Queue("inv_a.txt", "fiscal a", "OUTPATH=" + Dest() + "/inv_a.txt\r\n");

    EXPECT_EQ(Thread().ProcessForBin(), 4);
    EXPECT_EQ(ReadFileText(Dest() + "/doc.prn"), "RAW DATA");
    EXPECT_EQ(ReadFileText(Dest() + "/b/doc.bin"), "RAW DATA") << "an existing destination is replaced";
    // A PDF is delivered as a PDF, whatever the description's extension.
    EXPECT_EQ(ReadFileText(Dest() + "/scan.pdf"), "%PDF-1.4 x");
    EXPECT_FALSE(Exists(Dest() + "/scan.prn"));
    EXPECT_EQ(ReadFileText(Dest() + "/inv_a.txt"), "fiscal a");
    EXPECT_TRUE(std::filesystem::is_empty(Outdir()));
}

TEST_F(Mover, FilesThatAreNotTaken)
{
    Seed("\"RestWaitTime\"=dword:0000003c\r\n");
    Queue("empty.bin", "", "OUTPATH=" + Dest() + "/empty.bin\r\n");
    Queue("note.txt", "text", "OUTPATH=" + Dest() + "/note.txt\r\n");
    Queue("fresh.bin", "RAW", "OUTPATH=" + Dest() + "/fresh.bin\r\n");
    Queue("now.pdf", "%PDF", "OUTPATH=" + Dest() + "/now.pdf\r\n");
    EXPECT_EQ(Thread().ProcessForBin(), 1);
    EXPECT_TRUE(Exists(Dest() + "/now.pdf")) << "a PDF is taken at once";
    for (const char* left : {"empty.bin", "empty.say", "note.txt", "note.say", "fresh.bin", "fresh.say"})
        EXPECT_TRUE(Exists(Outdir() + "/" + left)) << left;
    EXPECT_FALSE(Exists(Dest() + "/fresh.bin")) << "a .bin waits for its rest time";
    Age(Outdir() + "/fresh.bin", 120);
    EXPECT_EQ(Thread().ProcessForBin(), 1);
    EXPECT_EQ(ReadFileText(Dest() + "/fresh.bin"), "RAW");
}

TEST_F(Mover, AQueueFileThatSomeoneStillWritesWaits)
{
    Seed();
    Queue("busy.bin", "RAW", "OUTPATH=" + Dest() + "/busy.bin\r\n");
    platform::FileHandle writer;
    ASSERT_EQ(writer.Open(Outdir() + "/busy.bin", platform::GENERIC_WRITE, 0, platform::OPEN_EXISTING), 0u);
    EXPECT_EQ(Thread().ProcessForBin(), 0);
    writer.Close();
    EXPECT_EQ(Thread().ProcessForBin(), 1);
}

TEST_F(Mover, DescriptionWithoutDestinationsDropsTheFile)
{
    Seed();
    Queue("doc.bin", "RAW", "outpath=" + Dest() + "/doc.bin\r\n");
    EXPECT_EQ(Thread().ProcessForBin(), 0);
    EXPECT_FALSE(Exists(Dest() + "/doc.bin"));
    EXPECT_TRUE(std::filesystem::is_empty(Outdir()));
}

// A queue file whose description had not arrived yet used to be deleted at
// once; the processor writes the two one after the other.
TEST_F(Mover, QueueFileWaitsForItsDescription)
{
    Seed();
    WriteFileText(Outdir() + "/late.bin", "RAW");
    EXPECT_EQ(Thread().ProcessForBin(), 0);
    ASSERT_TRUE(Exists(Outdir() + "/late.bin"));
    WriteFileText(Outdir() + "/late.say", "OUTPATH=" + Dest() + "/late.bin\r\n");
    EXPECT_EQ(Thread().ProcessForBin(), 1);
    EXPECT_EQ(ReadFileText(Dest() + "/late.bin"), "RAW");

    // One left without a description for long is an orphan.
    WriteFileText(Outdir() + "/orphan.bin", "RAW");
    Age(Outdir() + "/orphan.bin", TMoveFileThread::kDescriptionWaitSeconds + 60);
    EXPECT_EQ(Thread().ProcessForBin(), 0);
    EXPECT_FALSE(Exists(Outdir() + "/orphan.bin"));
    EXPECT_TRUE(WaitLog("Could not read " + Outdir() + "/orphan.bin (will delete). Reason: SAY does not exist!"));
}

TEST_F(Mover, MissingFolderIsLeftAloneForTenMinutes)
{
    Seed();
    Queue("doc.bin", "RAW", "OUTPATH=" + Dest() + "/doc.bin\r\nTITLE=x\r\nOUTPATH2=" + Dest() + "/later/doc.bin\r\n");
    EXPECT_EQ(Thread().ProcessForBin(), 1);
    EXPECT_EQ(ReadFileText(Dest() + "/doc.bin"), "RAW");
    // The description keeps the destination still to serve, alone.
    EXPECT_EQ(ReadFileText(Outdir() + "/doc.say"), "OUTPATH=" + Dest() + "/later/doc.bin\r\n");

    std::filesystem::create_directories(Dest() + "/later");
    fake_tick += TMoveFileThread::kMissingFolderMs;
    EXPECT_EQ(Thread().ProcessForBin(), 0) << "not before its time is up";
    fake_tick += 1;
    EXPECT_EQ(Thread().ProcessForBin(), 1);
    EXPECT_EQ(ReadFileText(Dest() + "/later/doc.bin"), "RAW");
    EXPECT_TRUE(std::filesystem::is_empty(Outdir()));
}

// With three destinations the first and the last used to be dropped when
// only the third was served (its bit was taken for both of theirs).
TEST_F(Mover, ThirdDestinationDoesNotDropTheOthers)
{
    Seed();
    std::filesystem::create_directories(Dest() + "/c");
    Queue("doc.bin", "RAW",
          "OUTPATH=" + Dest() + "/a/doc.bin\r\nOUTPATH2=" + Dest() + "/b/doc.bin\r\nOUTPATH2=" + Dest() + "/c/doc.bin\r\n");
    EXPECT_EQ(Thread().ProcessForBin(), 1);
    EXPECT_EQ(ReadFileText(Outdir() + "/doc.say"),
              "OUTPATH=" + Dest() + "/a/doc.bin\r\nOUTPATH2=" + Dest() + "/b/doc.bin\r\n");
}

TEST_F(Mover, DestinationsOutsideTheAllowedFoldersAreRefused)
{
    const std::string elsewhere = scratch_ / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    std::filesystem::create_directories(Dest() + "/in");
    std::filesystem::create_directory_symlink(elsewhere, Dest() + "/in/link");
    Seed("\"DeliveryRoots\"=\"" + Dest() + "/in;" + Spool() + "\"\r\n");
    Queue("out.bin", "RAW", "OUTPATH=" + elsewhere + "/out.bin\r\n");
    Queue("link.bin", "RAW", "OUTPATH=" + Dest() + "/in/link/link.bin\r\n");
    Queue("good.bin", "RAW", "OUTPATH=" + Dest() + "/in/good.bin\r\n");
    EXPECT_EQ(Thread().ProcessForBin(), 1);
    EXPECT_TRUE(Exists(Dest() + "/in/good.bin"));
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    EXPECT_TRUE(Exists(Outdir() + "/out.bin"));
    EXPECT_TRUE(Exists(Outdir() + "/link.bin"));
    std::string me;
    platform::GetFileOwnerName(Outdir(), me);
    EXPECT_TRUE(WaitLog("Refused destination " + elsewhere + "/out.bin of " + Outdir() +
                        "/out.bin described by " + me + ": outside the allowed folders"));
    EXPECT_TRUE(WaitLog("Refused destination " + Dest() + "/in/link/link.bin of " + Outdir() +
                        "/link.bin described by " + me + ": a symbolic link on the way"));
    // Told once, not in every pass.
    Thread().ProcessForBin();
    EXPECT_EQ(CountLog("Refused destination " + elsewhere), 1);
}

TEST_F(Mover, DefaultFoldersIncludeThePrintActionsOutputFolders)
{
    Seed("\"DeliveryRoots\"=\"\"\r\n",
         "[HKEY_LOCAL_MACHINE\\Software\\Tesk Marlov\\Orvik\\maps\\1\\Master]\r\n\"PrnOutDir\"=\"" + Dest() +
             "/invoices\"\r\n");
    std::filesystem::create_directories(Dest() + "/invoices");
    std::filesystem::create_directories(Dest() + "/other");
    Queue("a.bin", "RAW", "OUTPATH=" + Dest() + "/invoices/a.bin\r\n");
    Queue("b.bin", "RAW", "OUTPATH=" + Dest() + "/other/b.bin\r\n");
    EXPECT_EQ(Thread().ProcessForBin(), 1);
    EXPECT_TRUE(Exists(Dest() + "/invoices/a.bin"));
    EXPECT_FALSE(Exists(Dest() + "/other/b.bin"));
}

TEST_F(Mover, QueueFileThatIsALinkIsNotDelivered)
{
    WriteFileText(scratch_ / "secret", "secret");
    Seed();
    std::filesystem::create_symlink(scratch_ / "secret", Outdir() + "/doc.bin");
    WriteFileText(Outdir() + "/doc.say", "OUTPATH=" + Dest() + "/doc.bin\r\n");
    EXPECT_EQ(Thread().ProcessForBin(), 0);
    EXPECT_FALSE(Exists(Dest() + "/doc.bin"));
}

TEST_F(Mover, PdfDestinationOfABinThatIsAPdfAlready)
{
    Seed();
    Queue("doc.bin", "%PDF-1.7 body", "OUTPATH=" + Dest() + "/doc.psa\r\n");
    EXPECT_EQ(Thread().ProcessForBin(), 1);
    EXPECT_FALSE(Exists(Outdir() + "/doc.bin"));
    EXPECT_EQ(ReadFileText(Outdir() + "/doc.pdf"), "%PDF-1.7 body");
    EXPECT_EQ(ReadFileText(Outdir() + "/doc.say"), "OUTPATH=" + Dest() + "/doc.psa\r\n");
    EXPECT_EQ(Thread().ProcessForBin(), 1);
    EXPECT_EQ(ReadFileText(Dest() + "/doc.pdf"), "%PDF-1.7 body");
    EXPECT_TRUE(std::filesystem::is_empty(Outdir()));
}

// A pass that failed with an exception used to end the mover thread for
// good: nothing was delivered any more until the program restarted.
class FailingOnce : public TMoveFileThread {
public:
    using TMoveFileThread::TMoveFileThread;
    ~FailingOnce() override
    {
        Terminate();
        WaitFor();
    }
    int ProcessForBin() override
    {
        if (!failed_.exchange(true))
            throw std::runtime_error("disk on fire");
        return TMoveFileThread::ProcessForBin();
    }

private:
    std::atomic<bool> failed_{false};
};

TEST_F(Mover, FailedPassIsLoggedAndTheMoverGoesOn)
{
    Seed();
    FailingOnce mover(Env());
    mover.Resume();
    ASSERT_TRUE(WaitLog("TMoveFileThread::Execute: error: disk on fire"));
    Queue("after.bin", "RAW", "OUTPATH=" + Dest() + "/after.bin\r\n");
    for (int i = 0; i < 500 && !Exists(Dest() + "/after.bin"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ReadFileText(Dest() + "/after.bin"), "RAW");
}

TEST_F(Mover, FailedConversionKeepsTheFile)
{
    Seed("\"ps2pdf_cmd\"=\"/no/such/gs\"\r\n");
    Queue("doc.bin", "%!PS\nshowpage\n", "OUTPATH=" + Dest() + "/doc.psa\r\n");
    EXPECT_EQ(Thread().ProcessForBin(), 0);
    EXPECT_TRUE(Exists(Outdir() + "/doc.bin"));
    EXPECT_TRUE(Exists(Outdir() + "/doc.say"));
    EXPECT_TRUE(WaitLog("Could not convert " + Outdir() + "/doc.bin"));
}

} // namespace
