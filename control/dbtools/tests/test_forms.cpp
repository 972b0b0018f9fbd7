// The windows of the database tools, offscreen: their wiring to the models
// and their pictures (testout/).
#include "control/dbtools/rebuild/repropform.h"
#include "control/dbtools/tables/dbmakeform.h"
#include "control/dbtools/transfer/transferform.h"

#include "desktop/tests/desktop_testutil.h"
#include "platform/registry/registry.h"
#include "support/environ/environ.h"
#include "support/tests/message_catcher.h"
#include "support/tests/worker_testutil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

namespace {

auto* const qt_env = ::testing::AddGlobalTestEnvironment(new desktop_test::QtEnvironment);

class DbToolForms : public WorkerTest {
protected:
    void SetUp() override
    {
        WorkerTest::SetUp();
        Define(1, "Main", "mysql", "Driver={MariaDB Unicode};Server=127.0.0.1;Port=1;Uid=u;Pwd=hidden9;",
               scratch_ / "catalog");
        Define(2, "Archive", "adomssql", "Provider=SQLOLEDB.1;Data Source=x;Password=p;", "");
        env_ = std::make_unique<cENVIRON>();
    }
    static void Define(int number, const std::string& alias, const std::string& type, const std::string& connect,
                       const std::string& catalog)
    {
        platform::TRegistry reg;
        reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey("\\Software\\Tesk Marlov\\Orvik\\ADO\\" + std::to_string(number), true));
        reg.WriteString("AdoAlias", alias);
        reg.WriteString("dbType", type);
        reg.WriteString("AdoCoStr", connect);
        reg.WriteString("PdfDbCatalog", catalog);
    }
    std::unique_ptr<cENVIRON> env_;
    MessageCatcher catcher_;
};

} // namespace

TEST_F(DbToolForms, TableMakerShowsTheAliasesTheMaskedHintAndTheEnginesScripts)
{
    TDbMakeForm form(*env_, cDBTOOLHOST{});
    form.show();
    ASSERT_EQ(form.ComboBoxDb->count(), 2);
    EXPECT_EQ(form.ComboBoxDb->currentText(), "Main");
    EXPECT_FALSE(form.ComboBoxDb->toolTip().contains("hidden9"));
    EXPECT_TRUE(form.ComboBoxDb->toolTip().contains("***"));
    EXPECT_EQ(form.ComboBox1->currentText(), "MySql");
    EXPECT_TRUE(form.Memo1->toPlainText().startsWith("CREATE TABLE ORVIK_EGRP ("));
    EXPECT_TRUE(form.BitBtnOk->isEnabled());
    EXPECT_FALSE(form.BitBtnADO->isEnabled()) << "no database-source editor here";
    desktop_test::SavePicture(&form, "mysql");

    form.ComboBoxDb->setCurrentIndex(1);
    EXPECT_EQ(form.ComboBox1->currentText(), "Microsoft SQL");
    EXPECT_TRUE(form.Memo1->toPlainText().contains("COLLATE Greek_CI_AI_KS_WS"));
    EXPECT_TRUE(form.Memo1->toPlainText().contains("CREATE TABLE ORVIK_PNAME"));
    desktop_test::SavePicture(&form, "mssql");

    // "Make" on a server that refuses: its text is shown, the form stays.
    form.ComboBoxDb->setCurrentIndex(0);
    QTest::mouseClick(form.BitBtnOk, Qt::LeftButton);
    ASSERT_EQ(MessageCatcher::Texts.size(), 1u);
    EXPECT_EQ(MessageCatcher::Texts[0].find("hidden9"), std::string::npos);
    EXPECT_TRUE(form.isEnabled());
}

TEST_F(DbToolForms, TransferFormAndItsProgressWindow)
{
    TTransferDbForm form(*env_, cDBTOOLHOST{});
    form.show();
    ASSERT_EQ(form.ComboBoxSrc->count(), 2);
    EXPECT_EQ(form.EditSrcCat->text().toStdString(), scratch_ / "catalog");
    EXPECT_EQ(form.EditDestCat->text().toStdString(), scratch_ / "catalog") << "first entry in both";
    form.ComboBoxDest->setCurrentIndex(1);
    EXPECT_EQ(form.EditDestCat->text(), "");
    EXPECT_TRUE(form.CheckBoxLog->isChecked());
    EXPECT_EQ(form.DateTimePickerFrom->date(), QDate(2000, 1, 1));
    EXPECT_EQ(form.DateTimePickerTo->date(), QDate::currentDate());
    desktop_test::SavePicture(&form, "form");

    // "OK" with the same database on both sides is refused.
    form.ComboBoxDest->setCurrentIndex(0);
    QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
    EXPECT_EQ(MessageCatcher::Texts, std::vector<std::string>{"Source and destination can not be identical!"});

    form.Progress->show();
    form.Model.Progress.SetLine(1, "Processing record 3 of 10 (2024-03-05 10:30:00)");
    form.Model.Progress.SetLine(2, "Insert lexicon, recs: 12");
    desktop_test::SavePicture(form.Progress, "progress");
    form.Model.ProgressVisible = true;
    QTest::mouseClick(form.Progress->BitBtn1, Qt::LeftButton);
    EXPECT_FALSE(form.Model.ProgressVisible) << "Abort";
    EXPECT_FALSE(form.Progress->isVisible());
}

TEST_F(DbToolForms, TransferFormWithOneDatabaseSaysSoAndClosesItself)
{
    platform::TRegistry reg;
    reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.DeleteKey("\\Software\\Tesk Marlov\\Orvik\\ADO\\2"));
    env_ = std::make_unique<cENVIRON>();
    TTransferDbForm form(*env_, cDBTOOLHOST{});
    form.show();
    EXPECT_EQ(MessageCatcher::Texts, std::vector<std::string>{"Destination database data has not been defined!"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 5000));
}

TEST_F(DbToolForms, PropertyRebuildWindowListsThePassesAndChecksTheChoice)
{
    platform::TRegistry reg;
    reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("\\Software\\Tesk Marlov\\Orvik\\maps\\1", true));
    reg.WriteString("Alias", "Invoices");
    reg.WriteInteger("TxtDbPref", 1);
    reg.CloseKey();
    env_ = std::make_unique<cENVIRON>();
    TFormReProp form(*env_, cDBTOOLHOST{});
    form.show();
    ASSERT_EQ(form.ComboStrId->count(), 1);
    EXPECT_EQ(form.ComboStrId->currentText(), "Invoices");
    ASSERT_EQ(form.ComboBoxWhat->count(), 8);
    EXPECT_EQ(form.ComboBoxWhat->itemText(7), "Re-Parse");
    EXPECT_EQ(form.ComboBoxWhat->currentIndex(), -1);
    EXPECT_EQ(form.StaticText1->text(), "Not processing");
    EXPECT_EQ(form.DateTimePicker1->date(), QDate::currentDate());
    EXPECT_EQ(form.BitBtnCan->text(), "Cancel");
    EXPECT_EQ(form.windowTitle(), "Remake Properties");
    form.EditStId->setEditText("12");
    desktop_test::SavePicture(&form, "reprop");

    // OK with no pass chosen: told, every control stays enabled.
    QTest::mouseClick(form.BitBtnOk, Qt::LeftButton);
    EXPECT_EQ(MessageCatcher::Texts, std::vector<std::string>{"[What] not specified!"});
    EXPECT_TRUE(form.ComboStrId->isEnabled());
    EXPECT_TRUE(form.BitBtnOk->isEnabled());
    EXPECT_EQ(form.Model.StationNumber(), 12);

    // Cancel while idle closes the window.
    QTest::mouseClick(form.BitBtnCan, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
}
