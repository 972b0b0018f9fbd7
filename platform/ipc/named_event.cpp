#include "platform/ipc/named_event.h"

#include "platform/ipc/namedobj.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace platform {

namespace {

// The datagram that sets an event. Its content does not matter; who could
// send it does.
constexpr char SET_DATAGRAM[4] = {'S', 'E', 'T', '\n'};

// Sends the set datagram to the event's entry; an owner whose queue is full
// has sets waiting already, so that counts as success.
DWORD SendSet(const std::string& entry)
{
    namedobj::RunFolder run;
    DWORD error = namedobj::SendTo(run, entry, SET_DATAGRAM, sizeof SET_DATAGRAM);
    if (error == ERROR_NOT_ENOUGH_QUOTA)
        error = ERROR_SUCCESS;
    SetLastError(error);
    return error;
}

} // namespace

struct NamedEvent::State {
    namedobj::BoundSocket socket;
};

NamedEvent::NamedEvent() = default;

NamedEvent::~NamedEvent() { Close(); }

bool NamedEvent::IsOpen() const { return state_ != nullptr; }

DWORD NamedEvent::Create(const std::string& name)
{
    Close();
    namedobj::RunFolder run;
    std::string entry = namedobj::EntryName("event", name);
    DWORD error = 0;
    bool locked = false;
    int lock_fd = namedobj::OpenLockFile(run, entry + ".lock", locked, error);
    if (lock_fd >= 0 && !locked) {
        close(lock_fd);
        lock_fd = -1;
        error = ERROR_ALREADY_EXISTS;
    }
    if (lock_fd < 0) {
        SetLastError(error);
        return error;
    }
    // Holding the lock, we are the only owner: whatever socket lies under
    // the name belonged to an owner that is gone and is replaced.
    auto state = std::make_shared<State>();
    if ((error = state->socket.Bind(run, entry)) != 0) {
        close(lock_fd);
        SetLastError(error);
        return error;
    }
    state_ = std::move(state);
    entry_ = entry;
    lock_fd_ = lock_fd;
    SetLastError(ERROR_SUCCESS);
    return ERROR_SUCCESS;
}

void NamedEvent::Close()
{
    if (!state_)
        return;
    // The name goes while we still hold the lock, so a new owner cannot
    // have put its own socket there yet.
    namedobj::RunFolder run;
    if (!run.Error())
        unlinkat(run.Fd(), entry_.c_str(), 0);
    close(lock_fd_);
    lock_fd_ = -1;
    state_.reset();
    entry_.clear();
}

DWORD NamedEvent::Set()
{
    if (!state_) {
        SetLastError(ERROR_INVALID_HANDLE);
        return ERROR_INVALID_HANDLE;
    }
    return SendSet(entry_);
}

DWORD SetNamedEvent(const std::string& name)
{
    return SendSet(namedobj::EntryName("event", name));
}

// The request that ends a wait thread: an eventfd it polls beside the event.
struct WaitStop {
    int fd = -1;
    ~WaitStop()
    {
        if (fd >= 0)
            close(fd);
    }
};

namespace {

bool Stopped(int stop_fd)
{
    pollfd p{stop_fd, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
}

// The socket shares the ownership of the event's state, so it stays open
// while the wait runs.
void WaitLoop(std::shared_ptr<namedobj::BoundSocket> socket, std::shared_ptr<WaitStop> stop,
              std::function<void()> callback)
{
    for (;;) {
        pollfd fds[2] = {{socket->Fd(), POLLIN, 0}, {stop->fd, POLLIN, 0}};
        int n = poll(fds, 2, -1);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        // Every set that has come until now is one signal of the auto-reset
        // event; sets from senders that may not set it are dropped.
        bool signalled = false;
        for (;;) {
            char buf[16];
            auto r = socket->Receive(buf, sizeof buf, nullptr);
            if (r == namedobj::Received::Nothing)
                break;
            if (r == namedobj::Received::Accepted)
                signalled = true;
        }
        if (signalled && !Stopped(stop->fd))
            callback();
    }
}

} // namespace

DWORD RegisteredWait::Register(NamedEvent& event, std::function<void()> callback)
{
    Unregister();
    if (!event.state_) {
        SetLastError(ERROR_INVALID_HANDLE);
        return ERROR_INVALID_HANDLE;
    }
    auto stop = std::make_shared<WaitStop>();
    stop->fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stop->fd < 0) {
        DWORD error = WinErrorFromErrno(errno);
        SetLastError(error);
        return error;
    }
    try {
        thread_ = std::thread(WaitLoop, std::shared_ptr<namedobj::BoundSocket>(event.state_, &event.state_->socket),
                              stop, std::move(callback));
    } catch (const std::system_error&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    stop_ = stop;
    SetLastError(ERROR_SUCCESS);
    return ERROR_SUCCESS;
}

void RegisteredWait::Unregister()
{
    if (!thread_.joinable())
        return;
    std::uint64_t one = 1;
    ssize_t ignored = write(stop_->fd, &one, sizeof one);
    (void)ignored;
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();
    else
        thread_.join();
    stop_.reset();
}

} // namespace platform
