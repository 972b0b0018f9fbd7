// The binding tool's commands, run through a stand-in tool that records
// what it was given, with gateway rows of IAPIG on the test MariaDB server.
#include "transport/binding/ip2hw.h"
#include "transport/util/settings.h"

#include "transport/tests/scratchroot.h"

#include "platform/db/db.h"
#include "platform/proc/sysinfo.h"
#include "platform/tests/dbtest.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace encdec;

namespace {

// The stand-in: records its arguments and standard input beside itself and
// writes the result file named after "/filename", with the return code of
// the file "code" (0 without it); it sleeps first when "sleep" exists.
const char* const STAND_IN = R"(#!/bin/sh
dir=$(dirname "$0")
printf '%s\n' "$@" > "$dir/args"
cat > "$dir/stdin"
out=""
prev=""
for a in "$@"; do
  if [ "$prev" = "/filename" ]; then out="$a"; fi
  prev="$a"
done
code=$(cat "$dir/code" 2>/dev/null || echo 0)
if [ -f "$dir/sleep" ]; then sleep 30; fi
printf 'Tool 1.0\r\n  return CODE = %s \r\nother=1\r\n' "$code" > "$out"
)";

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

} // namespace

class Binding : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(root / "tool");
        WriteFileText(root / "tool/gathlo.exe", STAND_IN);
        // The script is started directly as a program, so it needs the execute permission.
        chmod((root / "tool/gathlo.exe").c_str(), 0755);
        root.SetString(IP2HW_KEY, "FullPath", root / "tool");
    }
    // The recording starts after the tool's own path, so entry 0 is "/filename" and entry 1 the
    // result file.
    std::vector<std::string> Args() { return Lines(ReadFileText(root / "tool/args")); }
    ScratchRoot root;
};

TEST_F(Binding, ToolPathFromTheServiceManagersKey)
{
    EXPECT_EQ(GetIP2HW(), root / "tool/gathlo.exe");
    // With the key gone only the bare name is left, and the direct form must refuse it although
    // the server address is usable.
    platform::RegDeleteTree(platform::HKEY_LOCAL_MACHINE, IP2HW_KEY);
    EXPECT_EQ(GetIP2HW(), "gathlo.exe");
    // Without an absolute path the tool is not looked for in PATH.
    EXPECT_EQ(ExecIP2HW(ip2hwGet, 0, "10.0.0.5", "localhost", "", "", ""), IP2HW_FAILED);
}

TEST_F(Binding, ArgumentsOfTheDirectForm)
{
    using V = std::vector<std::string>;
    // The address is split into "/caddr" and "/cport", and "localhost" arrives as its IPv4
    // address.
    EXPECT_EQ(IP2HWArguments(ip2hwAdd, 0, "10.0.0.5:9100", "localhost", "", "r.txt"),
              (V{"/filename", "r.txt", "/cmd", "add", "/caddr", "10.0.0.5", "/cport", "9100", "/serverAddress",
                 "127.0.0.1"}));
    // An empty hardware address leaves out "/hwaddr" but keeps the command and the server.
    EXPECT_EQ(IP2HWArguments(ip2hwDel, 1, "", "192.0.2.9", "", "r"),
              (V{"/filename", "r", "/cmd", "del", "/serverAddress", "192.0.2.9"}));
    // Port 0 means no "/cport"; the server name does not resolve and is passed on unchanged.
    EXPECT_EQ(IP2HWArguments(ip2hwGet, 0, "10.0.0.5:0", "gw.invalid:4000", "", "r"),
              (V{"/filename", "r", "/cmd", "get", "/caddr", "10.0.0.5", "/serverAddress", "gw.invalid:4000"}));
    // "x" is no port number and is dropped without losing the address. The user brings "/password"
    // with "-", not a password.
    EXPECT_EQ(IP2HWArguments(ip2hwClear, 0, "10.0.0.5:x", "192.0.2.9", "admin", "r"),
              (V{"/filename", "r", "/cmd", "clear", "/caddr", "10.0.0.5", "/serverAddress", "192.0.2.9",
                 "/userName", "admin", "/password", "-"}));
    // 7 is outside the enum, so "/cmd" is missing. The hardware address keeps its colons.
    EXPECT_EQ(IP2HWArguments(static_cast<TIP2HWCommand>(7), 1, "00:11:22:33:44:55", "192.0.2.9", "", "r"),
              (V{"/filename", "r", "/hwaddr", "00:11:22:33:44:55", "/serverAddress", "192.0.2.9"}));
}

TEST_F(Binding, RunsTheToolWithThePasswordOnItsInput)
{
    WriteFileText(root / "tool/code", "3");
    const std::string result = root / "result.txt";
    EXPECT_EQ(ExecIP2HW(ip2hwAdd, 0, "10.0.0.5:9100", "localhost", "admin", "pa ss\"; rm -rf x", result), 3);
    const auto args = Args();
    // Stops the test here if too little was recorded; reading args[1] would otherwise go past the
    // end.
    ASSERT_GE(args.size(), 2u);
    EXPECT_EQ(args[1], result);
    // The blank, quote and semicolon arrive unchanged because no shell handles the password; the
    // newline is added by ExecIP2HW.
    EXPECT_EQ(ReadFileText(root / "tool/stdin"), "pa ss\"; rm -rf x\n");
    for (const auto& a : args)
        EXPECT_EQ(a.find("pa ss"), std::string::npos) << "the password never is an argument";
    EXPECT_TRUE(std::filesystem::exists(result)) << "a file the caller named stays";
    // An empty server address ends the call before any tool is looked up, whatever the other
    // values are.
    EXPECT_EQ(ExecIP2HW(ip2hwAdd, 0, "10.0.0.5", "", "admin", "pw", result), IP2HW_NOTHING_TO_DO);
}

TEST_F(Binding, TemporaryResultFileIsRemoved)
{
    WriteFileText(root / "tool/code", "4");
    EXPECT_EQ(ExecIP2HW(ip2hwGet, 1, "00:11:22:33:44:55", "192.0.2.9", "", "", ""), 4);
    const auto args = Args();
    ASSERT_GE(args.size(), 2u);
    // The path is known only from the recorded arguments, since ExecIP2HW chose it. The result 4
    // shows that the file was read before it was deleted.
    EXPECT_FALSE(std::filesystem::exists(args[1]));
}

TEST_F(Binding, ToolThatDoesNotEndIsStopped)
{
    root.SetDword(TRANSPORT_SETTINGS_KEY, "ToolTimeout", 500);
    WriteFileText(root / "tool/sleep", "");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ExecIP2HW(ip2hwGet, 0, "10.0.0.5", "192.0.2.9", "", "", root / "r.txt"), IP2HW_FAILED);
    // 20 seconds leaves room for a slow machine but is below the 30 of the sleep, so waiting for
    // the tool to end by itself would fail the test.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// The cases cover a key in other letter case, two matching lines of which the first wins with 12,
// an empty and a non-numeric value, no matching line, and a negative code.
TEST_F(Binding, ResultFiles)
{
    struct Case {
        const char* text;
        int code;
    } cases[] = {
        {"return CODE = 3\r\n", 3},       {"x=1\nReturn code=12\nReturn code=5\n", 12},
        {"Return code=\n", 10},           {"Return code=abc\n", 10},
        {"no such line\n", 10},           {"Return code = -2\n", -2},
    };
    for (const auto& c : cases) {
        WriteFileText(root / "r.txt", c.text);
        EXPECT_EQ(RetIP2HW(root / "r.txt"), c.code) << c.text;
    }
    // A file that cannot be opened gives the same 10 as one without a usable line.
    EXPECT_EQ(RetIP2HW(root / "missing.txt"), 10);
}

TEST_F(Binding, GatewayRowsOfTheDatabase)
{
    TestDatabase db;
    ASSERT_TRUE(db.Ready());
    db.Run("CREATE TABLE IAPIG (MACHINE VARCHAR(15), IGID VARCHAR(20), ACTIVE INT, IPDNS VARCHAR(60), PORT INT, "
           "ADMINID VARCHAR(30), ADMINPASS VARCHAR(30))");
    // The blanks around the name and password are there to be trimmed: the checks below expect
    // "admin" and "s3cret".
    db.Run("INSERT INTO IAPIG VALUES ('ST1', 'GW1', 1, '192.0.2.7', 0, ' admin ', ' s3cret ')");
    db.Run("INSERT INTO IAPIG VALUES ('ST1', 'GW2', 0, '192.0.2.8', 0, 'admin', 'x')");
    db.Run("INSERT INTO IAPIG VALUES ('ST1', 'GW3', 1, 'localhost', 4000, '', '')");
    // Stored under this computer's name, for the call further down that passes no machine.
    db.Run("INSERT INTO IAPIG VALUES ('" + platform::GetComputerName() + "', 'GW4', 1, '192.0.2.9', 0, '', '')");
    auto connection = db.Connect();
    WriteFileText(root / "tool/code", "0");

    EXPECT_EQ(ExecIP2HW(ip2hwAdd, 0, "10.0.0.5:9100", connection.get(), "GW1", "", "ST1"), 0);
    auto args = Args();
    EXPECT_NE(std::find(args.begin(), args.end(), "192.0.2.7"), args.end());
    EXPECT_NE(std::find(args.begin(), args.end(), "admin"), args.end());
    EXPECT_EQ(ReadFileText(root / "tool/stdin"), "s3cret\n");

    // Removes the record of the run before, so that a file found afterwards could only come from a
    // new start.
    std::filesystem::remove(root / "tool/args");
    EXPECT_EQ(ExecIP2HW(ip2hwAdd, 0, "10.0.0.5", connection.get(), "GW2", "", "ST1"), IP2HW_FAILED);
    EXPECT_FALSE(std::filesystem::exists(root / "tool/args")) << "a switched-off binding starts nothing";
    // No row matches this key, so ACTIVE gives no number and the call fails like a switched-off
    // row.
    EXPECT_EQ(ExecIP2HW(ip2hwAdd, 0, "10.0.0.5", connection.get(), "NOPE", "", "ST1"), IP2HW_FAILED);
    // An empty key is not a failure: it means there is nothing to do and returns 0 without a
    // query.
    EXPECT_EQ(ExecIP2HW(ip2hwAdd, 0, "10.0.0.5", connection.get(), "", "", "ST1"), IP2HW_NOTHING_TO_DO);

    EXPECT_EQ(ExecIP2HW(ip2hwDel, 0, "10.0.0.5", connection.get(), "GW3", "", "ST1"), 0);
    args = Args();
    // With the port attached the name is not resolved, unlike plain "localhost" in the argument
    // test.
    EXPECT_NE(std::find(args.begin(), args.end(), "localhost:4000"), args.end());
    // The row's empty ADMINID must leave out the login arguments altogether.
    EXPECT_EQ(std::find(args.begin(), args.end(), "/userName"), args.end());

    EXPECT_EQ(ExecIP2HW(ip2hwGet, 0, "10.0.0.5", connection.get(), "GW4", "", ""), 0) << "this computer's row";
    // The key is not empty, so the missing connection is what makes this call fail.
    EXPECT_EQ(ExecIP2HW(ip2hwGet, 0, "10.0.0.5", nullptr, "GW4", "", ""), IP2HW_FAILED);
}
