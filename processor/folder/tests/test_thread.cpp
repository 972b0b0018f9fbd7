// The folder thread itself: its forms and their watch, its start line, and
// a loop that keeps serving its definition whatever a pass meets.
#include "platform/ipc/window.h"
#include "processor/folder/procdirthread.h"
#include "processor/tests/processor_fixture.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <utime.h>

namespace {

const char kForm[] = "<?xml version=\"1.0\"?>\n<Page>\n<Source Id=\"1\" Sequence=\"1\" FieldName=\"NO\" "
                     "Line=\"1\" Col=\"1\" Width=\"8\"/>\n</Page>\n";

// The window that receives the folder threads' requests.
class TRequests : public platform::Window {
public:
    std::vector<platform::WPARAM> Replacements;

protected:
    void OnMessage(platform::MSG& msg, bool& handled) override
    {
        if (msg.message == WM_XMLFILE_RELOAD) {
            Replacements.push_back(msg.wParam);
            handled = true;
        }
    }
};

void SetFileTime(const std::string& path, time_t when)
{
    struct utimbuf times {};
    times.actime = times.modtime = when;
    ASSERT_EQ(utime(path.c_str(), &times), 0);
}

class FolderThread : public ProcessorTest {
protected:
    // Definition 1 with a local action and its form, an action that goes to
    // another machine with a form of its own, and a local action whose form
    // is not there yet.
    void SeedForms()
    {
        form_ = scratch_ / "invoice.xml";
        other_ = scratch_ / "remote.xml";
        later_ = scratch_ / "later.xml";
        WriteFileText(form_, kForm);
        WriteFileText(other_, kForm);
        Seed({Key("maps\\3"), Key("maps\\3\\Master"), Sz("Printer", "lp"), Sz("XmlFile", form_),
              Key("maps\\3\\Copy"), Sz("ServerIp", "10.1.1.1"), Sz("XmlFile", other_), Key("maps\\3\\cp3"),
              Sz("ServerIp", "\\\\RDBMS"), Sz("XmlFile", later_)});
        Env();
    }
    std::string form_, other_, later_;
};

} // namespace

TEST_F(FolderThread, FormsOfTheActionsPrintedHereAndTheirWatch)
{
    SeedForms();
    TRequests window;
    SetFileTime(form_, time(nullptr) - 100);
    TProcDirThread thread(0);
    ASSERT_EQ(thread.Forms.size(), 2u); // actions 1 and 3; action 2 goes elsewhere
    EXPECT_EQ(thread.Forms.at(1).PageData.Count(), 1);
    EXPECT_EQ(thread.Forms.at(3).PageData.Count(), 0);
    EXPECT_EQ(platform::FileTimeToU64(thread.Forms.at(3).FormTime), 0u);
    EXPECT_EQ(CountLog("GetFileAttributesEx(" + later_ + ") error 2"), 1);
    EXPECT_TRUE(thread.CheckXmlFiles());

    // A form that is deleted is no change; nor is the remote action's form.
    SetFileTime(other_, time(nullptr));
    std::filesystem::remove(later_);
    EXPECT_TRUE(thread.CheckXmlFiles());

    // An edited form, or one that appears, asks for the thread's
    // replacement, with the definition's index.
    SetFileTime(form_, time(nullptr));
    EXPECT_FALSE(thread.CheckXmlFiles());
    EXPECT_EQ(CountLog("Need call XmlFileReload()"), 1);
    window.ProcessMessages();
    EXPECT_EQ(window.Replacements, std::vector<platform::WPARAM>{0});

    TProcDirThread fresh(0);
    EXPECT_TRUE(fresh.CheckXmlFiles());
    WriteFileText(later_, kForm);
    EXPECT_FALSE(fresh.CheckXmlFiles());
}

TEST_F(FolderThread, AChangedFormEndsThePassAndIsCheckedAgainByTheNextOne)
{
    SeedForms();
    TRequests window;
    SetFileTime(form_, time(nullptr) - 100);
    TProcDirThread thread(0);
    WriteFileText(Folder(3) + "/job.txt", "x");
    SetFileTime(form_, time(nullptr));
    thread.LastXmlCheck = platform::GetTickCount() - 60001;
    const std::uint32_t before = thread.LastXmlCheck;
    EXPECT_EQ(thread.ProcessTempDir(), 0);
    EXPECT_EQ(thread.LastXmlCheck, before);
    EXPECT_TRUE(Exists(Folder(3) + "/job.txt"));
    EXPECT_EQ(thread.ProcessTempDir(), 0);
    window.ProcessMessages();
    EXPECT_EQ(window.Replacements.size(), 2u);
}

namespace {

std::atomic<platform::DWORD> fake_tick{1000000};
platform::DWORD FakeTick()
{
    return fake_tick.load();
}

// The fake tick for the life of a test.
struct cFAKETICK {
    cFAKETICK() { platform::SetTickCountHook(FakeTick); }
    ~cFAKETICK() { platform::SetTickCountHook(nullptr); }
};

} // namespace

TEST_F(FolderThread, AChangedFormOfAnyDefinitionIsNoticedNotOnlyTheFirstDefinitions)
{
    // Two definitions with a form each. Once the minute has passed, the
    // first definition's thread checks its forms (unchanged); the second's
    // must still check its own, changed one.
    const std::string first = scratch_ / "first.xml", second = scratch_ / "second.xml";
    WriteFileText(first, kForm);
    WriteFileText(second, kForm);
    SetFileTime(first, time(nullptr) - 100);
    SetFileTime(second, time(nullptr) - 100);
    Seed({Key("maps\\1"), Key("maps\\1\\Master"), Sz("Printer", "lp"), Sz("XmlFile", first), Key("maps\\2"),
          Key("maps\\2\\Master"), Sz("Printer", "lp"), Sz("XmlFile", second)});
    Env();
    TRequests window;
    cFAKETICK tick;
    TProcDirThread one(0), two(1);
    EXPECT_EQ(one.ProcessTempDir(), 0);
    EXPECT_EQ(two.ProcessTempDir(), 0);

    SetFileTime(second, time(nullptr));
    fake_tick += 60001;
    EXPECT_EQ(one.ProcessTempDir(), 0);
    EXPECT_EQ(two.ProcessTempDir(), 0);
    window.ProcessMessages();
    EXPECT_EQ(window.Replacements, std::vector<platform::WPARAM>{1});
    EXPECT_EQ(CountLog("Need call XmlFileReload()"), 1);
}

namespace {

// A thread whose passes fail first with an error of the library, then
// with something else, and then find nothing.
class TFailingPasses : public TProcDirThread {
public:
    using TProcDirThread::TProcDirThread;
    ~TFailingPasses() override
    {
        Terminate();
        WaitFor();
    }
    std::atomic<int> Passes{0};

protected:
    int RunPass() override
    {
        const int n = ++Passes;
        if (n == 1)
            throw std::runtime_error("disk on fire");
        if (n == 2)
            throw 42;
        return 0;
    }
};

} // namespace

TEST_F(FolderThread, AnErrorInAPassIsLoggedAndTheDefinitionStaysServed)
{
    SeedForms();
    TFailingPasses thread(0);
    thread.Resume();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (thread.Passes < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(thread.Passes.load(), 3);
    EXPECT_FALSE(thread.Finished());
    EXPECT_TRUE(LogHasInOrder({"Starting TProcDirThread for " + Spool() + "/3",
                               "TProcDirThread::Execute error: disk on fire",
                               "TProcDirThread::Execute error: unknown exception"}));
}
