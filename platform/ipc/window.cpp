/*
 * Gives each window a message queue served by the thread that made it, timers, and named
 * properties by which other programs find it. Posts from this process enter the queue and ring an
 * eventfd; posts from other programs arrive at a socket bound when the first property is set. One
 * epoll descriptor joins these with the timerfd, so Run or a foreign loop can wait on it and Pump
 * then handles due timers before queued messages. A handle holds pid and window number, which
 * decides between the registry and the run folder. Handlers run without the core's mutex held.
 */
#include "platform/ipc/window.h"

#include "platform/ipc/namedobj.h"
#include "platform/base/text.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <random>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

static_assert(sizeof(void*) == 8, "a window handle carries a pid and a number");

namespace platform {

namespace {

using Clock = std::chrono::steady_clock; // CLOCK_MONOTONIC, as the timerfd

// A message as it travels between programs.
struct Wire {
    // With these widths the struct is 24 bytes without padding, and the receiver takes a datagram
    // only if it has this exact size and these first four bytes. A change of layout cuts off
    // programs built with the old one.
    char magic[4];
    std::uint32_t message;
    std::uint64_t wparam;
    std::int64_t lparam;
};
constexpr char WIRE_MAGIC[4] = {'O', 'R', 'V', 'M'};

// The pid fills the upper 32 bits and the number the lower ones: pid 1200 (0x4b0) with number 0x1f
// gives 0x4b00000001f. HandlePid and HandleId take it apart again.
HWND MakeHandle(std::uint32_t pid, std::uint32_t id)
{
    return reinterpret_cast<HWND>((static_cast<std::uintptr_t>(pid) << 32) | id);
}

std::uint32_t HandlePid(HWND hwnd) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(hwnd) >> 32); }
std::uint32_t HandleId(HWND hwnd) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(hwnd)); }

// Pid 1200 and number 0x1f give "window.1200.0000001f". FindCarrier parses this form back and
// compares it, so both places must change together.
std::string SocketEntry(std::uint32_t pid, std::uint32_t id)
{
    char name[48];
    std::snprintf(name, sizeof name, "window.%u.%08x", pid, id);
    return name;
}

std::string PropsEntry(std::uint32_t pid, std::uint32_t id) { return SocketEntry(pid, id) + ".props"; }

// Window numbers start at a random value, so that a number seen in a
// handle of a program that has ended is not met again under a reused pid.
std::uint32_t NextWindowId()
{
    static std::atomic<std::uint32_t> next{std::random_device{}()};
    std::uint32_t id;
    // The counter may start anywhere and wraps from 0xffffffff to 0; then the loop takes one more,
    // and the next window gets 1.
    do {
        id = next.fetch_add(1);
    } while (id == 0);
    return id;
}

bool SameName(const std::string& a, const std::string& b) { return OrdinalCompareNoCase(a, b) == 0; }

bool ProcessAlive(std::uint32_t pid)
{
    // Signal 0 only checks for the process. EPERM means that it exists but belongs to someone
    // else, which counts as alive. Pid 0 is excluded because kill would take it as the caller's
    // process group.
    return pid != 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

// A properties file: one "value TAB name" line per property.
std::string FormatProps(const std::vector<std::pair<std::string, std::uintptr_t>>& props)
{
    // A property Orvikex.Exe with value 1 becomes the digit 1, a tab, the name and a newline.
    // SetProp refuses names that would break this form.
    std::string text;
    for (const auto& [name, value] : props) {
        text += std::to_string(value);
        text += '\t';
        text += name;
        text += '\n';
    }
    return text;
}

bool PropsCarry(const std::string& text, const std::string& name, std::uintptr_t want)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            break; // a cut line is not trusted
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        std::size_t tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        // The number parse stops at the tab. For the line of Orvikex.Exe with value 1, a search
        // for orvikex.exe with want 0 matches; with want 2 it goes on to the next line, and a
        // stored 0 matches no search.
        unsigned long long value = std::strtoull(line.c_str(), nullptr, 10);
        if (value != 0 && (want == 0 || value == want) && SameName(line.substr(tab + 1), name))
            return true;
    }
    return false;
}

bool ReadEntry(const namedobj::RunFolder& run, const std::string& entry, std::string& text)
{
    // O_NOFOLLOW makes the open fail if the entry is a symbolic link. A false result means only
    // that the entry could not be opened.
    int fd = openat(run.Fd(), entry.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    text.clear();
    char buf[4096];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    return true;
}

// Writes an entry whole: a temporary file renamed over it.
bool WriteEntry(const namedobj::RunFolder& run, const std::string& entry, const std::string& text)
{
    // Readers see either the old file or the new one, as a rename within one folder replaces the
    // entry in a single step. O_EXCL keeps two writers from sharing a temporary file.
    const std::string tmp = namedobj::TemporaryEntryName();
    int fd = openat(run.Fd(), tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0660);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    // The descriptor is closed however the write went: a full disk must not
    // cost one descriptor per failed property change.
    const bool written = done == text.size();
    // close and unlinkat may overwrite errno, so the error of the step that failed is carried past
    // them; WritePropsLocked turns it into the caller's error.
    const int write_err = errno;
    const bool closed = close(fd) == 0;
    if (!written)
        errno = write_err;
    if (written && closed && renameat(run.Fd(), tmp.c_str(), run.Fd(), entry.c_str()) == 0)
        return true;
    int err = errno;
    unlinkat(run.Fd(), tmp.c_str(), 0);
    errno = err;
    return false;
}

} // namespace

namespace detail {

// Where a sending thread waits for its answer. Sender and queue entry share ownership, so the slot
// lives until both are finished with it. The flag done lets a sender that begins to wait after
// Complete return at once.
struct SendSlot {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    LRESULT result = 0;

    void Complete(LRESULT r)
    {
        std::lock_guard<std::mutex> lock(mutex);
        result = r;
        done = true;
        cv.notify_all();
    }
};

struct Pending {
    MSG msg;
    std::shared_ptr<SendSlot> slot; // set for a message sent from another thread
};

struct Timer {
    UINT interval_ms = 0;
    Clock::time_point due;
    std::function<void()> proc;
    std::uint64_t serial = 0; // tells a restarted timer from the one that fired
};

// The part of a window that other threads may hold through a shared_ptr. It can outlive its
// Window; dead then tells late callers that nobody serves the queue any more.
struct WindowCore {
    HWND hwnd = nullptr;
    std::uint32_t id = 0;
    std::thread::id owner;
    Window* window = nullptr; // used only on the owner thread

    int event_fd = -1; // posts from this process
    int timer_fd = -1; // the earliest due timer
    int epoll_fd = -1; // what a foreign event loop watches
    namedobj::BoundSocket socket; // posts from other programs, once published

    // Guards queue, timers, timer_serial, props, published and dead. It is not recursive: methods
    // ending in Locked expect it to be held, and no handler may be called under it, since handlers
    // post messages and set timers.
    std::mutex mutex;
    std::deque<Pending> queue;
    std::map<UINT_PTR, Timer> timers;
    std::uint64_t timer_serial = 0;
    std::vector<std::pair<std::string, std::uintptr_t>> props;
    bool published = false;
    bool dead = false;

    // Runs when the last holder lets go, so a thread that is still in Post cannot have its eventfd
    // closed under it.
    ~WindowCore()
    {
        socket.Close();
        for (int fd : {epoll_fd, timer_fd, event_fd})
            if (fd >= 0)
                close(fd);
    }

    void Wake()
    {
        // Only readability matters, not the count. A counter that is full refuses the write, but
        // then the descriptor is readable already.
        std::uint64_t one = 1;
        ssize_t ignored = write(event_fd, &one, sizeof one);
        (void)ignored;
    }

    DWORD Post(Pending pending)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (dead)
                return ERROR_INVALID_WINDOW_HANDLE;
            if (queue.size() >= MESSAGE_QUEUE_LIMIT)
                return ERROR_NOT_ENOUGH_QUOTA;
            queue.push_back(std::move(pending));
        }
        // The message is in the queue before the eventfd rings, so a loop that wakes up will find
        // it.
        Wake();
        return ERROR_SUCCESS;
    }

    // Sets the timerfd to the earliest due timer, or stops it. Under mutex.
    void ArmLocked()
    {
        // Left at zero, this disarms the timerfd, which is what an empty timer list needs. Times
        // are absolute: a timer due at 2500000000 ns gives 2 s and 500000000 ns.
        itimerspec when{};
        if (!timers.empty()) {
            auto earliest = std::min_element(timers.begin(), timers.end(), [](const auto& a, const auto& b) {
                                return a.second.due < b.second.due;
                            })->second.due;
            auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(earliest.time_since_epoch()).count();
            // A zero time would disarm the timer instead of letting it fire at once.
            if (ns <= 0)
                ns = 1;
            when.it_value.tv_sec = static_cast<time_t>(ns / 1000000000);
            when.it_value.tv_nsec = static_cast<long>(ns % 1000000000);
        }
        timerfd_settime(timer_fd, TFD_TIMER_ABSTIME, &when, nullptr);
    }

    // Publishes the window to other programs: socket first, so that a
    // properties file never names a socket that is not there. Under mutex.
    DWORD PublishLocked(const namedobj::RunFolder& run)
    {
        if (published)
            return ERROR_SUCCESS;
        std::uint32_t pid = HandlePid(hwnd);
        if (DWORD error = socket.Bind(run, SocketEntry(pid, id)))
            return error;
        // From here on a datagram from another program also wakes whoever waits on the epoll
        // descriptor. If this step fails, the socket entry is removed again, so the next property
        // set can start afresh.
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = socket.Fd();
        if (epoll_ctl(epoll_fd, EPOLL_CTL_ADD, socket.Fd(), &ev) != 0) {
            DWORD error = WinErrorFromErrno(errno);
            unlinkat(run.Fd(), SocketEntry(pid, id).c_str(), 0);
            socket.Close();
            return error;
        }
        published = true;
        return ERROR_SUCCESS;
    }

    DWORD WritePropsLocked()
    {
        // Every change writes the complete list anew. The first one also publishes the window, so
        // a window that never had a property set has no entries in the run folder.
        namedobj::RunFolder run;
        if (run.Error())
            return run.Error();
        DWORD error = PublishLocked(run);
        if (error)
            return error;
        if (!WriteEntry(run, PropsEntry(HandlePid(hwnd), id), FormatProps(props)))
            return WinErrorFromErrno(errno);
        return ERROR_SUCCESS;
    }

    bool SetProp(const std::string& name, std::uintptr_t value)
    {
        // A name travels as one line of the properties file.
        if (name.empty() || name.find_first_of(std::string("\n\t\0", 3)) != std::string::npos) {
            // The explicit length 3 in the test above is what includes the NUL character; without
            // it the string would end after the tab.
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        std::lock_guard<std::mutex> lock(mutex);
        if (dead) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return false;
        }
        // Kept for the way back: if the file cannot be written, the list returns to its former
        // state, and this process and the others go on seeing the same properties.
        auto saved = props;
        auto it = std::find_if(props.begin(), props.end(), [&](const auto& p) { return SameName(p.first, name); });
        if (it != props.end())
            it->second = value;
        else
            props.emplace_back(name, value);
        DWORD error = WritePropsLocked();
        if (error) {
            props = std::move(saved);
            SetLastError(error);
            return false;
        }
        return true;
    }

    std::uintptr_t GetProp(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& [n, v] : props)
            if (SameName(n, name))
                return v;
        return 0;
    }

    std::uintptr_t RemoveProp(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = std::find_if(props.begin(), props.end(), [&](const auto& p) { return SameName(p.first, name); });
        if (it == props.end())
            return 0;
        std::uintptr_t value = it->second;
        props.erase(it);
        // After teardown the file is gone, and writing it here would publish the dead window
        // again.
        if (!dead)
            WritePropsLocked();
        return value;
    }

    // Takes the datagrams waiting at the socket into the queue. Under mutex.
    void ReceiveLocked()
    {
        if (!socket.IsOpen())
            return;
        // Goes on until nothing waits. The epoll descriptor stays ready while a datagram is left,
        // so stopping at a malformed one would keep Quiet false and the loop turning.
        for (;;) {
            Wire wire;
            std::size_t size = 0;
            auto r = socket.Receive(&wire, sizeof wire, &size);
            if (r == namedobj::Received::Nothing)
                break;
            if (r != namedobj::Received::Accepted || size != sizeof wire ||
                std::memcmp(wire.magic, WIRE_MAGIC, sizeof WIRE_MAGIC) != 0)
                continue;
            if (queue.size() >= MESSAGE_QUEUE_LIMIT)
                continue;
            MSG msg;
            msg.hwnd = hwnd;
            msg.message = wire.message;
            msg.wParam = static_cast<WPARAM>(wire.wparam);
            msg.lParam = static_cast<LPARAM>(wire.lparam);
            // Without a slot, as the sender in the other program does not wait for a result.
            queue.push_back(Pending{msg, nullptr});
        }
    }
};

namespace {

// The windows of this process, in creation order.
struct Registry {
    std::mutex mutex;
    std::vector<std::shared_ptr<WindowCore>> windows;

    // Returns shared ownership, so the core stays valid after the registry's mutex is released,
    // even if the window is destroyed meanwhile. Such a caller then meets the dead flag.
    std::shared_ptr<WindowCore> Find(HWND hwnd)
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& w : windows)
            if (w->hwnd == hwnd)
                return w;
        return nullptr;
    }
};

Registry& Windows()
{
    static Registry* registry = new Registry; // outlives every static window
    return *registry;
}

} // namespace

} // namespace detail

using detail::Pending;
using detail::SendSlot;
using detail::WindowCore;

// --- Window -------------------------------------------------------------------

Window::Window() : core_(std::make_shared<WindowCore>())
{
    // The constructing thread becomes the owner, the one that has to pump. If a step below throws,
    // the window is not registered yet, and the core's destructor closes whatever descriptors were
    // opened.
    core_->id = NextWindowId();
    core_->hwnd = MakeHandle(static_cast<std::uint32_t>(getpid()), core_->id);
    core_->owner = std::this_thread::get_id();
    core_->window = this;
    core_->event_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    core_->timer_fd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    core_->epoll_fd = epoll_create1(EPOLL_CLOEXEC);
    if (core_->event_fd < 0 || core_->timer_fd < 0 || core_->epoll_fd < 0)
        throw std::system_error(errno, std::generic_category(), "window");
    for (int fd : {core_->event_fd, core_->timer_fd}) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = fd;
        if (epoll_ctl(core_->epoll_fd, EPOLL_CTL_ADD, fd, &ev) != 0)
            throw std::system_error(errno, std::generic_category(), "window");
    }
    {
        auto& registry = detail::Windows();
        std::lock_guard<std::mutex> lock(registry.mutex);
        registry.windows.push_back(core_);
    }
    // The first window becomes the main window; TearDown clears the entry when that window goes,
    // and the next one constructed takes it.
    if (!App().MainWindow)
        App().MainWindow = core_->hwnd;
}

Window::~Window()
{
    // Destroys without calling OnDestroy: the derived part is gone by now, so its override could
    // not be reached. A window that wants the hook has to be destroyed before its destructor.
    if (!destroyed_)
        TearDown();
}

HWND Window::Handle() const { return core_->hwnd; }

int Window::Fd() const { return core_->epoll_fd; }

bool Window::Destroyed() const { return destroyed_; }

void Window::Terminate(int exit_code)
{
    terminated_ = true;
    exit_code_ = exit_code;
    // Makes the epoll descriptor ready, so a wait that follows returns instead of sleeping on.
    core_->Wake();
}

int Window::Run()
{
    // Each round empties the queue, calls OnIdle and then waits. Both flags are checked after each
    // step that runs handlers, because any of them may end the window or the loop.
    while (!destroyed_ && !terminated_) {
        Pump();
        if (destroyed_ || terminated_)
            break;
        bool done = true;
        OnIdle(done);
        if (destroyed_ || terminated_)
            break;
        epoll_event events[4];
        // With done true it sleeps until something comes; with false it only looks, and OnIdle is
        // called again after the next Pump. An interrupted wait is no error and starts another
        // round.
        int n = epoll_wait(core_->epoll_fd, events, 4, done ? -1 : 0);
        if (n < 0 && errno != EINTR)
            break;
    }
    // Reached after Terminate or a failed wait. OnDestroy still runs, but the close hooks do not.
    if (!destroyed_)
        Destroy();
    return exit_code_;
}

bool Window::ProcessMessages()
{
    // False means destroyed. After Terminate alone the answer is still true, since the window
    // exists until someone destroys it.
    return Pump();
}

bool Window::Pump()
{
    if (destroyed_)
        return false;
    // A program that pumps between many small steps mostly finds nothing
    // to do: one look at the wake-up, timer and socket answers that.
    if (Quiet())
        return true;
    // Both descriptors are emptied before the queue is read. A post that comes later rings again
    // and is seen next time; emptying them after the queue could swallow the ring of a message not
    // yet taken.
    std::uint64_t count;
    while (read(core_->event_fd, &count, sizeof count) > 0) {
    }
    while (read(core_->timer_fd, &count, sizeof count) > 0) {
    }

    // Timers due now fire once each, whatever number of intervals passed.
    std::vector<std::pair<UINT_PTR, std::uint64_t>> due;
    {
        std::lock_guard<std::mutex> lock(core_->mutex);
        core_->ReceiveLocked();
        auto now = Clock::now();
        for (auto& [id, timer] : core_->timers) {
            if (timer.due <= now) {
                due.emplace_back(id, timer.serial);
                // Counted from now, not from the old due time: a 10 ms timer looked at 35 ms late
                // fires once and is next due 10 ms from now. Only id and serial are noted, as the
                // handlers must wait until the mutex is free.
                timer.due = now + std::chrono::milliseconds(timer.interval_ms);
            }
        }
        core_->ArmLocked();
    }
    for (const auto& [id, serial] : due) {
        if (destroyed_ || terminated_)
            return !destroyed_;
        std::function<void()> proc;
        {
            // A timer killed or restarted by an earlier handler does not fire.
            std::lock_guard<std::mutex> lock(core_->mutex);
            auto it = core_->timers.find(id);
            if (it == core_->timers.end() || it->second.serial != serial)
                continue;
            // A copy, because the handler may kill or restart its own timer and so destroy the
            // stored function while it runs.
            proc = it->second.proc;
        }
        if (proc) {
            proc();
        } else {
            // A timer without a function becomes a message, so it passes OnMessage first and then
            // reaches OnTimer through WndProc.
            MSG msg;
            msg.hwnd = core_->hwnd;
            msg.message = WM_TIMER;
            msg.wParam = id;
            Dispatch(msg, false);
        }
    }

    // One message is taken at a time and the lock released before it is handled, so handlers can
    // post; what they post is handled in this same loop. After Terminate the rest stays queued,
    // and TearDown discards it.
    while (!destroyed_ && !terminated_) {
        Pending pending;
        {
            std::lock_guard<std::mutex> lock(core_->mutex);
            if (core_->queue.empty())
                break;
            pending = std::move(core_->queue.front());
            core_->queue.pop_front();
        }
        if (pending.slot) {
            // Answers from its destructor, so the waiting sender is released with 0 even if the
            // handler throws. It refers to the slot owned by pending, which is declared earlier
            // and so destroyed later.
            struct Answer {
                SendSlot& slot;
                LRESULT result = 0;
                ~Answer() { slot.Complete(result); }
            } answer{*pending.slot};
            answer.result = Dispatch(pending.msg, true);
        } else {
            Dispatch(pending.msg, false);
        }
    }
    return !destroyed_;
}

bool Window::Quiet() const
{
    epoll_event event;
    // A zero timeout only looks and takes nothing from the descriptors. An error also counts as
    // not quiet, which sends Pump through the full path.
    if (epoll_wait(core_->epoll_fd, &event, 1, 0) != 0)
        return false;
    std::lock_guard<std::mutex> lock(core_->mutex);
    if (!core_->queue.empty())
        return false;
    // A timer the clock calls due may not have rung its timerfd yet.
    const auto now = Clock::now();
    for (const auto& [id, timer] : core_->timers)
        if (timer.due <= now)
            return false;
    return true;
}

LRESULT Window::Dispatch(MSG msg, bool sent)
{
    // Posted messages, including those made from timers, pass WM_QUIT handling and OnMessage
    // first; sent ones go straight to WndProc, whose result is the sender's answer.
    if (!sent) {
        if (msg.message == WM_QUIT) {
            Terminate(static_cast<int>(msg.wParam));
            return 0;
        }
        bool handled = false;
        OnMessage(msg, handled);
        // OnMessage got the local copy by reference, so its changes reach WndProc. A hook that
        // destroyed the window ends the handling here, even if it did not set handled.
        if (handled || destroyed_)
            return 0;
    }
    return WndProc(msg.message, msg.wParam, msg.lParam);
}

void Window::OnMessage(MSG&, bool&) {}

LRESULT Window::WndProc(UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_CLOSE:
        Close();
        break;
    case WM_TIMER:
        OnTimer(wParam);
        break;
    default:
        break;
    }
    return 0;
}

bool Window::OnCloseQuery() { return true; }
void Window::OnClose() {}
void Window::OnDestroy() {}
void Window::OnIdle(bool& done) { done = true; }
void Window::OnTimer(UINT_PTR) {}

void Window::Close()
{
    // destroying_ covers the time in which OnDestroy runs: a Close or Destroy called from that
    // hook returns at once instead of starting over.
    if (destroyed_ || destroying_)
        return;
    if (!OnCloseQuery())
        return;
    OnClose();
    Destroy();
}

void Window::Destroy()
{
    if (destroyed_ || destroying_)
        return;
    destroying_ = true;
    OnDestroy();
    TearDown();
}

void Window::TearDown()
{
    // Leaving the registry comes first, so no new caller finds the window. Callers that already
    // hold the core are stopped by dead, set under its mutex: a message either got into the queue
    // before and is collected in left, or Post refuses it.
    destroyed_ = true;
    {
        auto& registry = detail::Windows();
        std::lock_guard<std::mutex> lock(registry.mutex);
        auto& list = registry.windows;
        list.erase(std::remove(list.begin(), list.end(), core_), list.end());
    }
    std::deque<Pending> left;
    {
        std::lock_guard<std::mutex> lock(core_->mutex);
        core_->dead = true;
        left.swap(core_->queue);
        core_->timers.clear();
        core_->ArmLocked();
        core_->window = nullptr;
        if (core_->published) {
            // The properties go first: a finder that still reads them finds
            // the socket answering until the very end.
            namedobj::RunFolder run;
            if (!run.Error()) {
                std::uint32_t pid = HandlePid(core_->hwnd);
                unlinkat(run.Fd(), PropsEntry(pid, core_->id).c_str(), 0);
                unlinkat(run.Fd(), SocketEntry(pid, core_->id).c_str(), 0);
            }
            core_->published = false;
        }
    }
    // Each sender still waiting gets 0; without this its thread would wait forever. It happens
    // after the core's mutex is released, and posted messages without a slot are simply dropped.
    for (auto& pending : left)
        if (pending.slot)
            pending.slot->Complete(0);
    if (App().MainWindow == core_->hwnd)
        App().MainWindow = nullptr;
}

bool Window::SetTimer(UINT_PTR id, UINT elapse_ms, std::function<void()> proc)
{
    std::lock_guard<std::mutex> lock(core_->mutex);
    if (core_->dead) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    // An existing id is reused: interval, function and due time are replaced, and the new serial
    // keeps a firing that Pump has already noted for the old timer from running the new function.
    auto& timer = core_->timers[id];
    // An interval of 0 becomes 1 ms, so that the next due time lies after the present one.
    timer.interval_ms = std::max<UINT>(elapse_ms, 1);
    timer.due = Clock::now() + std::chrono::milliseconds(timer.interval_ms);
    timer.proc = std::move(proc);
    timer.serial = ++core_->timer_serial;
    core_->ArmLocked();
    return true;
}

bool Window::KillTimer(UINT_PTR id)
{
    std::lock_guard<std::mutex> lock(core_->mutex);
    if (core_->timers.erase(id) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    core_->ArmLocked();
    return true;
}

bool Window::SetProp(const std::string& name, std::uintptr_t value) { return core_->SetProp(name, value); }

std::uintptr_t Window::GetProp(const std::string& name) const { return core_->GetProp(name); }

std::uintptr_t Window::RemoveProp(const std::string& name) { return core_->RemoveProp(name); }

// --- By handle ----------------------------------------------------------------

namespace {

bool IsLocal(HWND hwnd) { return HandlePid(hwnd) == static_cast<std::uint32_t>(getpid()); }

} // namespace

bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    DWORD error;
    if (!hwnd) {
        error = ERROR_INVALID_WINDOW_HANDLE;
    } else if (IsLocal(hwnd)) {
        auto core = detail::Windows().Find(hwnd);
        error = core ? core->Post(Pending{MSG{hwnd, message, wParam, lParam}, nullptr})
                     : ERROR_INVALID_WINDOW_HANDLE;
    } else {
        Wire wire;
        std::memcpy(wire.magic, WIRE_MAGIC, sizeof WIRE_MAGIC);
        wire.message = message;
        wire.wparam = wParam;
        wire.lparam = lParam;
        namedobj::RunFolder run;
        error = namedobj::SendTo(run, SocketEntry(HandlePid(hwnd), HandleId(hwnd)), &wire, sizeof wire);
        // No socket entry under that name means that the other program has no such published
        // window, and the caller gets the same error as for an unknown local handle.
        if (error == ERROR_FILE_NOT_FOUND)
            error = ERROR_INVALID_WINDOW_HANDLE;
    }
    SetLastError(error);
    return error == ERROR_SUCCESS;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (hwnd && !IsLocal(hwnd)) {
        // Other programs can only be posted to, as a datagram brings no result back.
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    auto core = hwnd ? detail::Windows().Find(hwnd) : nullptr;
    if (!core) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    MSG msg{hwnd, message, wParam, lParam};
    // The owner has to call directly: if it queued the message and waited, nobody would be left to
    // pump it.
    if (core->owner == std::this_thread::get_id()) {
        Window* window = core->window;
        return window ? window->Dispatch(msg, true) : 0;
    }
    auto slot = std::make_shared<SendSlot>();
    DWORD error = core->Post(Pending{msg, slot});
    if (error) {
        SetLastError(error);
        return 0;
    }
    // Waits without a time limit until the owner thread pumps or destroys the window. An owner
    // that itself waits for this thread would block both.
    std::unique_lock<std::mutex> lock(slot->mutex);
    slot->cv.wait(lock, [&] { return slot->done; });
    return slot->result;
}

bool IsWindow(HWND hwnd)
{
    if (!hwnd)
        return false;
    if (IsLocal(hwnd))
        return detail::Windows().Find(hwnd) != nullptr;
    namedobj::RunFolder run;
    // A live pid is not enough, since the number may have been reused; the window's own socket has
    // to answer too. A window of another program that was never published is therefore not seen.
    return ProcessAlive(HandlePid(hwnd)) &&
           namedobj::ProbeSocket(run, SocketEntry(HandlePid(hwnd), HandleId(hwnd))) == namedobj::Probe::Live;
}

namespace {

// The window of this process behind a handle; a handle of another program
// is refused.
std::shared_ptr<WindowCore> LocalCore(HWND hwnd)
{
    // Properties can be read, set or removed by handle only within the owning process. Other
    // programs learn of them through the searches below.
    if (hwnd && !IsLocal(hwnd)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    auto core = hwnd ? detail::Windows().Find(hwnd) : nullptr;
    if (!core)
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return core;
}

} // namespace

bool SetProp(HWND hwnd, const std::string& name, std::uintptr_t value)
{
    auto core = LocalCore(hwnd);
    return core && core->SetProp(name, value);
}

std::uintptr_t GetProp(HWND hwnd, const std::string& name)
{
    auto core = LocalCore(hwnd);
    return core ? core->GetProp(name) : 0;
}

std::uintptr_t RemoveProp(HWND hwnd, const std::string& name)
{
    auto core = LocalCore(hwnd);
    return core ? core->RemoveProp(name) : 0;
}

namespace {

// The first window that carries a non-zero property of that name (of the
// value want, unless it is 0), of any process (only_pid 0) or of that
// process alone: windows of this process first, then published windows of
// other programs that still run.
HWND FindCarrier(const std::string& name, std::uint32_t only_pid, std::uintptr_t want = 0)
{
    const std::uint32_t self = static_cast<std::uint32_t>(getpid());
    if (only_pid == 0 || only_pid == self) {
        auto& registry = detail::Windows();
        // The registry's mutex is taken before a core's. No code may take them the other way
        // round, or two threads could block each other.
        std::lock_guard<std::mutex> lock(registry.mutex);
        for (const auto& core : registry.windows) {
            std::lock_guard<std::mutex> core_lock(core->mutex);
            for (const auto& [n, v] : core->props)
                if (v != 0 && (want == 0 || v == want) && SameName(n, name))
                    return core->hwnd;
        }
    }

    namedobj::RunFolder run;
    if (run.Error())
        return nullptr;
    // Opens the folder anew, so the listing has its own read position and closedir can close the
    // descriptor without touching the one held by run.
    int dir_fd = openat(run.Fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0)
        return nullptr;
    DIR* dir = fdopendir(dir_fd);
    if (!dir) {
        close(dir_fd);
        return nullptr;
    }
    // The names are collected before any is removed, so the folder does not change while it is
    // read. Sorting then makes the result independent of the order in which the folder lists them.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> found;
    while (dirent* e = readdir(dir)) {
        unsigned pid = 0, id = 0;
        char tail[8] = {};
        if (std::sscanf(e->d_name, "window.%u.%8x.%7s", &pid, &id, tail) != 3)
            continue;
        // Rebuilding the name rejects near misses: "window.7.1f.props" parses, but the proper form
        // is "window.7.0000001f.props". Socket entries have no tail and fail the count of 3 before
        // this.
        if (PropsEntry(pid, id) == e->d_name && (only_pid == 0 || pid == only_pid))
            found.emplace_back(pid, id);
    }
    closedir(dir);
    std::sort(found.begin(), found.end());

    for (const auto& [pid, id] : found) {
        if (pid == self)
            continue;
        bool alive = ProcessAlive(pid);
        std::string text;
        bool carries = alive && ReadEntry(run, PropsEntry(pid, id), text) && PropsCarry(text, name, want);
        // The socket is probed only if the properties match, which spares a probe for each
        // unrelated window.
        auto probe = carries ? namedobj::ProbeSocket(run, SocketEntry(pid, id)) : namedobj::Probe::Unknown;
        if (carries && probe == namedobj::Probe::Live)
            return MakeHandle(pid, id);
        // Entries are removed only if the process is gone or its socket is known to be dead.
        // Unknown, which also stands for a live window without the property, leaves them alone.
        if (!alive || probe == namedobj::Probe::Gone) {
            // Left behind by a program that was killed.
            unlinkat(run.Fd(), PropsEntry(pid, id).c_str(), 0);
            unlinkat(run.Fd(), SocketEntry(pid, id).c_str(), 0);
        }
    }
    return nullptr;
}

} // namespace

HWND FindWindowByProp(const std::string& name)
{
    return FindCarrier(name, 0);
}

HWND FindWindowByPropValue(const std::string& name, std::uintptr_t value)
{
    return FindCarrier(name, 0, value);
}

HWND FindWindowByPropOfProcess(const std::string& name, DWORD pid)
{
    // FindCarrier takes 0 as any process, so a pid of 0 has to be answered here.
    return pid == 0 ? nullptr : FindCarrier(name, pid);
}

} // namespace platform
