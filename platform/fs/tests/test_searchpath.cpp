// Finding programs in PATH, and numbers from the secure random source.
#include "platform/base/random.h"
#include "platform/fs/searchpath.h"
#include "platform/tests/scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/stat.h>

namespace {

class PathGuard {
public:
    PathGuard()
    {
        const char* p = std::getenv("PATH");
        had_ = p != nullptr;
        if (p)
            saved_ = p;
    }
    ~PathGuard()
    {
        if (had_)
            setenv("PATH", saved_.c_str(), 1);
        else
            unsetenv("PATH");
    }

private:
    bool had_ = false;
    std::string saved_;
};

void MakeFile(const std::string& path, mode_t mode)
{
    std::ofstream(path) << "#!/bin/sh\n";
    chmod(path.c_str(), mode);
}

} // namespace

TEST(SearchProgramPath, FirstRunnableFileInAbsoluteFolders)
{
    PathGuard guard;
    ScratchFolder scratch;
    for (const char* folder : {"a", "b", "c", "c/tool"})
        std::filesystem::create_directories(scratch / folder);
    MakeFile(scratch / "a/tool", 0644); // not runnable
    MakeFile(scratch / "b/tool", 0755);
    MakeFile(scratch / "c/other", 0755);

    setenv("PATH", (scratch / "a" + ":" + scratch / "c" + "::relative:" + scratch / "b").c_str(), 1);
    // c/tool is a folder and a is not runnable: b's file is the one.
    EXPECT_EQ(platform::SearchProgramPath("tool"), scratch / "b/tool");
    EXPECT_EQ(platform::SearchProgramPath("other"), scratch / "c/other");
    EXPECT_EQ(platform::SearchProgramPath("missing"), "");
    EXPECT_EQ(platform::SearchProgramPath(""), "");
    // A name with a folder is not searched.
    EXPECT_EQ(platform::SearchProgramPath(scratch / "b/tool"), scratch / "b/tool");
    EXPECT_EQ(platform::SearchProgramPath(scratch / "a/tool"), "");
}

TEST(SecureRandom, RangeStaysInsideAndVaries)
{
    std::set<std::uint32_t> seen;
    for (int i = 0; i < 200; ++i) {
        std::uint32_t n = 0;
        ASSERT_TRUE(platform::SecureRandomRange(1, 99999999, n));
        EXPECT_GE(n, 1u);
        EXPECT_LE(n, 99999999u);
        seen.insert(n);
    }
    EXPECT_GT(seen.size(), 190u);

    // Edges: a range of one number, and the whole 32-bit range.
    std::uint32_t n = 0;
    ASSERT_TRUE(platform::SecureRandomRange(7, 7, n));
    EXPECT_EQ(n, 7u);
    ASSERT_TRUE(platform::SecureRandomRange(0, 0xFFFFFFFFu, n));
    std::set<std::uint32_t> small;
    for (int i = 0; i < 300; ++i) {
        ASSERT_TRUE(platform::SecureRandomRange(0, 2, n));
        small.insert(n);
    }
    EXPECT_EQ(small, (std::set<std::uint32_t>{0, 1, 2}));
}
