// Starting what a file names the shell's way, and thread priorities.
#include "platform/proc/shellexec.h"
#include "platform/proc/thread.h"
#include "platform/proc/threadprio.h"
#include "platform/tests/scratch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

using namespace platform;

namespace {

// A script that writes its folder and arguments into a file, one a line.
void WriteRecorder(const std::string& script, const std::string& out)
{
    // The output is collected under a .part name and then renamed, so the final name appears only
    // once the content is complete and WaitForFile can't read half of it. mv is given by its full
    // path because some tests point PATH at a folder that holds no mv.
    WriteFileText(script, "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"$a\"; done; } > '" + out + ".part'\n/bin/mv '" +
                              out + ".part' '" + out + "'\n");
    // Without the execute bit the script could not be started as a program, nor serve as the
    // opener.
    chmod(script.c_str(), 0755);
}

std::string WaitForFile(const std::string& path)
{
    // Polls 500 times at 10 ms, about five seconds in all. When the time runs out the file is read
    // regardless, and the caller's comparison decides the test.
    for (int i = 0; i < 500 && !std::filesystem::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return ReadFileText(path);
}

TEST(ShellExecute, ProgramWithParametersInItsFolder)
{
    ScratchFolder scratch;
    WriteRecorder(scratch / "job.sh", scratch / "ran");
    std::filesystem::create_directory(scratch / "work");
    EXPECT_EQ(ShellExecute(scratch / "job.sh", "/x \"two words\"", scratch / "work"), SHELL_EXECUTE_OK);
    // canonical resolves symbolic links in the scratch path, to match the folder the script finds
    // itself in. The quoted parameter must arrive as one argument without its quotes, hence one
    // line for "two words".
    EXPECT_EQ(WaitForFile(scratch / "ran"),
              std::filesystem::canonical(scratch / "work").string() + "\n/x\ntwo words\n");
}

TEST(ShellExecute, ProgramFoundInPath)
{
    ScratchFolder scratch;
    std::filesystem::create_directory(scratch / "bin");
    WriteRecorder(scratch / "bin/recorder", scratch / "ran");
    // Replaces the whole search path, so the bare name can only be found in the scratch folder.
    EnvVar path("PATH", (scratch / "bin").c_str());
    EXPECT_EQ(ShellExecute("recorder", "", ""), SHELL_EXECUTE_OK);
    // With an empty folder argument the program starts in the test's own current folder, and with
    // no parameters that is the only line written.
    EXPECT_EQ(WaitForFile(scratch / "ran"), std::filesystem::current_path().string() + "\n");
}

TEST(ShellExecute, DocumentGoesToTheDesktopsOpener)
{
    ScratchFolder scratch;
    std::filesystem::create_directory(scratch / "bin");
    WriteFileText(scratch / "report.pdf", "%PDF");
    // Hides an xdg-open that the machine may have installed; the bin folder is still empty at this
    // point.
    EnvVar path("PATH", (scratch / "bin").c_str());
    // No opener on this machine: no association.
    EXPECT_EQ(ShellExecute(scratch / "report.pdf", "", ""), SE_ERR_NOASSOC);
    WriteRecorder(scratch / "bin/xdg-open", scratch / "opened");
    EXPECT_EQ(ShellExecute(scratch / "report.pdf", "", ""), SHELL_EXECUTE_OK);
    EXPECT_EQ(WaitForFile(scratch / "opened"),
              std::filesystem::current_path().string() + "\n" + (scratch / "report.pdf") + "\n");
    // A document takes no parameters.
    EXPECT_EQ(ShellExecute(scratch / "report.pdf", "/p", ""), SE_ERR_NOASSOC);
}

TEST(ShellExecute, Failures)
{
    ScratchFolder scratch;
    WriteRecorder(scratch / "job.sh", scratch / "ran");
    // The first two cases differ in what is missing: only the file, or the folder above it as
    // well. In the third the program exists but its start folder doesn't, which has an error of
    // its own.
    EXPECT_EQ(ShellExecute(scratch / "missing.exe", "", ""), static_cast<int>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(ShellExecute(scratch / "no/folder/x", "", ""), static_cast<int>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(ShellExecute(scratch / "job.sh", "", scratch / "nofolder"), static_cast<int>(ERROR_DIRECTORY));
    EXPECT_EQ(ShellExecute("", "", ""), static_cast<int>(ERROR_FILE_NOT_FOUND));
}

// The nice value of a thread of this process, from /proc.
int NiceOf(DWORD tid)
{
    std::ifstream f("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(f, line);
    // The name stands in parentheses and may itself contain spaces or a ')', so the split starts
    // after the last one; + 2 skips the parenthesis and the space.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    // Overwritten by each read, so after the 17 reads for fields 3 to 19 it holds the nice value.
    std::string field;
    // Fields after the name: state is 3; nice is 19.
    for (int i = 3; i <= 19 && rest >> field; ++i) {
    }
    return std::stoi(field);
}

class Idle : public TThread {
protected:
    void Execute() override
    {
        while (!Terminated())
            Sleep(5);
    }
};

TEST(ThreadPriority, StepsBelowTheProcess)
{
    // Expected values are relative to this, since the test itself may run under nice. They are
    // capped at 19: with a base of 12, the lowest priority gives 19 and not 22.
    const int base = getpriority(PRIO_PROCESS, 0);
    Idle thread;
    struct Case {
        int priority;
        int nice;
    } cases[] = {
        {THREAD_PRIORITY_LOWEST, base + 10 > 19 ? 19 : base + 10},
        {THREAD_PRIORITY_BELOW_NORMAL, base + 5 > 19 ? 19 : base + 5},
        {THREAD_PRIORITY_IDLE, 19},
    };
    for (const Case& c : cases) {
        // The thread has not been resumed, but its system thread exists since the constructor,
        // which is enough to carry a nice value.
        ASSERT_EQ(SetThreadPriority(thread.ThreadID(), c.priority), 0u) << c.priority;
        EXPECT_EQ(NiceOf(thread.ThreadID()), c.nice) << c.priority;
    }
    // The rest of the process keeps its own.
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), base);
    EXPECT_EQ(SetThreadPriority(thread.ThreadID(), 7), ERROR_INVALID_PARAMETER);
    // WaitFor returns only after Execute has ended, so the object isn't torn down while its
    // virtual body may still run.
    thread.Resume();
    thread.Terminate();
    thread.WaitFor();
}

} // namespace
