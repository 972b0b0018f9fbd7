// Worker threads in the manner of the class library's TThread.
//
// A TThread is always created suspended: the system thread exists (it has
// its ThreadID) but Execute does not run until Resume. The owner gives the
// object its data first, then resumes it, and stops it with Terminate (a
// request that Execute is expected to watch through Terminated) and WaitFor.
//
// Ownership:
// - FreeOnTerminate false (the default): the owner deletes the object. The
//   destructor asks the thread to terminate and waits for its end. Because a
//   derived class's members are destroyed before this base destructor runs,
//   a thread whose Execute may still use them must be stopped (Terminate,
//   WaitFor) before delete, by the owner or by the derived destructor.
// - FreeOnTerminate true: the object deletes itself right after Execute
//   returns; after Resume the owner must not touch it again (no WaitFor).
//
// A thread that is destroyed without having been resumed never runs Execute.
// WaitFor on a thread that was never resumed returns at once, instead of
// waiting for ever for a start that nobody will make.
#pragma once

#include "platform/base/winerror.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

class TThread {
public:
    // Creates the system thread, suspended. Throws std::system_error when the
    // system cannot create a thread.
    TThread();
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Lets Execute run. Does nothing when the thread already runs or ran.
    void Resume();
    // Sets the terminate request; Execute decides when to end.
    void Terminate();
    bool Terminated() const { return terminated_.load(); }

    // Waits for Execute to end and returns ReturnValue.
    DWORD WaitFor();
    // Waits up to timeout_ms (INFINITE: without limit) for Execute to end:
    // WAIT_OBJECT_0 when it has ended (or never started), WAIT_TIMEOUT.
    DWORD WaitForEnd(DWORD timeout_ms);

    bool FreeOnTerminate() const { return free_on_terminate_.load(); }
    void SetFreeOnTerminate(bool value) { free_on_terminate_.store(value); }

    int ReturnValue() const { return return_value_.load(); }
    void SetReturnValue(int value) { return_value_.store(value); }

    // The system's id of the thread (as GetCurrentThreadId gives it inside).
    DWORD ThreadID() const { return thread_id_; }
    // True until Resume was called.
    bool Suspended() const;
    // True once Execute has returned.
    bool Finished() const;
    // The exception that ended Execute, or none.
    std::exception_ptr FatalException() const;

protected:
    // The thread's body. It should end soon after Terminated becomes true.
    virtual void Execute() = 0;

private:
    void ThreadProc();

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool started_ = false;    // Resume was called
    bool released_ = false;   // the thread may leave its start gate
    bool finished_ = false;   // Execute has returned (or will never run)
    bool have_id_ = false;
    DWORD thread_id_ = 0;
    std::exception_ptr fatal_;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> free_on_terminate_{false};
    std::atomic<int> return_value_{0};
    std::thread thread_;      // last: started once the members above exist
};

// The calling thread's system id.
DWORD GetCurrentThreadId();

// Suspends the calling thread for ms milliseconds.
void Sleep(DWORD ms);

// Names the calling thread for debuggers and process listings (what the
// debuggers' thread-naming exception does on Windows): the name's first 15
// bytes, as the system keeps them.
void SetCurrentThreadName(const std::string& name);

} // namespace platform
