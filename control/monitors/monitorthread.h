// The worker threads of the monitor and live log windows.
//
// cUITHREAD runs a body until it is told to end. A body never waits for
// the window: it hands its results over through queued calls. So a window
// can stop its thread at any moment: Stop tells the body to end and waits
// for the thread while the event loop keeps serving.
//
// cMONITORTHREAD is the file monitors' thread: one pass over the folders
// each time a pass is asked for, looking for a request every 100 ms.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

class cUITHREAD {
public:
    // The body gets the flag that tells it to end.
    using cBODY = std::function<void(const std::atomic<bool>& terminated)>;

    explicit cUITHREAD(cBODY body);
    // Stops the thread (as Stop).
    ~cUITHREAD();
    cUITHREAD(const cUITHREAD&) = delete;
    cUITHREAD& operator=(const cUITHREAD&) = delete;

    // Tells the body to end and waits for the thread, serving the
    // application's events meanwhile unless told not to (a window being
    // destroyed, whose owner may be half gone). Harmless when it has ended.
    void Stop(bool serve_events = true);
    // Sleeps up to ms, waking early once the thread is told to end; false
    // then.
    static bool Nap(const std::atomic<bool>& terminated, int ms);

private:
    std::atomic<bool> terminated_{false};
    std::atomic<bool> ended_{false};
    std::thread thread_;
};

class cMONITORTHREAD {
public:
    // The pass gets the flag that tells it to stop early.
    using cPASS = cUITHREAD::cBODY;

    // Starts the thread; the first pass runs at once.
    explicit cMONITORTHREAD(cPASS pass);

    // Asks for a pass; one asked for while a pass runs follows it.
    void RequestPass() { IdleFlag = false; }
    void Stop(bool serve_events = true) { thread_.Stop(serve_events); }
    // True while no pass is asked for or running.
    bool IsIdle() const { return IdleFlag && !running_; }

    // False: a pass is asked for.
    std::atomic<bool> IdleFlag{false};

private:
    void Execute(const std::atomic<bool>& terminated);

    cPASS pass_;
    std::atomic<bool> running_{false};
    cUITHREAD thread_; // last: it starts once the members above exist
};
