#include "platform/ipc/named_event.h"
#include "platform/ipc/named_mutex.h"
#include "platform/ipc/namedobj.h"
#include "platform/ipc/window.h"

#include "platform/tests/childlines.h"
#include "platform/tests/scratch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace platform;

namespace {

std::string Helper() { return TestHelperProgram("platform_helper_objects"); }

// Runs the helper to its end and returns its first line.
std::string RunHelper(const std::vector<std::string>& args)
{
    ChildLines child;
    std::vector<std::string> argv{Helper()};
    argv.insert(argv.end(), args.begin(), args.end());
    if (child.Start(argv) != 0)
        return "start failed";
    std::string line = child.WaitLine("");
    child.WaitExit();
    return line;
}

// Counts the callbacks of a registered wait and lets a test wait for them.
struct Counter {
    std::mutex mutex;
    std::condition_variable cv;
    int count = 0;

    void Hit()
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++count;
        cv.notify_all();
    }
    // True once the count has reached n (within a generous bound).
    bool WaitFor(int n)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(30), [&] { return count >= n; });
    }
    int Count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return count;
    }
};

// A window of this process that notes the messages posted to it.
class MessageRecorder : public Window {
public:
    std::vector<UINT> posted;

protected:
    void OnMessage(MSG& msg, bool& handled) override
    {
        if (msg.message >= WM_APP) {
            posted.push_back(msg.message);
            handled = true;
        }
    }
};

class NamedObjects : public ::testing::Test {
protected:
    void SetUp() override { setenv("ORVIK_ROOT", scratch_.Path().c_str(), 1); }
    std::string RunFolderPath() const { return scratch_ / "run"; }

    ScratchFolder scratch_;
};

} // namespace

TEST(NamedObjectNames, AnyNameIsOneEntryOfTheRuntimeFolder)
{
    struct Case {
        const char* name;
        const char* entry;
    };
    const Case cases[] = {
        {"Global\\EV_Orvikex.Exe", "event.Global%5CEV_Orvikex.Exe"},
        {"../../etc/passwd", "event...%2F..%2Fetc%2Fpasswd"},
        {"a%2Fb", "event.a%252Fb"},
        {"line\nbreak", "event.line%0Abreak"},
        {"\xC1\xE2", "event.\xCE\x91\xCE\xB2"}, // 1253 Greek letters become UTF-8
    };
    for (const auto& c : cases)
        EXPECT_EQ(namedobj::EntryName("event", c.name), c.entry) << c.name;
}

TEST_F(NamedObjects, TheRunFolderIsMadeForTheGroupAndKeepsItsSetGroupIdBit)
{
    // A root whose set-group-id bit hands new entries the system's group.
    ASSERT_EQ(chmod(scratch_.Path().c_str(), 02775), 0);
    // The service's umask: the group still gets what it needs.
    const mode_t old = umask(027);
    namedobj::RunFolder run;
    umask(old);
    ASSERT_EQ(run.Error(), 0u);
    struct stat st{};
    ASSERT_EQ(stat(RunFolderPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 02770u);
}

TEST_F(NamedObjects, MutexNameIsOwnedByOneHolderAcrossProcesses)
{
    const std::string name = "Global\\Orvikex.Exe";
    NamedMutex first;
    ASSERT_EQ(first.Create(name), 0u);
    EXPECT_TRUE(first.Owned());
    EXPECT_TRUE(IsNamedMutexHeld(name));

    // Another holder in this process sees it existing, and keeps a handle.
    NamedMutex second;
    EXPECT_EQ(second.Create(name), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(second.IsOpen());
    EXPECT_FALSE(second.Owned());

    EXPECT_EQ(RunHelper({"mutex", name}), "183");
    // Names that differ only where the escaping works stay apart.
    NamedMutex other;
    EXPECT_EQ(other.Create("Global%5COrvikex.Exe"), 0u);

    first.Close();
    EXPECT_FALSE(IsNamedMutexHeld(name));
    NamedMutex again;
    EXPECT_EQ(again.Create(name), 0u);
}

TEST_F(NamedObjects, ProbingTheMutexNeverStopsItsOwnerFromClaimingIt)
{
    // A supervisor that asks whether a program runs must never be the
    // reason that the program, starting at that moment, finds its name
    // taken and quits. One thread probes without pause while this one
    // claims and releases the name over and over: every claim is granted.
    const std::string name = "Global\\Orvikcpy.Exe";
    std::atomic<bool> stop{false};
    std::atomic<long> probes{0};
    std::thread prober([&] {
        while (!stop.load()) {
            IsNamedMutexHeld(name);
            probes.fetch_add(1);
        }
    });
    while (probes.load() == 0) // the claims below all meet a running probe
        std::this_thread::yield();
    int refused = 0;
    for (long claims = 0; claims < 2000 || probes.load() < 2000; ++claims) {
        NamedMutex mutex;
        if (mutex.Create(name) != 0 || !mutex.Owned())
            ++refused;
    }
    stop = true;
    prober.join();
    EXPECT_EQ(refused, 0) << "claims refused while a probe looked";
}

TEST_F(NamedObjects, KilledOwnerFreesTheMutexEvenWhileItsChildrenRun)
{
    const std::string name = "Global\\Orvikdb.Exe";
    ChildLines owner;
    ASSERT_EQ(owner.Start({Helper(), "mutex", name}), 0u);
    ASSERT_EQ(owner.WaitLine(""), "0");
    std::string spawned = owner.WaitLine("spawned ");
    ASSERT_FALSE(spawned.empty());
    pid_t grandchild = static_cast<pid_t>(std::atoi(spawned.c_str() + 8));
    ASSERT_GT(grandchild, 0);

    EXPECT_TRUE(IsNamedMutexHeld(name));
    kill(owner.Pid(), SIGKILL);
    owner.WaitExit();
    ASSERT_EQ(kill(grandchild, 0), 0) << "the owner's child should still run";

    NamedMutex mutex;
    EXPECT_EQ(mutex.Create(name), 0u) << "a child of the killed owner still holds the name";
    kill(grandchild, SIGKILL);
}

TEST_F(NamedObjects, EventSetFromAnotherProcessRunsTheCallbackOncePerSet)
{
    NamedEvent event;
    ASSERT_EQ(event.Create("Global\\EV_Orvikex.Exe"), 0u);
    Counter counter;
    RegisteredWait wait;
    ASSERT_EQ(wait.Register(event, [&] { counter.Hit(); }), 0u);

    EXPECT_EQ(RunHelper({"setevent", "Global\\EV_Orvikex.Exe"}), "0");
    ASSERT_TRUE(counter.WaitFor(1));
    EXPECT_EQ(RunHelper({"setevent", "Global\\EV_Orvikex.Exe"}), "0");
    ASSERT_TRUE(counter.WaitFor(2));

    EXPECT_EQ(SetNamedEvent("Global\\EV_Orvikcpy.Exe"), ERROR_FILE_NOT_FOUND);
    wait.Unregister();
    EXPECT_EQ(counter.Count(), 2);
}

TEST_F(NamedObjects, SetsThatComeBeforeTheCallbackCountOnce)
{
    NamedEvent event;
    ASSERT_EQ(event.Create("Global\\EV_x"), 0u);
    // Signalled before anyone waits: the wait's first round sees it.
    ASSERT_EQ(SetNamedEvent("Global\\EV_x"), 0u);
    ASSERT_EQ(SetNamedEvent("Global\\EV_x"), 0u);

    Counter counter;
    std::mutex gate;
    std::unique_lock<std::mutex> hold(gate);
    RegisteredWait wait;
    ASSERT_EQ(wait.Register(event, [&] {
        counter.Hit();
        std::lock_guard<std::mutex> pass(gate); // the first callback waits here
    }), 0u);
    ASSERT_TRUE(counter.WaitFor(1));
    // Three sets while the callback runs: the event is signalled once more.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(event.Set(), 0u);
    hold.unlock();
    ASSERT_TRUE(counter.WaitFor(2));
    wait.Unregister();
    EXPECT_EQ(counter.Count(), 2);
}

TEST_F(NamedObjects, EventNameHasOneLiveOwnerAndAKilledOwnersNameIsTakenOver)
{
    const std::string name = "Global\\EV_Orviklis.Exe";
    ChildLines owner;
    ASSERT_EQ(owner.Start({Helper(), "event", name}), 0u);
    ASSERT_EQ(owner.WaitLine(""), "ready");

    NamedEvent event;
    EXPECT_EQ(event.Create(name), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(event.IsOpen());
    ASSERT_EQ(SetNamedEvent(name), 0u);
    EXPECT_EQ(owner.WaitLine("set "), "set 1");

    kill(owner.Pid(), SIGKILL);
    owner.WaitExit();
    // The dead owner's socket is still in the folder, and answers nobody.
    EXPECT_EQ(SetNamedEvent(name), ERROR_FILE_NOT_FOUND);

    ASSERT_EQ(event.Create(name), 0u);
    Counter counter;
    RegisteredWait wait;
    ASSERT_EQ(wait.Register(event, [&] { counter.Hit(); }), 0u);
    EXPECT_EQ(SetNamedEvent(name), 0u);
    EXPECT_TRUE(counter.WaitFor(1));

    wait.Unregister();
    event.Close();
    EXPECT_EQ(SetNamedEvent(name), ERROR_FILE_NOT_FOUND);
}

TEST_F(NamedObjects, CallbackMayUnregisterItsOwnWait)
{
    NamedEvent event;
    ASSERT_EQ(event.Create("Global\\EV_self"), 0u);
    Counter counter;
    RegisteredWait wait;
    ASSERT_EQ(wait.Register(event, [&] {
        wait.Unregister();
        counter.Hit();
    }), 0u);
    ASSERT_EQ(event.Set(), 0u);
    EXPECT_TRUE(counter.WaitFor(1));
    EXPECT_FALSE(wait.IsRegistered());
}

TEST_F(NamedObjects, OnlyRootTheOwnersUserOrItsGroupMayTalkToAnObject)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run a helper as another user";
    const std::string nobody = "65534";
    NamedEvent event;
    ASSERT_EQ(event.Create("Global\\EV_Orvikex.Exe"), 0u);
    // The runtime folder keeps other users out altogether.
    EXPECT_EQ(RunHelper({"asuser", nobody, "setevent", "Global\\EV_Orvikex.Exe"}), "5");

    // With the folder and a socket opened to everyone, the receiver still
    // refuses the datagram by its sender's credentials.
    namedobj::RunFolder run;
    namedobj::BoundSocket socket;
    ASSERT_EQ(socket.Bind(run, "probe"), 0u);
    ASSERT_EQ(chmod(RunFolderPath().c_str(), 0777), 0);
    ASSERT_EQ(chmod((RunFolderPath() + "/probe").c_str(), 0666), 0);
    ASSERT_EQ(chmod(scratch_.Path().c_str(), 0777), 0);

    EXPECT_EQ(RunHelper({"asuser", nobody, "send", "probe"}), "0");
    char buf[8];
    EXPECT_EQ(socket.Receive(buf, sizeof buf, nullptr), namedobj::Received::Refused);
    EXPECT_EQ(socket.Receive(buf, sizeof buf, nullptr), namedobj::Received::Nothing);
    EXPECT_EQ(namedobj::SendTo(run, "probe", "x", 1), 0u);
    EXPECT_EQ(socket.Receive(buf, sizeof buf, nullptr), namedobj::Received::Accepted);
}

// An operator of the system's group through a supplementary group only was
// once refused when the message was read after the sending program had
// ended, though the send had succeeded: the receiver looked the sender's
// groups up in /proc, where an ended process is no more. Who may send is
// decided at the send.
TEST_F(NamedObjects, AMemberThroughASupplementaryGroupIsHeardAfterTheSenderEnded)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run a helper as another user";
    const std::string nobody = "65534";
    ASSERT_EQ(chmod(scratch_.Path().c_str(), 0750), 0);
    namedobj::RunFolder run;
    ASSERT_EQ(run.Error(), 0u);
    struct stat st{};
    ASSERT_EQ(stat(RunFolderPath().c_str(), &st), 0);
    const std::string group = std::to_string(st.st_gid);
    ASSERT_NE(group, nobody);

    // A datagram to a socket of the runtime folder.
    namedobj::BoundSocket socket;
    ASSERT_EQ(socket.Bind(run, "probe"), 0u);
    EXPECT_EQ(RunHelper({"asmember", nobody, group, "send", "probe"}), "0");
    char buf[8];
    EXPECT_EQ(socket.Receive(buf, sizeof buf, nullptr), namedobj::Received::Accepted);

    // A reload signal: the wait starts only once the setter has ended.
    NamedEvent event;
    ASSERT_EQ(event.Create("Global\\EV_Orvikex.Exe"), 0u);
    EXPECT_EQ(RunHelper({"asmember", nobody, group, "setevent", "Global\\EV_Orvikex.Exe"}), "0");
    Counter counter;
    RegisteredWait wait;
    ASSERT_EQ(wait.Register(event, [&] { counter.Hit(); }), 0u);
    EXPECT_TRUE(counter.WaitFor(1));

    // A window message, read once the poster has ended.
    MessageRecorder window;
    ASSERT_TRUE(window.SetProp("Orvikex.Exe", 1));
    char handle[32];
    std::snprintf(handle, sizeof handle, "%lx", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(window.Handle())));
    EXPECT_EQ(RunHelper({"asmember", nobody, group, "post", handle, "8001", "0", "0"}), "0");
    EXPECT_TRUE(window.ProcessMessages());
    ASSERT_EQ(window.posted.size(), 1u);
    EXPECT_EQ(window.posted[0], 0x8001u);

    // Someone outside the group cannot send at all.
    EXPECT_EQ(RunHelper({"asuser", nobody, "send", "probe"}), "5");
}
