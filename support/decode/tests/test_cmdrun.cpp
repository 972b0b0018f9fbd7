#include "support/decode/cmdrun.h"

#include "decode_testutil.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

std::string Helper()
{
    return "\"" + TestHelperProgram("support_helper_cmdrun") + "\"";
}

// The state letter of /proc/<pid>/stat; 0 when there is no such process.
char ProcState(pid_t pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(f, line))
        return 0;
    const std::size_t paren = line.rfind(')');
    return paren == std::string::npos || paren + 2 >= line.size() ? '?' : line[paren + 2];
}

bool Running(pid_t pid)
{
    const char s = ProcState(pid);
    return s != 0 && s != 'Z' && s != 'X';
}

// The pids a helper wrote to its file, waiting a little for the file.
std::vector<pid_t> Pids(const std::string& file)
{
    for (int i = 0; i < 500 && !std::filesystem::exists(file); ++i)
        usleep(10000);
    std::ifstream f(file);
    std::vector<pid_t> pids;
    pid_t p;
    while (f >> p)
        pids.push_back(p);
    return pids;
}

// The command and the grandchild it started are gone (a test that fails
// here does not leave them running).
void ExpectEnded(const std::vector<pid_t>& pids)
{
    ASSERT_EQ(pids.size(), 2u);
    for (pid_t pid : pids) {
        EXPECT_FALSE(Running(pid)) << pid;
        if (Running(pid))
            kill(pid, SIGKILL);
    }
}

TEST(CommandRunner, StartOnly)
{
    std::string out = "x", err = "y", msg = "z";
    EXPECT_TRUE(ExecuteStdOutErr(Helper() + " big 1000", &out, &err, &msg, -1, nullptr));
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
    EXPECT_EQ(msg, "");
}

TEST(CommandRunner, CollectsLargeOutput)
{
    std::string out, err, msg;
    ASSERT_TRUE(ExecuteStdOutErr(Helper() + " big 300000", &out, &err, &msg, 60, nullptr)) << msg;
    ASSERT_EQ(out.size(), 300000u);
    EXPECT_EQ(out.substr(0, 5), "abcde");
    EXPECT_EQ(out[63], '\n');
    EXPECT_EQ(err, "");
    EXPECT_EQ(msg, "");
}

TEST(CommandRunner, ExitCodeDoesNotCount)
{
    std::string out, err, msg;
    EXPECT_TRUE(ExecuteStdOutErr(Helper() + " exit 3", &out, &err, &msg, 60, nullptr));
}

// A warning on standard error used to end the watch at once and leave the
// command running unwatched, its output half read. The run still counts as
// failed, but only after the command has ended.
TEST(CommandRunner, TextOnStandardErrorDoesNotEndARunningCommand)
{
    decodetest::Scratch scratch;
    const std::string pid_file = scratch / "pid";
    std::string out, err, msg;
    EXPECT_FALSE(ExecuteStdOutErr(Helper() + " err-sleep " + pid_file + " 1500", &out, &err, &msg, 60, nullptr));
    EXPECT_EQ(err, "disk almost full\n");
    EXPECT_EQ(msg, "EXE error. disk almost full\n");
    // The runner waited for the command's end.
    const std::vector<pid_t> pids = Pids(pid_file);
    ASSERT_EQ(pids.size(), 1u);
    EXPECT_FALSE(Running(pids[0]));
    if (Running(pids[0]))
        kill(pids[0], SIGKILL);
}

// Text on standard error does not stop the time limit either.
TEST(CommandRunner, TimeLimitAlsoEndsACommandThatWroteToStandardError)
{
    decodetest::Scratch scratch;
    const std::string pid_file = scratch / "pid";
    const std::string command = Helper() + " err-sleep " + pid_file + " 60000";
    std::string out, err, msg;
    EXPECT_FALSE(ExecuteStdOutErr(command, &out, &err, &msg, 1, nullptr));
    EXPECT_EQ(msg, "Timeout (1000 ms) for '" + command + "'");
    EXPECT_EQ(err, "disk almost full\n");
    const std::vector<pid_t> pids = Pids(pid_file);
    ASSERT_EQ(pids.size(), 1u);
    EXPECT_FALSE(Running(pids[0]));
    if (Running(pids[0]))
        kill(pids[0], SIGKILL);
}

TEST(CommandRunner, MissingProgram)
{
    const std::string command = "/no/such/program --flag";
    std::string out, err, msg;
    EXPECT_FALSE(ExecuteStdOutErr(command, &out, &err, &msg, 10, nullptr));
    EXPECT_EQ(msg, "Could not start command '/no/such/program --flag', error 2l");
    EXPECT_FALSE(ExecuteStdOutErr(command, &out, &err, &msg, -1, nullptr));
    EXPECT_EQ(msg, "Could not start command '/no/such/program --flag', error 2l");
}

TEST(CommandRunner, TimeLimitEndsTheCommandAndWhatItStarted)
{
    decodetest::Scratch scratch;
    const std::string pid_file = scratch / "pids";
    const std::string command = Helper() + " tree " + pid_file + " 60000";
    std::string out, err, msg;
    EXPECT_FALSE(ExecuteStdOutErr(command, &out, &err, &msg, 1, nullptr));
    EXPECT_EQ(msg, "Timeout (1000 ms) for '" + command + "'");
    ExpectEnded(Pids(pid_file));
}

TEST(CommandRunner, LimitFromTheEnvironment)
{
    EnvVar wait("TAXEXEWAIT", "1000");
    decodetest::Scratch scratch;
    const std::string command = Helper() + " tree " + (scratch / "pids") + " 60000";
    std::string out, err, msg;
    EXPECT_FALSE(ExecuteStdOutErr(command, &out, &err, &msg, 0, nullptr));
    EXPECT_EQ(msg, "Timeout (1000 ms) for '" + command + "'");
    ExpectEnded(Pids(scratch / "pids"));
}

// TAXEXEWAIT 0 (or a text without leading digits) means no limit. The
// watch then still pauses between its looks: it must not burn a processor
// while the command runs.
TEST(CommandRunner, NoLimitDoesNotSpin)
{
    for (const char* value : {"0", "none"}) {
        EnvVar wait("TAXEXEWAIT", value);
        std::string out, err, msg;
        const std::clock_t cpu_before = std::clock();
        EXPECT_TRUE(ExecuteStdOutErr(Helper() + " late-out 1500", &out, &err, &msg, 0, nullptr)) << msg;
        const double cpu_ms = 1000.0 * static_cast<double>(std::clock() - cpu_before) / CLOCKS_PER_SEC;
        EXPECT_EQ(out, "done\n");
        EXPECT_LT(cpu_ms, 750.0) << "the watch kept a processor busy for a 1.5 s command";
    }
}

TEST(CommandRunner, WorkingFolder)
{
    decodetest::Scratch scratch;
    std::string out, err, msg;
    ASSERT_TRUE(ExecuteStdOutErr(Helper() + " pwd", &out, &err, &msg, 30, scratch.Path().c_str())) << msg;
    EXPECT_EQ(out, std::filesystem::canonical(scratch.Path()).string() + "\n");
}

TEST(CommandRunner, WindowsCommandLineIsSplitIntoArguments)
{
    std::string out, err, msg;
    ASSERT_TRUE(ExecuteStdOutErr(Helper() + " args \"two words\" plain \"a\\\"b\" 'single' $HOME;x", &out, &err,
                                 &msg, 30, nullptr))
        << msg;
    EXPECT_EQ(out, "two words\nplain\na\"b\n'single'\n$HOME;x\n");
}

TEST(CommandRunner, MissingOutputTextRunsNothing)
{
    decodetest::Scratch scratch;
    const std::string command = Helper() + " touch " + (scratch / "ran");
    std::string out, err, msg = "untouched";
    EXPECT_FALSE(ExecuteStdOutErr(command, &out, nullptr, &msg, 30, nullptr));
    EXPECT_FALSE(ExecuteStdOutErr(command, nullptr, &err, &msg, 30, nullptr));
    EXPECT_FALSE(ExecuteStdOutErr(command, &out, &err, nullptr, 30, nullptr));
    EXPECT_EQ(msg, "untouched");
    EXPECT_FALSE(std::filesystem::exists(scratch / "ran"));
    ASSERT_TRUE(ExecuteStdOutErr(command, &out, &err, &msg, 30, nullptr)) << msg;
    EXPECT_TRUE(std::filesystem::exists(scratch / "ran"));
}

} // namespace
