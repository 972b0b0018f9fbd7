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

// GoogleTest takes ownership of the environment, so nothing here deletes it. The pointer exists
// only so that the call runs while the program's globals are initialised, before the first test
// starts.
auto* const qt_env = ::testing::AddGlobalTestEnvironment(new desktop_test::QtEnvironment);

// Adds nothing to EnvironTest; it gives these tests a suite name of their own and hands them env_,
// on which each form is built.
class PrefForm : public EnvironTest {};

} // namespace

TEST_F(PrefForm, LoginEditSaveAndEveryPage)
{
    // The settings are filled before the form is built, so that its pages have a schedule, a
    // neglected name, a substitution, a device and a scanned folder to show in the pictures.
    env_->UpdateSettings([](cSETTINGS& s) {
        s.Schedules.push_back({"0", "6", "*", "*", "RUNQUERIES", "", "", ""});
        s.Neglected.insert("BranchId");
        s.Substitutes["Branch"]["01"] = "Athens";
        s.EafdssDevices["ABC12345678"] = "/srv/eafdss";
        s.ScanDirs.emplace_back(7, "/srv/scan");
        s.SmtpHostPort = "mail.example:587";
    });
    // Counts the calls of the callback given to the form. It has to stay 0 through the refused
    // save and become 1 with the one that succeeds.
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
    // With no password stored, only an empty entry is let in, so "wrong" has to go before the
    // second click.
    form.EditPass->clear();
    QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
    ASSERT_TRUE(form.PageControl1->isTabVisible(1));
    EXPECT_FALSE(form.PageControl1->isTabVisible(0));
    EXPECT_TRUE(form.PasswordNote->isVisible()) << "no password stored yet";
    EXPECT_FALSE(form.BitBtnSave->isEnabled());

    // An edit of the listen port enables Save.
    const int port_row = form.Model().RowOf(cPREFTABLE::Global, tree::ListenPort);
    // RowOf gives a row of the model, and the grid uses the same index, with captions in column 0
    // and values in column 1.
    form.ValueListEditor1->item(port_row, 1)->setText("20044");
    EXPECT_TRUE(form.BitBtnSave->isEnabled());
    for (int page = 0; page < form.PageControlMa->count(); ++page) {
        form.PageControlMa->setCurrentIndex(page);
        // Runs the event loop for 10 ms so that the page just chosen can be laid out and painted
        // before its picture is taken.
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
    // The refused save must not have reached the callback. The port edit is still pending and is
    // written by the next save.
    EXPECT_EQ(notified, 0);
    const int pwd_row = form.Model().RowOf(cPREFTABLE::Global, tree::UserPwd);
    // The value of the password row is a line edit placed in the cell, not a table item. The cast
    // gives null if there is no widget or one of another type, so it is checked before use.
    auto* pwd = qobject_cast<QLineEdit*>(form.ValueListEditor1->cellWidget(pwd_row, 1));
    ASSERT_NE(pwd, nullptr);
    EXPECT_EQ(pwd->echoMode(), QLineEdit::Password);
    QTest::keyClicks(pwd, "s3cret");
    QTest::mouseClick(form.BitBtnSave, Qt::LeftButton);
    EXPECT_EQ(notified, 1);
    EXPECT_FALSE(form.BitBtnSave->isEnabled());
    EXPECT_FALSE(form.PasswordNote->isVisible());
    EXPECT_EQ(env_->Settings()->ListenPort, 20044);
    // CheckPrefLogin reads the stored password itself, so this shows that the typed text reached
    // the registry and not just the form.
    EXPECT_EQ(CheckPrefLogin("s3cret"), cPREFLOGIN::Ok);

    // Hidden and shown again: the login is asked again, edits are gone.
    form.ValueListEditor1->item(port_row, 1)->setText("1");
    form.hide();
    form.show();
    EXPECT_TRUE(form.PageControl1->isTabVisible(0));
    EXPECT_FALSE(form.PageControl1->isTabVisible(1));
    EXPECT_EQ(form.ValueListEditor1->item(port_row, 1)->text(), "20044");
}

// The switches are read in a fixed order and reading ends at the first one absent. With GotonewTab
// absent, the stored AutosaveTab is ignored and the form keeps its defaults: on, off, on.
TEST_F(PrefForm, PerUserWindowStateIsReadUpToTheFirstMissingSwitchAndWrittenOnClose)
{
    {
        platform::TRegistry reg; // the current user's settings
        ASSERT_TRUE(reg.OpenKey("\\Software\\Tesk Marlov\\Orvik", true));
        // The text is width, then height. 900 is taken as it is, while 0 leaves the height at 590.
        reg.WriteString("EditPrefSize", "900;0");
        reg.WriteBool("AutosaveTab", true); // read only after GotonewTab, which is missing
    }
    {
        // The size and the switches are checked before show(), so they have to be in place once
        // the constructor returns.
        TPrefForm form(*env_, [] {});
        EXPECT_EQ(form.width(), 900);
        EXPECT_EQ(form.height(), 590) << "a height of 0 keeps the designed one";
        EXPECT_TRUE(form.GotonewTab->isChecked());
        EXPECT_FALSE(form.AutosaveTab->isChecked());
        EXPECT_TRUE(form.MultilineTabs->isChecked());
        form.show();
        form.AutosaveTab->setChecked(true);
        form.resize(700, 400);
        // Closing writes the size and the switches. The second form can then read AutosaveTab,
        // because GotonewTab is now stored ahead of it.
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
    // Each form now holds a handler that refers to the other, so neither handler may run once the
    // other form is gone.
    neglected.Model.NeglectedNames = [&form] { return form.NeglectedCaptions(); };
    form.ToolButtonDropClick = [&neglected] { neglected.show(); };
    form.show();
    form.BitBtn1Click();
    ASSERT_EQ(form.ListViewNegl->count(), 1);
    // Changes the list item only; the settings still hold BranchId. The blanks and the quote must
    // arrive unaltered, which shows that the captions are passed on without trimming or escaping.
    form.ListViewNegl->item(0)->setText(QStringLiteral(" O'Brien "));
    EXPECT_EQ(form.ToolButtonDrop->toolTip(), "Drop all from database");
    QTest::mouseClick(form.ToolButtonDrop, Qt::LeftButton);
    EXPECT_TRUE(neglected.isVisible());
    EXPECT_EQ(neglected.Model.NeglectedNames(), std::vector<std::string>{" O'Brien "}) << "edits not yet saved count";
}

TEST_F(PrefForm, RestoredFromMinimisedTheOperatorGoesOnWhereHeWas)
{
    TPrefForm form(*env_, [] {});
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // The password field is empty and none is stored, so calling the handler directly is enough to
    // log in.
    form.BitBtn1Click();
    ASSERT_TRUE(form.LoggedIn());
    form.PageControlMa->setCurrentIndex(2);
    const int port_row = form.Model().RowOf(cPREFTABLE::Global, tree::ListenPort);
    form.ValueListEditor1->item(port_row, 1)->setText("20077");
    ASSERT_TRUE(form.BitBtnSave->isEnabled());

    // Unlike hide() and show() in the first test, minimising must not end the login. Events are
    // processed after each step so that the form has handled the change of state before it is
    // checked.
    form.showMinimized();
    QCoreApplication::processEvents();
    form.showNormal();
    QCoreApplication::processEvents();
    EXPECT_TRUE(form.LoggedIn()) << "not sent back to the login";
    EXPECT_TRUE(form.PageControl1->isTabVisible(1));
    EXPECT_FALSE(form.PageControl1->isTabVisible(0));
    EXPECT_EQ(form.PageControlMa->currentIndex(), 2);
    EXPECT_EQ(form.ValueListEditor1->item(port_row, 1)->text(), "20077") << "the edit is kept";
    // The grid and the model are checked separately, since a kept cell text over a refilled model
    // would show one value and save another.
    EXPECT_EQ(form.Model().Global[static_cast<std::size_t>(port_row)].Value, "20077");
    EXPECT_TRUE(form.BitBtnSave->isEnabled());
}

TEST_F(PrefForm, LettersInANumberCellAreRefusedNamingTheRowWithTheCellSelected)
{
    TPrefForm form(*env_, [] {});
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.BitBtn1Click();
    const int row = form.Model().RowOf(cPREFTABLE::Global, tree::UqryTimeout);
    const int password = form.Model().RowOf(cPREFTABLE::Global, tree::UserPwd);
    auto* pwd = qobject_cast<QLineEdit*>(form.ValueListEditor1->cellWidget(password, 1));
    ASSERT_NE(pwd, nullptr);
    QTest::keyClicks(pwd, "s3cret"); // a password, so that a save may run
    // Puts the selection on another row, so that finding it on the refused row later proves that
    // the form moved it.
    form.ValueListEditor1->setCurrentCell(0, 1);

    MessageCatcher messages;
    form.ValueListEditor1->item(row, 1)->setText("abc");
    // The message need not come from within setText, so the event loop runs until it arrives, for
    // 5 seconds at most.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.Texts.empty(); }, 5000));
    EXPECT_EQ(messages.Texts,
              std::vector<std::string>{
                  "User queries timeout (sec.): \"abc\" is not a number. Type digits only, at most 6."});
    EXPECT_EQ(messages.Owners[0], static_cast<platform::HWND>(&form)) << "in front of the preferences window";
    EXPECT_EQ(form.ValueListEditor1->currentRow(), row) << "the cell it speaks of is selected";
    EXPECT_EQ(form.ValueListEditor1->currentColumn(), 1);
    EXPECT_EQ(form.ValueListEditor1->item(row, 1)->text(), "3600") << "the cell keeps its value";
    desktop_test::SavePicture(&form, "refused");

    // Saved, the setting is what it was, never 0.
    form.BitBtnSaveClick();
    EXPECT_EQ(env_->Settings()->UqryTimeout, 3600);

    // A save refused for a number out of its range selects that cell.
    messages.Texts.clear();
    const int port_row = form.Model().RowOf(cPREFTABLE::Global, tree::ListenPort);
    // 99999 is all digits and no longer than 6, so the cell accepts it; the range up to 65535 is
    // checked only on saving.
    form.ValueListEditor1->item(port_row, 1)->setText("99999");
    form.ValueListEditor1->setCurrentCell(0, 1);
    // Leaves the page as well as the cell, so that the refusal has to bring back both page 0 and
    // the port's row.
    form.PageControlMa->setCurrentIndex(1);
    form.BitBtnSaveClick();
    ASSERT_EQ(messages.Texts.size(), 1u);
    EXPECT_EQ(messages.Texts[0], "TCP/IP listen port should be between 1 and 65535!");
    EXPECT_EQ(form.PageControlMa->currentIndex(), 0);
    EXPECT_EQ(form.ValueListEditor1->currentRow(), port_row);
}

TEST_F(PrefForm, TheKeyColumnShowsEveryCaptionWhole)
{
    TPrefForm form(*env_, [] {});
    form.resize(1500, 700);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.BitBtn1Click();
    const QFontMetrics metrics = form.ValueListEditor1->fontMetrics();
    for (int row = 0; row < form.ValueListEditor1->rowCount(); ++row) {
        const QString caption = form.ValueListEditor1->item(row, 0)->text();
        // Strictly greater, measured in the grid's own font: a column exactly as wide as the text
        // would leave no room for the cell's margins.
        EXPECT_GT(form.ValueListEditor1->columnWidth(0), metrics.horizontalAdvance(caption)) << caption.toStdString();
    }
    desktop_test::SavePicture(&form, "wide");
}

TEST_F(PrefForm, FillingTheSchedulerLogsItsCount)
{
    env_->UpdateSettings([](cSETTINGS& s) {
        s.Schedules.push_back({"0", "6", "*", "*", "RUNQUERIES", "", "", ""});
        s.Schedules.push_back({"30", "*", "*", "*", "backup", "", "", ""});
    });
    TPrefForm form(*env_, [] {});
    form.show();
    // Two schedules give three rows, as the grid has one row more than there are entries.
    EXPECT_EQ(form.StringGridSch->rowCount(), 3);
    // The line has to occur exactly once, so a form that filled the grid both when built and when
    // shown would fail here.
    EXPECT_EQ(LogCount("SCH count=2"), 1) << DayLog();
}
