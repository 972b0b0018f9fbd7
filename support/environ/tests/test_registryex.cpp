// The registry export of the settings tree, checked byte for byte against a
// file written by hand.
#include "support/environ/registryex.h"

#include "platform/proc/process.h"
#include "platform/registry/regedit4.h"
#include "platform/tests/scratch.h"
#include "support/environ/msgbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Falls back to a path relative to the working directory when the variable is not set.
std::string DataFile(const std::string& name)
{
    const char* data = std::getenv("ORVIK_TEST_DATA");
    return std::string(data ? data : "support/tests/data") + "/regexport/" + name;
}

// Global because the hook's signature has no room for a pointer to the test.
std::string g_shown;
int RecordBox(platform::HWND, const char* text, const char*, unsigned)
{
    g_shown = text;
    return platform::IDOK;
}

class RegistryExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The private root must be set before the import, or the tree would be written outside the
        // scratch folder. The import runs in this process, so it sees the variable at once.
        setenv("ORVIK_ROOT", scratch_.Path().c_str(), 1);
        std::string error;
        ASSERT_EQ(platform::Regedit4ImportFile(DataFile("tree.reg"), &error), 0u) << error;
        g_shown.clear();
        MsgBoxHook = RecordBox;
    }
    void TearDown() override { MsgBoxHook = nullptr; }

    ScratchFolder scratch_;
};

} // namespace

// The empty g_shown proves that the export succeeded without a message box, which a true result
// alone would not show.
TEST_F(RegistryExport, WritesTheTreeAsTheFixtureByteForByte)
{
    std::string out = scratch_ / "orvik.reg";
    TRegistryEx reg;
    ASSERT_TRUE(reg.ExportKey("Software\\Tesk Marlov\\Orvik", out));
    EXPECT_EQ(ReadFileText(out), ReadFileText(DataFile("expected.reg")));
    EXPECT_EQ(g_shown, "");
}

// The operators' tool and the settings export write binary data alike:
// one writer, twenty bytes a line.
TEST_F(RegistryExport, OrvikregWritesBinaryValuesAsThisExportDoes)
{
#ifndef ORVIKREG_PATH
    FAIL() << "built without the orvikreg tool";
#else
    const std::string mine = scratch_ / "mine.reg";
    TRegistryEx reg;
    ASSERT_TRUE(reg.ExportKey("Software\\Tesk Marlov\\Orvik", mine));
    const std::string tools = scratch_ / "tool.reg";
    platform::Process tool;
    // The tool wants the root key in front, "HKLM\\", while ExportKey() takes the path below it.
    // Both name the same key.
    ASSERT_EQ(tool.Start({ORVIKREG_PATH, "export", "HKLM\\Software\\Tesk Marlov\\Orvik", tools},
                         platform::ProcessOptions{}),
              0u);
    ASSERT_EQ(tool.Wait(60000), platform::WAIT_OBJECT_0);
    ASSERT_EQ(tool.ExitCode(), 0u);
    // The value's lines, from its name to the line that does not go on.
    auto value = [](const std::string& text, const std::string& name) {
        const std::size_t from = text.find("\"" + name + "\"=hex:");
        if (from == std::string::npos)
            return std::string("<missing>");
        std::size_t end = from;
        // A line that ends in a backslash goes on, so the search steps over its line break and
        // looks for the next. "Blob" passes two such breaks and stops at the third; a text without
        // a final break is taken to its end.
        while ((end = text.find("\r\n", end)) != std::string::npos && text.compare(end - 1, 1, "\\") == 0)
            end += 2;
        return text.substr(from, end - from);
    };
    const std::string mine_text = ReadFileText(mine), tool_text = ReadFileText(tools);
    for (const char* name : {"Blob", "Twenty", "Empty"})
        EXPECT_EQ(value(tool_text, name), value(mine_text, name)) << name;
    // 45 bytes, 00 to 2c, make lines of 20, 20 and 5. Comparing with literal text as well catches
    // a mistake that both writers share.
    EXPECT_EQ(value(tool_text, "Blob"), "\"Blob\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,\\\r\n"
                                        "  14,15,16,17,18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27,\\\r\n"
                                        "  28,29,2a,2b,2c");
#endif
}

TEST_F(RegistryExport, OverwritesAnExistingFile)
{
    std::string out = scratch_ / "orvik.reg";
    // Longer than the export to come, so a file that was not truncated would show leftover x's at
    // its end.
    WriteFileText(out, std::string(5000, 'x'));
    TRegistryEx reg;
    ASSERT_TRUE(reg.ExportKey("Software\\Tesk Marlov\\Orvik\\ADO", out));
    EXPECT_EQ(ReadFileText(out), "REGEDIT4\r\n"
                            "\r\n[HKEY_LOCAL_MACHINE\\Software\\Tesk Marlov\\Orvik\\ADO]\r\n"
                            "\r\n[HKEY_LOCAL_MACHINE\\Software\\Tesk Marlov\\Orvik\\ADO\\1]\r\n"
                            "\"AdoAlias\"=\"main\"\r\n");
}

TEST_F(RegistryExport, AMissingKeyGivesJustTheHeader)
{
    std::string out = scratch_ / "none.reg";
    TRegistryEx reg;
    // A missing key is no failure: the answer is still true and the file holds the header alone.
    ASSERT_TRUE(reg.ExportKey("Software\\Tesk Marlov\\Nothing", out));
    EXPECT_EQ(ReadFileText(out), "REGEDIT4\r\n");
}

TEST_F(RegistryExport, AFileThatCannotBeCreatedIsReportedAndAnswersFalse)
{
    std::string out = scratch_ / "no/such/folder/orvik.reg";
    TRegistryEx reg;
    EXPECT_FALSE(reg.ExportKey("Software\\Tesk Marlov\\Orvik", out));
    // rfind with position 0 tests just the beginning; the system's error text that follows is left
    // open.
    EXPECT_EQ(g_shown.rfind("Failed to open file " + out + " Error: ", 0), 0u) << g_shown;
}
