// The spooler client's day log, capture files and host texts, driven
// inside the test's own process.
#include "taxclient/clientlog.h"
#include "taxclient/spooler.h"

#include "platform/base/time.h"
#include "platform/proc/progname.h"
#include "platform/tests/scratch.h"
#include "platform/tests/systemtime.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

namespace {

// Points the log at a folder of the test's own. Folder and tick hook are set through free
// functions and outlast a test object, so TearDown has to reset both.
class ClientLogTest : public ::testing::Test {
protected:
    void SetUp() override { ztax::SetLogFolder(scratch_ / "ztaxapi"); }
    void TearDown() override
    {
        ztax::SetLogFolder("");
        platform::SetTickCountHook(nullptr);
    }
    std::string Folder() const { return scratch_ / "ztaxapi"; }

    // Destroyed after TearDown has run, when the log no longer points into it.
    ScratchFolder scratch_;
};

// A clock that stands still, so captures cannot get different names from the tick alone.
platform::DWORD FixedTick()
{
    return 4242u;
}

} // namespace

// The two times are one millisecond apart, so only the date can separate the files. regex_match
// covers the whole text, which proves that each file holds exactly one line, ended by CR LF.
TEST_F(ClientLogTest, LinesAcrossMidnightLandInTwoDayFiles)
{
    ztax::ClientLogAt(MakeSystemTime(2024, 12, 31, 23, 59, 59, 999), "last of the year");
    ztax::ClientLogAt(MakeSystemTime(2025, 1, 1, 0, 0, 0, 0), "first of the next");
    const std::string old_day = ReadFileText(Folder() + "/dll20241231.txt");
    const std::string new_day = ReadFileText(Folder() + "/dll20250101.txt");
    const std::string program = platform::ProgramFileName();
    EXPECT_TRUE(std::regex_match(old_day, std::regex(program + " [0-9]+ 23:59:59\\.999 last of the year\r\n")))
        << old_day;
    EXPECT_TRUE(std::regex_match(new_day, std::regex(program + " [0-9]+ 00:00:00\\.000 first of the next\r\n")))
        << new_day;
}

TEST_F(ClientLogTest, AnEmptyFolderTurnsTheLogOff)
{
    ztax::SetLogFolder("");
    ztax::ClientLog("nowhere");
    EXPECT_FALSE(std::filesystem::exists(Folder()));
}

TEST_F(ClientLogTest, TwoCapturesInOneTickGetTheirOwnNumbers)
{
    platform::SetTickCountHook(&FixedTick);
    for (int n = 0; n < 2; ++n) {
        platform::FileHandle bin, txt;
        ASSERT_TRUE(ztax::OpenCaptureFiles(bin, txt));
    }
    EXPECT_TRUE(std::filesystem::exists(Folder() + "/4242_0.bin"));
    EXPECT_TRUE(std::filesystem::exists(Folder() + "/4242_0.txt"));
    EXPECT_TRUE(std::filesystem::exists(Folder() + "/4242_1.bin"));
    EXPECT_TRUE(std::filesystem::exists(Folder() + "/4242_1.txt"));
}

// StartSockets writes this line only on the start that really happens and only in verbose mode, so
// SetVerbose comes first and nothing earlier in the process may have started the sockets.
TEST_F(ClientLogTest, VerboseModeReportsTheSockets)
{
    ztax::SetVerbose();
    ASSERT_TRUE(ztax::StartSockets());
    EXPECT_NE(ReadFileText(Folder() + "/dll" + [] {
                  const platform::SYSTEMTIME now = platform::GetLocalTime();
                  char d[16];
                  std::snprintf(d, sizeof d, "%04d%02d%02d", now.wYear, now.wMonth, now.wDay);
                  return std::string(d);
              }() + ".txt").find("Got sockets version 2.2, high=2.2, Linux sockets (Running)"),
              std::string::npos);
}

// Port starts at the default in each case, which shows whether it was left alone: "server" keeps
// 20100, while "server:" gives 0. In "a:1:2" the digits end at the second colon.
TEST(SpoolerHostText, PortsAsTheCallersWriteThem)
{
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        int port;
    } cases[] = {
        {"server", true, "server", 20100},
        {"server:20004", true, "server", 20004},
        {"server:", true, "server", 0},
        {"10.0.0.5:21000xyz", true, "10.0.0.5", 21000},
        {"server:abc", true, "server", 0},
        {"server:70000", true, "server", 70000 & 0xFFFF},
        {"a:1:2", true, "a", 1},
    };
    for (const Case& c : cases) {
        std::string host;
        int port = ztax::kDefaultPort;
        EXPECT_EQ(ztax::SplitHostPort(c.text, host, port), c.ok) << c.text;
        EXPECT_EQ(host, c.host) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
    }
    std::string host;
    int port = 0;
    // The limit from both sides: 255 characters are the longest text accepted, 256 the first
    // refused.
    EXPECT_TRUE(ztax::SplitHostPort(std::string(255, 'h').c_str(), host, port));
    EXPECT_FALSE(ztax::SplitHostPort(std::string(256, 'h').c_str(), host, port));
}
