// The preferences window offscreen: the login, an edit that enables Save,
// the save that asks for a password first, and a picture of every page.
#include "control/dbtools/cleanup/neglectedform.h"
#include "control/prefs/prefform.h"
#include "control/prefs/prefpassword.h"

#include "desktop/tests/desktop_testutil.h"
#include "desktop/valuelisteditor.h"
#include "platform/registry/registry.h"
#include "support/settings/settingstree.h"
#include "support/tests/environ_fixture.h"
#include "support/tests/message_catcher.h"

#include <gmock/gmock.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest/QTest>

namespace tree = settingstree;

namespace {

auto* const qt_env = ::testing::AddGlobalTestEnvironment(new desktop_test::QtEnvironment);

class PrefForm : public EnvironTest {};

} // namespace

TEST_F(PrefForm, LoginEditSaveAndEveryPage)
{
    env_->UpdateSettings([](cSETTINGS& s) {
        s.Schedules.push_back({"0", "6", "*", "*", "RUNQUERIES", "", "", ""});
        s.Neglected.insert("BranchId");
        s.Substitutes["Branch"]["01"] = "Athens";
        s.EafdssDevices["ABC12345678"] = "/srv/eafdss";
        s.ScanDirs.emplace_back(7, "/srv/scan");
        s.SmtpHostPort = "mail.example:587";
    });
    int notified = 0;
    TPrefForm form(*env_, [&] { ++notified; });
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.PageControl1->currentIndex(), 0);
    EXPECT_FALSE(form.PageControl1->isTabVisible(1)) << "the settings are hidden before a login";
    desktop_test::SavePicture(&form, "login");

    {
        MessageCatcher messages;
        QTest::keyClicks(form.EditPass, "wrong");
        QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
        EXPECT_EQ(messages.Texts, std::vector<std::string>{"Login failed!"});
    }
    form.EditPass->clear();
    QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
    ASSERT_TRUE(form.PageControl1->isTabVisible(1));
    EXPECT_FALSE(form.PageControl1->isTabVisible(0));
    EXPECT_TRUE(form.PasswordNote->isVisible()) << "no password stored yet";
    EXPECT_FALSE(form.BitBtnSave->isEnabled());

    // An edit of the listen port enables Save.
    const int port_row = form.Model().RowOf(cPREFTABLE::Global, tree::ListenPort);
    form.ValueListEditor1->item(port_row, 1)->setText("20044");
    EXPECT_TRUE(form.BitBtnSave->isEnabled());
    for (int page = 0; page < form.PageControlMa->count(); ++page) {
        form.PageControlMa->setCurrentIndex(page);
        QTest::qWait(10);
        desktop_test::SavePicture(&form, "global-" + std::to_string(page));
    }
    form.PageControlMa->setCurrentIndex(0);

    {
        MessageCatcher messages;
        QTest::mouseClick(form.BitBtnSave, Qt::LeftButton);
        ASSERT_EQ(messages.Texts.size(), 1u);
        EXPECT_THAT(messages.Texts[0], ::testing::HasSubstr("New Password"));
    }
    EXPECT_EQ(notified, 0);
    const int pwd_row = form.Model().RowOf(cPREFTABLE::Global, tree::UserPwd);
    auto* pwd = qobject_cast<QLineEdit*>(form.ValueListEditor1->cellWidget(pwd_row, 1));
    ASSERT_NE(pwd, nullptr);
    EXPECT_EQ(pwd->echoMode(), QLineEdit::Password);
    QTest::keyClicks(pwd, "s3cret");
    QTest::mouseClick(form.BitBtnSave, Qt::LeftButton);
    EXPECT_EQ(notified, 1);
    EXPECT_FALSE(form.BitBtnSave->isEnabled());
    EXPECT_FALSE(form.PasswordNote->isVisible());
    EXPECT_EQ(env_->Settings()->ListenPort, 20044);
    EXPECT_EQ(CheckPrefLogin("s3cret"), cPREFLOGIN::Ok);

    // Hidden and shown again: the login is asked again, edits are gone.
    form.ValueListEditor1->item(port_row, 1)->setText("1");
    form.hide();
    form.show();
    EXPECT_TRUE(form.PageControl1->isTabVisible(0));
    EXPECT_FALSE(form.PageControl1->isTabVisible(1));
    EXPECT_EQ(form.ValueListEditor1->item(port_row, 1)->text(), "20044");
}

TEST_F(PrefForm, PerUserWindowStateIsReadUpToTheFirstMissingSwitchAndWrittenOnClose)
{
    {
        platform::TRegistry reg; // the current user's settings
        ASSERT_TRUE(reg.OpenKey("\\Software\\Tesk Marlov\\Orvik", true));
        reg.WriteString("EditPrefSize", "900;0");
        reg.WriteBool("AutosaveTab", true); // read only after GotonewTab, which is missing
    }
    {
        TPrefForm form(*env_, [] {});
        EXPECT_EQ(form.width(), 900);
        EXPECT_EQ(form.height(), 590) << "a height of 0 keeps the designed one";
        EXPECT_TRUE(form.GotonewTab->isChecked());
        EXPECT_FALSE(form.AutosaveTab->isChecked());
        EXPECT_TRUE(form.MultilineTabs->isChecked());
        form.show();
        form.AutosaveTab->setChecked(true);
        form.resize(700, 400);
        form.close();
    }
    TPrefForm again(*env_, [] {});
    EXPECT_EQ(again.width(), 700);
    EXPECT_TRUE(again.AutosaveTab->isChecked());
}

TEST_F(PrefForm, DropAllFromDatabaseShowsTheNeglectedCleanupWithTheListAsItStands)
{
    env_->UpdateSettings([](cSETTINGS& s) { s.Neglected.insert("BranchId"); });
    MessageCatcher messages;
    TPrefForm form(*env_, [] {});
    TFormNeglected neglected(*env_, cDBTOOLHOST{});
    neglected.Model.NeglectedNames = [&form] { return form.NeglectedCaptions(); };
    form.ToolButtonDropClick = [&neglected] { neglected.show(); };
    form.show();
    form.BitBtn1Click();
    ASSERT_EQ(form.ListViewNegl->count(), 1);
    form.ListViewNegl->item(0)->setText(QStringLiteral(" O'Brien "));
    EXPECT_EQ(form.ToolButtonDrop->toolTip(), "Drop all from database");
    QTest::mouseClick(form.ToolButtonDrop, Qt::LeftButton);
    EXPECT_TRUE(neglected.isVisible());
    EXPECT_EQ(neglected.Model.NeglectedNames(), std::vector<std::string>{" O'Brien "}) << "edits not yet saved count";
}
