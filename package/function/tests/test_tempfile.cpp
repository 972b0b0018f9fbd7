// Temporary files: clock-numbered names in the user's private folder,
// created exclusively with mode 0600.
#include "package/function/teskfunction.h"

#include "platform/tests/scratch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string PrivateFolderIn(const ScratchFolder& scratch)
{
    return scratch / ("tesk-" + std::to_string(geteuid()));
}

unsigned ModeOf(const std::string& path)
{
    struct stat st {};
    lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

TEST(TeskTempFile, NamesCutTheExtensionAndLieInThePrivateFolder)
{
    ScratchFolder scratch;
    EnvVar tmp("TMPDIR", scratch.Path().c_str());
    struct Case {
        std::string ext;
        std::string ending;
    };
    for (const Case& c : {Case{"gzip", ".gzi"}, Case{"htm", ".htm"}, Case{"", "."}, Case{"x", ".x"}}) {
        const std::string name = TTeskFunction::AnsiTempFileName(c.ext);
        ASSERT_FALSE(name.empty()) << c.ext;
        EXPECT_TRUE(name.ends_with(c.ending)) << name;
        EXPECT_EQ(fs::path(name).parent_path().string(), PrivateFolderIn(scratch));
        // The number part: decimal, below 100,000,000.
        const std::string stem = fs::path(name).filename().string();
        const std::string number = stem.substr(0, stem.find('.'));
        EXPECT_FALSE(number.empty());
        EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << name;
        EXPECT_LT(std::stoll(number), 100000000LL);
        EXPECT_TRUE(fs::is_regular_file(name));
        EXPECT_EQ(fs::file_size(name), 0u);
        EXPECT_EQ(ModeOf(name), 0600u) << name;
    }
    EXPECT_EQ(ModeOf(PrivateFolderIn(scratch)), 0700u);
}

TEST(TeskTempFile, CallsInTheSameMillisecondGetTheirOwnFiles)
{
    ScratchFolder scratch;
    EnvVar tmp("TMPDIR", scratch.Path().c_str());
    std::set<std::string> names;
    for (int i = 0; i < 200; ++i)
        names.insert(TTeskFunction::AnsiTempFileName("tmp"));
    EXPECT_EQ(names.size(), 200u);
    EXPECT_EQ(names.count(""), 0u);
}

TEST(TeskTempFile, TempFileNeverFollowsAPlantedLink)
{
    ScratchFolder scratch;
    EnvVar tmp("TMPDIR", scratch.Path().c_str());
    ASSERT_FALSE(TTeskFunction::AnsiTempFileName("tmp").empty()); // makes the folder
    const std::string victim = scratch / "victim";
    WriteFileText(victim, "keep");
    // Links under the names of a moment a little ahead, then the call at
    // that moment: its first names are all taken by links.
    auto clock_ms = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    const long long start = clock_ms() + 700;
    const std::string folder = PrivateFolderIn(scratch);
    for (long long n = start; n < start + 100; ++n)
        fs::create_symlink(victim, folder + "/" + std::to_string(n % 100000000) + ".tmp");
    while (clock_ms() < start)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    const std::string name = TTeskFunction::AnsiTempFileName("tmp");
    ASSERT_FALSE(name.empty());
    EXPECT_FALSE(fs::is_symlink(name)) << name;
    EXPECT_TRUE(fs::is_regular_file(name)) << name;
    EXPECT_EQ(ReadFileText(victim), "keep");
    EXPECT_EQ(fs::file_size(victim), 4u);
}

TEST(TeskTempFile, FolderOthersCanReachIsRefused)
{
    ScratchFolder scratch;
    EnvVar tmp("TMPDIR", scratch.Path().c_str());
    const std::string folder = PrivateFolderIn(scratch);
    fs::create_directory(folder);
    chmod(folder.c_str(), 0777);
    EXPECT_EQ(TTeskFunction::AnsiTempFileName("tmp"), "");
    EXPECT_EQ(TTeskFunction::TempFileName("tmp"), nullptr);
    EXPECT_TRUE(fs::is_empty(folder));

    // A link in its place, to a folder of the user's: refused as well.
    fs::remove(folder);
    const std::string elsewhere = scratch / "elsewhere";
    fs::create_directory(elsewhere);
    chmod(elsewhere.c_str(), 0700);
    fs::create_directory_symlink(elsewhere, folder);
    EXPECT_EQ(TTeskFunction::AnsiTempFileName("tmp"), "");
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST(TeskTempFile, ArrayFormGivesTheSameKindOfName)
{
    ScratchFolder scratch;
    EnvVar tmp("TMPDIR", scratch.Path().c_str());
    char* name = TTeskFunction::TempFileName("gzip");
    ASSERT_NE(name, nullptr);
    const std::string path = name;
    delete[] name;
    EXPECT_TRUE(path.ends_with(".gzi"));
    EXPECT_EQ(fs::path(path).parent_path().string(), PrivateFolderIn(scratch));
    EXPECT_TRUE(fs::exists(path));
}

} // namespace
