// The tools on the main window: their menu items are enabled once the areas
// are registered, and the commands do their work from the menus.
#include "control/app/mainform.h"
#include "control/tools/portmoncmds.h"
#include "control/widgets/textout.h"

#include "desktop/tests/desktop_testutil.h"
#include "platform/registry/registry.h"
#include "support/environ/environ.h"
#include "support/tests/message_catcher.h"
#include "support/tests/program_fixture.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QtTest/QTest>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The initializer registers the environment during static initialization, before main starts the
// tests. GoogleTest takes ownership of the pointer, so nothing here may delete it.
auto* const desktop_env = ::testing::AddGlobalTestEnvironment(new desktop_test::DesktopEnvironment("Tesk Orvik"));

} // namespace

class ToolMenus : public ProgramTest {
protected:
    // The members of the base are complete before these initializers run, so the paths can be
    // built from scratch_. The old PATH is read before path_ replaces it, and CONTROL_STANDINS
    // goes in front so that a program found there wins over an installed one.
    ToolMenus()
        : path_("PATH", (std::string(CONTROL_STANDINS) + ":" + std::getenv("PATH")).c_str()),
          fixture_("ORVIK_TEST_SYSTEMCTL", (scratch_ / "fixture").c_str()),
          config_("XDG_CONFIG_HOME", (scratch_ / "config").c_str())
    {
    }
    void SetUp() override
    {
        ProgramTest::SetUp();
        fs::create_directories(scratch_ / "fixture");
        // The text has the key=value form that "systemctl show" prints, here for a unit that is
        // loaded and active.
        WriteFileText(scratch_ / "fixture/show", "LoadState=loaded\nActiveState=active\n");
        // The capture test below relies on this value: it expects the folder "Capture" under this
        // same spool path.
        ImportWorkerSettings("\"TempAscii\"=\"" + (scratch_ / "spool") + "\"\r\n");
        cCONTROLOPTIONS options;
        options.Folder = fs::path(ProgramFile("orvikreg")).parent_path().string();
        form_ = std::make_unique<TMainForm>(options);
        // The lambda reads elevated_ at each call, so a test could still change it after SetUp;
        // left false, it makes the port monitor's installation refuse.
        form_->ElevationCheck = [this] { return elevated_; };
        // FormCreate receives env_ by reference and has to fill it: the last test reads
        // env_->DataDir. A failure ends SetUp here, before the areas are registered on a form that
        // was not created.
        ASSERT_TRUE(form_->FormCreate(env_, [](platform::DWORD) {}));
        RegisterControlAreas(*form_);
        form_->show();
        // qWaitFor keeps the event loop running while it waits, so start-up work that depends on
        // events can go on until the timer is active.
        ASSERT_TRUE(QTest::qWaitFor([&] { return form_->Timer1->isActive(); }, 10000));
    }
    void TearDown() override
    {
        // The form goes first because it was created with env_, and the global pointer is cleared
        // before the object is destroyed, so that neither is left with a dead environment.
        form_.reset();
        TheEnviron = nullptr;
        env_.reset();
        ProgramTest::TearDown();
    }
    // Opens the registry anew on each call, so a check sees the value the command stored and not
    // just the tick in the menu.
    static bool RegBool(const char* name)
    {
        platform::TRegistry reg(platform::KEY_READ);
        reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
        EXPECT_TRUE(reg.OpenKeyReadOnly("\\Software\\Tesk Marlov\\Orvik"));
        return reg.ReadBool(name);
    }

    EnvVar path_, fixture_, config_;
    MessageCatcher boxes_;
    bool elevated_ = false;
    std::unique_ptr<cENVIRON> env_;
    std::unique_ptr<TMainForm> form_;
};

TEST_F(ToolMenus, TheToolsCommandsAreThereAndDoTheirWork)
{
    for (cmd id : {cmd::PortMonitorInstall, cmd::PortMonitorUninstall, cmd::PortMonitorExpert, cmd::BarcodeInstall,
                   cmd::BarcodeUninstall, cmd::TestRegex, cmd::NetworkInfo, cmd::About, cmd::ScanFolderInfo,
                   cmd::DbResyncDataFolders, cmd::DbLexiconReindex, cmd::LastVersion, cmd::AllVersions,
                   cmd::Capture, cmd::OpenCaptureCatalog, cmd::AcceptTcp, cmd::StartOnUserLogin, cmd::UpTimes,
                   cmd::LaunchExplorer, cmd::DevicesAndPrinters, cmd::HelpContents, cmd::LogFilesOpen, cmd::ReadPdf,
                   cmd::ParsePdfFile, cmd::ConvertPostscript, cmd::AutoRefresh, cmd::OpenSource})
        EXPECT_TRUE(form_->Action(id)->isEnabled()) << MenuItemOf(id).Caption;

    boxes_.Texts.clear();
    form_->Action(cmd::BarcodeInstall)->trigger();
    form_->Action(cmd::PortMonitorInstall)->trigger();
    // Comparing the whole vector also proves that each command gave exactly one message, in this
    // order.
    EXPECT_EQ(boxes_.Texts, (std::vector<std::string>{BarcodeKitText(),
                                                      "Only the privileged Administrator can run this option!"}));

    // "Capture" writes its value and makes the folder.
    boxes_.Texts.clear();
    form_->Action(cmd::Capture)->trigger();
    EXPECT_TRUE(form_->IsChecked(cmd::Capture));
    EXPECT_TRUE(RegBool("Capture"));
    EXPECT_TRUE(fs::is_directory(scratch_ / "spool/Capture"));
    // The second trigger switches the item back, so both directions of the toggle are covered
    // without a message box.
    form_->Action(cmd::Capture)->trigger();
    EXPECT_FALSE(RegBool("Capture"));
    EXPECT_TRUE(boxes_.Texts.empty());

    // The Tools menu shows whether the program starts at login.
    auto* tools = qobject_cast<QMenu*>(form_->Action(cmd::TestRegex)->parent());
    // qobject_cast gives null when the action's parent is not a QMenu, and the test must end
    // before using it.
    ASSERT_NE(tools, nullptr);
    form_->Action(cmd::StartOnUserLogin)->trigger();
    EXPECT_TRUE(fs::exists(scratch_ / "config/autostart/Tesk Orvik.desktop"));
    // The tick is taken away by hand although the autostart entry exists. If it is back after the
    // popup, it was read anew when the menu opened and not left over from the trigger.
    form_->SetChecked(cmd::StartOnUserLogin, false);
    tools->popup(form_->mapToGlobal(QPoint(0, 20)));
    // popup() returns at once, unlike exec(), so the test has to wait for the menu itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tools->isVisible(); }));
    EXPECT_TRUE(form_->IsChecked(cmd::StartOnUserLogin));
    desktop_test::SavePicture(tools, "toolsmenu");
    tools->hide();

    // "Up times" in a text window of its own.
    form_->Action(cmd::UpTimes)->trigger();
    TTextOutForm* uptimes = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == QStringLiteral("Up times"))
            uptimes = dynamic_cast<TTextOutForm*>(w);
    ASSERT_NE(uptimes, nullptr);
    EXPECT_TRUE(uptimes->Memo1->toPlainText().startsWith(QStringLiteral("orvikex")));
    desktop_test::SavePicture(uptimes, "uptimes");
    uptimes->close();
}

TEST_F(ToolMenus, MenuItemsHandingOverToAMissingProgramNameIt)
{
    // A machine without a desktop opener and without printer settings.
    const std::string bin = scratch_ / "emptybin";
    fs::create_directories(bin);
    fs::create_directories(scratch_ / "home");
    // PATH is replaced and not extended: its one folder is empty, so no opener can be found even
    // on a machine that has one. Both variables are locals and end before TearDown runs.
    EnvVar path("PATH", bin.c_str());
    EnvVar home("HOME", (scratch_ / "home").c_str());
    const std::string folder = fs::path(ProgramFile("orvikreg")).parent_path().string();

    // The expected texts are built after FormCreate, as one needs env_->DataDir. In the first, /
    // binds tighter than +, so the path is joined before the words are put round it.
    const struct {
        cmd id;
        std::string told;
    } cases[] = {
        {cmd::LaunchExplorer, "xdg-open is not installed: no file manager can open " + scratch_ / "home" + "."},
        {cmd::DevicesAndPrinters, "Neither system-config-printer nor xdg-open is installed: no printer settings "
                                  "program or web browser can open http://localhost:631/printers/."},
        {cmd::LogFilesOpen, "xdg-open is not installed: no file manager can open " + env_->DataDir + "."},
        {cmd::AllVersions, "xdg-open is not installed: no web browser can open https://www.teskmarlov.gr/ftp/orvik/install/."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(MenuItemOf(c.id).Caption);
        boxes_.Texts.clear();
        form_->Action(c.id)->trigger();
        EXPECT_EQ(boxes_.Texts, std::vector<std::string>{c.told});
    }
    // The help page itself missing is said as before.
    boxes_.Texts.clear();
    form_->Action(cmd::HelpContents)->trigger();
    // The expected message depends on whether help.htm lies beside the program: only with the page
    // there does the command get as far as missing the opener.
    const bool help = fs::exists(folder + "/help.htm");
    EXPECT_EQ(boxes_.Texts, std::vector<std::string>{help ? "xdg-open is not installed: no help viewer (web browser) "
                                                            "can open " + folder + "/help.htm."
                                                          : "The specified file was not found."});
}
