/*
 * Exercises windows from three sides: threads of this process, a foreign poll loop, and other
 * programs started as children. A Recorder keeps what reaches its hooks, and its callbacks steer
 * the loop, often ending Run once the wanted state is there. The fixture points ORVIK_ROOT at a
 * scratch folder, under which the entries of published windows land. Children report through
 * printed lines, which the tests wait for before they touch the child's window.
 */
#include "platform/ipc/window.h"

#include "platform/tests/childlines.h"
#include "platform/tests/scratch.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <sys/resource.h>
#include <chrono>
#include <thread>
#include <vector>

using namespace platform;

namespace {

std::string Helper() { return TestHelperProgram("platform_helper_objects"); }

// Gives a handle as bare lower-case hex without 0x, the form in which the helper prints its own,
// so that the two can be compared as text. FromHex goes the other way.
std::string Hex(HWND hwnd)
{
    char text[32];
    std::snprintf(text, sizeof text, "%lx", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(hwnd)));
    return text;
}

HWND FromHex(const std::string& text)
{
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::strtoull(text.c_str(), nullptr, 16)));
}

// A window that writes down what happens to it.
class Recorder : public Window {
public:
    std::vector<std::string> events;
    std::vector<MSG> posted;
    // Makes OnCloseQuery answer no, so that a WM_CLOSE leaves the window as it was.
    bool refuse_close = false;
    std::function<void(const MSG&)> on_posted;
    std::function<void(bool&)> on_idle;

protected:
    void OnMessage(MSG& msg, bool& handled) override
    {
        // Takes the application messages and leaves lower numbers, such as WM_TIMER and WM_CLOSE,
        // to go on to WndProc. The message is stored before the callback runs, so a callback that
        // looks at posted.size() counts the current one too.
        if (msg.message >= WM_APP) {
            posted.push_back(msg);
            handled = true;
            if (on_posted)
                on_posted(msg);
        }
    }
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // An answer that depends on lParam shows that the value made the whole round trip: 4 gives
        // 8 and 21 gives 42.
        if (message == WM_USER)
            return lParam * 2;
        return Window::WndProc(message, wParam, lParam);
    }
    bool OnCloseQuery() override
    {
        events.push_back("closequery");
        return !refuse_close;
    }
    void OnClose() override { events.push_back("close"); }
    void OnDestroy() override { events.push_back("destroy"); }
    void OnIdle(bool& done) override
    {
        // The base sets done to true, so it has to run first; otherwise it would undo a false set
        // by the callback.
        Window::OnIdle(done);
        if (on_idle)
            on_idle(done);
    }
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("ORVIK_ROOT", scratch_.Path().c_str(), 1); }
    ScratchFolder scratch_;
};

} // namespace

TEST_F(WindowTest, MessagesPostedFromManyThreadsArriveInEachThreadsOrder)
{
    Recorder window;
    constexpr int threads = 4, each = 1000;
    window.on_posted = [&](const MSG&) {
        // The 4000th message ends the loop, whichever thread it came from. The callback runs on
        // the thread inside Run, so posted needs no lock.
        if (window.posted.size() == threads * each)
            window.Terminate();
    };
    std::vector<std::thread> posters;
    for (int t = 0; t < threads; ++t)
        posters.emplace_back([&, t] {
            for (int i = 0; i < each; ++i)
                ASSERT_TRUE(PostMessage(window.Handle(), WM_APP + 1, static_cast<WPARAM>(t), i));
        });
    window.Run();
    for (auto& p : posters)
        p.join();

    ASSERT_EQ(window.posted.size(), static_cast<std::size_t>(threads * each));
    // next[t] is the lParam expected next from thread t. How the threads interleave is left open;
    // a lost, doubled or swapped message of one thread breaks its own count.
    std::vector<LPARAM> next(threads, 0);
    for (const MSG& m : window.posted) {
        EXPECT_EQ(m.hwnd, window.Handle());
        ASSERT_EQ(m.lParam, next[m.wParam]) << "thread " << m.wParam;
        ++next[m.wParam];
    }
}

TEST_F(WindowTest, SendMessageAnswersOnTheOwnThreadAtOnceAndFromOthersThroughTheLoop)
{
    Recorder window;
    // No loop is running here: on the owner thread the call goes straight to WndProc and returns
    // 8.
    EXPECT_EQ(SendMessage(window.Handle(), WM_USER, 0, 4), 8);
    EXPECT_TRUE(window.posted.empty()) << "sent messages do not pass the application's hook";

    LRESULT answer = 0;
    // SendMessage returns only when the loop has answered, so the quit is posted after the answer
    // is in. Its wParam, 5, becomes the result of Run.
    std::thread sender([&] {
        answer = SendMessage(window.Handle(), WM_USER, 0, 21);
        PostMessage(window.Handle(), WM_QUIT, 5, 0);
    });
    EXPECT_EQ(window.Run(), 5);
    sender.join();
    EXPECT_EQ(answer, 42);
}

TEST_F(WindowTest, SenderWaitingOnAWindowThatGoesGetsZero)
{
    auto window = std::make_unique<Recorder>();
    HWND hwnd = window->Handle();
    std::atomic<bool> queued{false};
    // Neither of the accepted answers, so a sender that returned without writing a result would be
    // noticed.
    LRESULT answer = -1;
    std::thread sender([&] {
        queued = true;
        answer = SendMessage(hwnd, WM_USER, 0, 21);
    });
    while (!queued)
        std::this_thread::yield();
    // The message may or may not have been queued yet: either way the
    // sender returns, with 0 when the window went first.
    window->Destroy();
    sender.join();
    EXPECT_TRUE(answer == 0 || answer == 42);
    EXPECT_FALSE(IsWindow(hwnd));
}

// The first WM_CLOSE is refused and leaves only a closequery. The WM_APP behind it lifts the
// refusal and posts a second WM_CLOSE, which runs through closequery, close and destroy and so
// ends Run without a call to Terminate.
TEST_F(WindowTest, CloseAsksThenClosesThenDestroysAndTheHandleDies)
{
    Recorder window;
    HWND hwnd = window.Handle();
    window.refuse_close = true;
    window.on_posted = [&](const MSG& m) {
        if (m.wParam == 1) { // after the refused close
            window.refuse_close = false;
            PostMessage(hwnd, WM_CLOSE, 0, 0);
        }
    };
    PostMessage(hwnd, WM_CLOSE, 0, 0);
    PostMessage(hwnd, WM_APP, 1, 0);
    window.Run();

    EXPECT_EQ(window.events, (std::vector<std::string>{"closequery", "closequery", "close", "destroy"}));
    EXPECT_TRUE(window.Destroyed());
    EXPECT_FALSE(IsWindow(hwnd));
    // The Recorder object still exists, but its handle left the registry at destruction, so
    // posting by handle fails.
    EXPECT_FALSE(PostMessage(hwnd, WM_APP, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(WindowTest, TerminateEndsTheLoopAndStillDestroys)
{
    Recorder window;
    window.on_idle = [&](bool&) { window.Terminate(3); };
    EXPECT_EQ(window.Run(), 3);
    // Terminate does not go through Close, hence neither closequery nor close is recorded.
    EXPECT_EQ(window.events, (std::vector<std::string>{"destroy"}));
}

TEST_F(WindowTest, IdleComesOnlyOnceTheQueueIsEmpty)
{
    Recorder window;
    for (int i = 0; i < 3; ++i)
        PostMessage(window.Handle(), WM_APP, static_cast<WPARAM>(i), 0);
    // Three messages wait before Run starts, so the first idle call must find all three handled.
    // Leaving done false brings the second call without a new message, and that one ends the loop
    // with idles at 2.
    std::size_t seen_at_first_idle = 0;
    int idles = 0;
    window.on_idle = [&](bool& done) {
        if (idles++ == 0) {
            seen_at_first_idle = window.posted.size();
            done = false; // asks to be called again without a message
        } else {
            window.Terminate();
        }
    };
    window.Run();
    EXPECT_EQ(seen_at_first_idle, 3u);
    EXPECT_EQ(idles, 2);
}

TEST_F(WindowTest, TimersFireUntilKilled)
{
    int proc_fires = 0, message_fires = 0;
    struct TimerWindow : Recorder {
        int* fires = nullptr;
        void OnTimer(UINT_PTR id) override
        {
            // Reached through WM_TIMER, because timer 7 is set without a function of its own;
            // timer 1 has one and never comes here.
            if (id == 7)
                ++*fires;
        }
    };
    TimerWindow timed;
    timed.fires = &message_fires;
    ASSERT_TRUE(timed.SetTimer(1, 2, [&] {
        if (++proc_fires == 3) {
            EXPECT_TRUE(timed.KillTimer(1));
            // A timer that is killed does not come back: the next posted
            // message is handled with the count still at 3.
            PostMessage(timed.Handle(), WM_APP, 0, 0);
        }
    }));
    ASSERT_TRUE(timed.SetTimer(7, 1));
    timed.on_posted = [&](const MSG&) {
        EXPECT_TRUE(timed.KillTimer(7));
        timed.Terminate();
    };
    timed.Run();
    EXPECT_EQ(proc_fires, 3);
    // Only a lower bound holds: intervals that pass while the loop is late are merged into one
    // firing, so the exact count depends on scheduling.
    EXPECT_GE(message_fires, 1);
    // Timer 1 was removed in its third firing, so killing it again finds nothing.
    EXPECT_FALSE(timed.KillTimer(1));
}

TEST_F(WindowTest, ForeignEventLoopRunsTheWindowThroughItsDescriptor)
{
    Recorder window;
    std::thread poster([&] { PostMessage(window.Handle(), WM_APP, 9, 0); });
    // One descriptor stands for posts and timers alike. The 30000 ms are a ceiling for a slow
    // machine, not a delay, since poll returns as soon as there is something to do.
    pollfd p{window.Fd(), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 30000), 1);
    poster.join();
    EXPECT_TRUE(window.ProcessMessages());
    ASSERT_EQ(window.posted.size(), 1u);
    EXPECT_EQ(window.posted[0].wParam, 9u);

    bool fired = false;
    window.SetTimer(1, 1, [&] { fired = true; });
    p.revents = 0;
    ASSERT_EQ(poll(&p, 1, 30000), 1);
    window.ProcessMessages();
    EXPECT_TRUE(fired);

    PostMessage(window.Handle(), WM_CLOSE, 0, 0);
    // False tells the foreign loop that the window is destroyed and that it should stop pumping.
    EXPECT_FALSE(window.ProcessMessages());
}

TEST_F(WindowTest, ProcessMessagesBetweenStepsTakesWhatHasComeEachTime)
{
    // A program that pumps between many small steps: the calls that find
    // nothing change nothing, and each call takes what came before it.
    Recorder window;
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(window.ProcessMessages());
    EXPECT_TRUE(window.posted.empty());

    PostMessage(window.Handle(), WM_APP, 1, 0);
    EXPECT_TRUE(window.ProcessMessages());
    ASSERT_EQ(window.posted.size(), 1u);
    std::thread([&] { PostMessage(window.Handle(), WM_APP, 2, 0); }).join();
    EXPECT_TRUE(window.ProcessMessages());
    ASSERT_EQ(window.posted.size(), 2u);
    EXPECT_EQ(window.posted[1].wParam, 2u);

    int fired = 0;
    ASSERT_TRUE(window.SetTimer(3, 1, [&] { ++fired; }));
    // Several 1 ms intervals pass in these 5 ms, yet one pump fires the timer once. The second
    // sleep shows that a killed timer adds nothing to that count.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(window.ProcessMessages());
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(window.KillTimer(3));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(window.ProcessMessages());
    EXPECT_EQ(fired, 1);
}

TEST_F(WindowTest, FullQueueRefusesFurtherPosts)
{
    Recorder window;
    // Nothing pumps here, so the queue only grows and the post after the limit is the first to be
    // refused.
    for (std::size_t i = 0; i < MESSAGE_QUEUE_LIMIT; ++i)
        ASSERT_TRUE(PostMessage(window.Handle(), WM_APP, 0, 0));
    EXPECT_FALSE(PostMessage(window.Handle(), WM_APP, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_QUOTA);
}

TEST_F(WindowTest, FindWindowByPropSeesOwnWindowsByNameWithoutCase)
{
    Recorder first, second;
    EXPECT_EQ(FindWindowByProp("Orvikex.Exe"), nullptr);
    ASSERT_TRUE(SetProp(second.Handle(), "Orvikex.Exe", 1));
    // The first window is also the older one and would win the search if its zero counted.
    ASSERT_TRUE(first.SetProp("Orvikex.Exe", 0)); // a zero value does not count
    EXPECT_EQ(FindWindowByProp("ORVIKEX.EXE"), second.Handle());
    EXPECT_EQ(GetProp(second.Handle(), "orvikex.exe"), 1u);
    EXPECT_EQ(RemoveProp(second.Handle(), "Orvikex.Exe"), 1u);
    EXPECT_EQ(FindWindowByProp("Orvikex.Exe"), nullptr);
    // A newline would split the name over two lines of the properties file, so it is refused.
    EXPECT_FALSE(second.SetProp("two\nlines", 1));
}

// The number of descriptors this process holds open.
std::size_t OpenDescriptors()
{
    // The iterator holds a descriptor on the folder itself and counts it too. That is the same in
    // each call, so two results can be compared.
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

TEST_F(WindowTest, PropertiesThatCannotBeWrittenFailAndLeakNoDescriptor)
{
    Recorder window;
    // With value 1 the file would be 4099 bytes: the digit, a tab, 4096 letters and a newline.
    // That is far above the limit of 64 set below, so the write stops partway.
    const std::string name(4096, 'N');
    // A file size limit stands in for a full disk: writes past it fail
    // with EFBIG once SIGXFSZ is ignored.
    struct sigaction ignore {}, saved {};
    // The default action of SIGXFSZ ends the process before the failed write could be seen.
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &saved), 0);
    rlimit old_limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    rlimit small = old_limit;
    // Only the soft limit is lowered, because an ordinary process can raise that one again up to
    // the hard limit.
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The first try may open what the window keeps open anyway.
    bool any_set = window.SetProp(name, 1);
    const std::size_t before = OpenDescriptors();
    for (int i = 0; i < 20; ++i)
        any_set = window.SetProp(name, 1) || any_set;
    // Read before the limit is restored, as later calls may change it. The checks wait until after
    // the restoring, since a failure report written to a file would meet the limit as well.
    const DWORD error = GetLastError();
    const std::size_t after = OpenDescriptors();
    setrlimit(RLIMIT_FSIZE, &old_limit);
    sigaction(SIGXFSZ, &saved, nullptr);

    EXPECT_FALSE(any_set);
    EXPECT_NE(error, 0u);
    EXPECT_EQ(after, before);
    EXPECT_EQ(GetProp(window.Handle(), name), 0u); // the refused value is not kept
    EXPECT_TRUE(window.SetProp(name, 1)); // and with room again it is written
}

TEST_F(WindowTest, WindowOfAnotherProgramIsFoundReachedAndClosedInOrder)
{
    ChildLines child;
    ASSERT_EQ(child.Start({Helper(), "window", "Orvikex.Exe"}), 0u);
    std::string ready = child.WaitLine("ready ");
    ASSERT_FALSE(ready.empty());
    // Skips the six characters of "ready "; the rest is the handle in hex.
    HWND hwnd = FromHex(ready.substr(6));

    EXPECT_EQ(FindWindowByProp("orvikex.exe"), hwnd);
    EXPECT_EQ(FindWindowByProp("Orvikdb.Exe"), nullptr);
    EXPECT_TRUE(IsWindow(hwnd));
    ASSERT_TRUE(PostMessage(hwnd, 0x8002, 3, -4));
    EXPECT_EQ(child.WaitLine("msg "), "msg 8002 3 -4");
    // A result cannot be brought back from another program, so the call answers 0 and says why in
    // the last error.
    EXPECT_EQ(SendMessage(hwnd, WM_USER, 0, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);

    ASSERT_TRUE(PostMessage(hwnd, WM_CLOSE, 0, 0));
    EXPECT_EQ(child.WaitLine(""), "close");
    EXPECT_EQ(child.WaitLine(""), "destroy");
    EXPECT_EQ(child.WaitExit(), 0);
    EXPECT_EQ(FindWindowByProp("Orvikex.Exe"), nullptr);
    EXPECT_FALSE(PostMessage(hwnd, WM_CLOSE, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(WindowTest, KilledProgramIsNeverFoundAndItsEntriesGo)
{
    ChildLines child;
    ASSERT_EQ(child.Start({Helper(), "window", "Orviklis.Exe"}), 0u);
    std::string ready = child.WaitLine("ready ");
    ASSERT_FALSE(ready.empty());
    HWND hwnd = FromHex(ready.substr(6));
    ASSERT_EQ(FindWindowByProp("Orviklis.Exe"), hwnd);

    // SIGKILL lets the child run no teardown, so its socket and properties file stay behind. The
    // wait comes before the search because an ended child that was not waited for still answers
    // signal 0.
    kill(child.Pid(), SIGKILL);
    child.WaitExit();
    EXPECT_EQ(FindWindowByProp("Orviklis.Exe"), nullptr);
    EXPECT_FALSE(IsWindow(hwnd));
    // The search that found nothing has also swept the dead program's entries; no name may still
    // begin with "window.".
    for (const auto& e : std::filesystem::directory_iterator(scratch_ / "run"))
        EXPECT_NE(e.path().filename().string().rfind("window.", 0), 0u) << e.path();

    // A program of the same name started again is found.
    ChildLines again;
    ASSERT_EQ(again.Start({Helper(), "window", "Orviklis.Exe"}), 0u);
    ready = again.WaitLine("ready ");
    ASSERT_FALSE(ready.empty());
    EXPECT_EQ(Hex(FindWindowByProp("Orviklis.Exe")), ready.substr(6));
    ChildLines poster;
    // A third program posts by the handle text alone. Message 10 is hexadecimal, which is
    // WM_CLOSE, so the found window closes itself.
    ASSERT_EQ(poster.Start({Helper(), "post", ready.substr(6), "10", "0", "0"}), 0u);
    EXPECT_EQ(poster.WaitLine(""), "0");
    EXPECT_EQ(again.WaitLine(""), "close");
    EXPECT_EQ(again.WaitExit(), 0);
}
