#include "support/environ/environ.h"
#include "support/environ/prodir.h"

#include "platform/tests/childlines.h"
#include "platform/tests/scratch.h"
#include "support/tests/environ_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

namespace {

class Prodir : public EnvironTest {
protected:
    void SetUp() override { PointFolders(); }

    static std::string Helper() { return TestHelperProgram("support_helper_prodir"); }

};

} // namespace

TEST_F(Prodir, MakesTheTreeOnceTheEnvironmentExists)
{
    const std::string target = scratch_ / "a/b/c";
    (new TProdirThread(target))->Resume();
    // The thread waits for the environment before touching the path.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_FALSE(std::filesystem::exists(target));

    cENVIRON env;
    TheEnviron = &env;
    EXPECT_TRUE(WaitUntil([&] { return std::filesystem::is_directory(target); }));
    TheEnviron = nullptr;
}

TEST_F(Prodir, FailureIsLoggedAndAnExistingFolderIsLeftAlone)
{
    cENVIRON env;
    TheEnviron = &env;
    WriteFileText(scratch_ / "file", "x");
    const std::string blocked = scratch_ / "file/sub";
    (new TProdirThread(blocked))->Resume();
    EXPECT_TRUE(WaitUntil([&] { return DayLog().find("Could not create " + blocked) != std::string::npos; }))
        << DayLog();

    const std::string before = DayLog();
    (new TProdirThread(scratch_.Path()))->Resume();
    (new TProdirThread(""))->Resume();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(DayLog(), before);
    TheEnviron = nullptr;
}

// The helper program blocks a folder-tree thread in the file system, ends
// its environment (closing the log first, as a program does) and lets the
// thread fail afterwards, with the environment pointer left dangling; or it
// returns from main while the thread is still blocked. Neither may crash.
TEST_F(Prodir, ProgramThatEndsWhileTheThreadIsBlockedDoesNotCrash)
{
    for (const char* mode : {"close-then-release", "exit-while-blocked"}) {
        ChildLines child;
        ASSERT_EQ(child.Start({Helper(), mode, scratch_ / "never"}), 0u) << mode;
        EXPECT_EQ(child.WaitLine("ended"), "ended") << mode;
        EXPECT_EQ(child.WaitExit(), 0) << mode;
        EXPECT_EQ(DayLog().find("Could not create"), std::string::npos) << mode;
    }
}
