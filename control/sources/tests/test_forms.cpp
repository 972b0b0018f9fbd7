// The windows of the sources area, offscreen: their wiring to the models
// and their pictures (testout/).
#include "control/prefs/prefform.h"
#include "control/sources/ado/adospecform.h"
#include "control/sources/batch/batchform.h"
#include "control/sources/updates/updateform.h"

#include "desktop/tests/desktop_testutil.h"
#include "platform/base/text.h"
#include "platform/registry/registry.h"
#include "support/tests/environ_fixture.h"
#include "support/tests/message_catcher.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest/QTest>

namespace {

// Registered while globals are initialised, so GoogleTest sets it up before the first test runs.
// GoogleTest owns the object and deletes it.
auto* const qt_env = ::testing::AddGlobalTestEnvironment(new desktop_test::QtEnvironment);

const std::string kBase = "\\Software\\Tesk Marlov\\Orvik";

// Gives the windows a registry with two sources, two batch rules, one served update and one update
// request.
class SourceForms : public EnvironTest {
protected:
    void SetUp() override
    {
        // Does the folder set-up itself instead of calling the base SetUp, because the registry
        // has to be filled before the environment is created; the windows then find these values
        // without a reread.
        PointFolders();
        platform::TRegistry reg;
        reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey(kBase, true));
        reg.WriteString("RdbmsTempDir", scratch_ / "rdbms");
        ASSERT_TRUE(reg.OpenKey(kBase + "\\ADO\\2", true));
        // Greek texts are put into the registry in code page 1253, while the tests expect them
        // from the windows as Unicode. This covers the conversion on reading.
        reg.WriteString("AdoAlias", platform::Utf8ToCp1253("Κεντρική"));
        reg.WriteString("dbType", "MYSQL");
        reg.WriteString("AdoCoStr", "Driver={MariaDB Unicode};Server=db;Uid=u;Pwd=hidden9;");
        reg.WriteString("PdfDbCatalog", "/srv/pdf");
        reg.WriteInteger("CacheDays", 7);
        ASSERT_TRUE(reg.OpenKey(kBase + "\\ADO\\5", true));
        reg.WriteString("AdoAlias", "Archive");
        ASSERT_TRUE(reg.OpenKey(kBase + "\\BatchData\\1", true));
        reg.WriteString("lektiko", platform::Utf8ToCp1253("ΤΙΜΟΛΟΓΙΟ"));
        reg.WriteInteger("aLine", 3);
        reg.WriteInteger("height", 66);
        reg.WriteString("xLocBytes", "27 64");
        ASSERT_TRUE(reg.OpenKey(kBase + "\\BatchData\\2", true));
        reg.WriteString("lektiko", platform::Utf8ToCp1253("ΑΠΟΔΕΙΞΗ"));
        reg.WriteInteger("aLine", 1);
        ASSERT_TRUE(reg.OpenKey(kBase + "\\UpdService", true));
        reg.WriteString("FORMS", "/srv/forms.xml");
        ASSERT_TRUE(reg.OpenKey(kBase + "\\UpdRequest", true));
        reg.WriteString("file_1", "/opt/orvik/generic.esc");
        reg.WriteString("key_1", "ESC@server:20004");
        env_ = std::make_unique<cENVIRON>();
        TheEnviron = env_.get();
    }
    MessageCatcher catcher_;
    int notified_ = 0;
};

} // namespace

// Drives the window by its handlers through an edit, an added tab, a deleted tab and a save, then
// shows it a second time to see the tabs filled again.
TEST_F(SourceForms, AdoSpecificationsShowsEverySourceMaskedAndSavesWhatIsTyped)
{
    TAdoSpecForm form(*env_, [this] { ++notified_; });
    form.show();
    ASSERT_EQ(form.PageControl1->count(), 2);
    EXPECT_EQ(form.PageControl1->tabText(0), "2#");
    EXPECT_EQ(form.PageControl1->tabText(1), "5#");
    TFrameEx1* page = form.Page(0);
    EXPECT_EQ(page->EditAlias->text(), QString::fromUtf8("Κεντρική"));
    EXPECT_EQ(page->ComboBoxDbTy->currentText(), "mysql") << "found without regard to case";
    EXPECT_FALSE(page->EditCostr->text().contains("hidden9"));
    EXPECT_EQ(page->EditCacheDays->text(), "7");
    // The temporary folder of a source is the common folder followed by its number, here /2 for
    // the tab 2#.
    EXPECT_EQ(page->StaticText1->text().toStdString(), (scratch_ / "rdbms") + "/2");
    EXPECT_EQ(page->BitBtn1->toolTip().toStdString(), "Open folder " + (scratch_ / "rdbms") + "/2");
    EXPECT_FALSE(form.BitBtnSave->isEnabled());
    desktop_test::SavePicture(&form, "global");
    page->PageControlIn->setCurrentIndex(1);
    desktop_test::SavePicture(&form, "old");
    page->PageControlIn->setCurrentIndex(2);
    desktop_test::SavePicture(&form, "cache");

    // Typing enables Save; the server changed over the masked password.
    QString typed = page->EditCostr->text();
    typed.replace("Server=db", "Server=db2");
    page->EditCostr->setText(typed);
    // QLineEdit sends textEdited for typing but not for setText, so the signal is sent by hand;
    // without it the window would not notice the change.
    emit page->EditCostr->textEdited(typed);
    EXPECT_TRUE(form.BitBtnSave->isEnabled());
    form.BitBtnAddClick();
    EXPECT_EQ(form.PageControl1->tabText(2), "6#");
    EXPECT_EQ(form.PageControl1->currentIndex(), 2);
    // Delete works on the current tab, and adding has just made the new one current, so 5# is
    // selected first. Its tab is hidden and not removed, which keeps the index of 6# at 2.
    form.PageControl1->setCurrentIndex(1);
    form.BitBtnDelClick();
    EXPECT_FALSE(form.PageControl1->isTabVisible(1));
    form.BitBtnSaveClick();
    EXPECT_EQ(form.result(), QDialog::Accepted) << ::testing::PrintToString(catcher_.Texts);
    EXPECT_EQ(notified_, 1);

    const auto settings = env_->Settings();
    ASSERT_EQ(settings->AdoMap.size(), 2u);
    // The new server is stored together with the password that was never shown, because the mask
    // in the edited text was left alone.
    EXPECT_EQ(settings->AdoMap.at(2).AdoCoStr, "Driver={MariaDB Unicode};Server=db2;Uid=u;Pwd=hidden9;");
    EXPECT_EQ(settings->AdoMap.at(6).AdoAlias, "6#");

    // Shown again: the saved sources.
    form.hide();
    form.show();
    EXPECT_TRUE(form.PageControl1->isTabVisible(1));
    // Sources 2 and 6 now fill the first two tabs, so tab 1 changes from 5# to 6# and comes back
    // into view, while the third has no source and is hidden.
    EXPECT_EQ(form.PageControl1->tabText(1), "6#");
    EXPECT_FALSE(form.PageControl1->isTabVisible(2));
}

// Covers moving through the grid, the marker of the current row, and a save that combines a new
// rule with an emptied one.
TEST_F(SourceForms, BatchSeparationShowsTheRulesAndSavesTheGrid)
{
    TBatchForm form(*env_, [this] { ++notified_; });
    form.show();
    // Two stored rules and one empty row for typing a new rule.
    ASSERT_EQ(form.StringGrid2->rowCount(), 3);
    EXPECT_EQ(form.StringGrid2->item(0, 1)->text(), QString::fromUtf8("ΤΙΜΟΛΟΓΙΟ"));
    EXPECT_EQ(form.StringGrid2->item(0, 8)->text(), "27 64");
    EXPECT_EQ(form.StringGrid2->item(0, 0)->text(), QString::fromUtf8("\u25B6"));
    // CurrentRow counts from 1 while the grid items count from 0. Column 0 holds the marker, so
    // the words start in column 1.
    EXPECT_EQ(form.CurrentRow(), 1);
    EXPECT_FALSE(form.BitBtnBatchSave->isEnabled());
    // From row 1 this goes straight to the last row, 3; the next button goes one row back, to 2.
    // The marker has to move along and leave the first row.
    form.BitBtnBatchRightClick();
    EXPECT_EQ(form.CurrentRow(), 3);
    form.BitBtnBatchToLeftClick();
    EXPECT_EQ(form.CurrentRow(), 2);
    EXPECT_EQ(form.StringGrid2->item(1, 0)->text(), QString::fromUtf8("\u25B6"));
    EXPECT_EQ(form.StringGrid2->item(0, 0)->text(), "");
    desktop_test::SavePicture(&form, "rules");

    form.StringGrid2->item(2, 1)->setText("NEW");
    form.StringGrid2->item(2, 2)->setText("4");
    EXPECT_TRUE(form.BitBtnBatchSave->isEnabled());
    // Empties the second rule in place, so three rows remain in the grid but two have words. NEW
    // therefore comes back as Rules[1].
    form.BitBtnBatchMinusClick(); // row 2 emptied
    form.CheckBoxBt->setChecked(true);
    form.BitBtnBatchSaveClick();
    EXPECT_TRUE(form.Saved) << ::testing::PrintToString(catcher_.Texts);
    EXPECT_FALSE(form.BitBtnBatchSave->isEnabled());
    const auto settings = env_->Settings();
    EXPECT_TRUE(settings->BatchType);
    ASSERT_EQ(settings->BatchVar.Rules.size(), 2u);
    EXPECT_EQ(settings->BatchVar.Rules[1].Words, "NEW");
    // Cancel after a save still reports it.
    form.BitBtnBatchCancel->click();
    EXPECT_TRUE(form.Saved);
}

// Types into the cell editors with key events, since setting an item's text directly, as the test
// above does, would bypass the editor.
TEST_F(SourceForms, BatchNumberCellsRefuseLettersNamingTheCell)
{
    TBatchForm form(*env_, [this] { ++notified_; });
    form.show();
    // The editor must be able to take focus and keys, so the test waits until the window is really
    // on the screen of the platform in use.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTableWidgetItem* row_cell = form.StringGrid2->item(0, 2); // "Row" of the first rule
    const QString before = row_cell->text();
    // The cell's editor, as a double click opens it.
    auto open = [&](QTableWidgetItem* cell) -> QLineEdit* {
        form.StringGrid2->setCurrentItem(cell);
        form.StringGrid2->editItem(cell);
        // Editors are children of the viewport. A closed one may linger there until Qt deletes it,
        // so the visible one is taken; a null pointer means that no editor opened.
        for (QLineEdit* edit : form.StringGrid2->viewport()->findChildren<QLineEdit*>())
            if (edit->isVisible())
                return edit;
        return nullptr;
    };
    QLineEdit* editor = open(row_cell);
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    catcher_.Texts.clear();
    QTest::keyClicks(editor, "4a");
    QTest::keyClick(editor, Qt::Key_Tab);
    // The message may come from the event loop after the Tab key, so the test lets events run for
    // up to five seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !catcher_.Texts.empty(); }, 5000));
    EXPECT_EQ(catcher_.Texts, std::vector<std::string>{"Rule 1, Row: \"4a\" is not a number. Type digits only, at most 3."});
    EXPECT_EQ(row_cell->text(), before) << "the cell keeps what it held";
    // Tab would normally move to the next cell; after the refusal the grid stays on the cell at
    // fault.
    EXPECT_EQ(form.StringGrid2->currentRow(), 0);
    EXPECT_EQ(form.StringGrid2->currentColumn(), 2);
    // Words take any text.
    editor = open(form.StringGrid2->item(1, 1));
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "ABC 1");
    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_EQ(form.StringGrid2->item(1, 1)->text(), "ABC 1");
}

// Goes through both pages of the window, adds an entry to the second, and then opens the separate
// request dialog.
TEST_F(SourceForms, UpdatesSetupShowsBothListsAndTheRequestDialog)
{
    TUpdateForm form(*env_, [this] { ++notified_; });
    form.show();
    EXPECT_EQ(form.StringGrid1->item(0, 0)->text(), "/opt/orvik/generic.esc");
    EXPECT_EQ(form.StringGrid1->item(0, 1)->text(), "ESC@server:20004");
    EXPECT_FALSE(form.BitBtnSave->isEnabled());
    desktop_test::SavePicture(&form, "requests");
    form.PageControl1->setCurrentIndex(1);
    EXPECT_EQ(form.StringGrid2->item(0, 0)->text(), "FORMS");
    desktop_test::SavePicture(&form, "service");
    // The add button works on the page in view, so the new row goes to the served updates and not
    // to the requests.
    form.BitBtnAddClick();
    ASSERT_EQ(form.StringGrid2->rowCount(), 2);
    form.StringGrid2->item(1, 0)->setText("ESC");
    form.StringGrid2->item(1, 1)->setText("/srv/generic.esc");
    EXPECT_TRUE(form.BitBtnSave->isEnabled());
    form.BitBtnSaveClick();
    EXPECT_FALSE(form.BitBtnSave->isEnabled()) << ::testing::PrintToString(catcher_.Texts);
    // An entry is kept as name=value, with the new one after the stored one.
    EXPECT_EQ(env_->Settings()->UpdServiceList.Items(),
              (std::vector<std::string>{"FORMS=/srv/forms.xml", "ESC=/srv/generic.esc"}));
    EXPECT_EQ(notified_, 1);

    TUpdRequestForm dialog;
    // The request is found although the file name differs in case. It is number 1 because it is
    // stored as file_1 and key_1, and "ESC@server:20004" is split at the @ and the colon into the
    // three fields.
    dialog.ShowUpdateRequest("/opt/orvik/GENERIC.ESC");
    dialog.show();
    EXPECT_EQ(dialog.RequestIndex, 1);
    EXPECT_EQ(dialog.EditId->text(), "ESC");
    EXPECT_EQ(dialog.EditIP->text(), "server");
    EXPECT_EQ(dialog.EditPort->text(), "20004");
    desktop_test::SavePicture(&dialog, "request");
}

// Checks that the preferences window reaches the editors through replaceable functions, here
// counters.
TEST_F(SourceForms, ThePreferencesButtonsOpenTheEditors)
{
    TPrefForm prefs(*env_, [this] { ++notified_; });
    int batch = 0, sources = 0;
    // The comma counts the call and then returns the result. One function reports false and the
    // other true, so both answers are met.
    prefs.EditBatch = [&] { return ++batch, false; };
    prefs.EditSources = [&] { return ++sources, true; };
    prefs.show();
    EXPECT_TRUE(prefs.BitBtnBatch->isEnabled());
    EXPECT_TRUE(prefs.BitBtnAdo->isEnabled());
    prefs.BitBtnBatch->click();
    prefs.BitBtnAdo->click();
    EXPECT_EQ(batch, 1);
    EXPECT_EQ(sources, 1);
}
