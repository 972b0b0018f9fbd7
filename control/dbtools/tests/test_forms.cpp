// The windows of the database tools, offscreen: their wiring to the models
// and their pictures (testout/).
#include "control/dbtools/cleanup/cleanorphansform.h"
#include "control/dbtools/cleanup/neglectedform.h"
#include "control/dbtools/conversion/convertform.h"
#include "control/dbtools/deletion/delform.h"
#include "control/dbtools/tables/dbmakeform.h"
#include "control/widgets/messageignore.h"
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
#include <QRadioButton>
#include <QTimer>
#include <QtTest/QTest>

namespace {

// The variable exists only so that the call runs during static initialization, before the tests
// start. GoogleTest takes ownership of the environment object and deletes it.
auto* const qt_env = ::testing::AddGlobalTestEnvironment(new desktop_test::QtEnvironment);

// Fixture for the windows, with one MySQL and one MS SQL definition. The first points to port 1 of
// the local machine, where a connection is refused, so the buttons can be clicked without a
// database.
class DbToolForms : public WorkerTest {
protected:
    // The base class goes first, as the catalog path is built from its scratch folder. The
    // environment is made last, so that it loads both definitions.
    void SetUp() override
    {
        WorkerTest::SetUp();
        Define(1, "Main", "mysql", "Driver={MariaDB Unicode};Server=127.0.0.1;Port=1;Uid=u;Pwd=hidden9;",
               scratch_ / "catalog");
        Define(2, "Archive", "adomssql", "Provider=SQLOLEDB.1;Data Source=x;Password=p;", "");
        env_ = std::make_unique<cENVIRON>();
    }
    // This returns void because ASSERT_TRUE leaves the function with a plain return. The true
    // passed to OpenKey creates the key when it does not exist yet.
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
    // Kept as a pointer so that a test which changes the registry can load the definitions again
    // with a new object.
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

    // Choosing the second entry must switch the engine box and the scripts along with it, since
    // that definition is of type "adomssql".
    form.ComboBoxDb->setCurrentIndex(1);
    EXPECT_EQ(form.ComboBox1->currentText(), "Microsoft SQL");
    EXPECT_TRUE(form.Memo1->toPlainText().contains("COLLATE Greek_CI_AI_KS_WS"));
    EXPECT_TRUE(form.Memo1->toPlainText().contains("CREATE TABLE ORVIK_PNAME"));
    desktop_test::SavePicture(&form, "mssql");

    // "Make" on a server that refuses: its text is shown, the form stays.
    form.ComboBoxDb->setCurrentIndex(0);
    QTest::mouseClick(form.BitBtnOk, Qt::LeftButton);
    // The refused connection brings exactly one message. The test stops if there is none, because
    // the next line reads the first entry.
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
    // Only the destination's catalog may follow this choice. The second definition has none, so
    // the field becomes empty.
    form.ComboBoxDest->setCurrentIndex(1);
    EXPECT_EQ(form.EditDestCat->text(), "");
    EXPECT_TRUE(form.CheckBoxLog->isChecked());
    EXPECT_EQ(form.DateTimePickerFrom->date(), QDate(2000, 1, 1));
    EXPECT_EQ(form.DateTimePickerTo->date(), QDate::currentDate());
    desktop_test::SavePicture(&form, "form");

    // "OK" with the same database on both sides is refused.
    form.ComboBoxDest->setCurrentIndex(0);
    QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
    // This is the only message expected. The first database refuses connections, so an attempt to
    // open it before the comparison would show up as another text.
    EXPECT_EQ(MessageCatcher::Texts, std::vector<std::string>{"Source and destination can not be identical!"});

    form.Progress->show();
    form.Model.Progress.SetLine(1, "Processing record 3 of 10 (2024-03-05 10:30:00)");
    form.Model.Progress.SetLine(2, "Insert lexicon, recs: 12");
    desktop_test::SavePicture(form.Progress, "progress");
    // The flag is set by hand to stand for a transfer in progress. "Abort" clears it and hides the
    // window, and the model's flag is what the test reads to see that the click arrived.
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
    // The environment made in SetUp still holds both definitions, so it is replaced after the
    // second key has been deleted.
    env_ = std::make_unique<cENVIRON>();
    TTransferDbForm form(*env_, cDBTOOLHOST{});
    form.show();
    EXPECT_EQ(MessageCatcher::Texts, std::vector<std::string>{"Destination database data has not been defined!"});
    // The form need not be gone when show() returns. The wait keeps the event loop running for up
    // to 5000 ms until it has closed itself.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 5000));
}

TEST_F(DbToolForms, CleanupOrphansDialog)
{
    // The global points to the fixture's environment for the length of the test. It is set back to
    // null at the end, because env_ is destroyed with the fixture.
    TheEnviron = env_.get();
    TCleanDbForm form(*env_, cDBTOOLHOST{});
    // exec() does not return while the dialog is open, so the checks are queued beforehand and run
    // inside its event loop. The reject() at their end is what lets exec() return.
    QTimer::singleShot(0, &form, [&] {
        EXPECT_EQ(form.ComboBoxDb->count(), 2);
        form.Model.StatusChanged("Processing record 3 of 10");
        desktop_test::SavePicture(&form, "orphans");
        // "Do" on a server that refuses: its text, without the password.
        QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
        ASSERT_EQ(MessageCatcher::Texts.size(), 1u);
        EXPECT_EQ(MessageCatcher::Texts[0].find("hidden9"), std::string::npos);
        form.reject();
    });
    form.exec();
    TheEnviron = nullptr;
}

TEST_F(DbToolForms, NeglectedCleanupWindowLogsAndRefusesWithoutAStation)
{
    TheEnviron = env_.get();
    {
        TFormNeglected form(*env_, cDBTOOLHOST{});
        // The name list is replaced by a fixed one, so the window does not depend on where the
        // names come from otherwise.
        form.Model.NeglectedNames = [] { return std::vector<std::string>{"TOTAL"}; };
        form.show();
        EXPECT_EQ(form.ComboBoxDb->count(), 2);
        EXPECT_EQ(form.ComboBoxStId->currentText(), "") << "no station chosen at opening";
        EXPECT_EQ(form.EditNrec->text(), "20000");
        QTest::mouseClick(form.BitBtnOk, Qt::LeftButton);
        EXPECT_TRUE(form.Memo1->toPlainText().endsWith("No station chosen: nothing deleted"));
        // Three lines with the totals 20000, 40000 and 60000 give the log some content for the
        // picture. The form must stay usable after them.
        for (int i = 0; i < 3; ++i)
            form.Model.AddLogLine("ORVIK_PROP: deleted 20000 rows for combined, total " + std::to_string(20000 * (i + 1)));
        EXPECT_TRUE(form.BitBtnOk->isEnabled());
        desktop_test::SavePicture(&form, "neglected");
        // 999 is the largest number below the limit of 1000. The station is still empty, yet the
        // message is about the number, so the number is checked before the missing station ends
        // the run.
        form.EditNrec->setText("999");
        QTest::mouseClick(form.BitBtnOk, Qt::LeftButton);
        EXPECT_EQ(MessageCatcher::Texts.back(), "Nrec < 1000");
        QTest::mouseClick(form.BitBtnCan, Qt::LeftButton);
        EXPECT_FALSE(form.isVisible());
    }
    TheEnviron = nullptr;
}

TEST_F(DbToolForms, ConvertWindowAndItsQuestions)
{
    TheEnviron = env_.get();
    TConvertDbForm form(*env_, cDBTOOLHOST{});
    form.show();
    ASSERT_EQ(form.ComboBoxDb->count(), 2);
    EXPECT_EQ(form.EditCatalog->text().toStdString(), scratch_ / "catalog");
    EXPECT_TRUE(form.RadioExport->isChecked());
    EXPECT_FALSE(form.CheckBoxDel->isChecked());
    EXPECT_EQ(form.DateTimePickerFrom->date(), QDate(2000, 1, 1));
    EXPECT_EQ(form.DateTimePickerTo->date(), QDate::currentDate());
    desktop_test::SavePicture(&form, "convert");
    form.ComboBoxDb->setCurrentIndex(1);
    EXPECT_EQ(form.EditCatalog->text(), "") << "the second source has no catalog";

    // While a run has the window disabled, "Abort" can be clicked.
    form.setEnabled(false);
    form.Model.Progress.Show(true);
    // Disabling a widget in Qt also disables its children, but not those that are windows of their
    // own. The progress window has to be such a window, or "Abort" could not be clicked during a
    // run.
    EXPECT_TRUE(form.Progress->BitBtn1->isEnabled());
    form.Model.ProgressVisible = true;
    QTest::mouseClick(form.Progress->BitBtn1, Qt::LeftButton);
    EXPECT_FALSE(form.Model.ProgressVisible);
    EXPECT_FALSE(form.Progress->isVisible());
    form.setEnabled(true);

    // The "Error message" dialog answers the run's question.
    QTimer::singleShot(0, form.AbortIgnore, [&] {
        desktop_test::SavePicture(form.AbortIgnore, "convert-missing");
        QTest::mouseClick(form.AbortIgnore->ButtonIgnoreAll, Qt::LeftButton);
    });
    // The call waits for the dialog's answer, so the click on "Ignore all" had to be queued before
    // it. The result shows that the button's code reaches the model unchanged.
    EXPECT_EQ(form.Model.AskAbortIgnore("File does not exist: /x/1_1_0.pdf"), IGNORE_ALL_RESULT);
    TheEnviron = nullptr;
}

TEST_F(DbToolForms, DeleteRecordsWindow)
{
    TheEnviron = env_.get();
    TFormDel form(*env_, cDBTOOLHOST{});
    form.show();
    ASSERT_EQ(form.ComboBoxDb->count(), 2);
    // Typing key by key raises both textChanged and textEdited in a QLineEdit, whereas setText
    // raises only the first. The range must change to -1..0 as soon as a name is typed.
    QTest::keyClicks(form.EditPName, "CUST");
    EXPECT_EQ(form.EditFrom->text(), "-1");
    EXPECT_EQ(form.EditTo->text(), "0");
    form.EditPValue->setText("A");
    desktop_test::SavePicture(&form, "delete");
    // Yes is set so that a question could not be what stops the run. What remains is the refused
    // connection, after which the window must stay open.
    MessageCatcher::Answer = platform::IDYES;
    QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
    EXPECT_TRUE(form.isVisible()) << "not connected: nothing deleted, the window stays";
    TheEnviron = nullptr;
}
