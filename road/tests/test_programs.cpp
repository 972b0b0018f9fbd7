// What every program of the build answers to --help and --version, started
// as the operator starts it: the answer on standard output, status 0, and
// nothing started (no file made under a scratch root, no server left
// running).
#include "platform/proc/process.h"
#include "platform/tests/scratch.h"
#include "support/tests/program_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

struct cANSWER {
    long status = -1; // -1: still running after the wait, then ended
    std::string out;
};

cANSWER Ask(const std::string& program, const std::string& option, const std::string& root)
{
    platform::ProcessOptions how;
    how.Stdin = platform::StdStream::Null;
    how.Stdout = platform::StdStream::Pipe;
    how.Stderr = platform::StdStream::Null;
    how.Environment = {{"ORVIK_ROOT", root}, {"TESKLOGD", root + "/data"}, {"ORVIK_UNATTENDED", "1"},
                       {"QT_QPA_PLATFORM", "offscreen"}};
    platform::Process p;
    cANSWER answer;
    if (p.Start({ProgramFile(program), option}, how) != 0)
        return answer;
    p.ReadToEnd(&answer.out, nullptr, 15000);
    if (p.Wait(15000) == platform::WAIT_OBJECT_0)
        answer.status = static_cast<long>(p.ExitCode());
    else
        p.Terminate(2000);
    return answer;
}

std::string Version()
{
    return std::to_string(ORVIK_VERSION_MAJOR) + "." + std::to_string(ORVIK_VERSION_MINOR) + "." +
           std::to_string(ORVIK_VERSION_PATCH) + "." + std::to_string(ORVIK_VERSION_BUILD);
}

} // namespace

TEST(Programs, AnswerHelpAndVersionAndStartNothing)
{
    const struct {
        const char* program;
        const char* variable; // one environment variable its help names
    } programs[] = {
        {"orviklis", "ORVIK_ROOT"}, {"orvikex", "TESKLOGD"},    {"orvikdb", "ORVIK_ROOT"},
        {"orvikcpy", "TESKLOGD"},   {"orviksv", "ORVIK_ROOT"},  {"orvikreg", "ORVIK_ROOT"},
        {"orvik", "DISPLAY"},       {"zlogmsg", nullptr},       {"orviktcpw", "DEVICE_URI"},
    };
    ScratchFolder scratch;
    for (const auto& p : programs) {
        const std::string root = scratch / p.program;
        fs::create_directories(root);

        const cANSWER help = Ask(p.program, "--help", root);
        EXPECT_EQ(help.status, 0) << p.program << "\n" << help.out;
        EXPECT_EQ(help.out.rfind("usage: " + std::string(p.program) + " [--help | --version]", 0), 0u)
            << p.program << "\n" << help.out;
        if (p.variable)
            EXPECT_NE(help.out.find("\n  " + std::string(p.variable) + "\n", help.out.find("\nEnvironment:\n")),
                      std::string::npos)
                << p.program << "\n" << help.out;
        else
            EXPECT_EQ(help.out.find("Environment:"), std::string::npos) << p.program;

        const cANSWER version = Ask(p.program, "--version", root);
        EXPECT_EQ(version.status, 0) << p.program;
        EXPECT_EQ(version.out, std::string(p.program) + " " + Version() + "\n");

        // Nothing was started: no hive, day log, named object or data folder.
        EXPECT_TRUE(fs::is_empty(root)) << p.program << " made " << fs::directory_iterator(root)->path();
    }
}
