// The mapping window offscreen on the MariaDB of the test services: it
// opens on the Data page with the stored mapping, cell edits reach the
// model and are saved, columns and labels change through its buttons, the
// Import/Export page imports a file; pictures of the pages go to testout/.
#include "control/einvoice/editor/einvfieldsform.h"
#include "control/einvoice/editor/elabelform.h"
#include "control/einvoice/tests/einv_testutil.h"

#include "desktop/tests/desktop_testutil.h"
#include "desktop/qtext.h"
#include "platform/base/text.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest/QTest>

#include <fstream>

using platform::G;

namespace {

auto* const qt_env = ::testing::AddGlobalTestEnvironment(new desktop_test::QtEnvironment);

class EinvFieldsForm : public EinvDbTest {
protected:
    void SetUp() override
    {
        EinvDbTest::SetUp();
        MakeDocumentTables();
        Db().Run("INSERT INTO ORVIK_EMAIL (FLDVALUE, EMAIL, EMETHOD) VALUES ('094019245', 'a@x.gr;b@y.gr', 'N4'), "
                 "('800123456', 'c@z.gr', 'X0')");
        Db().Run("INSERT INTO ORVIK_EGRP (GRPID, GRPNAME) VALUES (1, 'Export')");
        DefineMailDatabase();
    }
    std::unique_ptr<TEInvFieldsForm> Open()
    {
        auto form = std::make_unique<TEInvFieldsForm>(Env(), cEINVHOST{[this] { ++notified_; }, nullptr});
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        return form;
    }
};

TEST_F(EinvFieldsForm, OpensOnDataAndSavesCellEdits)
{
    auto form = Open();
    EXPECT_EQ(form->PageControl1->currentIndex(), 1);
    QTableWidget* grid = form->StringGrid1;
    ASSERT_EQ(grid->rowCount(), 3);
    ASSERT_EQ(grid->columnCount(), 4);
    EXPECT_EQ(grid->horizontalHeaderItem(3)->text(), QStringLiteral("Export"));
    EXPECT_EQ(grid->item(0, 2)->text(), QStringLiteral("LevySpooler"));
    EXPECT_EQ(grid->item(0, 3)->text(), QStringLiteral("Low (ZIP)"));
    EXPECT_FALSE(form->BitBtnOk->isEnabled());
    desktop_test::SavePicture(form.get(), "data");

    grid->item(2, 0)->setText(desktop::QFrom1253(G("ΝΕΟΣ")));
    grid->item(2, 1)->setText(QStringLiteral("n@x.gr"));
    grid->item(2, 3)->setText(QStringLiteral("WEB High"));
    EXPECT_TRUE(form->BitBtnOk->isEnabled());
    form->BitBtnOk->click();
    EXPECT_TRUE(Messages().empty()) << Messages().front();
    EXPECT_FALSE(form->BitBtnOk->isEnabled());
    EXPECT_EQ(Db().Scalar("SELECT EMETHOD FROM ORVIK_EMAIL WHERE FLDVALUE='" + G("ΝΕΟΣ") + "'"), "X5");
    EXPECT_EQ(grid->rowCount(), 4);
    EXPECT_EQ(notified_, 1);
}

TEST_F(EinvFieldsForm, ColumnsAndLabels)
{
    auto form = Open();
    form->AskColumnTitle = [](std::string& title) {
        EXPECT_EQ(title, "Additional copy #2");
        title = "Archive";
        return true;
    };
    form->BitBtnAdd->click();
    ASSERT_EQ(form->StringGrid1->columnCount(), 5);
    EXPECT_EQ(form->StringGrid1->horizontalHeaderItem(4)->text(), QStringLiteral("Archive"));
    EXPECT_TRUE(form->BitBtnOk->isEnabled());

    desktop_test::OnNextModal([](QWidget* modal) {
        auto* dialog = dynamic_cast<TFormElabel*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(dialog->ToolButton1->isEnabled());
        ASSERT_EQ(dialog->ListView1->topLevelItemCount(), 3);
        dialog->ListView1->topLevelItem(0)->setText(0, QStringLiteral("Main"));
        EXPECT_TRUE(dialog->ToolButton1->isEnabled());
        desktop_test::SavePicture(dialog, "labels");
        dialog->ToolButton1->click();
    });
    form->BitBtnEdit->click();
    EXPECT_EQ(form->StringGrid1->horizontalHeaderItem(2)->text(), QStringLiteral("Main"));

    form->BitBtnDel->click();
    form->BitBtnDel->click();
    form->BitBtnDel->click();
    EXPECT_EQ(form->StringGrid1->columnCount(), 3);
    form->BitBtnOk->click();
    EXPECT_EQ(Db().Scalar("SELECT GROUP_CONCAT(GRPNAME) FROM ORVIK_EGRP"), "Main");
    EXPECT_EQ(Db().Scalar("SELECT EMETHOD FROM ORVIK_EMAIL WHERE FLDVALUE='094019245'"), "N");
}

TEST_F(EinvFieldsForm, ImportPageReadsAFileIntoTheGrid)
{
    auto form = Open();
    const std::string file = scratch_ / "in.csv";
    std::ofstream(file, std::ios::binary) << "K1;\"a@x.gr;b@y.gr\"\r\n" << "094019245;other@x.gr\r\n";
    form->PageControl1->setCurrentIndex(2);
    form->EditFile->setText(QString::fromStdString(file));
    form->ComboBoxPurpose->setCurrentIndex(1);
    form->BitBtnPrv->click();
    EXPECT_EQ(form->ListViewPrv->topLevelItemCount(), 2);
    desktop_test::SavePicture(form.get(), "importexport");
    form->BitBtnImp->click();
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Data loaded."}));
    EXPECT_EQ(form->PageControl1->currentIndex(), 1);
    QTableWidget* grid = form->StringGrid1;
    ASSERT_EQ(grid->rowCount(), 4);
    EXPECT_EQ(grid->item(2, 0)->text(), QStringLiteral("K1"));
    EXPECT_EQ(grid->item(2, 1)->text(), QStringLiteral("a@x.gr;b@y.gr"));
    EXPECT_EQ(grid->item(2, 3)->text(), QStringLiteral("LevySpooler"));
    EXPECT_EQ(grid->item(0, 1)->text(), QStringLiteral("a@x.gr;b@y.gr"));
    EXPECT_TRUE(form->BitBtnOk->isEnabled());

    form->PageControl1->setCurrentIndex(0);
    desktop_test::SavePicture(form.get(), "setup");
}

TEST_F(EinvFieldsForm, ConvertAsksAndRewritesFromTheOlderBits)
{
    Db().Run("DROP TABLE ORVIK_EMAIL");
    Db().Run("DROP TABLE ORVIK_EGRP");
    Load("oldemail.sql");
    auto form = Open(); // the opening adds EMETHOD and converts
    EXPECT_EQ(Messages(), (std::vector<std::string>{"E-Invoice fields converted into new format!"}));
    Db().Run("UPDATE ORVIK_EMAIL SET EMETHOD='1'");

    MessageCatcher::Texts.clear();
    MessageCatcher::Answer = platform::IDNO;
    form->BitBtnConv->click();
    EXPECT_EQ(Messages(), (std::vector<std::string>{"All changes done in the new system will be lost!\r\nAre you sure?"}));
    EXPECT_EQ(Db().Scalar("SELECT EMETHOD FROM ORVIK_EMAIL WHERE FLDVALUE='A5'"), "1");

    MessageCatcher::Texts.clear();
    MessageCatcher::Answer = platform::IDYES;
    form->BitBtnConv->click();
    EXPECT_EQ(Db().Scalar("SELECT EMETHOD FROM ORVIK_EMAIL WHERE FLDVALUE='A5'"), "NXN");
    EXPECT_EQ(form->StringGrid1->item(0, 0)->text(), QStringLiteral("A5"));
    EXPECT_EQ(form->StringGrid1->item(0, 4)->text(), QStringLiteral("LevySpooler"));
}

} // namespace
