// The hidden main window of a program and its message loop.
//
// A Window is a top-level window without anything on screen: a message
// queue that any thread of the process posts to, timers, an idle hook, and
// the close and destroy order of the class library's main form:
//
//   WM_CLOSE -> OnCloseQuery (may refuse) -> OnClose -> Destroy:
//   OnDestroy -> the window's published properties and its handle go ->
//   Run returns.
//
// Other programs reach a window through its properties: the first SetProp
// publishes the window in the runtime folder ($ORVIK_ROOT/run) as a
// datagram socket "window.<pid>.<id>" (mode 0660) and a file of its
// properties beside it. FindWindowByProp in any program finds it there,
// and never one whose program has ended (its pid must be alive and its
// socket must answer). PostMessage to such a handle sends a datagram, which
// the owner takes only from root, its own user or the system's group
// (decided when it is sent, namedobj.h), and queues as a posted message.
//
// A program with its own event loop (Qt) watches Fd() for reading and calls
// ProcessMessages when it is ready, in place of Run; its own loop then
// stands for the idle hook.
//
// A handle (HWND) is the owner's pid in the upper 32 bits and a number of
// the window in the lower ones; it means the same in every process.
#pragma once

#include "platform/proc/application.h"
#include "platform/base/winerror.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

namespace detail {
struct WindowCore;
}

using UINT = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using UINT_PTR = std::uintptr_t;

enum : UINT {
    WM_NULL = 0x0000,
    WM_DESTROY = 0x0002,
    WM_CLOSE = 0x0010,
    WM_QUIT = 0x0012,
    WM_TIMER = 0x0113,
    WM_USER = 0x0400,
    WM_APP = 0x8000,
};

struct MSG {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// Messages waiting in one window's queue at most; PostMessage beyond it
// fails with ERROR_NOT_ENOUGH_QUOTA, as a full Windows queue does.
constexpr std::size_t MESSAGE_QUEUE_LIMIT = 10000;

class Window {
public:
    // Creates the window on the calling thread, which owns it: Run,
    // ProcessMessages, Close and Destroy belong to that thread. The first
    // window of the process becomes the application's main window
    // (App().MainWindow). Throws std::system_error when the system has no
    // descriptors left for it.
    Window();
    // A window still alive here is taken down without OnDestroy (the
    // derived part is gone already): a derived window that has work in
    // OnDestroy calls Destroy before its own members go.
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    HWND Handle() const;

    // The message loop: handles posted and sent messages and timers, calls
    // OnIdle whenever the queue has run empty, and returns once the window
    // is destroyed or Terminate was called (a window still alive is then
    // destroyed: OnDestroy runs). The result is the exit code given to
    // Terminate or a posted WM_QUIT, else 0.
    int Run();
    // Handles everything pending without waiting (Application's
    // ProcessMessages; also what a foreign event loop calls when Fd() is
    // readable). False once the window is destroyed.
    bool ProcessMessages();
    // Readable whenever a message, a remote message or a timer is due.
    int Fd() const;

    // The class library's Close: what a WM_CLOSE does.
    void Close();
    // Destroys the window now: OnDestroy, then the properties are withdrawn,
    // the handle becomes invalid, timers stop and senders still waiting in
    // SendMessage get 0. Harmless once destroyed.
    void Destroy();
    bool Destroyed() const;
    // Application's Terminate: Run returns after the message in hand.
    void Terminate(int exit_code = 0);

    // SetTimer/KillTimer: every elapse_ms (at least 1) the timer fires:
    // proc runs when given, else WM_TIMER with wParam = id goes through
    // OnMessage and WndProc (the default WndProc calls OnTimer). A due timer
    // fires once however late it is; setting an existing id restarts it.
    // Any thread may call them.
    bool SetTimer(UINT_PTR id, UINT elapse_ms, std::function<void()> proc = {});
    bool KillTimer(UINT_PTR id);

    // Window properties (names are 1253 text, compared without case). The
    // first one publishes the window to other programs; see the top.
    // SetProp returns false with the last error set when the window cannot
    // be published (the property is not kept then).
    bool SetProp(const std::string& name, std::uintptr_t value);
    std::uintptr_t GetProp(const std::string& name) const;
    std::uintptr_t RemoveProp(const std::string& name);

protected:
    // Sees every posted message (not sent ones) before the window does, as
    // the application's OnMessage event; handled = true stops it there.
    virtual void OnMessage(MSG& msg, bool& handled);
    // The window procedure. The default closes on WM_CLOSE, calls OnTimer on
    // WM_TIMER and answers 0.
    virtual LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual bool OnCloseQuery();
    virtual void OnClose();
    virtual void OnDestroy();
    // Called when the queue has run empty; done = false asks to be called
    // again at once instead of waiting for the next message.
    virtual void OnIdle(bool& done);
    virtual void OnTimer(UINT_PTR id);

private:
    friend LRESULT SendMessage(HWND, UINT, WPARAM, LPARAM);

    bool Pump();
    // True when nothing waits: no wake-up, datagram or queued message, no
    // timer due.
    bool Quiet() const;
    LRESULT Dispatch(MSG msg, bool sent);
    void TearDown();

    std::shared_ptr<detail::WindowCore> core_;
    bool destroying_ = false;
    bool destroyed_ = false;
    bool terminated_ = false;
    int exit_code_ = 0;
};

// PostMessage to any window: of this process (any thread may post), or of
// another program (a datagram to its socket). False with the last error:
// ERROR_INVALID_WINDOW_HANDLE (1400) for a window that does not exist (any
// more), ERROR_ACCESS_DENIED, ERROR_NOT_ENOUGH_QUOTA (a full queue).
bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// SendMessage to a window of this process: on the window's own thread the
// window procedure runs at once; from another thread the message is queued
// and the caller waits for its answer (0 when the window goes meanwhile).
// Windows of other programs answer 0 with ERROR_NOT_SUPPORTED.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// True for a live window of this process or a live published window of
// another program.
bool IsWindow(HWND hwnd);

// SetProp/GetProp/RemoveProp by handle, for windows of this process (a
// handle of another program fails with ERROR_ACCESS_DENIED).
bool SetProp(HWND hwnd, const std::string& name, std::uintptr_t value);
std::uintptr_t GetProp(HWND hwnd, const std::string& name);
std::uintptr_t RemoveProp(HWND hwnd, const std::string& name);

// The first top-level window that carries a non-zero property of that name:
// windows of this process first (in creation order), then published windows
// of other programs that still run. Null when none does. Entries that
// programs left behind when they were killed are removed on the way.
HWND FindWindowByProp(const std::string& name);
// The same for a property of exactly that value (non-zero).
HWND FindWindowByPropValue(const std::string& name, std::uintptr_t value);
// The same among the windows of one process alone (null for pid 0), so that
// a window that another program published under the same property never
// hides the one looked for.
HWND FindWindowByPropOfProcess(const std::string& name, DWORD pid);

} // namespace platform
