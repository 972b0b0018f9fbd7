// The tools' windows driven as the operator would, offscreen, each leaving
// its picture in the build's testout folder.
#include "control/tools/about.h"
#include "control/tools/netinfo.h"
#include "control/tools/regextest.h"
#include "control/tools/scaninfo.h"
#include "support/text/datefolder.h"
#include "control/tools/syncdatafolder.h"
#include "control/tools/tests/tools_fixture.h"

#include "desktop/qtext.h"
#include "desktop/tests/desktop_testutil.h"
#include "platform/base/text.h"
#include "platform/registry/registry.h"
#include "platform/tests/scratch.h"
#include "support/environ/environ.h"
#include "support/tests/environ_fixture.h"
#include "support/tests/message_catcher.h"
#include "support/text/regex.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest/QTest>

#include <filesystem>

namespace fs = std::filesystem;
using desktop_test::SavePicture;

namespace {

// The variable exists only so that its initializer registers the environment before the tests
// start. Googletest owns the object and deletes it.
auto* const qt_env = ::testing::AddGlobalTestEnvironment(new desktop_test::DesktopEnvironment("Tesk Orvik"));

} // namespace

using ToolWindows = ToolsTest;

TEST_F(ToolWindows, RegexTest)
{
    // Declared before the form, which uses the tables, so that they are freed only after the form
    // is gone.
    std::unique_ptr<const unsigned char, void (*)(const unsigned char*)> tables(MakeGreekPcreTables(), FreePcreTables);
    TFormTLoad form(tables.get());
    form.show();
    QTest::keyClicks(form.EditSubj, QStringLiteral("xaay"));
    QTest::keyClicks(form.EditExpr, QStringLiteral("a+"));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    // In "xaay" the pattern a+ matches from offset 1 up to, but not including, offset 3, which is
    // "aa". The rc of 1 means the whole match with no groups.
    EXPECT_EQ(form.StatusBar1->currentMessage(), QStringLiteral("rc=1 x=1 e=3 s=aa"));
    SavePicture(&form, "match");
    // An edit clears the result.
    QTest::keyClicks(form.EditSubj, QStringLiteral("a"));
    EXPECT_EQ(form.StatusBar1->currentMessage(), QString());

    // An open group without its end can't be compiled. The error offset is 1, just past the only
    // character.
    form.EditExpr->setText(QStringLiteral("("));
    {
        MessageCatcher messages;
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        ASSERT_EQ(messages.Texts.size(), 1u);
        // Only the beginning is compared, because the rest is PCRE's own wording.
        EXPECT_EQ(messages.Texts[0].rfind("PCRE compilation failed at expression offset 1: ", 0), 0u);
    }
    EXPECT_EQ(form.StatusBar1->currentMessage(), QString());
}

TEST_F(ToolWindows, NetworkInfo)
{
    TInfoForm form;
    std::vector<platform::AdapterInfo> list(2);
    list[0].Type = list[1].Type = platform::MIB_IF_TYPE_ETHERNET;
    list[0].Description = "Intel Ethernet I219-LM";
    // The length must be given: the first byte is zero, and without it the string would end there
    // and be empty.
    list[0].Address = std::string("\x00\x1a\x2b\x3c\x4d\x5e", 6);
    list[1].Description = "Realtek PCIe GbE";
    list[1].Address = std::string("\x10\x20\x30\x40\x50\x60", 6);
    form.show();
    {
        MessageCatcher messages;
        // The adapters and addresses are made up here, so the expected texts don't depend on the
        // machine that runs the test.
        form.Fill(MakeNetInfo(0, "office-1", {"192.168.1.20", "10.0.0.7"}, cMACADDRESS(0, list)));
        EXPECT_TRUE(messages.Texts.empty());
    }
    EXPECT_EQ(form.HostNameTxt->text(), QStringLiteral("office-1"));
    EXPECT_EQ(form.ListBox1->count(), 2);
    EXPECT_EQ(form.PageControl1->currentIndex(), 0);
    SavePicture(&form, "addresses");

    // Leaves the first page, which also gives the check at the end of the test something to prove.
    form.PageControl1->setCurrentIndex(1);
    {
        MessageCatcher messages;
        // No adapter has been selected yet, so the click must only tell the operator to choose
        // one.
        form.ToolButton1Click();
        EXPECT_EQ(messages.Texts, std::vector<std::string>{"Need select an item first!"});
    }
    // Row 1 is the second adapter, whose bytes 10 to 60 are expected on the clipboard below.
    form.ListView1->setCurrentItem(form.ListView1->topLevelItem(1));
    SavePicture(&form, "adapters");
    {
        MessageCatcher messages;
        form.ToolButton1Click();
        EXPECT_EQ(messages.Texts, std::vector<std::string>{"MAC address copied to clipboard"});
    }
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("10-20-30-40-50-60"));
    // A double click does the same.
    form.ListView1->setCurrentItem(form.ListView1->topLevelItem(0));
    {
        MessageCatcher messages;
        // The signal is sent directly instead of through the mouse, so the test needs no screen
        // position of the row.
        emit form.ListView1->itemDoubleClicked(form.ListView1->topLevelItem(0), 0);
        EXPECT_EQ(messages.Texts, std::vector<std::string>{"MAC address copied to clipboard"});
    }
    // Each byte is two upper case digits with its leading zero kept, so the first byte reads "00".
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("00-1A-2B-3C-4D-5E"));
    // A new fill returns to the first page.
    form.Fill(MakeNetInfo(0, "office-1", {}, cMACADDRESS(0, list)));
    // The second page was showing until now, so it is the new fill that brought the first one
    // back.
    EXPECT_EQ(form.PageControl1->currentIndex(), 0);
}

TEST_F(ToolWindows, About)
{
    const char* bin = std::getenv("ORVIK_PROGRAM_BIN");
    ASSERT_NE(bin, nullptr);
    // The main program's version is handed in, while those of the other programs are read from the
    // folder.
    TAboutForm form("1.0.0.0", bin);
    form.show();
    EXPECT_EQ(form.Label10->text(), QStringLiteral("1.0.0.0"));
    // The real version changes with the build, so it is enough that the placeholder is gone.
    EXPECT_NE(form.Label11->text(), QStringLiteral("Version x.x.x.x"));
    EXPECT_EQ(form.Label3->text(), QStringLiteral("Tesk Marlov Ltd."));
    EXPECT_EQ(form.Label17->text(), QStringLiteral("Quendal Ltd."));
    SavePicture(&form, "versions");

    // The scratch folder holds no programs, so all five labels fall back to the placeholder.
    TAboutForm alone("1.0.0.0", scratch_.Path());
    alone.show();
    for (QLabel* label : {alone.Label11, alone.Label12, alone.Label13, alone.Label14, alone.Label15})
        EXPECT_EQ(label->text(), QStringLiteral("Version x.x.x.x"));
}

TEST_F(ToolWindows, ScanFolderInfo)
{
    const std::string parse = scratch_ / "parse";
    const std::string today = TodayFolderName();
    fs::create_directories(parse + "/20240101");
    fs::create_directories(parse + "/" + today);
    // This day folder is kept from being empty by both a subfolder and a file, so its delete must
    // be refused.
    fs::create_directories(parse + "/20240102/unread");
    WriteFileText(parse + "/20240102/a.pdf", "x");
    Put("maps\\1", [&](platform::TRegistry& reg) {
        reg.WriteString("Alias", "INVOICES");
        reg.WriteString("ScanFolder", parse);
    });
    TScanInfoForm form(Env());
    form.show();
    // The five rows match the five folders made above: the scan folder, its three day folders and
    // "unread".
    ASSERT_EQ(form.ListView1->topLevelItemCount(), 5);
    SavePicture(&form, "folders");

    // Makes the row of a folder the current one, on which Delete1Click then works. The cell is
    // converted to the program's character set before it is compared. A false result stops the
    // test at its ASSERT, so a delete never falls on the row chosen before.
    auto select = [&form](const std::string& folder) {
        for (int i = 0; i < form.ListView1->topLevelItemCount(); ++i)
            if (desktop::QTo1253(form.ListView1->topLevelItem(i)->text(0)) == folder) {
                form.ListView1->setCurrentItem(form.ListView1->topLevelItem(i));
                return true;
            }
        return false;
    };
    {
        MessageCatcher messages;
        ASSERT_TRUE(select(parse + "/20240102"));
        form.Delete1Click();
        // Today's folder is empty, so it is refused for its date alone.
        ASSERT_TRUE(select(parse + "/" + today));
        form.Delete1Click();
        EXPECT_EQ(messages.Texts,
                  (std::vector<std::string>{"Must be empty to delete!", "Can not delete current date folder!"}));
    }
    EXPECT_TRUE(fs::exists(parse + "/" + today));
    // The operator's delete of an earlier day's empty folder.
    ASSERT_TRUE(select(parse + "/20240101"));
    form.Delete1Click();
    EXPECT_FALSE(fs::exists(parse + "/20240101"));
    // The row goes with the folder, without a refresh.
    EXPECT_EQ(form.ListView1->topLevelItemCount(), 4);
    // The refresh rebuilds the list and finds the same four, so the list had already matched the
    // disk.
    form.BitBtnReClick();
    EXPECT_EQ(form.ListView1->topLevelItemCount(), 4);
}

TEST_F(ToolWindows, ResyncDataFolders)
{
    const std::string cur = scratch_ / "cur", old = scratch_ / "old";
    fs::create_directories(cur + "/20230101");
    fs::create_directories(old);
    // The folder's day, 1 January 2023, lies before the save date set below, so it belongs in the
    // older catalog.
    WriteFileText(cur + "/20230101/a.pdf", "A");
    Put("ADO\\1", [&](platform::TRegistry& reg) {
        reg.WriteString("AdoAlias", "archive");
        reg.WriteString("PdfDbCatalog", cur);
        reg.WriteString("PdfDbCatalog1", old);
        reg.WriteDateTime("PdfSaveDate1", 45291.0); // 31 December 2023
    });
    // A source with nothing but an alias still appears in the box.
    Put("ADO\\2", [&](platform::TRegistry& reg) { reg.WriteString("AdoAlias", "second"); });
    TSyncDataFolderForm form(Env());
    form.show();
    ASSERT_EQ(form.ComboBoxDb->count(), 2);
    EXPECT_EQ(form.ComboBoxDb->currentText(), QStringLiteral("archive"));
    EXPECT_TRUE(form.BitBtnOk->isEnabled());
    EXPECT_FALSE(form.BitBtnStop->isEnabled());

    QTest::mouseClick(form.BitBtnOk, Qt::LeftButton);
    // The work may still be going on when the click returns. Events are processed between the
    // checks so that whatever the form has queued is delivered and Busy can turn false.
    ASSERT_TRUE(WaitUntil(
        [&] {
            QCoreApplication::processEvents();
            return !form.Busy();
        },
        30000));
    EXPECT_TRUE(form.BitBtnOk->isEnabled());
    EXPECT_FALSE(form.BitBtnStop->isEnabled());
    // There is one folder to move, so exactly one line is expected.
    EXPECT_EQ(form.Memo1->toPlainText().toStdString(), "Send " + cur + "/20230101 -> " + old + "/20230101");
    EXPECT_EQ(ReadFileText(old + "/20230101/a.pdf"), "A");
    SavePicture(&form, "finished");

    // An alias that no source carries any more.
    form.ComboBoxDb->addItem(QStringLiteral("gone"));
    // The box holds "archive" at 0 and "second" at 1, so the added entry is at 2.
    form.ComboBoxDb->setCurrentIndex(2);
    {
        MessageCatcher messages;
        QTest::mouseClick(form.BitBtnOk, Qt::LeftButton);
        EXPECT_EQ(messages.Texts, std::vector<std::string>{"Did not find an entry for gone"});
    }
    // The refused start must not leave the form busy.
    EXPECT_FALSE(form.Busy());
    // Showing again keeps the choice while it fits the new list.
    form.hide();
    // Entry 1 exists in the old list and in the new one, so the choice can be kept.
    form.ComboBoxDb->setCurrentIndex(1);
    // Showing fills the box anew from the sources, which drops "gone" and brings the count back
    // from 3 to 2.
    form.show();
    EXPECT_EQ(form.ComboBoxDb->count(), 2);
    EXPECT_EQ(form.ComboBoxDb->currentIndex(), 1);
}
