// The output mover's pass over the output queue, driven in this process.
#include "jobs/movefilethread.h"
#include "jobs/saydesc.h"
#include "jobs_testutil.h"
#include "platform/base/stringlist.h"
#include "platform/fs/folders.h"
#include "platform/fs/pathcheck.h"
#include "platform/tests/childlines.h"
#include "platform/base/text.h"
#include "support/decode/gzipfile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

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

TEST_F(Mover, EachDeliveryIsToldInTheDayLog)
{
    // One line a copy made, none for a destination whose folder is missing
    // and none again when nothing is left to deliver.
    Seed();
    Queue("doc.bin", "RAW", "OUTPATH=" + Dest() + "/doc.prn\r\nOUTPATH2=" + Dest() + "/missing/doc.prn\r\n");
    Queue("scan.pdf", "%PDF-1.4 x", "OUTPATH=" + Dest() + "/scan.prn\r\n");
    EXPECT_EQ(Thread().ProcessForBin(), 2);
    EXPECT_EQ(Thread().ProcessForBin(), 0);
    EXPECT_EQ(CountLog("TMoveFileThread::ProcessForBin: Delivered " + Outdir() + "/doc.bin to " + Dest() + "/doc.prn"),
              1);
    EXPECT_EQ(CountLog("TMoveFileThread::ProcessForBin: Delivered " + Outdir() + "/scan.pdf to " + Dest() +
                       "/scan.pdf"),
              1);
    EXPECT_EQ(CountLog("Delivered "), 2);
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

// Delivery used to check a destination and then copy to it by name: a link
// swapped in between was followed. A thread flips a destination folder and
// a destination file between nothing and a link to the outside while files
// are delivered; nothing outside may be written.
TEST_F(Mover, DeliveryRaceWithAFlippingLinkWritesNothingOutside)
{
    Seed();
    const std::string outside = scratch_ / "outside";
    std::filesystem::create_directories(outside + "/dir");
    WriteFileText(outside + "/victim.txt", "keep");
    std::filesystem::create_directories(Dest() + "/files");
    const std::string swap_folder = Dest() + "/swap";
    const std::string swap_file = Dest() + "/files/doc.bin";

    std::atomic<bool> stop{false};
    std::thread flipper([&] {
        // Mostly a link, gone for a moment now and then: a check that
        // finds nothing is then most likely followed by a link.
        while (!stop) {
            ::symlink((outside + "/dir").c_str(), swap_folder.c_str());
            ::symlink((outside + "/victim.txt").c_str(), swap_file.c_str());
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
            while (std::chrono::steady_clock::now() < until) {
            }
            ::unlink(swap_folder.c_str());
            ::unlink(swap_file.c_str());
        }
    });
    for (int i = 0; i < 200; ++i) {
        const std::string stem = "doc" + std::to_string(i);
        Queue(stem + ".bin", "RAW " + stem,
              "OUTPATH=" + swap_file + "\r\nOUTPATH2=" + swap_folder + "/" + stem + ".bin\r\n");
        fake_tick += TMoveFileThread::kMissingFolderMs + 1; // try the missing folder again at once
        Thread().ProcessForBin();
    }
    stop = true;
    flipper.join();

    EXPECT_EQ(ReadFileText(outside + "/victim.txt"), "keep");
    EXPECT_TRUE(std::filesystem::is_empty(outside + "/dir"));
}

// An output action that keeps gzip copies leaves "doc.bin.gz" beside
// "doc.say" in the queue; such files used to wait there for ever.
TEST_F(Mover, GzipCopiesAreDeliveredLikeTheirPlainFiles)
{
    Seed();
    WriteFileText(Outdir() + "/doc.bin.gz", "\x1f\x8b gz");
    WriteFileText(Outdir() + "/doc.say", "OUTPATH=" + Dest() + "/doc.prn\r\nOUTPATH2=" + Dest() + "/b/doc.prn\r\n");
    std::filesystem::create_directories(Dest() + "/b");
    EXPECT_EQ(Thread().ProcessForBin(), 2);
    EXPECT_EQ(ReadFileText(Dest() + "/doc.prn.gz"), "\x1f\x8b gz");
    EXPECT_EQ(ReadFileText(Dest() + "/b/doc.prn.gz"), "\x1f\x8b gz");
    EXPECT_TRUE(std::filesystem::is_empty(Outdir()));
}

// A gzip copy whose destination asks for PDF used to go there as a gzip
// copy ("doc.psa.gz"), which nothing turns into PDF: it is made into the
// PDF its plain file would make.
TEST_F(Mover, AGzipCopyForAPsaDestinationBecomesItsPdf)
{
    Seed();
    WriteFileText(scratch_ / "doc.bin", "%PDF-1.7 body");
    ASSERT_TRUE(GzipFile(platform::WideFromUtf8(scratch_ / "doc.bin"),
                         platform::WideFromUtf8(Outdir() + "/doc.bin.gz")));
    WriteFileText(Outdir() + "/doc.say", "OUTPATH=" + Dest() + "/doc.psa\r\n");
    EXPECT_EQ(Thread().ProcessForBin(), 1);
    EXPECT_FALSE(Exists(Dest() + "/doc.psa.gz"));
    EXPECT_FALSE(Exists(Outdir() + "/doc.bin.gz"));
    EXPECT_EQ(ReadFileText(Outdir() + "/doc.pdf"), "%PDF-1.7 body");
    EXPECT_EQ(FolderNames(Outdir()), (std::vector<std::string>{"doc.pdf", "doc.say"})) << "no unpacked copy left";
    EXPECT_EQ(Thread().ProcessForBin(), 1);
    EXPECT_EQ(ReadFileText(Dest() + "/doc.pdf"), "%PDF-1.7 body");
    EXPECT_TRUE(std::filesystem::is_empty(Outdir()));
}

// Without "DeliveryRoots" the data folder (where counter.dat is kept) used
// to be a delivery root; a print action's output folder above it must not
// make it one either.
TEST_F(Mover, DefaultFoldersLeaveOutTheSystemsOwnData)
{
    Seed("\"DeliveryRoots\"=\"\"\r\n",
         "[HKEY_LOCAL_MACHINE\\Software\\Tesk Marlov\\Orvik\\maps\\1\\Master]\r\n\"PrnOutDir\"=\"" +
             scratch_.Path() + "\"\r\n");
    std::filesystem::create_directories(DataDir());
    WriteFileText(DataDir() + "/counter.dat", "41");
    const std::string settings = platform::RegistryFolder();
    Queue("count.bin", "99", "OUTPATH=" + DataDir() + "/counter.dat\r\n");
    Queue("reg.bin", "99", "OUTPATH=" + settings + "/planted.dat\r\n");
    Queue("fine.bin", "RAW", "OUTPATH=" + Dest() + "/fine.bin\r\n");
    EXPECT_EQ(Thread().ProcessForBin(), 1);
    EXPECT_EQ(ReadFileText(Dest() + "/fine.bin"), "RAW");
    EXPECT_EQ(ReadFileText(DataDir() + "/counter.dat"), "41");
    EXPECT_FALSE(Exists(settings + "/planted.dat"));
    EXPECT_TRUE(WaitLog("Refused destination " + DataDir() + "/counter.dat"));
}

// A description that is there but cannot be read used to cost the output
// file at once; a delivery folder that cannot be written left no word in
// the log. Both are told once, however many passes meet them, and the
// files stay. Run in a process of "nobody" so that permissions count.
TEST_F(Mover, UnreadableDescriptionAndUnwritableFolderAreToldOnceAndKept)
{
    Seed();
    std::filesystem::create_directories(Dest() + "/locked");
    Queue("hidden.bin", "RAW", "OUTPATH=" + Dest() + "/hidden.bin\r\n");
    Queue("blocked.bin", "RAW", "OUTPATH=" + Dest() + "/locked/blocked.bin\r\n");
    {
        cENVIRON env; // the settings that make the spool root and data folders
    }
    if (geteuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        for (const auto& e : std::filesystem::recursive_directory_iterator(scratch_.Path()))
            lchown(e.path().c_str(), nobody->pw_uid, nobody->pw_gid);
        lchown(scratch_.Path().c_str(), nobody->pw_uid, nobody->pw_gid);
    }
    chmod((Outdir() + "/hidden.say").c_str(), 0);
    chmod((Dest() + "/locked").c_str(), 0555);

    ChildLines helper;
    ASSERT_EQ(helper.Start({TestHelperProgram("jobs_helper_jobs"), "binpass", "3"}), 0u);
    EXPECT_EQ(helper.WaitLine("done"), "done 0");
    EXPECT_EQ(helper.WaitExit(), 0);
    chmod((Dest() + "/locked").c_str(), 0755);

    for (const char* kept : {"hidden.bin", "hidden.say", "blocked.bin", "blocked.say"})
        EXPECT_TRUE(Exists(Outdir() + "/" + kept)) << kept;
    EXPECT_TRUE(WaitLog("Could not read " + Outdir() + "/hidden.bin (will retry). Reason: "));
    EXPECT_TRUE(WaitLog("Could not deliver " + Outdir() + "/blocked.bin to " + Dest() + "/locked/blocked.bin: "));
    EXPECT_EQ(CountLog("Could not read " + Outdir() + "/hidden.bin"), 1);
    EXPECT_EQ(CountLog("Could not deliver " + Outdir() + "/blocked.bin"), 1);

    // Once readable, the description is used.
    chmod((Outdir() + "/hidden.say").c_str(), 0644);
    EXPECT_EQ(Thread().ProcessForBin(), 2);
    EXPECT_EQ(ReadFileText(Dest() + "/hidden.bin"), "RAW");
}

} // namespace
