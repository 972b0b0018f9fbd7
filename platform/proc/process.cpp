/*
 * Starts children with posix_spawn, moves data through their pipes, waits for them and ends them.
 * Start fills the object, and Reap then collects the exit status on behalf of HasEnded, Wait,
 * Terminate and LetGo. The pipe ends kept here are set non-blocking, so reads and writes go on
 * until the pipe is empty or full and poll does the waiting against a deadline. The members have
 * no lock, so threads that share one object must take turns.
 */
#include "platform/proc/process.h"

#include "platform/base/text.h"
#include "platform/proc/thread.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// Lets Start record the last error and return the same code in one statement.
DWORD Fail(DWORD err)
{
    SetLastError(err);
    return err;
}

void CloseFd(int& fd)
{
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

// Milliseconds left until deadline for poll(): -1 without limit.
int PollTimeout(bool limited, Clock::time_point deadline)
{
    if (!limited)
        return -1;
    // Rounds up, so 0.3 ms left gives 1 rather than 0. The callers that test the result take 0 to
    // mean that the time is over.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0)
        return 0;
    return left > 1000000 ? 1000000 : static_cast<int>(left);
}

// The argument vector of a spawn: owned UTF-8 strings and the pointers to
// them that the system call wants.
class CStrings {
public:
    void Add(std::string s) { items_.push_back(std::move(s)); }
    // The pointers are rebuilt at each call and end with the null that exec expects. They hold
    // only until the next Add, since a growing vector may move the strings, and no longer than
    // this object lives.
    char* const* Get()
    {
        ptrs_.clear();
        for (auto& s : items_)
            ptrs_.push_back(s.data());
        ptrs_.push_back(nullptr);
        return ptrs_.data();
    }

private:
    std::vector<std::string> items_;
    std::vector<char*> ptrs_;
};

// RAII owners of the spawn attribute and file action objects.
struct SpawnAttr {
    posix_spawnattr_t attr;
    SpawnAttr() { posix_spawnattr_init(&attr); }
    ~SpawnAttr() { posix_spawnattr_destroy(&attr); }
};

struct SpawnActions {
    posix_spawn_file_actions_t actions;
    SpawnActions() { posix_spawn_file_actions_init(&actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
};

// Both ends of a pipe, closed unless taken.
struct PipeEnds {
    // -1 marks an end that is not open or has been taken, and CloseFd skips it.
    int fd[2] = {-1, -1};
    ~PipeEnds()
    {
        CloseFd(fd[0]);
        CloseFd(fd[1]);
    }
    // O_CLOEXEC keeps both ends out of programs that another thread starts meanwhile. The copies
    // that dup2 makes in our own child do not carry the flag, so its standard streams survive the
    // exec.
    int Open() { return pipe2(fd, O_CLOEXEC) == 0 ? 0 : errno; }
    // Hands the descriptor to the caller, who must close it from now on; the destructor no longer
    // sees it.
    int Take(int i)
    {
        int f = fd[i];
        fd[i] = -1;
        return f;
    }
};

// The flag belongs to this end of the pipe only. The child's end stays blocking, as ordinary
// programs expect of their standard streams.
int SetNonBlocking(int fd)
{
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0)
        return errno;
    return 0;
}

// Reads what waits in fd without blocking. Returns 0 (data or nothing
// waiting), -1 at the end of the pipe, or an errno value.
int Drain(int fd, std::string& to)
{
    char buf[65536];
    // Goes on until read reports an empty pipe, so fd must be non-blocking; otherwise the last
    // read would hang. Bytes read before an end or an error are already in the string.
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            to.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0)
            return -1;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        return errno;
    }
}

// An exit status of 3 gives 3, and a child killed by SIGKILL (9) gives 128 + 9 = 137.
DWORD ExitCodeOfStatus(int status)
{
    if (WIFEXITED(status))
        return static_cast<DWORD>(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return ExitCodeOfSignal(WTERMSIG(status));
    return 255;
}

// Whether any process of the group is left (zombies count until reaped).
bool GroupExists(pid_t pgid)
{
    // Signal 0 only tests for existence. A failure other than ESRCH, such as EPERM, still means
    // that a process is there.
    return kill(-pgid, 0) == 0 || errno != ESRCH;
}

} // namespace

Process::~Process()
{
    LetGo();
}

Process::Process(Process&& other) noexcept
{
    *this = std::move(other);
}

// The child held so far is let go first, as by the destructor. The source ends up without a child,
// so only one object reaps the process and closes the descriptors.
Process& Process::operator=(Process&& other) noexcept
{
    if (this != &other) {
        LetGo();
        pid_ = std::exchange(other.pid_, -1);
        pidfd_ = std::exchange(other.pidfd_, -1);
        ended_ = std::exchange(other.ended_, false);
        exit_code_ = std::exchange(other.exit_code_, 0);
        stdin_fd_ = std::exchange(other.stdin_fd_, -1);
        stdout_fd_ = std::exchange(other.stdout_fd_, -1);
        stderr_fd_ = std::exchange(other.stderr_fd_, -1);
        stdout_pipe_ = std::exchange(other.stdout_pipe_, false);
        stderr_pipe_ = std::exchange(other.stderr_pipe_, false);
    }
    return *this;
}

void Process::CloseAll()
{
    CloseFd(stdin_fd_);
    CloseFd(stdout_fd_);
    CloseFd(stderr_fd_);
    CloseFd(pidfd_);
    stdout_pipe_ = stderr_pipe_ = false;
}

void Process::LetGo()
{
    if (pid_ > 0 && !Reap()) {
        // Still running: someone has to collect its exit status when it
        // ends, or it stays behind as a zombie for as long as we run.
        pid_t pid = pid_;
        // The thread gets a copy of the pid because this object may be gone before the child ends.
        // std::thread throws when no thread can be made, and that must not escape from a
        // destructor or a noexcept move.
        try {
            std::thread([pid] {
                int status;
                while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                }
            }).detach();
        } catch (...) {
            // No thread to spare: the zombie stays until this process ends.
        }
    }
    CloseAll();
    pid_ = -1;
    ended_ = false;
    exit_code_ = 0;
}

DWORD Process::Start(const std::vector<std::string>& argv, const ProcessOptions& options)
{
    // Comes before the checks, so a Start that fails also drops the child held until now.
    LetGo();
    if (argv.empty() || argv[0].empty())
        return Fail(ERROR_INVALID_PARAMETER);
    // StdStream::Stdout has a meaning for stderr alone.
    if (options.Stdin == StdStream::Stdout || options.Stdout == StdStream::Stdout)
        return Fail(ERROR_INVALID_PARAMETER);

    CStrings args;
    for (const auto& a : argv)
        args.Add(Cp1253ToUtf8(a));
    const std::string program = Cp1253ToUtf8(argv[0]);

    std::string folder;
    if (!options.WorkingFolder.empty()) {
        folder = Cp1253ToUtf8(options.WorkingFolder);
        struct stat st;
        if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return Fail(ERROR_DIRECTORY);
    }

    // This process's environment with the additions in place.
    CStrings env;
    std::vector<std::string> added;
    for (const auto& [name, value] : options.Environment)
        added.push_back(Cp1253ToUtf8(name) + "=" + Cp1253ToUtf8(value));
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        bool replaced = false;
        for (const auto& a : added) {
            std::size_t eq = a.find('=');
            // The comparison includes the "=", so only the whole name matches: for PATH=/bin eq is
            // 4 and five characters are compared, which leaves PATHX=1 in place.
            if (entry.size() > eq && entry.compare(0, eq + 1, a, 0, eq + 1) == 0) {
                replaced = true;
                break;
            }
        }
        if (!replaced)
            env.Add(std::string(entry));
    }
    // Moves the strings away, so it has to follow the loop that compares against them.
    for (auto& a : added)
        env.Add(std::move(a));

    // These close on each early return whatever was opened. After a successful start they also
    // close the child's ends held here; if our copy of a write end stayed open, ReadToEnd would
    // never see the end of the output.
    PipeEnds in, out, err;
    int rc = 0;
    if (options.Stdin == StdStream::Pipe && (rc = in.Open()) != 0)
        return Fail(WinErrorFromErrno(rc));
    if (options.Stdout == StdStream::Pipe && (rc = out.Open()) != 0)
        return Fail(WinErrorFromErrno(rc));
    if (options.Stderr == StdStream::Pipe && (rc = err.Open()) != 0)
        return Fail(WinErrorFromErrno(rc));

    SpawnActions fa;
    auto* actions = &fa.actions;
    // The child carries out the actions in the order they are added. Stdout is set before stderr,
    // so that StdStream::Stdout copies the stdout already redirected, and the closing of
    // descriptors from 3 up comes last because the dup2 steps still need the pipe ends.
    switch (options.Stdin) {
    case StdStream::Null: posix_spawn_file_actions_addopen(actions, 0, "/dev/null", O_RDONLY, 0); break;
    case StdStream::Pipe: posix_spawn_file_actions_adddup2(actions, in.fd[0], 0); break;
    default: break;
    }
    switch (options.Stdout) {
    case StdStream::Null: posix_spawn_file_actions_addopen(actions, 1, "/dev/null", O_WRONLY, 0); break;
    case StdStream::Pipe: posix_spawn_file_actions_adddup2(actions, out.fd[1], 1); break;
    default: break;
    }
    switch (options.Stderr) {
    case StdStream::Null: posix_spawn_file_actions_addopen(actions, 2, "/dev/null", O_WRONLY, 0); break;
    case StdStream::Pipe: posix_spawn_file_actions_adddup2(actions, err.fd[1], 2); break;
    case StdStream::Stdout: posix_spawn_file_actions_adddup2(actions, 1, 2); break;
    default: break;
    }
    // The change of folder happens in the child before the program is run, so a relative argv[0]
    // with a "/" in it is resolved from the working folder.
    if (!folder.empty())
        posix_spawn_file_actions_addchdir_np(actions, folder.c_str());
    // Only the three standard streams go to the child: an inherited
    // descriptor would keep our files, locks and sockets open in it.
    posix_spawn_file_actions_addclosefrom_np(actions, 3);

    SpawnAttr sa;
    auto* attr = &sa.attr;
    // Group 0 makes the child the leader of a new group whose id is its own pid. Terminate relies
    // on this when it signals -pid_.
    posix_spawnattr_setpgroup(attr, 0);
    sigset_t mask;
    // A child inherits the signal mask of the thread that starts it; with an empty mask no signal
    // blocked here, SIGTERM for instance, stays blocked there.
    sigemptyset(&mask);
    posix_spawnattr_setsigmask(attr, &mask);
    sigset_t defaults;
    // Ignored signals stay ignored across exec, so they are put back to their default action.
    // SIGKILL and SIGSTOP are taken out because their action cannot be changed.
    sigfillset(&defaults);
    sigdelset(&defaults, SIGKILL);
    sigdelset(&defaults, SIGSTOP);
    posix_spawnattr_setsigdefault(attr, &defaults);
    // Each flag switches on one of the settings above, which have no effect without it.
    posix_spawnattr_setflags(attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    char* const* child_env = env.Get();
    if (program.find('/') != std::string::npos)
        rc = posix_spawn(&pid, program.c_str(), actions, attr, args.Get(), child_env);
    else
        rc = posix_spawnp(&pid, program.c_str(), actions, attr, args.Get(), child_env);
    if (rc != 0)
        return Fail(WinErrorFromErrno(rc));

    // Set only after a successful spawn, so a failed Start leaves the object without a child.
    pid_ = pid;
    // A descriptor that becomes readable when the child ends; -1 on an old
    // kernel, and waits then poll.
    pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (options.Stdin == StdStream::Pipe) {
        stdin_fd_ = in.Take(1);
        SetNonBlocking(stdin_fd_);
    }
    if (options.Stdout == StdStream::Pipe) {
        stdout_fd_ = out.Take(0);
        // Stays true after the descriptor is closed at the end of the pipe, so a later read
        // reports the end and not ERROR_INVALID_HANDLE.
        stdout_pipe_ = true;
        SetNonBlocking(stdout_fd_);
    }
    if (options.Stderr == StdStream::Pipe) {
        stderr_fd_ = err.Take(0);
        stderr_pipe_ = true;
        SetNonBlocking(stderr_fd_);
    }
    SetLastError(ERROR_SUCCESS);
    return ERROR_SUCCESS;
}

// Returns true once the child has ended and its status is stored. ended_ prevents a second
// waitpid, because the system may give a collected pid to another process.
bool Process::Reap()
{
    if (pid_ <= 0)
        return false;
    if (ended_)
        return true;
    int status = 0;
    pid_t r;
    while ((r = waitpid(pid_, &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    if (r == 0)
        return false;
    ended_ = true;
    // r < 0: someone else collected it (ECHILD); its code is lost.
    exit_code_ = r == pid_ ? ExitCodeOfStatus(status) : 255;
    // Nothing is left to wait for, and Wait asks Reap before it looks at this descriptor.
    CloseFd(pidfd_);
    return true;
}

bool Process::HasEnded(DWORD* exit_code)
{
    if (!Reap())
        return false;
    if (exit_code)
        *exit_code = exit_code_;
    return true;
}

DWORD Process::Wait(DWORD timeout_ms)
{
    if (pid_ <= 0)
        return ERROR_INVALID_HANDLE;
    const bool limited = timeout_ms != INFINITE;
    const auto deadline = Clock::now() + std::chrono::milliseconds(limited ? timeout_ms : 0);
    for (;;) {
        // Asked before the time is checked, so a timeout of 0 still reports a child that has
        // ended.
        if (Reap())
            return WAIT_OBJECT_0;
        int left = PollTimeout(limited, deadline);
        if (left == 0)
            return WAIT_TIMEOUT;
        if (pidfd_ >= 0) {
            // Readable once the child has ended.
            pollfd p{pidfd_, POLLIN, 0};
            poll(&p, 1, left);
        } else {
            // Without a pidfd the child is checked at least every 10 ms or so, and sooner when
            // less time is left: with 3 ms to go it sleeps 3.
            Sleep(static_cast<DWORD>(left < 0 || left > 10 ? 10 : left));
        }
    }
}

void Process::Terminate(DWORD grace_ms)
{
    if (pid_ <= 0)
        return;
    // Reaping leaves pid_ as it is, so the group can still be signalled after the child itself has
    // ended.
    const pid_t group = pid_;
    if (kill(-group, SIGTERM) != 0 && errno == ESRCH) {
        Reap();
        return;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(grace_ms);
    for (;;) {
        // A dead child that is not yet reaped still counts as a group member, so without this call
        // the loop would run through the whole grace time.
        Reap();
        if (!GroupExists(group))
            break;
        if (Clock::now() >= deadline) {
            kill(-group, SIGKILL);
            break;
        }
        Sleep(5);
    }
    // SIGKILL cannot be refused; the limit only guards against a child
    // stuck in the kernel.
    Wait(5000);
}

// The view shrinks by what each write accepts. After a timeout or an error, part of the data may
// already be with the child, and the result does not say how much.
DWORD Process::WriteStdin(std::string_view data, DWORD timeout_ms)
{
    if (stdin_fd_ < 0)
        return ERROR_INVALID_HANDLE;
    const bool limited = timeout_ms != INFINITE;
    const auto deadline = Clock::now() + std::chrono::milliseconds(limited ? timeout_ms : 0);

    // A write to a pipe that nobody reads raises SIGPIPE, which would end
    // this whole process; keep it blocked on this thread and collect it.
    sigset_t pipe_set, old_mask, pending;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_set, &old_mask);
    sigpending(&pending);
    // A SIGPIPE that was waiting before the call belongs to someone else and must not be swallowed
    // below.
    const bool was_pending = sigismember(&pending, SIGPIPE);

    DWORD result = ERROR_SUCCESS;
    bool broken = false;
    while (!data.empty()) {
        ssize_t n = write(stdin_fd_, data.data(), data.size());
        if (n > 0) {
            data.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Reached only when the pipe is full, so with a timeout of 0 as much as fits is still
            // written.
            int left = PollTimeout(limited, deadline);
            if (left == 0) {
                result = WAIT_TIMEOUT;
                break;
            }
            pollfd p{stdin_fd_, POLLOUT, 0};
            poll(&p, 1, left);
            continue;
        }
        if (n < 0 && errno == EPIPE) {
            broken = true;
            result = ERROR_BROKEN_PIPE;
        } else {
            result = WinErrorFromErrno(n < 0 ? errno : EIO);
        }
        break;
    }

    // The signal has to be collected while it is still blocked; restoring the mask first would
    // deliver it. The zero timeout makes this return at once if none is waiting.
    if (broken && !was_pending) {
        timespec zero{0, 0};
        while (sigtimedwait(&pipe_set, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    return result;
}

void Process::CloseStdin()
{
    CloseFd(stdin_fd_);
}

// Both pipes are polled together. Reading one to its end first could hang both sides, with the
// child blocked on the other pipe once that is full.
DWORD Process::ReadToEnd(std::string* out, std::string* err, DWORD timeout_ms)
{
    if ((out && !stdout_pipe_) || (err && !stderr_pipe_))
        return ERROR_INVALID_HANDLE;
    const bool limited = timeout_ms != INFINITE;
    const auto deadline = Clock::now() + std::chrono::milliseconds(limited ? timeout_ms : 0);
    for (;;) {
        pollfd fds[2];
        std::string* into[2];
        // Points at the member itself, so that CloseFd sets it to -1 and the next round leaves
        // that pipe out. When none remains, the read is complete.
        int* owner[2];
        nfds_t n = 0;
        if (out && stdout_fd_ >= 0) {
            fds[n] = {stdout_fd_, POLLIN, 0};
            into[n] = out;
            owner[n++] = &stdout_fd_;
        }
        if (err && stderr_fd_ >= 0) {
            fds[n] = {stderr_fd_, POLLIN, 0};
            into[n] = err;
            owner[n++] = &stderr_fd_;
        }
        if (n == 0)
            return ERROR_SUCCESS;
        int ready = poll(fds, n, PollTimeout(limited, deadline));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return WinErrorFromErrno(errno);
        }
        if (ready == 0)
            return WAIT_TIMEOUT;
        for (nfds_t i = 0; i < n; ++i) {
            // Other events than POLLIN count too: a pipe whose writers have all gone may report
            // only POLLHUP, and Drain then finds its end.
            if (fds[i].revents == 0)
                continue;
            int rc = Drain(fds[i].fd, *into[i]);
            if (rc == -1)
                CloseFd(*owner[i]);
            else if (rc != 0)
                return WinErrorFromErrno(rc);
        }
    }
}

DWORD Process::ReadAvailable(std::string* out, std::string* err)
{
    if ((out && !stdout_pipe_) || (err && !stderr_pipe_))
        return ERROR_INVALID_HANDLE;
    bool read_any = false;
    bool open_any = false;
    std::string* into[2] = {out, err};
    int* owner[2] = {&stdout_fd_, &stderr_fd_};
    for (int i = 0; i < 2; ++i) {
        if (!into[i] || *owner[i] < 0)
            continue;
        std::size_t before = into[i]->size();
        int rc = Drain(*owner[i], *into[i]);
        // Noted before the return code is examined, because Drain may add the last bytes and meet
        // the end in one call. That call still gives ERROR_SUCCESS, and the next one gives
        // ERROR_BROKEN_PIPE if no other given pipe is open.
        read_any = read_any || into[i]->size() != before;
        if (rc == -1)
            CloseFd(*owner[i]);
        else if (rc != 0)
            return WinErrorFromErrno(rc);
        else
            open_any = true;
    }
    return read_any || open_any ? ERROR_SUCCESS : ERROR_BROKEN_PIPE;
}

} // namespace platform
