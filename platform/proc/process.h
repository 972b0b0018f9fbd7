// Child processes: started from an argument vector with posix_spawn (never
// through a shell), optionally with pipes on their standard streams, each in
// a process group of its own so that a time limit can end the child together
// with every process it started.
//
// Text handed to the child (program, arguments, working folder, environment
// additions) is code page 1253, converted to UTF-8 at the system call; the
// bytes read from or written to the pipes pass unchanged.
#pragma once

#include "platform/proc/sync.h"
#include "platform/base/winerror.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// What a standard stream of the child is connected to.
enum class StdStream {
    Inherit, // this process's own stream
    Null,    // /dev/null
    Pipe,    // a pipe that this process reads (stdout, stderr) or writes (stdin)
    Stdout,  // stderr only: wherever stdout goes (merged into its pipe)
};

struct ProcessOptions {
    // The child's current folder; empty: this process's current folder.
    std::string WorkingFolder;
    // Added to this process's environment; a name already there gets the new
    // value.
    std::vector<std::pair<std::string, std::string>> Environment;
    StdStream Stdin = StdStream::Inherit;
    StdStream Stdout = StdStream::Inherit;
    StdStream Stderr = StdStream::Inherit;
};

// Exit code of a child that a signal ended: 128 + the signal number, as the
// shells report it (so never 0).
constexpr DWORD ExitCodeOfSignal(int signal) { return 128u + static_cast<DWORD>(signal); }

// Milliseconds a terminated process group gets to end after SIGTERM before
// it is killed.
constexpr DWORD TERMINATE_GRACE_MS = 2000;

class Process {
public:
    Process() = default;
    // A child that still runs is left running (a started command runs on);
    // it is reaped in the background when it ends, so it leaves no zombie.
    ~Process();
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Starts argv[0] with the arguments argv; argv[0] without a "/" is looked
    // up in PATH. The child leads a new process group. Returns 0, or the
    // Windows error: ERROR_FILE_NOT_FOUND (2) for a program that does not
    // exist, ERROR_ACCESS_DENIED (5) for one that may not be run,
    // ERROR_BAD_EXE_FORMAT (193), ERROR_DIRECTORY (267) for a working folder
    // that is not one, ERROR_INVALID_PARAMETER (87) for an empty argv...
    // (also set as the last error). A process this object held before is
    // let go first, as by the destructor.
    DWORD Start(const std::vector<std::string>& argv, const ProcessOptions& options = {});

    bool Started() const { return pid_ > 0; }
    DWORD Pid() const { return pid_ > 0 ? static_cast<DWORD>(pid_) : 0; }

    // Asks without waiting whether the child has ended; when it has, its exit
    // code goes to *exit_code. False also when no child was started.
    bool HasEnded(DWORD* exit_code = nullptr);
    // Waits up to timeout_ms (INFINITE: without limit) for the child's end:
    // WAIT_OBJECT_0, WAIT_TIMEOUT, or ERROR_INVALID_HANDLE without a child.
    DWORD Wait(DWORD timeout_ms);
    // The exit code once the child has ended (a signal gives
    // ExitCodeOfSignal); 0 before.
    DWORD ExitCode() const { return exit_code_; }

    // Ends the child's whole process group: SIGTERM, then, when anything of
    // the group is left after grace_ms, SIGKILL; the child is reaped. Also
    // ends what the child started when the child itself has ended already.
    void Terminate(DWORD grace_ms = TERMINATE_GRACE_MS);

    // Writes all of data to the child's stdin pipe within timeout_ms: 0,
    // WAIT_TIMEOUT, ERROR_BROKEN_PIPE when the child no longer reads,
    // ERROR_INVALID_HANDLE without a stdin pipe.
    DWORD WriteStdin(std::string_view data, DWORD timeout_ms);
    // Closes the stdin pipe, so that the child reads its end.
    void CloseStdin();

    // Reads the stdout pipe into *out and the stderr pipe into *err (either
    // may be null: that pipe is not read), appending, until both have reached
    // their end or timeout_ms (INFINITE: no limit) has passed. Returns 0 at
    // the end, WAIT_TIMEOUT when the time ran out (what came so far is kept),
    // ERROR_INVALID_HANDLE when a stream asked for has no pipe. The end comes
    // when every process holding the pipe's write end has closed it, which
    // includes what the child started and left running.
    DWORD ReadToEnd(std::string* out, std::string* err, DWORD timeout_ms);
    // Appends what waits in the given pipes, without waiting. Returns 0, or
    // ERROR_BROKEN_PIPE when nothing was read and every given pipe has
    // reached its end.
    DWORD ReadAvailable(std::string* out, std::string* err);

private:
    bool Reap();
    void LetGo();
    void CloseAll();

    int pid_ = -1;
    int pidfd_ = -1;
    bool ended_ = false;
    DWORD exit_code_ = 0;
    int stdin_fd_ = -1;
    int stdout_fd_ = -1;
    int stderr_fd_ = -1;
    bool stdout_pipe_ = false;
    bool stderr_pipe_ = false;
};

} // namespace platform
