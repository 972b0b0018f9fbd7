// Who holds a named mutex, and who owns a window, as the kernel tells it.
#include "platform/ipc/named_mutex.h"
#include "platform/ipc/presence.h"
#include "platform/ipc/window.h"
#include "platform/proc/sysinfo.h"
#include "platform/tests/childlines.h"
#include "platform/tests/scratch.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <unistd.h>

using namespace platform;

namespace {

class Presence : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(scratch_ / "root");
        root_ = std::make_unique<EnvVar>("ORVIK_ROOT", (scratch_ / "root").c_str());
    }
    ScratchFolder scratch_;
    std::unique_ptr<EnvVar> root_;
};

TEST_F(Presence, MutexOwnerIsTheHolder)
{
    DWORD pid = 99;
    ASSERT_EQ(GetNamedMutexOwner("Global\\Orvikcpy.Exe", pid), 0u);
    EXPECT_EQ(pid, 0u) << "nobody made it yet";
    {
        NamedMutex mutex;
        ASSERT_EQ(mutex.Create("Global\\Orvikcpy.Exe"), 0u);
        ASSERT_EQ(GetNamedMutexOwner("Global\\Orvikcpy.Exe", pid), 0u);
        EXPECT_EQ(pid, static_cast<DWORD>(getpid()));
        // Probing took no lock: a second claim still sees only the owner.
        NamedMutex second;
        EXPECT_EQ(second.Create("Global\\Orvikcpy.Exe"), ERROR_ALREADY_EXISTS);
        ASSERT_EQ(GetNamedMutexOwner("Global\\Orvikcpy.Exe", pid), 0u);
        EXPECT_EQ(pid, static_cast<DWORD>(getpid()));
        ASSERT_EQ(GetNamedMutexOwner("Global\\Orvikex.Exe", pid), 0u);
        EXPECT_EQ(pid, 0u) << "another name";
    }
    ASSERT_EQ(GetNamedMutexOwner("Global\\Orvikcpy.Exe", pid), 0u);
    EXPECT_EQ(pid, 0u) << "released";
}

TEST_F(Presence, MutexOwnerInAnotherProgram)
{
    ChildLines holder;
    ASSERT_EQ(holder.Start({TestHelperProgram("platform_helper_objects"), "mutex", "Global\\Orvikdb.Exe"}), 0u);
    ASSERT_EQ(holder.WaitLine("0"), "0");
    // The holder leaves a child running (it shows that the mutex stays with
    // its holder); that child goes with the test.
    const std::string spawned = holder.WaitLine("spawned ");
    ASSERT_NE(spawned, "");
    struct Reaper {
        pid_t pid;
        ~Reaper() { kill(pid, SIGKILL); }
    } reaper{static_cast<pid_t>(std::stol(spawned.substr(8)))};
    DWORD pid = 0;
    ASSERT_EQ(GetNamedMutexOwner("Global\\Orvikdb.Exe", pid), 0u);
    EXPECT_EQ(pid, static_cast<DWORD>(holder.Pid()));
    holder.Proc().Terminate(0);
    ASSERT_EQ(GetNamedMutexOwner("Global\\Orvikdb.Exe", pid), 0u);
    EXPECT_EQ(pid, 0u);
}

TEST_F(Presence, WindowOwner)
{
    Window window;
    ASSERT_TRUE(window.SetProp("Orvikex.Exe", 1));
    EXPECT_EQ(GetWindowProcessId(FindWindowByProp("Orvikex.Exe")), static_cast<DWORD>(getpid()));
    EXPECT_EQ(GetWindowProcessId(nullptr), 0u);
}

// A window of another program with the same property does not hide the one
// of the process asked about, nor the other way round.
TEST_F(Presence, WindowOfOneProcess)
{
    ChildLines other;
    ASSERT_EQ(other.Start({TestHelperProgram("platform_helper_objects"), "window", "Orvikex.Exe"}), 0u);
    ASSERT_NE(other.WaitLine("ready"), "");
    Window mine;
    ASSERT_TRUE(mine.SetProp("Orvikex.Exe", 1));
    const DWORD other_pid = static_cast<DWORD>(other.Pid());
    EXPECT_EQ(FindWindowByPropOfProcess("Orvikex.Exe", static_cast<DWORD>(getpid())), mine.Handle());
    EXPECT_EQ(GetWindowProcessId(FindWindowByPropOfProcess("Orvikex.Exe", other_pid)), other_pid);
    EXPECT_EQ(FindWindowByPropOfProcess("Orvikdb.Exe", other_pid), nullptr);
    EXPECT_EQ(FindWindowByPropOfProcess("Orvikex.Exe", 0), nullptr);
}

TEST_F(Presence, ProgramOfAProcess)
{
    const std::string me = GetProgramPath();
    EXPECT_TRUE(ProcessRunsProgram(static_cast<DWORD>(getpid()), me));
    // However the path names the file.
    std::filesystem::create_symlink(me, scratch_ / "alias");
    EXPECT_TRUE(ProcessRunsProgram(static_cast<DWORD>(getpid()), scratch_ / "alias"));
    // A copy is another program file.
    std::filesystem::copy_file(me, scratch_ / "copy");
    EXPECT_FALSE(ProcessRunsProgram(static_cast<DWORD>(getpid()), scratch_ / "copy"));
    EXPECT_FALSE(ProcessRunsProgram(static_cast<DWORD>(getpid()), scratch_ / "missing"));
    EXPECT_FALSE(ProcessRunsProgram(0, me));
}

} // namespace
