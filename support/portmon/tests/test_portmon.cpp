// The port monitor's settings key, the port-list rule that moves printers
// off the capture port, and the preparation of the port monitor folder.
#include "support/portmon/portlist.h"
#include "support/portmon/portmonitor.h"
#include "support/portmon/portmonkey.h"

#include "platform/base/text.h"
#include "platform/registry/registry.h"
#include "platform/tests/scratch.h"
#include "support/tests/environ_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

// The function reports whether the port was in the list and hands back the list without it.
TEST(PortList, TheCapturePortIsTakenOutAndNothingElse)
{
    // Names are compared whole and without regard to case, so "VPRT10:" and "VPRT1" without its
    // colon are other ports. Blanks around entries are dropped, and a comma within quotes does not
    // split an entry. When the capture port was the only one, "LPT1:" takes its place, so that the
    // printer still has a port.
    struct Case {
        const char* list;
        bool found;
        const char* remaining;
    } cases[] = {
        {"VPRT1:", true, "LPT1:"},
        {"vprt1:,COM1:", true, "COM1:"},
        {"LPT2:,VPRT1:,FILE:", true, "LPT2:,FILE:"},
        {"VPRT10:", false, "untouched"},
        {"LPT2:, VPRT1:", true, "LPT2:"},
        {"  VPRT1:,  COM2:", true, "COM2:"},
        {"\"My port, 2\",VPRT1:", true, "\"My port, 2\""},
        {"", false, "untouched"},
        {"VPRT1", false, "untouched"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        // The marker proves that the output is written only when the port was found.
        std::string remaining = "untouched";
        EXPECT_EQ(RemovePortFromList(c.list, kPortName, remaining), c.found);
        EXPECT_EQ(remaining, c.remaining);
    }
}

// A capture URI stands for "VPRT1:" whatever its host or definition, and "parallel:/dev/lp0" pairs
// with "LPT1:" in both directions. Another device, such as a socket, passes through unchanged.
TEST(PortList, QueuesStandForPortsByTheirDevice)
{
    EXPECT_EQ(PortOfDevice("orviktcpw://10.0.0.5:20004/INVOICES"), "VPRT1:");
    EXPECT_EQ(PortOfDevice("ORVIKTCPW://host/A"), "VPRT1:");
    EXPECT_EQ(PortOfDevice("socket://127.0.0.1:9100"), "socket://127.0.0.1:9100");
    EXPECT_EQ(PortOfDevice("parallel:/dev/lp0"), "LPT1:");
    EXPECT_EQ(DeviceOfPort("LPT1:"), "parallel:/dev/lp0");
    EXPECT_EQ(DeviceOfPort("socket://127.0.0.1:9100"), "socket://127.0.0.1:9100");
    // A queue on the capture alone goes to the first parallel port.
    std::string remaining;
    // The three functions in a chain: the URI becomes "VPRT1:", taking that out leaves "LPT1:",
    // and this becomes the parallel device.
    ASSERT_TRUE(RemovePortFromList(PortOfDevice("orviktcpw://h/A"), kPortName, remaining));
    EXPECT_EQ(DeviceOfPort(remaining), "parallel:/dev/lp0");
}

// Checks the two text helpers, which need no registry and so no fixture.
TEST(PortMonitorKey, CommandAndDebugLevelTexts)
{
    EXPECT_EQ(MakePortCommand("192.168.1.20"), "orviktcpw.exe 192.168.1.20 \"-i%2\" -d \"%1\"");
    // Text with anything but one integer in it gives 0, so "12x" is not read as 12. Blanks around
    // the number are allowed, and a negative level is kept.
    struct Case {
        const char* text;
        int level;
    } cases[] = {{"0", 0}, {"3", 3}, {"-2", -2}, {"abc", 0}, {"", 0}, {"12x", 0}, {" 7 ", 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DebugLevelOf(c.text), c.level);
    }
}

// GoogleTest makes a new fixture object for each test, so each has its own scratch folder. Tests
// that expect a missing key or file rely on starting from nothing.
class PortMonitorSettings : public ::testing::Test {
protected:
    void SetUp() override { PointOrvikFolders(scratch_); }
    ScratchFolder scratch_;
};

// The failed load has to come first, because saving makes the key and loading would succeed from
// then on.
TEST_F(PortMonitorSettings, SavedValuesReadBackAndAMissingKeyLeavesTheCallersValues)
{
    cPORTMONSETTINGS none;
    none.PortCommand = "kept";
    EXPECT_FALSE(LoadPortMonitorSettings(none));
    EXPECT_EQ(none.PortCommand, "kept");

    cPORTMONSETTINGS saved;
    saved.FirstTempDir = "/var/tmp/" + platform::G("ουρά");
    saved.PortCommand = MakePortCommand("10.1.2.3");
    // "abc" gives a level of 0, not an empty one, so the value read back must be present and 0.
    saved.DebugLevel = DebugLevelOf("abc");
    ASSERT_EQ(SavePortMonitorSettings(saved), 0u);

    cPORTMONSETTINGS read;
    ASSERT_TRUE(LoadPortMonitorSettings(read));
    EXPECT_EQ(read.FirstTempDir, saved.FirstTempDir);
    EXPECT_EQ(read.PortCommand, saved.PortCommand);
    ASSERT_TRUE(read.DebugLevel.has_value());
    EXPECT_EQ(*read.DebugLevel, 0);

    // Writing the command alone must leave the other values as they were, which the folder check
    // below confirms.
    ASSERT_EQ(WritePortCommand("other"), 0u);
    ASSERT_TRUE(LoadPortMonitorSettings(read));
    EXPECT_EQ(read.PortCommand, "other");
    EXPECT_EQ(read.FirstTempDir, saved.FirstTempDir);
}

TEST_F(PortMonitorSettings, OddTextsAreKeptAsTheyAreWritten)
{
    // Shell characters, "../" and long texts are data: stored and read back
    // byte for byte (nothing on this system runs the command).
    for (const std::string& text : {std::string("/var/tmp/../../etc; rm -rf / `id` $(id) | & > x"),
                                    std::string("orviktcpw.exe 1.2.3.4 \"-i%2\" -d \"%1\"; touch /tmp/x"),
                                    std::string(70000, 'x') + "\\..\\"}) {
        // The same text goes into both string values, and its level is 0 because none of the three
        // texts is an integer. The longest has over 70000 characters, more than a 16-bit length
        // can count.
        cPORTMONSETTINGS saved;
        saved.FirstTempDir = text;
        saved.PortCommand = text;
        saved.DebugLevel = DebugLevelOf(text);
        ASSERT_EQ(SavePortMonitorSettings(saved), 0u);
        cPORTMONSETTINGS read;
        ASSERT_TRUE(LoadPortMonitorSettings(read));
        EXPECT_EQ(read.FirstTempDir, text);
        EXPECT_EQ(read.PortCommand, text);
        EXPECT_EQ(read.DebugLevel, std::optional<std::int32_t>(0));
    }
}

TEST_F(PortMonitorSettings, ADebugLevelOfAnotherTypeReadsAsNone)
{
    // Written through TRegistry directly, because SavePortMonitorSettings stores the level only as
    // an integer. The load must still succeed with an empty level, and the command, never written
    // here, reads as empty.
    platform::TRegistry reg;
    reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(kPortMonitorKey, true));
    reg.WriteString("DebugLevel", "high");
    cPORTMONSETTINGS read;
    ASSERT_TRUE(LoadPortMonitorSettings(read));
    EXPECT_FALSE(read.DebugLevel.has_value());
    EXPECT_EQ(read.PortCommand, "");
}

// The kit goes from the program folder to "spoolkit" beside it, and files already there win.
TEST_F(PortMonitorSettings, TheKitIsCopiedBesideTheProgramFolderButNeverOverAnOlderFile)
{
    const std::string bin = scratch_ / "app/bin";
    std::filesystem::create_directories(bin);
    // Each source file holds its own name after "new ", so a copied file can be told from one that
    // was there before.
    for (const std::string& name : cPORTMONITOR::KitFiles())
        WriteFileText(bin + "/" + name, "new " + name);
    const std::string kit = scratch_ / "app/spoolkit";
    std::filesystem::create_directories(kit);
    // Placed before the preparation runs: this file must survive, while "pmoninst", which is
    // missing from the kit folder, must be copied.
    WriteFileText(kit + "/orviktcpw", "older backend");

    const cPORTMONITOR monitor(bin, scratch_ / "serverbin");
    EXPECT_EQ(monitor.Folder(), kit);
    EXPECT_EQ(monitor.BackendLink(), scratch_ / "serverbin/backend/orviktcpw");
    monitor.PreparePortMonitorFolder();
    EXPECT_EQ(ReadFileText(kit + "/orviktcpw"), "older backend");
    EXPECT_EQ(ReadFileText(kit + "/pmoninst"), "new pmoninst");

    // A trailing slash does not count as a further folder level. A bare "bin" has no parent in its
    // text, so there is no folder to name.
    EXPECT_EQ(cPORTMONITOR::PortMonitorFolder("/opt/orvik/bin/"), "/opt/orvik/spoolkit");
    EXPECT_EQ(cPORTMONITOR::PortMonitorFolder("bin"), "");
}

// The program folder is left empty, so the kit folder cannot get its backend. Install must return
// false with this one message, which names the path in the kit folder and not the one in the
// program folder.
TEST_F(PortMonitorSettings, AnInstallWithoutTheBackendSaysWhichFileIsMissing)
{
    const std::string bin = scratch_ / "app/bin";
    std::filesystem::create_directories(bin);
    std::vector<std::string> messages;
    EXPECT_FALSE(cPORTMONITOR(bin, scratch_ / "serverbin").Install("INVOICES", 20004, messages));
    EXPECT_EQ(messages, std::vector<std::string>{"File not found: " + (scratch_ / "app/spoolkit/orviktcpw")});
}

// The alias arrives in the Greek code page, is turned into UTF-8 and then escaped byte by byte:
// each Greek letter gives two escapes. The "#" must become "%23", since a raw one would start the
// print action.
TEST(CaptureUri, TheAliasIsPercentEncodedUtf8)
{
    EXPECT_EQ(cPORTMONITOR::CaptureUri("10.0.0.5", 20004, "INVOICES"), "orviktcpw://10.0.0.5:20004/INVOICES");
    EXPECT_EQ(cPORTMONITOR::CaptureUri("10.0.0.5", 21000, platform::G("Τιμ 1#")),
              "orviktcpw://10.0.0.5:21000/%CE%A4%CE%B9%CE%BC%201%23");
}

// An install that fails at any step leaves the machine as it found it: the
// backend link that was there before (or none), and "PortCommand" as it
// was (or missing). What the scheduler refuses is asked of the real lpadmin,
// on a scheduler socket where none answers.
TEST_F(PortMonitorSettings, AFailedInstallLeavesNoBackendLinkNorPortCommandBehind)
{
    namespace fs = std::filesystem;
    const std::string bin = scratch_ / "app/bin";
    fs::create_directories(bin);
    // The kit is complete here, so that Install gets past the file check and fails at a later
    // step.
    for (const std::string& name : cPORTMONITOR::KitFiles())
        WriteFileText(bin + "/" + name, "kit " + name);
    fs::create_directories(scratch_ / "serverbin/backend");
    const cPORTMONITOR monitor(bin, scratch_ / "serverbin");
    const std::string link = monitor.BackendLink();
    // Nothing is made at this path. A symbolic link may point to a missing target, and the test
    // compares only the link's text.
    const std::string older = scratch_ / "older/orviktcpw";

    // Each row sets the state before the install and the start of the one expected message. The
    // rows pair both causes of failure with and without older leftovers, so that undoing is
    // checked for restoring as well as for removing.
    struct Case {
        const char* what;
        std::string alias;
        bool scheduler_answers;
        const char* older_command; // nullptr: none
        bool older_link;
        std::string message;
    } cases[] = {
        {"no document definition, nothing there before", "", true, nullptr, false,
         "No document definition to capture for!"},
        {"no document definition, an older install there", "", true, "orviktcpw.exe 10.0.0.9 \"-i%2\" -d \"%1\"", true,
         "No document definition to capture for!"},
        {"the scheduler does not answer", "INVOICES", false, "old", true, "Could not make the print queue VPRT1: "},
        {"the scheduler does not answer, nothing there before", "INVOICES", false, nullptr, false,
         "Could not make the print queue VPRT1: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the row before left behind; removing a missing link is no error. The remove
        // acts on the link and not on its target.
        fs::remove(link);
        if (c.older_link)
            fs::create_symlink(older, link);
        {
            // The key is made for every row and only the value varies, so the read-only open at
            // the end expects to find the key.
            platform::TRegistry reg;
            reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
            ASSERT_TRUE(reg.OpenKey(kPortMonitorKey, true));
            reg.DeleteValue("PortCommand");
            if (c.older_command)
                reg.WriteString("PortCommand", c.older_command);
        }
        // For a row without a scheduler the variable points to a socket path in the scratch folder
        // where nothing listens; the other rows keep the setting of the test run.
        EnvVar server("CUPS_SERVER", c.scheduler_answers ? std::getenv("CUPS_SERVER")
                                                         : (scratch_ / "no-scheduler.sock").c_str());
        std::vector<std::string> messages;
        EXPECT_FALSE(monitor.Install(c.alias, 20004, messages));
        ASSERT_EQ(messages.size(), 1u);
        // Finding the text at position 0 means that the message begins with it; what follows may
        // vary with the scheduler tools.
        EXPECT_EQ(messages[0].rfind(c.message, 0), 0u) << messages[0];

        if (c.older_link) {
            EXPECT_EQ(fs::read_symlink(link).string(), older);
        } else {
            // This looks at the link itself. A check for existence would follow it and miss a link
            // whose target is gone.
            EXPECT_FALSE(fs::is_symlink(link)) << "the backend stays unlinked";
        }
        platform::TRegistry reg(platform::KEY_READ);
        reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKeyReadOnly(kPortMonitorKey));
        // Presence is compared apart from the text, so that a value left behind empty is not
        // mistaken for a missing one.
        EXPECT_EQ(reg.ValueExists("PortCommand"), c.older_command != nullptr);
        if (c.older_command) {
            EXPECT_EQ(reg.ReadString("PortCommand"), c.older_command);
        }
    }
}
