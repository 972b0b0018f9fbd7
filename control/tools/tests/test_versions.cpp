// Program versions read from the program files without running them: the
// comparison at start, and the About box's labels.
#include "control/tools/about.h"
#include "control/tools/versions.h"

#include "platform/fs/fileversion.h"
#include "platform/tests/scratch.h"
#include "support/environ/msgbox.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// EXPECT is used because ASSERT can only stand in a function returning void. The "." lets the
// caller go on and fail by its own checks.
std::string ProgramBin()
{
    const char* bin = std::getenv("ORVIK_PROGRAM_BIN");
    EXPECT_NE(bin, nullptr);
    return bin ? bin : ".";
}

// A program file as far as its version goes: some bytes and the marked text.
void FakeProgram(const std::string& path, const std::string& version)
{
    // The literal is split after \x7f because the E of ELF is a hex digit and would be taken into
    // the escape. The zero bytes are added as a std::string with a length, since a literal would
    // end at the first of them.
    WriteFileText(path, std::string("\x7f" "ELF....") + "\x01OrvikFileVersion=" + version + ";" + std::string(100, '\0'));
}

} // namespace

TEST(ModuleVersions, TheBuiltProgramsCarryOneVersion)
{
    std::string message;
    EXPECT_EQ(CheckModuleVersions(ProgramBin() + "/orvik", ProgramBin(), message), 1);
    EXPECT_EQ(message, "");
    std::string text;
    // The second argument is the module's name as messages show it, while the first is the file
    // that is read.
    ASSERT_TRUE(ModuleVersionText(ProgramBin() + "/orvikdb", "Orvikdb.Exe", text, message));
    EXPECT_EQ(text, FileVersionText(platform::BuildVersion()));
}

TEST(ModuleVersions, TheFirstDifferenceIsToldAndTheRestIsNotRead)
{
    struct Case {
        // Names the case in the trace of a failure.
        const char* what;
        std::vector<std::pair<const char*, const char*>> files; // binary, version ("" : missing)
        // Only a real difference gives 0. A module that can't be read gives 1 and still leaves a
        // message, as the third case shows.
        int result;
        std::string message;
    } cases[] = {
        {"all equal",
         {{"orviklis", "5.1.0.12"}, {"orvikex", "5.1.0.12"}, {"orvikdb", "5.1.0.12"}, {"orviksv", "5.1.0.12"}},
         1,
         ""},
        {"the database processor older; the service not looked at",
         {{"orviklis", "5.1.0.12"}, {"orvikex", "5.1.0.12"}, {"orvikdb", "5.1.0.11"}, {"orviksv", ""}},
         0,
         "Module Orvikdb.Exe version (5.1.0.11) differs from Orvik main (5.1.0.12)!\r\nPlease reinstall Orvik."},
        {"a missing listener ends the comparison",
         {{"orviklis", ""}, {"orvikex", "1.0.0.0"}},
         1,
         "GetFileVersionInfo(Orviklis.Exe) error 2"},
        {"the background jobs are not compared",
         {{"orviklis", "5.1.0.12"}, {"orvikex", "5.1.0.12"}, {"orvikdb", "5.1.0.12"}, {"orviksv", "5.1.0.12"},
          {"orvikcpy", "4.0.0.0"}},
         1,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own folder. In a shared one the second case would find the orviksv
        // written by the first and no longer test a missing service.
        ScratchFolder scratch;
        FakeProgram(scratch / "orvik", "5.1.0.12");
        for (const auto& [binary, version] : c.files)
            if (*version)
                FakeProgram(scratch / binary, version);
        std::string message;
        EXPECT_EQ(CheckModuleVersions(scratch / "orvik", scratch.Path(), message), c.result);
        EXPECT_EQ(message, c.message);
    }
}

// Whatever the build delivers is installed together and must say so: a
// program or library without the marked text reads as "no version".
TEST(Versions, EveryProgramAndLibraryOfTheBuildCarriesTheBuildsVersion)
{
    // The expected text comes from the version built into this test, so it needs no change when
    // the version moves on.
    const std::string expected = FileVersionText(platform::BuildVersion());
    for (const char* file : {"orvik", "orvikex", "orviklis", "orvikdb", "orvikcpy", "orviksv", "orviktcpw", "pmoninst",
                             "zlogmsg", "orvikreg", "orvikschema", "libztaxapi.so", "libbarwrap.so", "libtesk.so",
                             "libzencdec.so"}) {
        platform::FileVersion version;
        // EXPECT lets the loop go on, so one run names every file that lacks the version and not
        // just the first.
        EXPECT_EQ(platform::ReadFileVersion(ProgramBin() + "/" + file, version), 0u) << file;
        EXPECT_EQ(FileVersionText(version), expected) << file;
    }
}

TEST(AboutBox, VersionsAreReadAnewAndMissingProgramsShowThePlaceholder)
{
    ScratchFolder scratch;
    // An empty folder gives the placeholder for all five programs.
    EXPECT_EQ(AboutVersions(scratch.Path()), std::vector<std::string>(5, "Version x.x.x.x"));
    FakeProgram(scratch / "orvikdb", "5.1.0.12");
    // A file that exists but carries no marked text must read the same as a missing one.
    WriteFileText(scratch / "orviksv", "no version here");
    EXPECT_EQ(AboutVersions(scratch.Path()),
              (std::vector<std::string>{"Version x.x.x.x", "Version x.x.x.x", "5.1.0.12", "Version x.x.x.x",
                                        "Version x.x.x.x"}));
    // The same file is written again with another version. The new text must show at once, so a
    // value kept from the call before would fail here.
    FakeProgram(scratch / "orvikdb", "5.2.0.1");
    EXPECT_EQ(AboutVersions(scratch.Path())[2], "5.2.0.1");
    const std::vector<std::string> built = AboutVersions(ProgramBin());
    EXPECT_EQ(built, std::vector<std::string>(5, FileVersionText(platform::BuildVersion())));
}
