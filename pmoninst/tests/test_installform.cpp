// The port monitor installer's window: its settings edited between
// "Properties" and OK or Cancel, saved only by a user who may write the
// machine settings, its refusals and its About text; and its picture.
#include "pmoninst/installform.h"

#include "desktop/tests/desktop_testutil.h"
#include "platform/registry/registry.h"
#include "platform/tests/scratch.h"
#include "support/portmon/portmonkey.h"
#include "support/tests/environ_fixture.h"
#include "support/tests/message_catcher.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

namespace {

// The variable exists only so that the registration runs during static initialisation, before the
// tests start. GoogleTest owns the environment object and deletes it.
auto* const qt_env =
    ::testing::AddGlobalTestEnvironment(new desktop_test::DesktopEnvironment("Tesk Spooler Port Monitor setup"));

} // namespace

class InstallForm : public ::testing::Test {
protected:
    // Redirects the folders before the first save. If the save fails, the fatal assertion keeps
    // the test body from running on missing settings.
    void SetUp() override
    {
        PointOrvikFolders(scratch_);
        cPORTMONSETTINGS settings;
        settings.FirstTempDir = "/tmp/pmon";
        settings.PortCommand = "orviktcpw.exe 10.0.0.5 \"-i%2\" -d \"%1\"";
        settings.DebugLevel = 2;
        ASSERT_EQ(SavePortMonitorSettings(settings), 0u);
    }
    // GoogleTest builds a new fixture for each test, so no test sees the folder another one used.
    ScratchFolder scratch_;
};

TEST_F(InstallForm, PropertiesOkSavesAndCancelReloads)
{
    pmoninst::TMainForm form(scratch_.Path(), true);
    form.FormCreate();
    form.show();
    EXPECT_EQ(form.Edit1->text(), QStringLiteral("/tmp/pmon"));
    EXPECT_EQ(form.EditDbg->text(), QStringLiteral("2"));
    EXPECT_FALSE(form.Edit1->isEnabled());
    EXPECT_FALSE(form.BitBtn1->isEnabled());
    desktop_test::SavePicture(&form, "settings");

    form.Properties1->trigger();
    EXPECT_TRUE(form.Edit2->isEnabled());
    form.Edit1->setText(QStringLiteral("/var/spool/pmon"));
    form.EditDbg->setText(QStringLiteral("abc"));
    desktop_test::SavePicture(&form, "editing");
    {
        // The catcher lives only in this block, so it covers the OK click alone; an empty list
        // shows that the save reported no error.
        MessageCatcher messages;
        QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
        EXPECT_TRUE(messages.Texts.empty());
    }
    EXPECT_FALSE(form.Edit1->isEnabled());
    cPORTMONSETTINGS saved;
    ASSERT_TRUE(LoadPortMonitorSettings(saved));
    EXPECT_EQ(saved.FirstTempDir, "/var/spool/pmon");
    // The fallback of -1 tells a missing level apart from a stored 0.
    EXPECT_EQ(saved.DebugLevel.value_or(-1), 0); // "abc" is stored as 0

    // The OK click above saved the command unchanged, so Cancel must bring back the text from
    // SetUp.
    form.Properties1->trigger();
    form.Edit2->setText(QStringLiteral("changed"));
    QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
    EXPECT_EQ(form.Edit2->text(), QStringLiteral("orviktcpw.exe 10.0.0.5 \"-i%2\" -d \"%1\""));
    EXPECT_FALSE(form.Edit2->isEnabled());
}

// The refusal comes from the form's own flag: SetUp has just written the same settings
// successfully. Properties still enables the edits, and only the OK click is refused, which gives
// the third message.
TEST_F(InstallForm, AUserWhoMayNotWriteTheMachineSettingsIsRefused)
{
    pmoninst::TMainForm form(scratch_.Path(), false);
    form.FormCreate();
    form.show();
    MessageCatcher messages;
    form.Install1->trigger();
    form.Uninstall1->trigger();
    form.Properties1->trigger();
    form.Edit1->setText(QStringLiteral("/elsewhere"));
    QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
    EXPECT_EQ(messages.Texts, (std::vector<std::string>{"Only the Administrator can run this option!",
                                                        "Only the Administrator can run this option!",
                                                        "Only the Administrator can change these settings!"}));
    EXPECT_FALSE(form.Edit1->isEnabled());
    cPORTMONSETTINGS saved;
    ASSERT_TRUE(LoadPortMonitorSettings(saved));
    // The typed "/elsewhere" must not have reached the store.
    EXPECT_EQ(saved.FirstTempDir, "/tmp/pmon");
}

TEST_F(InstallForm, InstallFromAFolderWithoutTheBackendSaysSo)
{
    pmoninst::TMainForm form(scratch_.Path(), true);
    form.Alias = "INVOICES";
    form.FormCreate();
    MessageCatcher messages;
    form.Install1->trigger();
    // Comparing the whole list also proves that nothing else is reported after the missing file.
    EXPECT_EQ(messages.Texts, std::vector<std::string>{"File not found: " + (scratch_ / "orviktcpw")});
    // Emptied so that the count below covers the About text alone.
    messages.Texts.clear();
    form.About1->trigger();
    ASSERT_EQ(messages.Texts.size(), 1u);
    // rfind with position 0 can match only at the start, so the result 0 means the text begins
    // with this prefix; the rest of the address is left open.
    EXPECT_EQ(messages.Texts[0].rfind("Tesk Spooler port monitor setup.\r\nNot to be used as a standalone program!\r\n"
                                      "Please consult Tesk Marlov for its usage.\r\nhttps://",
                                      0),
              0u);
}
