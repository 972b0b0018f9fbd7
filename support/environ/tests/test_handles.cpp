/*
 * Runs the single-instance handles of a worker both across processes and inside the test's own
 * process. One program name gives three claims: a mutex, a window property and an event whose
 * setting is posted to the window as a reload message. The process tests start a helper program,
 * read the lines it prints, and then act on it from outside through the property and the event.
 * The in-process tests call Initialize() directly to see which claims remain when a later one
 * fails. Those need TheEnviron to point at a live environment for as long as the handles exist.
 */
#include "support/environ/handles.h"

#include "platform/ipc/named_event.h"
#include "platform/ipc/named_mutex.h"
#include "platform/ipc/window.h"
#include "support/environ/environ.h"
#include "support/environ/secured_event.h"

#include "support/tests/worker_testutil.h"

#include <csignal>

using namespace platform;

namespace {

// Text without hex digits gives 0 from strtoull and so a null handle, which the tests reject with
// ASSERT_NE before using it.
HWND FromHex(const std::string& text)
{
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::strtoull(text.c_str(), nullptr, 16)));
}

class Handles : public WorkerTest {
protected:
    // Starts a worker and waits until it has claimed its names; its handle.
    HWND StartWorker(ChildLines& child, const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> argv{Worker(), "run"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        // EXPECT and not ASSERT, because a googletest ASSERT returns without a value and this
        // function must return one. Callers check the handle instead.
        EXPECT_EQ(child.Start(argv), 0u);
        std::string ready = child.WaitLine("ready ");
        EXPECT_FALSE(ready.empty()) << "the worker did not start";
        // "ready " is six characters long, so substr(6) leaves the bare handle: "ready 1a2b" gives
        // 0x1a2b. Without the line the null handle tells the caller that no worker is there.
        return ready.empty() ? nullptr : FromHex(ready.substr(6));
    }

    // Sets an event from a process of its own.
    std::string SetFromAnotherProcess(const std::string& name)
    {
        // The result is the error number as text, "0" for success. The empty prefix in WaitLine
        // takes the next line whatever it says.
        ChildLines setter;
        EXPECT_EQ(setter.Start({Worker(), "setevent", name}), 0u);
        std::string result = setter.WaitLine("");
        setter.WaitExit();
        return result;
    }

    // An ASSERT here leaves just this helper, not the test that called it. WaitExit() is then
    // skipped.
    void CloseWorker(ChildLines& child, HWND hwnd)
    {
        ASSERT_TRUE(PostMessage(hwnd, WM_CLOSE, 0, 0));
        EXPECT_EQ(child.WaitExit(), 0);
    }
};

// A window of this process that hands its posted messages to a test.
class Catcher : public Window {
public:
    std::vector<MSG> caught;

protected:
    // Terminate() ends the loop at the first message, so Run() in the test returns with exactly
    // one message caught instead of blocking.
    void OnMessage(MSG& msg, bool& handled) override
    {
        caught.push_back(msg);
        handled = true;
        Terminate();
    }
};

} // namespace

TEST_F(Handles, SecondCopyFailsOnTheMutexAndLeavesTheFirstAlone)
{
    ChildLines first;
    HWND hwnd = StartWorker(first);
    ASSERT_NE(hwnd, nullptr);

    ChildLines second;
    ASSERT_EQ(second.Start({Worker(), "run"}), 0u);
    EXPECT_EQ(second.WaitExit(), 1);
    EXPECT_TRUE(LogHasInOrder({"Created mutex Global\\Orvikex.Exe",
                               "CreateMutex FAILURE for Global\\Orvikex.Exe: error 183",
                               "Failed to initialize handles"}));

    // The first copy still runs with its window, property and event.
    EXPECT_EQ(FindWindowByProp("Orvikex.Exe"), hwnd);
    // Setting the event and seeing the first copy answer shows that the second copy's failed start
    // did not take over or close the event.
    EXPECT_EQ(SetFromAnotherProcess("Global\\EV_Orvikex.Exe"), "0");
    EXPECT_EQ(first.WaitLine("reload "), "reload 1 0 0");
    CloseWorker(first, hwnd);
}

TEST_F(Handles, EverySetOfTheEventFromAnotherProcessPostsOneReload)
{
    ChildLines worker;
    HWND hwnd = StartWorker(worker);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(SetFromAnotherProcess("Global\\EV_Orvikex.Exe"), "0");
    // The answer is awaited before the next set. An event that is already set does not remember a
    // second set, so two quick ones could give a single reload.
    EXPECT_EQ(worker.WaitLine("reload "), "reload 1 0 0");
    EXPECT_EQ(SetFromAnotherProcess("Global\\EV_Orvikex.Exe"), "0");
    EXPECT_EQ(worker.WaitLine("reload "), "reload 2 0 0");
    CloseWorker(worker, hwnd);
    EXPECT_TRUE(LogHasInOrder({"Reload 1", "Reload 2"}));
}

TEST_F(Handles, CloseFromAnotherProcessEndsTheWorkerInOrderAndFreesItsNames)
{
    ChildLines worker;
    HWND started = StartWorker(worker);
    ASSERT_NE(started, nullptr);
    HWND hwnd = FindWindowByProp("Orvikex.Exe");
    ASSERT_EQ(hwnd, started);
    EXPECT_TRUE(IsNamedMutexHeld("Global\\Orvikex.Exe"));

    // Posted by hand instead of through CloseWorker(), because the two lines printed on the way
    // out must be read and compared in order before the exit.
    ASSERT_TRUE(PostMessage(hwnd, WM_CLOSE, 0, 0));
    EXPECT_EQ(worker.WaitLine(""), "close");
    EXPECT_EQ(worker.WaitLine(""), "destroy");
    EXPECT_EQ(worker.WaitExit(), 0);
    EXPECT_TRUE(LogHasInOrder({"About to close...", "Orvikex.Exe quit!"}));

    EXPECT_EQ(FindWindowByProp("Orvikex.Exe"), nullptr);
    EXPECT_FALSE(IsNamedMutexHeld("Global\\Orvikex.Exe"));
    EXPECT_EQ(SetNamedEvent("Global\\EV_Orvikex.Exe"), ERROR_FILE_NOT_FOUND);
}

TEST_F(Handles, KilledWorkerIsNotFoundAndStartsAgain)
{
    ChildLines worker;
    HWND hwnd = StartWorker(worker, {"--name", "Orvikdb.Exe"});
    ASSERT_NE(hwnd, nullptr);
    ASSERT_EQ(FindWindowByProp("Orvikdb.Exe"), hwnd);

    // SIGKILL cannot be caught, so no cleanup of the worker runs. WaitExit() then makes sure that
    // the process is gone before its window is looked up.
    kill(worker.Pid(), SIGKILL);
    worker.WaitExit();
    EXPECT_EQ(FindWindowByProp("Orvikdb.Exe"), nullptr);

    // Nothing of the killed copy blocks the next one.
    ChildLines again;
    HWND second = StartWorker(again, {"--name", "Orvikdb.Exe"});
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(FindWindowByProp("Orvikdb.Exe"), second);
    EXPECT_EQ(SetFromAnotherProcess("Global\\EV_Orvikdb.Exe"), "0");
    EXPECT_EQ(again.WaitLine("reload "), "reload 1 0 0");
    CloseWorker(again, second);
}

TEST_F(Handles, WorkerAboveTheMemoryLimitClosesItself)
{
    ChildLines worker;
    // The test posts no WM_CLOSE here; the limit of 1 alone has to bring the worker to the same
    // orderly end as a close from outside.
    ASSERT_NE(StartWorker(worker, {"--limit", "1"}), nullptr);
    EXPECT_EQ(worker.WaitLine(""), "close");
    EXPECT_EQ(worker.WaitLine(""), "destroy");
    EXPECT_EQ(worker.WaitExit(), 0);
    EXPECT_TRUE(LogHasInOrder({"CheckWorkingMemory() error 8", "About to close...", "Orvikex.Exe quit!"}));
}

TEST_F(Handles, InitializeClaimsTheThreeNamesAndTheEventPostsReload)
{
    cENVIRON env;
    TheEnviron = &env;
    {
        // The window is declared before the handles and so destroyed after them: the handles
        // release their claims while the window still exists.
        Catcher window;
        cHANDLES handles;
        ASSERT_TRUE(handles.Initialize(window.Handle(), "Orvikcpy.Exe"));
        EXPECT_TRUE(handles.Mutex && handles.Mutex->Owned());
        EXPECT_TRUE(handles.ReloadEvent && handles.ReloadWait && handles.ReloadWait->IsRegistered());
        EXPECT_EQ(GetProp(window.Handle(), "Orvikcpy.Exe"), 1u);
        EXPECT_EQ(FindWindowByProp("Orvikcpy.Exe"), window.Handle());

        // The message may be queued before Run() starts or arrive while it waits; in both cases
        // the loop ends with it.
        ASSERT_EQ(SetNamedEvent("Global\\EV_Orvikcpy.Exe"), 0u);
        window.Run();
        ASSERT_EQ(window.caught.size(), 1u);
        EXPECT_EQ(window.caught[0].message, 0x8001u);
        EXPECT_EQ(window.caught[0].wParam, 0u);
        EXPECT_EQ(window.caught[0].lParam, 0);
    }
    // Gone with the object: the names are free again.
    EXPECT_FALSE(IsNamedMutexHeld("Global\\Orvikcpy.Exe"));
    EXPECT_EQ(SetNamedEvent("Global\\EV_Orvikcpy.Exe"), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(LogHasInOrder({"Created mutex Global\\Orvikcpy.Exe"}));
    TheEnviron = nullptr;
}

TEST_F(Handles, EachFailedClaimLogsItsLineAndLeavesWhatItShould)
{
    cENVIRON env;
    TheEnviron = &env;
    Window window;

    {
        // The mutex exists: its handle stays, nothing else is claimed.
        cHANDLES first;
        ASSERT_TRUE(first.Initialize(window.Handle(), "Orviklis.Exe"));
        // A window of its own, since the first one already carries the property and could not show
        // that the second claim set none.
        Window other;
        cHANDLES second;
        EXPECT_FALSE(second.Initialize(other.Handle(), "Orviklis.Exe"));
        EXPECT_TRUE(second.Mutex && second.Mutex->IsOpen() && !second.Mutex->Owned());
        EXPECT_EQ(second.ReloadEvent, nullptr);
        EXPECT_EQ(GetProp(other.Handle(), "Orviklis.Exe"), 0u);
        EXPECT_TRUE(LogHasInOrder({"CreateMutex FAILURE for Global\\Orviklis.Exe: error 183"}));
    }
    {
        // No window to carry the property: the mutex is closed again.
        cHANDLES handles;
        // The mutex is claimed before the property, so this failure has one claim to undo. The
        // event comes last, as the next block shows.
        EXPECT_FALSE(handles.Initialize(nullptr, "Orvikex.Exe"));
        EXPECT_EQ(handles.Mutex, nullptr);
        EXPECT_FALSE(IsNamedMutexHeld("Global\\Orvikex.Exe"));
        EXPECT_TRUE(LogHasInOrder({"SetProp error 1400"}));
    }
    {
        // The event has another owner: the mutex is closed, the property stays.
        DWORD error = 0;
        auto taken = CreateSecuredEvent("Global\\EV_Orvikdb.Exe", error);
        ASSERT_NE(taken, nullptr) << error;
        cHANDLES handles;
        EXPECT_FALSE(handles.Initialize(window.Handle(), "Orvikdb.Exe"));
        EXPECT_EQ(handles.Mutex, nullptr);
        EXPECT_EQ(handles.ReloadEvent, nullptr);
        EXPECT_FALSE(IsNamedMutexHeld("Global\\Orvikdb.Exe"));
        EXPECT_EQ(GetProp(window.Handle(), "Orvikdb.Exe"), 1u);
        EXPECT_EQ(FindWindowByProp("Orvikdb.Exe"), window.Handle());
        EXPECT_TRUE(LogHasInOrder({"CreateEvent error 183"}));

        // While taken is alive the name must stay in use: the failed Initialize() may not release
        // an event it does not own.
        EXPECT_EQ(CreateSecuredEvent("Global\\EV_Orvikdb.Exe", error), nullptr);
        EXPECT_EQ(error, ERROR_ALREADY_EXISTS);
    }
    {
        cHANDLES never_initialized; // releases nothing it does not hold
    }
    // env is a local object, so the global pointer is cleared before it goes.
    TheEnviron = nullptr;
}
