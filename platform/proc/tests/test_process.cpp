/*
 * Exercises the child process handle, the command line splitter and the system probes against the
 * running system. The process tests lean on a helper program whose first argument selects its
 * behaviour, and compare exit codes, pipe contents and /proc entries with what that mode produces.
 * RunHelper covers the plain course of start, read to the end and wait; tests of time limits,
 * signals and stdin drive Process themselves. The suite's setup makes this process a subreaper,
 * without which the grandchild could not be waited for.
 */
#include "platform/proc/cmdline.h"
#include "platform/proc/process.h"
#include "platform/proc/sysinfo.h"
#include "platform/proc/thread.h"
#include "platform/tests/scratch.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

namespace {

std::string Helper() { return TestHelperProgram("platform_helper_proc"); }

std::filesystem::path OutDir(const std::string& name)
{
    // Leftovers of an earlier run are removed, so the test starts with an empty folder.
    std::filesystem::path dir = std::filesystem::path(TestOutFolder()) / "process" / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// The state letter of /proc/<pid>/stat, or 0 when there is no such process.
char ProcState(pid_t pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(f, line))
        return 0;
    // The program name in parentheses may itself hold blanks and parentheses, so the last ')'
    // counts: in "42 (a) b) S 1" the state S stands two places after it. A line too short for that
    // gives '?', which AliveNotZombie takes as alive.
    std::size_t paren = line.rfind(')');
    return paren == std::string::npos || paren + 2 >= line.size() ? '?' : line[paren + 2];
}

// A zombie keeps its /proc entry until it is reaped, so the entry alone does not prove that the
// process still runs.
bool AliveNotZombie(pid_t pid)
{
    char s = ProcState(pid);
    return s != 0 && s != 'Z' && s != 'X';
}

// Runs the helper with stdout on a pipe and returns what it wrote.
std::string RunHelper(const std::vector<std::string>& args, ProcessOptions opt = {},
                      DWORD* exit_code = nullptr)
{
    std::vector<std::string> argv{Helper()};
    argv.insert(argv.end(), args.begin(), args.end());
    // Set on top of the caller's options, because the read below needs this pipe.
    opt.Stdout = StdStream::Pipe;
    Process p;
    EXPECT_EQ(p.Start(argv, opt), ERROR_SUCCESS);
    std::string out;
    // Reading comes before waiting: a child with more output than the pipe holds cannot end until
    // it is read. EXPECT is used because ASSERT returns without a value, which a function
    // returning text does not allow.
    EXPECT_EQ(p.ReadToEnd(&out, nullptr, 30000), ERROR_SUCCESS);
    EXPECT_EQ(p.Wait(30000), WAIT_OBJECT_0);
    if (exit_code)
        *exit_code = p.ExitCode();
    return out;
}

class ProcessTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Orphaned grandchildren come back to this process, so that the
        // tests can reap them and see how they ended.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
    }
};

} // namespace

// The contract of a time limit: a child that overruns it is ended together
// with what it started, also when they ignore SIGTERM.
TEST_F(ProcessTest, TerminateEndsTheChildAndItsChildren)
{
    // The signal that must end both processes, seen in the child's exit code and in the
    // grandchild's wait status: SIGTERM where it is obeyed, SIGKILL where it is ignored.
    struct Case {
        const char* how;
        int grandchild_signal;
    } cases[] = {{"obey", SIGTERM}, {"ignore-term", SIGKILL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        ProcessOptions opt;
        opt.Stdout = StdStream::Pipe;
        Process p;
        ASSERT_EQ(p.Start({Helper(), "spawn-grandchild-and-sleep", c.how}, opt), ERROR_SUCCESS);
        std::string out;
        // The read ends although both processes sleep on, because each of them points its stdout
        // at /dev/null, which closes the pipe's last write ends. SIGTERM is set to be ignored
        // before the fork, so once the pid has arrived the setting holds in both.
        ASSERT_EQ(p.ReadToEnd(&out, nullptr, 30000), ERROR_SUCCESS);
        const pid_t child = static_cast<pid_t>(p.Pid());
        const pid_t grandchild = std::atoi(out.c_str());
        ASSERT_GT(grandchild, 0) << out;
        EXPECT_EQ(getpgid(child), child) << "the child leads its own group";
        EXPECT_EQ(getpgid(grandchild), child);

        EXPECT_EQ(p.Wait(200), WAIT_TIMEOUT);
        EXPECT_FALSE(p.HasEnded());
        p.Terminate(300);

        DWORD code = 0;
        ASSERT_TRUE(p.HasEnded(&code));
        EXPECT_EQ(code, ExitCodeOfSignal(c.grandchild_signal));
        // Signal 0 sends nothing and only asks whether the pid exists. A zombie would still exist,
        // so ESRCH means that the child has been reaped as well.
        EXPECT_EQ(kill(child, 0), -1);
        EXPECT_EQ(errno, ESRCH);

        // The grandchild, orphaned, was handed to this process (subreaper).
        int status = 0;
        pid_t r = 0;
        // With WNOHANG the result is 0 while the grandchild still runs; 1000 rounds of 10 ms give
        // it about 10 seconds to end.
        for (int i = 0; i < 1000 && (r = waitpid(grandchild, &status, WNOHANG)) == 0; ++i)
            Sleep(10);
        ASSERT_EQ(r, grandchild) << "the grandchild is still running";
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), c.grandchild_signal);
        EXPECT_EQ(kill(grandchild, 0), -1);
        EXPECT_EQ(errno, ESRCH);
    }
}

TEST_F(ProcessTest, StartErrorsAreWindowsNumbers)
{
    auto dir = OutDir("errors");
    // Two files that exist but cannot run: the first has no execute permission, the second has it
    // but its content is no program format the system knows.
    auto not_exec = dir / "plain.txt";
    std::ofstream(not_exec) << "not a program\n";
    chmod(not_exec.c_str(), 0644);
    auto no_format = dir / "noformat";
    std::ofstream(no_format) << "\x01\x02\x03 garbage";
    chmod(no_format.c_str(), 0755);

    // A missing working folder must be told apart from a missing program, although the system
    // reports ENOENT for both.
    struct Case {
        std::vector<std::string> argv;
        std::string folder;
        DWORD error;
    } cases[] = {
        {{(dir / "missing-program").string()}, "", ERROR_FILE_NOT_FOUND},
        {{"orvik-no-such-program-on-path"}, "", ERROR_FILE_NOT_FOUND},
        {{not_exec.string()}, "", ERROR_ACCESS_DENIED},
        {{no_format.string()}, "", ERROR_BAD_EXE_FORMAT},
        {{Helper(), "exit", "0"}, (dir / "no-such-folder").string(), ERROR_DIRECTORY},
        {{}, "", ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argv.empty() ? std::string("(empty)") : c.argv[0]);
        ProcessOptions opt;
        opt.WorkingFolder = c.folder;
        Process p;
        // The error comes both as the result and through GetLastError, and the handle stays
        // without a child, so Wait has nothing to wait for.
        EXPECT_EQ(p.Start(c.argv, opt), c.error);
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_FALSE(p.Started());
        EXPECT_EQ(p.Wait(0), ERROR_INVALID_HANDLE);
    }
}

TEST_F(ProcessTest, ExitCodes)
{
    struct Case {
        std::vector<std::string> args;
        DWORD code;
    } cases[] = {
        {{"exit", "0"}, 0},
        {{"exit", "3"}, 3},
        {{"exit", "255"}, 255},
        {{"raise", "9"}, ExitCodeOfSignal(SIGKILL)},
        {{"raise", "15"}, ExitCodeOfSignal(SIGTERM)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        std::vector<std::string> argv{Helper()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        Process p;
        ASSERT_EQ(p.Start(argv), ERROR_SUCCESS);
        ASSERT_EQ(p.Wait(30000), WAIT_OBJECT_0);
        // A start value unlike 0, 3 and 255, so that a HasEnded which never wrote the code would
        // fail those cases.
        DWORD code = 12345;
        EXPECT_TRUE(p.HasEnded(&code));
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(p.ExitCode(), c.code);
    }
}

TEST_F(ProcessTest, ArgumentsArriveUnsplitAndInUtf8)
{
    // No shell: blanks, quotes and shell characters arrive as they are; 1253
    // text ("\xD9" is capital omega) arrives as UTF-8.
    std::string out = RunHelper({"echo", "a b", "\"q\"", "$HOME;*", "", "\xD9\xEC\xDD\xE3\xE1"});
    EXPECT_EQ(out, "a b\n\"q\"\n$HOME;*\n\n\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1\n");
}

TEST_F(ProcessTest, PipesSeparateMergedAndLarge)
{
    {
        ProcessOptions opt;
        opt.Stdout = StdStream::Pipe;
        opt.Stderr = StdStream::Pipe;
        Process p;
        ASSERT_EQ(p.Start({Helper(), "out-err"}, opt), ERROR_SUCCESS);
        std::string out, err;
        ASSERT_EQ(p.ReadToEnd(&out, &err, 30000), ERROR_SUCCESS);
        EXPECT_EQ(out, "out\n");
        EXPECT_EQ(err, "err\n");
        // Both pipes have reached their end, which is reported differently from a child that is
        // merely silent: that gives ERROR_SUCCESS and no text.
        EXPECT_EQ(p.ReadAvailable(&out, &err), ERROR_BROKEN_PIPE);
    }
    {
        ProcessOptions opt;
        opt.Stdout = StdStream::Pipe;
        opt.Stderr = StdStream::Stdout;
        Process p;
        ASSERT_EQ(p.Start({Helper(), "out-err"}, opt), ERROR_SUCCESS);
        std::string out, err;
        // The refused call must not consume anything: the next read still gets the whole output.
        EXPECT_EQ(p.ReadToEnd(&out, &err, 30000), ERROR_INVALID_HANDLE) << "no stderr pipe";
        ASSERT_EQ(p.ReadToEnd(&out, nullptr, 30000), ERROR_SUCCESS);
        // The order holds because the helper flushes stdout before it writes to stderr; on a pipe
        // stdout is buffered and would otherwise arrive last.
        EXPECT_EQ(out, "out\nerr\n");
    }
    {
        // Far more than a pipe holds: the child must not block on a full pipe.
        DWORD code = 1;
        std::string out = RunHelper({"big", "1000000"}, {}, &code);
        ASSERT_EQ(out.size(), 1000000u);
        EXPECT_EQ(out.substr(0, 3), "abc");
        // The helper writes 'a' + i % 26 at position i; 999999 % 26 is 13, so the last byte is
        // 'n'.
        EXPECT_EQ(out[999999], 'a' + 999999 % 26);
        EXPECT_EQ(code, 0u);
    }
}

TEST_F(ProcessTest, ReadingHasATimeLimit)
{
    ProcessOptions opt;
    opt.Stdout = StdStream::Pipe;
    Process p;
    ASSERT_EQ(p.Start({Helper(), "sleep", "60000"}, opt), ERROR_SUCCESS);
    std::string out = "kept";
    // Reading appends to out, and running into the limit neither clears what was there nor ends
    // the child, as the Wait below confirms.
    EXPECT_EQ(p.ReadToEnd(&out, nullptr, 100), WAIT_TIMEOUT);
    EXPECT_EQ(out, "kept");
    EXPECT_EQ(p.ReadAvailable(&out, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(p.Wait(0), WAIT_TIMEOUT);
    p.Terminate();
    EXPECT_TRUE(p.HasEnded());
    // The child's death closed the write end of its pipe, so the read that timed out before now
    // finds the end and succeeds.
    EXPECT_EQ(p.ReadToEnd(&out, nullptr, 30000), ERROR_SUCCESS);
}

TEST_F(ProcessTest, StdinPipe)
{
    ProcessOptions opt;
    opt.Stdin = StdStream::Pipe;
    opt.Stdout = StdStream::Pipe;
    Process p;
    ASSERT_EQ(p.Start({Helper(), "cat"}, opt), ERROR_SUCCESS);
    // With "end" these are 200003 bytes, more than two pipes of the usual 64 KB hold. Writing them
    // all before reading would leave the child stuck on its output and this process on its input.
    std::string data(200000, 'x');
    data += "end";
    // The child echoes while we write; read alongside so neither blocks.
    std::string out;
    std::size_t sent = 0;
    while (sent < data.size()) {
        std::size_t n = std::min<std::size_t>(4096, data.size() - sent);
        ASSERT_EQ(p.WriteStdin(std::string_view(data).substr(sent, n), 30000), ERROR_SUCCESS);
        sent += n;
        ASSERT_EQ(p.ReadAvailable(&out, nullptr), ERROR_SUCCESS);
    }
    // The child copies until its input ends; without this close it would keep waiting and the read
    // below would run into its limit.
    p.CloseStdin();
    ASSERT_EQ(p.ReadToEnd(&out, nullptr, 30000), ERROR_SUCCESS);
    EXPECT_EQ(out, data);
    // A stdin closed on this side is an invalid handle, not the broken pipe that a vanished reader
    // gives.
    EXPECT_EQ(p.WriteStdin("more", 1000), ERROR_INVALID_HANDLE);
}

TEST_F(ProcessTest, WritingToAChildThatStoppedReadingIsAnError)
{
    ProcessOptions opt;
    opt.Stdin = StdStream::Pipe;
    Process p;
    ASSERT_EQ(p.Start({Helper(), "exit", "0"}, opt), ERROR_SUCCESS);
    // Once the child has ended nobody holds the read end, so the write must fail instead of
    // landing in the pipe's buffer.
    ASSERT_EQ(p.Wait(30000), WAIT_OBJECT_0);
    // Without care this write raises SIGPIPE and ends the test program (when
    // SIGPIPE has its default action, as in our programs).
    struct sigaction dfl {}, old {};
    dfl.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &dfl, &old);
    EXPECT_EQ(p.WriteStdin("data", 1000), ERROR_BROKEN_PIPE);
    // A SIGPIPE blocked during the write but not taken back would still be pending here, and would
    // strike as soon as it was unblocked.
    sigset_t pending;
    sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, SIGPIPE)) << "SIGPIPE left pending";
    sigaction(SIGPIPE, &old, nullptr);
}

TEST_F(ProcessTest, WorkingFolderAndEnvironment)
{
    auto dir = OutDir("cwd");
    ProcessOptions opt;
    opt.WorkingFolder = dir.string();
    // The child's getcwd gives a path without symbolic links, so the expected one is made
    // canonical too.
    EXPECT_EQ(RunHelper({"pwd"}, opt), std::filesystem::canonical(dir).string() + "\n");

    setenv("ORVIK_PROC_TEST_OLD", "old", 1);
    ProcessOptions env;
    // One entry overrides an inherited variable, the other adds one; the byte E1 is alpha in 1253
    // and arrives as CE B1.
    env.Environment = {{"ORVIK_PROC_TEST_OLD", "new"}, {"ORVIK_PROC_TEST_ADDED", "x=\xE1"}};
    EXPECT_EQ(RunHelper({"env", "ORVIK_PROC_TEST_OLD"}, env), "new\n");
    EXPECT_EQ(RunHelper({"env", "ORVIK_PROC_TEST_ADDED"}, env), "x=\xCE\xB1\n");
    // The override reached that child alone: this process still has "old" and passes it on. PATH,
    // which env does not mention, is inherited unchanged.
    EXPECT_EQ(RunHelper({"env", "ORVIK_PROC_TEST_OLD"}), "old\n");
    EXPECT_EQ(RunHelper({"env", "PATH"}, env), std::string(getenv("PATH")) + "\n");
}

TEST_F(ProcessTest, ChildInheritsNoDescriptorsButTheStandardOnes)
{
    // A descriptor left inheritable here (a lock file, a socket) must not
    // live on in a command that outlives us.
    int fd = open("/dev/null", O_RDONLY);
    // The helper lists only descriptors above 2, so a lower number would make the check below
    // meaningless.
    ASSERT_GE(fd, 3);
    EXPECT_EQ(RunHelper({"fds"}), "");
    close(fd);
}

TEST_F(ProcessTest, ReleasedChildRunsOnAndIsReaped)
{
    pid_t pid;
    {
        // The handle goes out of scope while the child still sleeps; its destructor must neither
        // end the child nor wait for it. The pid is copied out for the checks that follow.
        Process p;
        ASSERT_EQ(p.Start({Helper(), "sleep", "300"}), ERROR_SUCCESS);
        pid = static_cast<pid_t>(p.Pid());
    }
    EXPECT_TRUE(AliveNotZombie(pid)) << "a started command runs on";
    // Once it ends, nothing of it may stay behind as a zombie.
    int i = 0;
    // ProcState gives 0 only when the /proc entry is gone, which needs the child to be reaped;
    // this test never waits for it itself.
    while (ProcState(pid) != 0 && i++ < 1000)
        Sleep(10);
    EXPECT_EQ(ProcState(pid), 0) << "left as a zombie";
}

TEST_F(ProcessTest, MovedHandleKeepsTheChild)
{
    Process a;
    ASSERT_EQ(a.Start({Helper(), "exit", "7"}), ERROR_SUCCESS);
    const DWORD pid = a.Pid();
    // After the move only b refers to the child, so the pid is noted beforehand for comparison.
    Process b(std::move(a));
    EXPECT_FALSE(a.Started());
    EXPECT_EQ(b.Pid(), pid);
    ASSERT_EQ(b.Wait(30000), WAIT_OBJECT_0);
    EXPECT_EQ(b.ExitCode(), 7u);
}

TEST(CommandLine, SplitsAsTheWindowsRuntime)
{
    using V = std::vector<std::string>;
    // After the program name, backslashes matter only before a quote: an even number is halved and
    // the quote groups, an odd number is halved and the quote is plain text. Three and a quote
    // thus give one backslash and a quote; four give two and open a group. Inside a group a
    // doubled quote yields one quote and the group goes on, so four quotes in a row open, yield
    // one and close.
    struct Case {
        const char* line;
        V args;
    } cases[] = {
        {"", V{}},
        {"  \t ", V{}},
        {"prog", V{"prog"}},
        {"  prog  a   b  ", V{"prog", "a", "b"}},
        {"prog a\tb", V{"prog", "a", "b"}},
        // The program name: quotes group, backslashes are plain.
        {"\"C:\\Program Files\\x.exe\" -a", V{"C:\\Program Files\\x.exe", "-a"}},
        {"C:\\\"Program Files\"\\x.exe", V{"C:\\Program Files\\x.exe"}},
        {"\"C:\\dir\\\\\" arg", V{"C:\\dir\\\\", "arg"}},
        {"prog\"\" x", V{"prog", "x"}},
        // The examples of the runtime's documentation.
        {"prog \"abc\" d e", V{"prog", "abc", "d", "e"}},
        {"prog a\\\\b d\"e f\"g h", V{"prog", "a\\\\b", "de fg", "h"}},
        {"prog a\\\\\\\"b c d", V{"prog", "a\\\"b", "c", "d"}},
        {"prog a\\\\\\\\\"b c\" d e", V{"prog", "a\\\\b c", "d", "e"}},
        {"prog a\"b\"\" c d", V{"prog", "ab\" c d"}},
        // Backslashes.
        {"prog C:\\dir\\ \\\\srv\\share", V{"prog", "C:\\dir\\", "\\\\srv\\share"}},
        {"prog \"C:\\dir\\\\\" next", V{"prog", "C:\\dir\\", "next"}},
        {"prog \"C:\\dir\\\" next", V{"prog", "C:\\dir\" next"}},
        {"prog \\\"", V{"prog", "\""}},
        {"prog a\\", V{"prog", "a\\"}},
        // Empty arguments and quotes.
        {"prog \"\" b", V{"prog", "", "b"}},
        {"prog a \"\"", V{"prog", "a", ""}},
        {"prog \"\"\"\"", V{"prog", "\""}},
        {"prog \"\"\"\"\"\" x", V{"prog", "\"\"", "x"}},
        {"prog \"a b\"c\" d\"", V{"prog", "a bc d"}},
        {"prog \"unclosed arg", V{"prog", "unclosed arg"}},
        {"prog -o\"out file.pdf\" -q", V{"prog", "-oout file.pdf", "-q"}},
        // Code page 1253 bytes pass as they are.
        {"prog \"\xC1\xE8\xDE\xED\xE1 1\"", V{"prog", "\xC1\xE8\xDE\xED\xE1 1"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CommandLineToArgv(c.line), c.args) << "line: " << c.line;
}

TEST(SystemProbes, ParentProcessIsFound)
{
    std::string out = RunHelper({"print-ppid"});
    // "<parent id>\n<error>\n<parent path>\n"
    std::size_t a = out.find('\n'), b = out.find('\n', a + 1);
    ASSERT_NE(b, std::string::npos) << out;
    // The helper's parent is this test program, so its answers are compared with this process's
    // own id and path.
    EXPECT_EQ(static_cast<DWORD>(std::stoul(out.substr(0, a))), GetCurrentProcessId());
    EXPECT_EQ(out.substr(a + 1, b - a - 1), "0");
    EXPECT_EQ(out.substr(b + 1), GetProgramPath() + "\n");
}

TEST(SystemProbes, ProgramPathUserAndMemory)
{
    std::string path = GetProgramPath();
    EXPECT_EQ(path, std::filesystem::canonical("/proc/self/exe").string());
    EXPECT_EQ(GetProgramFolder() + "/platform_process", path);

    DWORD ppid = 0;
    EXPECT_EQ(GetParentPid(ppid), ERROR_SUCCESS);
    EXPECT_EQ(ppid, static_cast<DWORD>(getppid()));
    std::string unchanged = "unchanged";
    // Id 0 is refused, and a failed call leaves the caller's string as it was.
    EXPECT_EQ(GetProcessProgramPath(0, unchanged), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(unchanged, "unchanged");
    EXPECT_EQ(GetProcessProgramPath(GetCurrentProcessId(), unchanged), ERROR_SUCCESS);
    EXPECT_EQ(unchanged, path);

    std::string user = GetUserLogonName();
    ASSERT_FALSE(user.empty());
    // The name is checked by looking it up again: it must lead back to the effective user, not the
    // real one.
    struct passwd* pw = getpwnam(user.c_str());
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(pw->pw_uid, geteuid());

    std::uint64_t before = 0, after = 0;
    ASSERT_EQ(GetWorkingSetSize(before), ERROR_SUCCESS);
    EXPECT_GT(before, 0u);
    // Touching 64 MB makes it resident: the probe must see the growth.
    std::vector<char> block(64u << 20, 1);
    ASSERT_EQ(GetWorkingSetSize(after), ERROR_SUCCESS);
    // Asking for 48 of the 64 MB leaves room for other pages given back in between. The element in
    // the message keeps block in use after the probe.
    EXPECT_GE(after, before + (48u << 20)) << static_cast<int>(block[12345]);
}
