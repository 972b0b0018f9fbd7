// The main window's rules without its widgets: the idle countdown, the
// single instance, the printing switch, the checks at first show, the
// elevated restart and the menus.
#include "control/app/commands.h"
#include "control/app/elevation.h"
#include "control/app/idleclock.h"
#include "control/app/mainmodel.h"
#include "control/app/singleinstance.h"

#include "platform/base/time.h"
#include "platform/proc/sysinfo.h"
#include "platform/registry/registry.h"
#include "support/environ/environ.h"
#include "support/tests/environ_fixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <set>

namespace {

namespace fs = std::filesystem;

} // namespace

// --- The idle countdown --------------------------------------------------------

TEST(IdleCountdown, CountsDownTenMinutesAcrossTheTickWrap)
{
    // A row ticks at start and then at now; the elapsed time is their unsigned 32-bit difference.
    // The limit is 600000 ms and the seconds left are rounded down: after 999 ms, 599001 ms are
    // left, shown as 599 sec. Exactly 600000 ms still shows 0 sec. Across the wrap, 0x1000 minus
    // 0xFFFFF000 is 8192 ms, leaving 591808 ms or 591 sec; 600000 minus 0xFFFF0000 is 665536 ms,
    // past the limit.
    struct Case {
        const char* what;
        platform::DWORD start; // the first tick
        platform::DWORD now;   // a later tick
        bool close;
        const char* countdown;
    } cases[] = {
        {"just started", 5000, 5000, false, "600 sec"},
        {"a second later", 5000, 6000, false, "599 sec"},
        {"a part of a second counts nothing", 5000, 5999, false, "599 sec"},
        {"at the limit: still open", 5000, 605000, false, "0 sec"},
        {"past the limit", 5000, 605001, true, ""},
        {"across the wrap", 0xFFFFF000u, 0x00001000u, false, "591 sec"},
        {"past the limit across the wrap", 0xFFFF0000u, 600000u, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cIDLECLOCK clock;
        // The first tick only sets the starting point, so it gives no countdown text and cannot
        // close, whatever its value.
        const cIDLECLOCK::cSTEP first = clock.Tick(c.start);
        EXPECT_FALSE(first.Close);
        EXPECT_EQ(first.Countdown, "");
        EXPECT_EQ(clock.LastActivityTick, c.start);
        const cIDLECLOCK::cSTEP step = clock.Tick(c.now);
        EXPECT_EQ(step.Close, c.close);
        EXPECT_EQ(step.Countdown, c.countdown);
    }
}

TEST(IdleCountdown, AnActionStartsTheCountAgain)
{
    cIDLECLOCK clock;
    // The start lies 256 ms before the tick wraps, so the later ticks are small numbers. After
    // 500000 ms, 100000 ms are left, hence 100 sec.
    clock.Tick(0xFFFFFF00u);
    EXPECT_EQ(clock.Tick(0xFFFFFF00u + 500000).Countdown, "100 sec");
    clock.Activity(0xFFFFFF00u + 550000); // a mouse move over an open menu
    // Counted from the activity at +550000: 100000 ms have gone, so 500 sec are left. Counted from
    // the start, 650000 ms would already be past the limit.
    EXPECT_EQ(clock.Tick(0xFFFFFF00u + 650000).Countdown, "500 sec");
    EXPECT_FALSE(clock.Tick(0xFFFFFF00u + 1150000).Close);
    EXPECT_TRUE(clock.Tick(0xFFFFFF00u + 1150001).Close);
}

// --- The model on a scratch root ----------------------------------------------

namespace {

// GoogleTest builds a new fixture object for each test, so a test starts with its own model and a
// fresh idle count.
class MainModel : public EnvironTest {
protected:
    void SetUp() override
    {
        EnvironTest::SetUp();
        model_ = std::make_unique<cMAINMODEL>(*env_, scratch_ / "bin");
    }

    // The ASSERT returns from this helper only: if the key does not open, fill is skipped but the
    // calling test goes on.
    static void PutUser(const std::function<void(platform::TRegistry&)>& fill)
    {
        platform::TRegistry user;
        ASSERT_TRUE(user.OpenKey(std::string("\\") + kUserKey, true));
        fill(user);
    }
    // An empty key means the settings key itself; another is appended as a subkey. A missing key
    // is created, which the printing test relies on after deleting the tree.
    static void PutMachine(const std::string& key, const std::function<void(platform::TRegistry&)>& fill)
    {
        platform::TRegistry reg;
        reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey("\\Software\\Tesk Marlov\\Orvik" + (key.empty() ? "" : "\\" + key), true));
        fill(reg);
    }

    std::unique_ptr<cMAINMODEL> model_;
};

} // namespace

TEST_F(MainModel, TheIdleCloseWaitsWhileAnEditorKeepsUnsavedChanges)
{
    bool unsaved = true;
    int asked = 0;
    model_->AddIdleCloseGuard([&] {
        ++asked;
        return !unsaved;
    });
    EXPECT_FALSE(model_->Timer1Tick(1000));
    EXPECT_FALSE(model_->Timer1Tick(601000));
    EXPECT_EQ(model_->Countdown, "0 sec");
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(model_->Timer1Tick(601001)); // past the limit: asks, and waits
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(model_->Countdown, "0 sec");
    // A refusal does not restart the count: the next tick past the limit asks again, so the close
    // follows on the first tick after the guard agrees.
    EXPECT_FALSE(model_->Timer1Tick(602001));
    EXPECT_EQ(asked, 2);
    unsaved = false; // saved meanwhile
    EXPECT_TRUE(model_->Timer1Tick(603001));
}

TEST_F(MainModel, TheTickPollsEveryThreeSecondsAndTheRefreshAtOnce)
{
    model_->Timer1Tick(10000);
    EXPECT_EQ(model_->Poll.LastPollTick, 10000u);
    model_->Timer1Tick(12999);
    EXPECT_EQ(model_->Poll.LastPollTick, 10000u);
    model_->Timer1Tick(13000);
    EXPECT_EQ(model_->Poll.LastPollTick, 13000u);
    model_->Refresh(13500);
    EXPECT_EQ(model_->Poll.LastPollTick, 13500u);
    // Refresh brings the countdown up to date but is no activity: 3500 ms after the first tick
    // leave 596500 ms, shown as 596 sec. A restarted count would show 600 sec.
    EXPECT_EQ(model_->Countdown, "596 sec");
}

TEST_F(MainModel, ThePrintingSwitchWritesTheInverseAndTakesIt)
{
    // No settings key: nothing is written.
    ASSERT_EQ(platform::RegDeleteTree(platform::HKEY_LOCAL_MACHINE, "Software\\Tesk Marlov\\Orvik"), 0u);
    std::string message;
    // With the key gone the switch fails with a message, and the state in memory stays as it was.
    EXPECT_FALSE(model_->SwitchPrinting(message));
    EXPECT_EQ(message, "Failed to open registry (base key) for update!");
    EXPECT_TRUE(model_->Printing());

    PutMachine("", [](platform::TRegistry& r) { r.WriteBool("Printing", true); });
    env_->RegReadSettings();
    EXPECT_EQ(model_->PrintingText(), " Now printing");
    EXPECT_TRUE(model_->SwitchPrinting(message));
    EXPECT_FALSE(model_->Printing());
    EXPECT_EQ(model_->PrintingText(), " Stopped printing");
    platform::TRegistry reg;
    reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Tesk Marlov\\Orvik"));
    EXPECT_FALSE(reg.ReadBool("Printing"));
    EXPECT_TRUE(model_->SwitchPrinting(message));
    EXPECT_TRUE(reg.ReadBool("Printing"));
    EXPECT_TRUE(model_->Printing());
}

TEST_F(MainModel, TheGhostscriptWarningUnlessGsIsThereOrTheOperatorSaidNo)
{
    const std::string gs = scratch_ / "tools/gs";
    const std::string other = scratch_ / "tools/gswin32c.exe";
    fs::create_directories(scratch_ / "tools");
    // Both files are empty and lie in the same folder, so the name alone makes the difference
    // between gs, which is accepted, and gswin32c.exe, which is not.
    WriteFileText(gs, "");
    WriteFileText(other, "");
    struct Case {
        const char* what;
        std::string command;
        int show; // -1: no per-user value
        const char* warning;
    } cases[] = {
        {"no command", "", -1, "Ghostscript executable not defined!"},
        {"the system's gs", gs, -1, ""},
        {"a command that is not there", scratch_ / "tools/none/gs", -1, "Ghostscript executable not (correctly) defined!"},
        {"another program", other, -1, "Ghostscript executable not (correctly) defined!"},
        {"the operator said no", "", 0, ""},
        {"the operator said yes", "", 1, "Ghostscript executable not defined!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        env_->UpdateSettings([&](cSETTINGS& s) { s.ps2pdf_cmd = c.command; });
        PutUser([&](platform::TRegistry& r) {
            if (c.show < 0)
                r.DeleteValue("ShowMessageForGS");
            else
                r.WriteBool("ShowMessageForGS", c.show != 0);
        });
        EXPECT_EQ(model_->GhostscriptWarning(), c.warning);
    }
    // Without the value and without a command the first row got a warning, so the empty text below
    // must come from HideGhostscriptWarning.
    PutUser([](platform::TRegistry& r) { r.DeleteValue("ShowMessageForGS"); });
    env_->UpdateSettings([](cSETTINGS& s) { s.ps2pdf_cmd.clear(); });
    model_->HideGhostscriptWarning();
    EXPECT_EQ(model_->GhostscriptWarning(), "");
}

TEST_F(MainModel, ServiceConsolesAreTheIndexesOfTheUsersValue)
{
    // The text is split at semicolons and blanks around a part are trimmed. A blank part is
    // dropped, but a part that is no number counts as 0, so "x;100" gives 0 and 100. Order and
    // duplicates are kept.
    struct Case {
        const char* value;
        std::vector<int> indexes;
    } cases[] = {
        {"", {}},
        {"0;2;", {0, 2}},
        {" 1 ; ;3", {1, 3}},
        {"x;100", {0, 100}},
        {"2;2", {2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(cMAINMODEL::ServiceConsoleIndexes(c.value), c.indexes);
    }
    EXPECT_TRUE(model_->ServiceConsoles().empty());
    PutUser([](platform::TRegistry& r) { r.WriteString("ServiceConsole", "0;2;"); });
    EXPECT_EQ(model_->ServiceConsoles(), (std::vector<int>{0, 2}));
    PutUser([](platform::TRegistry& r) { r.WriteInteger("ServiceConsole", 7); });
    EXPECT_TRUE(model_->ServiceConsoles().empty()); // another type reads as empty

    EXPECT_EQ(cMAINMODEL::SubprocCaption(2), "Orvikdb.Exe");
    EXPECT_EQ(cMAINMODEL::SubprocCaption(100), "orvik.exe");
    EXPECT_EQ(cMAINMODEL::SubprocSlot(100), 4);
    EXPECT_EQ(cMAINMODEL::SubprocSlot(3), 3);
}

TEST_F(MainModel, TwoSourcesWithOneCatalogAreToldOnce)
{
    // Sources 1, 3 and 7 share a catalog, and a later one is reported against the first holder:
    // three sources give two lines, and Third is not paired with Copy. The empty catalogs of 4 and
    // 5 are no match.
    env_->UpdateSettings([](cSETTINGS& s) {
        auto source = [](const char* alias, const char* catalog) {
            cPDFINDEX p;
            p.AdoAlias = alias;
            p.PdfDbCatalog = catalog;
            return p;
        };
        s.AdoMap[1] = source("Main", "/srv/pdf");
        s.AdoMap[2] = source("Branch", "/srv/branch");
        s.AdoMap[3] = source("Copy", "/srv/pdf");
        s.AdoMap[4] = source("NoCatalog", "");
        s.AdoMap[5] = source("AlsoNone", "");
        s.AdoMap[7] = source("Third", "/srv/pdf");
    });
    EXPECT_EQ(model_->DatabaseCatalogWarnings(),
              (std::vector<std::string>{"Copy has same database source catalog with Main",
                                        "Third has same database source catalog with Main"}));
}

TEST_F(MainModel, TheIdentityLines)
{
    env_->UserName = "operator";
    env_->Version = "1.0.0.1";
    env_->OsIs64Bit = true;
    const cMAINMODEL::cIDENTITY yes = model_->Identity(true);
    EXPECT_EQ(yes.User, "User: operator");
    EXPECT_EQ(yes.Elevated, "Elevated: Yes");
    EXPECT_EQ(yes.Version, "Version: 1.0.0.1");
    EXPECT_EQ(yes.OS, "O/S: 64bit");
    env_->OsIs64Bit = false;
    EXPECT_EQ(model_->Identity(false).Elevated, "Elevated: NO");
    EXPECT_EQ(model_->Identity(false).OS, "O/S: 32bit");
}

// --- One instance --------------------------------------------------------------

TEST_F(MainModel, ASecondInstanceGivesUpAtOnceUnlessItRestarts)
{
    platform::NamedMutex first;
    ASSERT_EQ(first.Create("Orvik.Exe"), 0u);

    std::vector<platform::DWORD> slept;
    platform::NamedMutex second;
    // The sleep is passed in as a function that only records, so the test sees the waiting plan
    // without spending the time. Without the restart flag the first refusal is final.
    EXPECT_EQ(ClaimSingleInstance(second, "Orvik.Exe", false, [&](platform::DWORD ms) { slept.push_back(ms); }),
              platform::ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(slept.empty());
    EXPECT_FALSE(second.Owned());

    // "/restart": 2 s, then ten attempts a second apart.
    EXPECT_EQ(ClaimSingleInstance(second, "Orvik.Exe", true, [&](platform::DWORD ms) { slept.push_back(ms); }),
              platform::ERROR_ALREADY_EXISTS);
    // The nine waits of 1000 ms lie between ten attempts, and nothing is slept after the last. A
    // restart thus gives up after 11 seconds of waiting in all.
    EXPECT_EQ(slept, (std::vector<platform::DWORD>{2000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000}));

    // The predecessor lets go during the fourth wait.
    slept.clear();
    EXPECT_EQ(ClaimSingleInstance(second, "Orvik.Exe", true,
                                  [&](platform::DWORD ms) {
                                      slept.push_back(ms);
                                      // The mutex is released inside the fourth sleep, so the
                                      // attempt right after it succeeds and no fifth wait is
                                      // recorded.
                                      if (slept.size() == 4)
                                          first.Close();
                                  }),
              0u);
    EXPECT_TRUE(second.Owned());
    EXPECT_EQ(slept.size(), 4u);
}

// --- The elevated restart --------------------------------------------------------

namespace {

// The folder comes from the build. The fixture puts it at the head of PATH, so a program there is
// found before the system's program of the same name.
std::string StandIns()
{
    return CONTROL_STANDINS;
}

// The environment variables are set while the object is constructed, thus before SetUp builds the
// model. Files in the fixture folder steer the answers: show and show.exit for the service query,
// pkexec.exit for the authorisation.
class ElevatedRestart : public MainModel {
protected:
    ElevatedRestart()
        : path_("PATH", (StandIns() + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"))
                            .c_str()),
          fixture_("ORVIK_TEST_SYSTEMCTL", (scratch_ / "fixture").c_str()), display_("DISPLAY", ":7")
    {
        fs::create_directories(scratch_ / "fixture");
    }
    void TearDown() override
    {
        // The test of Pid is needed because kill with pid 0 signals the whole process group, the
        // test program included. A restarted program that still runs is ended before the base
        // fixture tears down.
        if (restart_.Pid())
            kill(static_cast<pid_t>(restart_.Pid()), SIGKILL);
        MainModel::TearDown();
    }

    cELEVATEDRESTART::State Wait(std::string& message)
    {
        cELEVATEDRESTART::State state = cELEVATEDRESTART::Pending;
        WaitUntil([&] { return (state = restart_.Poll(message)) != cELEVATEDRESTART::Pending; }, 20000);
        return state;
    }

    EnvVar path_, fixture_, display_;
    cELEVATEDRESTART restart_;
};

} // namespace

TEST_F(ElevatedRestart, TheLogServiceCheckSaysWhatIsSoWithoutAServiceManager)
{
    // A port nothing answers on (tcpmux, which no machine of ours serves).
    const int port = 1;
    // The port matters only in the last row: there the service query ends with exit code 1, so
    // whether the port answers decides, and the message names its number.
    env_->LogPort = port;
    struct Case {
        const char* what;
        const char* show;
        const char* exit;
        std::string told;
    } cases[] = {
        {"installed", "LoadState=loaded\nActiveState=active\n", nullptr, ""},
        {"not installed", "LoadState=not-found\n", nullptr,
         "Service ' zLogMsg' does not exist. You can not live view logs!"},
        {"no service manager, no answer", "System has not been booted with systemd as init system (PID 1).\n", "1",
         "No service manager (systemd) runs on this machine, and the log service does not answer at port " +
             std::to_string(port) + ". You can not live view logs!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileText(scratch_ / "fixture/show", c.show);
        fs::remove(scratch_ / "fixture/show.exit");
        if (c.exit)
            WriteFileText(scratch_ / "fixture/show.exit", c.exit);
        EXPECT_EQ(model_->LogServiceCheck(), c.told);
    }
}

TEST_F(ElevatedRestart, RunsTheProgramAsTheSettingsOwnerWithRestart)
{
    // Made by this test's user, so the hive is this user's.
    { platform::TRegistry reg; reg.SetRootKey(platform::HKEY_LOCAL_MACHINE); reg.OpenKey("\\Software", true); }
    const std::string program = TestHelperProgram("control_app_helper_idle");
    std::string message;
    ASSERT_EQ(restart_.Begin(program, message), cELEVATEDRESTART::Pending) << message;
    EXPECT_EQ(Wait(message), cELEVATEDRESTART::Restarted) << message;
    const std::string calls = ReadFileText(scratch_ / "fixture/pkexec.calls");
    EXPECT_EQ(calls.rfind("--user " + platform::GetUserLogonName() + " ", 0), 0u) << calls;
    // pkexec gives its program a minimal environment, so the display and the root have to travel
    // on the command line as assignments.
    EXPECT_NE(calls.find(" DISPLAY=:7 "), std::string::npos) << calls;
    EXPECT_NE(calls.find(" ORVIK_ROOT=" + (scratch_ / "root") + " "), std::string::npos) << calls;
    EXPECT_NE(calls.find(" " + program + " /restart\n"), std::string::npos) << calls;
}

TEST_F(ElevatedRestart, ADismissedAuthorisationIsToldApartFromARefusal)
{
    struct Case {
        // pkexec ends with 126 when the dialog is dismissed and with 127 when authorisation is not
        // obtained; the second is told as error 5.
        const char* exit;
        const char* message;
    } cases[] = {{"126", "User did not allow elevation!"}, {"127", "Failed to start process, error 5"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exit);
        WriteFileText(scratch_ / "fixture/pkexec.exit", c.exit);
        // A new object for each row keeps the state of the row before out of it. Begin still
        // reports Pending here: the refusal shows only once pkexec has ended.
        cELEVATEDRESTART restart;
        std::string message;
        ASSERT_EQ(restart.Begin(TestHelperProgram("control_app_helper_idle"), message), cELEVATEDRESTART::Pending);
        cELEVATEDRESTART::State state = cELEVATEDRESTART::Pending;
        WaitUntil([&] { return (state = restart.Poll(message)) != cELEVATEDRESTART::Pending; }, 20000);
        EXPECT_EQ(state, cELEVATEDRESTART::Failed);
        EXPECT_EQ(message, c.message);
    }
}

TEST_F(ElevatedRestart, WithoutPkexecTheOperatorIsToldWhatToDo)
{
    // An empty folder as the whole PATH hides the fixture's pkexec and an installed one alike, so
    // Begin fails at once and there is nothing to poll.
    const std::string only = scratch_ / "only";
    fs::create_directories(only);
    EnvVar path("PATH", only.c_str());
    std::string message;
    EXPECT_EQ(restart_.Begin(TestHelperProgram("control_app_helper_idle"), message), cELEVATEDRESTART::Failed);
    EXPECT_EQ(message.rfind("pkexec is not installed: start the program as ", 0), 0u) << message;
}

// --- The menus -----------------------------------------------------------------

TEST(MainMenus, EveryCommandHasOneItemUnderItsMenu)
{
    std::set<cmd> seen;
    std::set<std::string> captions;
    for (const cMENUITEM& item : MainMenuItems()) {
        EXPECT_TRUE(seen.insert(item.Id).second) << item.Caption;
        // The key is the full menu path, so the same caption may occur under two menus. A null
        // Submenu has to become an empty text before it is joined.
        EXPECT_TRUE(captions.insert(std::string(item.Menu) + "/" + (item.Submenu ? item.Submenu : "") + "/" +
                                    item.Caption)
                        .second)
            << item.Caption;
        // Addresses are compared: the lookup has to return the table's own entry, not an equal
        // copy.
        EXPECT_EQ(&MenuItemOf(item.Id), &item);
    }
    // With numbering from 0 and AllVersions last, its value plus 1 is the number of commands, so a
    // command without an item fails here. A command added behind AllVersions needs this line
    // changed.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(cmd::AllVersions) + 1);
    EXPECT_STREQ(MenuItemOf(cmd::StartStopExes).Caption, "Start/ Stop EXEs");
    EXPECT_STREQ(MenuItemOf(cmd::ScanFolderInfo).Caption, "Scan folder info.");
    EXPECT_STREQ(MenuItemOf(cmd::PortMonitorExpert).Submenu, "Port monitor");
    EXPECT_TRUE(MenuItemOf(cmd::AutoRefresh).Kind & ITEM_CHECKED);
}
