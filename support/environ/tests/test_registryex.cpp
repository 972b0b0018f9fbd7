// The registry export of the settings tree, checked byte for byte against a
// file written by hand.
#include "support/environ/registryex.h"

#include "platform/registry/regedit4.h"
#include "platform/tests/scratch.h"
#include "support/environ/msgbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::string DataFile(const std::string& name)
{
    const char* data = std::getenv("ORVIK_TEST_DATA");
    return std::string(data ? data : "support/tests/data") + "/regexport/" + name;
}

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

TEST_F(RegistryExport, WritesTheTreeAsTheFixtureByteForByte)
{
    std::string out = scratch_ / "orvik.reg";
    TRegistryEx reg;
    ASSERT_TRUE(reg.ExportKey("Software\\Tesk Marlov\\Orvik", out));
    EXPECT_EQ(ReadFileText(out), ReadFileText(DataFile("expected.reg")));
    EXPECT_EQ(g_shown, "");
}

TEST_F(RegistryExport, OverwritesAnExistingFile)
{
    std::string out = scratch_ / "orvik.reg";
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
    ASSERT_TRUE(reg.ExportKey("Software\\Tesk Marlov\\Nothing", out));
    EXPECT_EQ(ReadFileText(out), "REGEDIT4\r\n");
}

TEST_F(RegistryExport, AFileThatCannotBeCreatedIsReportedAndAnswersFalse)
{
    std::string out = scratch_ / "no/such/folder/orvik.reg";
    TRegistryEx reg;
    EXPECT_FALSE(reg.ExportKey("Software\\Tesk Marlov\\Orvik", out));
    EXPECT_EQ(g_shown.rfind("Failed to open file " + out + " Error: ", 0), 0u) << g_shown;
}
