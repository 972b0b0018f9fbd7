// The debug log: off unless HKLM "SOFTWARE\Tesk Marlov" switches it on,
// decided once per process, and written only into the package's log
// folder. Each case runs in a fresh process on a scratch ORVIK_ROOT.
#include "platform/tests/runtool.h"
#include "platform/tests/scratch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs the steps in one process of the helper; what the log folder holds
// afterwards, file by file.
std::vector<std::pair<std::string, std::string>> RunSteps(const ScratchFolder& root,
                                                          const std::vector<std::string>& steps)
{
    // The program comes first, then one argument per step; the helper runs them in order, so a log
    // step sees the values set before it.
    std::vector<std::string> argv{TestHelperProgram("tesk_helper_dlog")};
    argv.insert(argv.end(), steps.begin(), steps.end());
    std::string out;
    // Exit code 0 means that each step was recognized and the key could be made; it says nothing
    // about whether a line was logged.
    EXPECT_EQ(RunTool(argv, &out, {{"ORVIK_ROOT", root.Path()}}), 0) << out;
    std::vector<std::pair<std::string, std::string>> files;
    const std::string folder = root / "data/Tesk Marlov/tesk";
    for (const std::string& name : FolderNames(folder))
        files.emplace_back(name, ReadFileText(folder + "/" + name));
    return files;
}

// Each row needs a process of its own, because the first successful read of the key fixes the
// switch until the process ends.
TEST(TeskDebugLog, SwitchTable)
{
    struct Case {
        const char* what;
        std::vector<std::string> steps;
        int lines; // in clthread.log
    };
    const std::vector<Case> cases = {
        {"no key: off", {"log:c:\\clthread.log|one|"}, 0},
        {"key without the value: off", {"set:Other=1", "log:c:\\clthread.log|one|"}, 0},
        {"value 1: on", {"set:DebugBackDll=1", "log:c:\\clthread.log|one|", "log:c:\\clthread.log|two|"}, 2},
        {"value 0: off", {"set:DebugBackDll=0", "log:c:\\clthread.log|one|"}, 0},
        {"no number: off", {"set:DebugBackDll=yes", "log:c:\\clthread.log|one|"}, 0},
        {"suffix names the value", {"set:DebugBackDllIP=1", "log:c:\\clthread.log|one|IP"}, 1},
        {"first read decides for every suffix",
         {"set:DebugBackDll=0", "set:DebugBackDllIP=1", "log:c:\\clthread.log|one|", "log:c:\\clthread.log|two|IP"},
         0},
        {"missing key read again",
         {"log:c:\\clthread.log|one|", "set:DebugBackDll=1", "log:c:\\clthread.log|two|"},
         1},
    };
    for (const auto& c : cases) {
        // A new root per row keeps settings and log lines of earlier rows out of this one.
        ScratchFolder root;
        const auto files = RunSteps(root, c.steps);
        // Stays 0 when no log file was made, which is what the "off" rows expect.
        int lines = 0;
        for (const auto& [name, text] : files) {
            EXPECT_EQ(name, "clthread.log") << c.what;
            // An entry ends in CR LF, so the pairs count the entries: "one" and "two" in the
            // "value 1" row give 2.
            lines += CountOf(text, "\r\n");
        }
        EXPECT_EQ(lines, c.lines) << c.what;
    }
}

TEST(TeskDebugLog, LineHasTheDateTimeAndMilliseconds)
{
    ScratchFolder root;
    // The helper splits at the bars into file, text and an empty suffix. Of the file only the last
    // component names the log, its letter case kept.
    const auto files = RunSteps(root, {"set:DebugBackDll=1", "log:C:\\IP2HW.LOG|bind 10.0.0.1 Αβ|"});
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].first, "IP2HW.LOG");
    // regex_match must cover the whole file and "." matches no line end, so a second entry would
    // fail here. The ".*" takes the Greek letters without fixing their bytes.
    EXPECT_TRUE(std::regex_match(files[0].second,
                                 std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} bind 10\.0\.0\.1 .*\r\n)")))
        << files[0].second;
}

TEST(TeskDebugLogFault, LogNameCannotLeaveTheLogFolder)
{
    ScratchFolder root;
    // The last components are "escaped.log", ".." and "up.log", with both kinds of slash
    // separating; ".." cannot name a file and is written as "_".
    const auto files = RunSteps(root, {"set:DebugBackDll=1", "log:../../escaped.log|x|", "log:/tmp/..|y|",
                                       "log:sub\\..\\..\\up.log|z|"});
    EXPECT_FALSE(fs::exists(root / "escaped.log"));
    // Two levels up from "data/Tesk Marlov/tesk" is "data", where the first name would land if it
    // were followed as a path.
    EXPECT_FALSE(fs::exists(root / "data/escaped.log"));
    EXPECT_FALSE(fs::exists(root / "data/up.log"));
    std::vector<std::string> names;
    for (const auto& f : files)
        names.push_back(f.first);
    EXPECT_EQ(names, (std::vector<std::string>{"_", "escaped.log", "up.log"}));
}

} // namespace
