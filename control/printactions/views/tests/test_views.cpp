// The print action editor's window and dialogs, offscreen: driven as the
// operator would, with their pictures in testout/.
#include "control/printactions/views/actionhooks.h"
#include "control/designer/views/barcodeforms.h"
#include "control/printactions/views/editaction.h"
#include "control/printactions/views/prtestform.h"
#include "control/printactions/views/rawtextform.h"
#include "control/printactions/views/vtabform.h"

#include "desktop/tests/desktop_testutil.h"
#include "desktop/valuelisteditor.h"
#include "platform/base/text.h"
#include "platform/registry/regedit4.h"
#include "platform/tests/scratch.h"
#include "support/tests/message_catcher.h"

#include <gtest/gtest.h>

#include <QMessageBox>

#include <algorithm>
#include <filesystem>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFontDialog>
#include <QGroupBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QtTest/QTest>

using platform::G;

namespace {

// The Qt environment is registered before main runs the tests, and googletest owns it from then
// on.
auto* const qt_env = ::testing::AddGlobalTestEnvironment(new desktop_test::QtEnvironment);

// Definition 6 is named here so that a stored 6 can be shown in the e-invoice row as "6#
// Invoices".
cACTIONCONTEXT Context()
{
    cACTIONCONTEXT c;
    c.DefinitionId = 6;
    c.InitialWord = "AB";
    c.Definitions = {{6, "Invoices"}};
    return c;
}

// Each filled field feeds a row whose dialog is tested below; the tests compare with these exact
// texts, so a change here must be followed there.
cPRACTION Sample()
{
    cPRACTION a("Copy");
    a.Printer = u"orvik_print";
    a.XmlFile = "invoice.xml";
    a.Font = "161;0;Arial;10;0;0;0;0;";
    // Opens the raw text dialog on "Clear text" with a left margin of 50.
    a.RawTextInfo = cRAWTEXTINFO("YES;50;30;40");
    a.Barcode39 = cBAR39INFO("1;150;2700;0;;;161;0;Arial;8;0;0;0;0;");
    // 59 is the character code of ";", which the separator prompt shows as the character itself.
    a.BarDataSep = "59";
    a.MakeEinvCopy = "0;6;1";
    return a;
}

// A copy page showing the sample action.
class ActionEditor : public ::testing::Test {
protected:
    ActionEditor() { form.ShowAction(Sample()); }

    const cPREFLISTS lists;
    const cACTIONCONTEXT context = Context();
    // The form is built from lists and context, so it must be declared after them: members are
    // initialised in the order of declaration.
    TVTabForm form{lists, context, false};
};

// Finds the line edit of a row's cell whatever its kind. A plain cell is the line edit itself,
// while a "..." cell and an editable combo box hold one as a child. A choose-only combo box has
// none and gives null.
QLineEdit* CellEdit(TVTabForm& form, int row)
{
    QWidget* cell = form.ValueListEditor1->cellWidget(row, 1);
    if (auto* edit = qobject_cast<QLineEdit*>(cell))
        return edit;
    return cell->findChild<QLineEdit*>();
}

TEST_F(ActionEditor, PagePictureAndRowsFromTheRecord)
{
    form.show();
    // The picture is taken only after the window is really on screen; the assertion stops the test
    // if that never happens.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.ValueListEditor1->rowCount(), kActionRows);
    EXPECT_EQ(form.ValueListEditor1->Key(rowRawText), "Raw text info.");
    EXPECT_EQ(CellEdit(form, rowRawText)->text(), "YES;50;30;40");
    EXPECT_TRUE(CellEdit(form, rowRawText)->isReadOnly());
    EXPECT_EQ(CellEdit(form, rowEinvCopy)->text(), "Without;6# Invoices;Copy");
    auto* orientation = qobject_cast<QComboBox*>(form.ValueListEditor1->cellWidget(rowOrientation, 1));
    ASSERT_NE(orientation, nullptr);
    EXPECT_EQ(orientation->currentText(), "Automatic");
    // The orientation row is choose-only, so the operator can't type a value that isn't in its
    // list.
    EXPECT_FALSE(orientation->isEditable());
    desktop_test::SavePicture(&form, "page");
    form.ValueListEditor1->scrollToBottom();
    desktop_test::SavePicture(&form, "page-bottom");
}

TEST_F(ActionEditor, TypingFollowsTheRowsRules)
{
    int marks = 0;
    form.Page.OnChanged = [&] { ++marks; };
    QLineEdit* alias = CellEdit(form, rowAlias);
    alias->selectAll();
    // The keys go through the line edit one by one, so UserSet runs for each letter and the page's
    // caption grows with the alias.
    QTest::keyClicks(alias, "Archive");
    EXPECT_EQ(form.Page.Caption, "Archive");
    EXPECT_GT(marks, 0);
    // The copies row takes two digits at most, and no letters: a letter is
    // refused with a message naming the row, the cell selected.
    form.show();
    QLineEdit* copies = CellEdit(form, rowCopies);
    copies->selectAll();
    {
        MessageCatcher boxes;
        // Key by key: 7 is taken; "7x" is refused and the cell goes back to "7"; 1 makes "71"; the
        // 2 would be a third digit and doesn't get in. The value left is "71".
        QTest::keyClicks(copies, "7x12");
        EXPECT_EQ(form.Page.Value(rowCopies), "71");
        // The message may come only once the event loop runs, so the test waits for it, up to five
        // seconds, before looking at its text.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.Texts.empty(); }, 5000));
        QCoreApplication::processEvents();
        EXPECT_EQ(boxes.Texts[0], "Copies: \"7x\" is not a number. Type digits only, at most 2.");
        // The message box must belong to the form's window, not stand without an owner.
        EXPECT_EQ(boxes.Owners[0], static_cast<platform::HWND>(form.window()));
        EXPECT_EQ(form.ValueListEditor1->currentRow(), rowCopies);
    }
    auto* orientation = qobject_cast<QComboBox*>(form.ValueListEditor1->cellWidget(rowOrientation, 1));
    // Setting the index in code emits currentTextChanged as a choice by hand does, so the page
    // gets the new value.
    orientation->setCurrentIndex(2);
    EXPECT_EQ(form.Page.Value(rowOrientation), "Landscape");

    // On a master page the alias can't be edited, unlike on the copy page above.
    TVTabForm master(lists, context, true);
    master.ShowAction(cPRACTION("Master"));
    EXPECT_TRUE(CellEdit(master, rowAlias)->isReadOnly());
}

TEST_F(ActionEditor, RawTextButtonWritesTheDialogsResult)
{
    form.show();
    // OnNextModal has to be called before the button is pressed: the dialog's exec blocks, and the
    // handler is what drives and closes it.
    desktop_test::OnNextModal([](QWidget* modal) {
        auto* dialog = static_cast<TRawTextForm*>(modal);
        EXPECT_TRUE(dialog->RadioButton2->isChecked());
        EXPECT_EQ(dialog->LMedit->text(), "50");
        // click and not setChecked, because the dialog reads its controls and swaps the groups on
        // the clicked signal.
        dialog->RadioButton4->click();
        EXPECT_TRUE(dialog->GroupBox2->isVisible());
        EXPECT_FALSE(dialog->GroupBox1->isVisible());
        EXPECT_EQ(dialog->GroupBox2->y(), dialog->GroupBoxMa->y());
        dialog->EditNxt->setText("A7");
        dialog->PCL_LmarginEdit->setText("5");
        dialog->PCL_TmarginEdit->setText("8");
        desktop_test::SaveWindowPicture(dialog, "ActionEditor.RawTextSetup.pcl");
        // The first push button created by the form is OK, the second Cancel.
        dialog->findChildren<QPushButton*>().at(0)->click();
    });
    form.EllipsisClicked(rowRawText);
    // The fields in order: PCL, source index 0, next id A7, left margin 5 and top margin 8.
    EXPECT_EQ(form.Page.Value(rowRawText), "PCL;0;A7;5;8");
    EXPECT_EQ(CellEdit(form, rowRawText)->text(), "PCL;0;A7;5;8");
    EXPECT_TRUE(form.Page.Changed);

    // Cancel leaves the row as it is.
    form.Page.Changed = false;
    // Another choice is clicked before Cancel, so the dialog's setup has already changed; the row
    // must still keep its old text.
    desktop_test::OnNextModal([](QWidget* modal) {
        static_cast<TRawTextForm*>(modal)->RadioButton3->click();
        modal->findChildren<QPushButton*>().at(1)->click();
    });
    form.EllipsisClicked(rowRawText);
    EXPECT_EQ(form.Page.Value(rowRawText), "PCL;0;A7;5;8");
    EXPECT_FALSE(form.Page.Changed);
}

TEST(ActionEditorWindow, SeparatorPromptAndForwardSetup)
{
    const cPREFLISTS lists;
    const cACTIONCONTEXT context = Context();
    TVTabForm form(lists, context, false);
    cPRACTION a = Sample();
    // A host with a port, so the forward dialog should open on its first choice and give the text
    // back whole.
    a.ServerIp = "10.1.2.3:20004";
    form.ShowAction(a);
    form.show();

    // The prompt starts from the character of the stored code.
    desktop_test::OnNextModal([](QWidget* modal) {
        auto* prompt = static_cast<QInputDialog*>(modal);
        EXPECT_EQ(prompt->textValue(), ";");
        prompt->setTextValue("|");
        prompt->accept();
    });
    form.EllipsisClicked(rowBarDataSep);
    // "|" has the character code 124, and the row stores the code and not the character.
    EXPECT_EQ(form.Page.Value(rowBarDataSep), "124");

    // Confirmed unchanged, the typed host and port stay.
    desktop_test::OnNextModal([](QWidget* modal) {
        // The radio buttons come in the order of creation: 0 is any host, 1 is the foreign
        // e-invoice.
        auto radios = modal->findChildren<QRadioButton*>();
        EXPECT_TRUE(radios.at(0)->isChecked());
        modal->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    form.EllipsisClicked(rowForward);
    EXPECT_EQ(form.Page.Value(rowForward), "10.1.2.3:20004");

    desktop_test::OnNextModal([](QWidget* modal) {
        modal->findChildren<QRadioButton*>().at(1)->setChecked(true);
        modal->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    form.EllipsisClicked(rowForward);
    // The second choice replaces the typed host and port by a fixed text.
    EXPECT_EQ(form.Page.Value(rowForward), "\\\\EINVFOREIGN:");
}

// Puts its own functions in place of the e-invoice dialog, to check that a hook gets the row's
// text and that its answer is written back only when it returns true.
TEST_F(ActionEditor, HookedDialogsGetAndGiveTheRowsText)
{
    std::string seen;
    ActionHooks().EinvCopy = [&](QWidget*, std::string& row) {
        seen = row;
        row = "2# Second;6# Invoices;Master";
        return true;
    };
    form.EllipsisClicked(rowEinvCopy);
    EXPECT_EQ(seen, "Without;6# Invoices;Copy");
    EXPECT_EQ(form.Page.Value(rowEinvCopy), "2# Second;6# Invoices;Master");
    // Not confirmed: the row stays.
    ActionHooks().EinvCopy = [](QWidget*, std::string& row) {
        // The hook alters the text although it returns false, which proves that it works on a copy
        // and not on the row.
        row = "changed";
        return false;
    };
    form.EllipsisClicked(rowEinvCopy);
    EXPECT_EQ(form.Page.Value(rowEinvCopy), "2# Second;6# Invoices;Master");
    // The first hook captured a local variable by reference, and hooks outlive the test, so none
    // may stay behind.
    ActionHooks() = cACTIONHOOKS();
    cPRACTION out("Copy");
    SavePrintAction(form.Page, "", out);
    // The text "2# Second;6# Invoices;Master" is saved as the numbers 2 and 6, with 0 for Master.
    EXPECT_EQ(out.MakeEinvCopy, "2;6;0");
}

// The row's fields are separated by ";", so a prepend text that holds one would shift all the
// fields after it; the dialog must refuse it and stay open.
TEST_F(ActionEditor, Code39DialogRefusesSemicolons)
{
    MessageCatcher catcher;
    form.show();
    desktop_test::OnNextModal([](QWidget* modal) {
        auto* dialog = static_cast<TBarcode39Form*>(modal);
        EXPECT_TRUE(dialog->CheckUse->isChecked());
        EXPECT_EQ(dialog->EditX->text(), "150");
        EXPECT_EQ(dialog->EditY->text(), "2700");
        // The stored 0 is shown as a number with six decimals, and it goes back into the row in
        // that form.
        EXPECT_EQ(dialog->EditDeviation->text(), "0.000000");
        EXPECT_EQ(dialog->EditFont->text(), "161;0;Arial;8;0;0;0;0");
        dialog->EditPrepend->setText("A;B");
        std::string refusal;
        // The refusal appears while dialog->accept() is still running, so a second handler is set
        // for the box before that call; without it the box would wait for an operator.
        desktop_test::OnNextModal([&refusal](QWidget* box) {
            refusal = qobject_cast<QMessageBox*>(box)->text().toStdString();
            qobject_cast<QMessageBox*>(box)->accept();
        });
        dialog->accept();
        EXPECT_TRUE(dialog->isVisible()) << "a prepend text with \";\" was taken";
        EXPECT_NE(refusal.find(';'), std::string::npos) << refusal;
        dialog->EditPrepend->setText("*");
        dialog->CheckUse->setChecked(false);
        desktop_test::SaveWindowPicture(dialog, "ActionEditor.Code39.dialog");
        dialog->accept();
    });
    form.EllipsisClicked(rowBarcode39);
    // The first field is 0 because the use box was cleared; then come 150, 2700, the deviation,
    // the prepend text "*", an empty field and the font's text, which is itself split by ";".
    EXPECT_EQ(form.Page.Value(rowBarcode39), "0;150;2700;0.000000;*;;161;0;Arial;8;0;0;0;0");

    desktop_test::OnNextModal([](QWidget* modal) {
        auto* dialog = static_cast<TCode128Form*>(modal);
        dialog->CheckUse->setChecked(true);
        // The spaces around the number are there on purpose: the row below must hold 120 without
        // them.
        dialog->EditX->setText(" 120 ");
        dialog->EditY->setText("300");
        dialog->EditMinWidth->setText("40");
        desktop_test::SaveWindowPicture(dialog, "ActionEditor.Code128.dialog");
        static_cast<QDialog*>(modal)->accept();
    });
    form.EllipsisClicked(rowBarcode128);
    EXPECT_EQ(form.Page.Value(rowBarcode128), "1;120;300;40;;;;;;;;");
}

TEST_F(ActionEditor, OutputFolderChosenInTheFolderDialog)
{
    ScratchFolder scratch;
    const std::string start = scratch / "out";
    // A Greek name, so that a wrong conversion between UTF-8 and wide text on the way to the row
    // or the saved action would show.
    const std::string chosen = scratch / "Παραστατικά";
    std::filesystem::create_directories(start);
    std::filesystem::create_directories(chosen);
    form.Page.SetValue(rowOutDir, start);
    QString title, shown;
    desktop_test::OnNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        // What the dialog shows is copied out and compared after it has closed.
        title = dialog->windowTitle();
        shown = QDir::cleanPath(dialog->directory().absolutePath());
        dialog->setDirectory(QString::fromStdString(chosen));
        // QFileDialog's accept is protected, so it is called by name through the meta object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    form.EllipsisClicked(rowOutDir);
    EXPECT_EQ(title, "Printer output catalog");
    EXPECT_EQ(shown.toStdString(), start);
    EXPECT_EQ(form.Page.Value(rowOutDir), chosen);
    cPRACTION out("Copy");
    SavePrintAction(form.Page, "", out);
    EXPECT_EQ(out.PrnOutDir, platform::WideFromUtf8(chosen));
}

TEST_F(ActionEditor, FontDialogWritesEightFieldsKeepingTheCharset)
{
    desktop_test::OnNextModal([](QWidget* modal) {
        auto* dialog = static_cast<QFontDialog*>(modal);
        // The size comes from the fourth field of the sample's font, "161;0;Arial;10;...".
        EXPECT_EQ(dialog->currentFont().pointSize(), 10);
        QFont font(QStringLiteral("DejaVu Sans"), 12);
        font.setBold(true);
        dialog->setCurrentFont(font);
        dialog->accept();
    });
    form.EllipsisClicked(rowFont);
    const std::string row = form.Page.Value(rowFont);
    // Qt's font has neither character set nor colour, so 161 and 0 must be those of the old text,
    // still at its start.
    EXPECT_EQ(row.rfind("161;0;", 0), 0u) << row;
    EXPECT_NE(row.find("DejaVu Sans;12;1;0;0;0;"), std::string::npos) << row;
    // Each of the eight fields is closed by a semicolon, the last one too, which makes eight of
    // them.
    EXPECT_EQ(std::count(row.begin(), row.end(), ';'), 8) << row;

    // An empty row opens on the last font chosen.
    desktop_test::OnNextModal([](QWidget* modal) {
        auto* dialog = static_cast<QFontDialog*>(modal);
        EXPECT_EQ(dialog->currentFont().pointSize(), 12);
        EXPECT_TRUE(dialog->currentFont().bold());
        dialog->reject();
    });
    // This is another row than the one just set, and it is empty: the last font is remembered for
    // the form, not for a row.
    form.EllipsisClicked(rowMyMarkFont);
    EXPECT_EQ(form.Page.Value(rowMyMarkFont), "");
}

// The page context of definition 5 with the real barcode wrapper, and the
// wrapper's bar width 1111 stored beside the action named action.
cACTIONCONTEXT BarcodeContext(const std::string& action)
{
    std::string error;
    // Numbers in a registry text are hexadecimal: 457 is 4*256 + 5*16 + 7 = 1111, the width the
    // dialog must show. Zero is the import's result for success.
    EXPECT_EQ(platform::Regedit4Import("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Tesk Marlov\\Orvik\\maps\\5\\" +
                                           action + "]\r\n\"MRV_BarX\"=dword:00000457\r\n",
                                       &error),
              0u)
        << error;
    // The variable must name the folder with the built programs. EXPECT_NE doesn't stop the
    // function, so a missing value is turned into an empty folder below instead of a null pointer.
    const char* bin = std::getenv("ORVIK_PROGRAM_BIN");
    EXPECT_NE(bin, nullptr);
    cACTIONCONTEXT context = Context();
    // The number must match the 5 in the imported key, since the set-up key is made from it and
    // the action's name.
    context.DefinitionId = 5;
    context.ProgramFolder = bin ? bin : "";
    return context;
}

// The barcode wrapper's own set-up dialog opens on the settings of the key
// beside the action's: the definition's number and the action's name.
TEST(ActionEditorWindow, BarcodeSetupOpensTheWrappersDialogOnTheActionsKey)
{
    ScratchFolder scratch;
    EnvVar root("ORVIK_ROOT", (scratch / "root").c_str());
    EnvVar log("TESKLOGD", (scratch / "log").c_str());
    // The action's name is given twice, here for the stored key and below for the page; the two
    // must be the same for the dialog to find the settings.
    const cACTIONCONTEXT context = BarcodeContext("Copy #2");
    const cPREFLISTS lists;
    TVTabForm form(lists, context, false);
    form.ShowAction(cPRACTION("Copy #2"));
    form.show();
    QString shown;
    desktop_test::OnNextModal([&](QWidget* modal) {
        auto* grid = modal->findChild<QTableWidget*>();
        ASSERT_NE(grid, nullptr);
        // The first row of the grid holds the bar width, with its value in the second column.
        shown = grid->item(0, 1)->text();
        desktop_test::SaveWindowPicture(modal, "ActionEditor.BarcodeSetup.dialog");
        static_cast<QDialog*>(modal)->reject();
    });
    form.EllipsisClicked(rowBarcodeSetup);
    EXPECT_EQ(shown, "1111") << "the dialog did not load the settings of maps\\5\\Copy #2";
    // The barcode settings live in the registry and not in the row, so running the set-up leaves
    // the page unchanged and the row with its fixed text.
    EXPECT_FALSE(form.Page.Changed);
    EXPECT_EQ(form.Page.Value(rowBarcodeSetup), kBarcodeSetupText);
}

// Renamed since the last save, the action's barcode settings are still
// under its old name: the set-up takes them to the new one first, starts
// from them, and tells the page the name it stored under.
TEST(ActionEditorWindow, BarcodeSetupOfARenamedActionStartsFromItsSettings)
{
    ScratchFolder scratch;
    EnvVar root("ORVIK_ROOT", (scratch / "root").c_str());
    EnvVar log("TESKLOGD", (scratch / "log").c_str());
    cACTIONCONTEXT context = BarcodeContext("Copy");
    // Names the key the settings are still under. The page's action is called "Invoice copy", so
    // the two keys differ and a copy is made before the dialog opens.
    context.BarcodeFrom = "Software\\Tesk Marlov\\Orvik\\maps\\5\\Copy";
    const cPREFLISTS lists;
    TVTabForm form(lists, context, false);
    form.ShowAction(cPRACTION("Invoice copy"));
    form.show();
    // Empty until a set-up has run, so the value checked at the end can only come from the click.
    EXPECT_TRUE(form.BarcodeSetUpAs.empty());
    QString shown;
    desktop_test::OnNextModal([&](QWidget* modal) {
        auto* grid = modal->findChild<QTableWidget*>();
        ASSERT_NE(grid, nullptr);
        shown = grid->item(0, 1)->text();
        static_cast<QDialog*>(modal)->reject();
    });
    form.EllipsisClicked(rowBarcodeSetup);
    EXPECT_EQ(shown, "1111") << "the set-up did not start from the settings kept under the old name";
    // The name is recorded although the dialog was rejected: what counts is that the set-up ran on
    // the new key.
    EXPECT_EQ(form.BarcodeSetUpAs, "Invoice copy");
}

// Calls TestClicked directly with an empty printer name: the tester must complain once, and the
// dialog must stay open so that the text can be read and the dialog closed by hand.
TEST(ActionEditorWindow, PrinterTestDialog)
{
    MessageCatcher catcher;
    TFormPrTest dialog;
    dialog.EditPrName->setText("");
    // A kind of test is chosen, so the missing name is the only thing left to complain about.
    dialog.RadioBtnSoft->setChecked(true);
    dialog.show();
    dialog.TestClicked();
    ASSERT_EQ(MessageCatcher::Texts.size(), 1u);
    EXPECT_EQ(MessageCatcher::Texts[0], "No printer selected!\r\nPlease close dialog and select a printer first!");
    EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open";
    dialog.EditPrName->setText("orvik_print");
    desktop_test::SavePicture(&dialog, "dialog");
}

TEST(ActionEditorWindow, EditPrintActionReadsThePageBackOnOk)
{
    const cPREFLISTS lists;
    const cACTIONCONTEXT context = Context();
    cPRACTION action = Sample();
    desktop_test::OnNextModal([](QWidget* modal) {
        auto* page = modal->findChild<TVTabForm*>();
        QLineEdit* copies = CellEdit(*page, rowCopies);
        // The old text is selected first so that the typed digit replaces it and isn't added to
        // it.
        copies->selectAll();
        QTest::keyClicks(copies, "3");
        desktop_test::SaveWindowPicture(modal, "ActionEditor.EditPrintAction.window");
        modal->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_TRUE(EditPrintAction(nullptr, lists, context, false, action));
    EXPECT_EQ(action.Copies, 3);
    // Fields that weren't touched must survive the way through the page's rows and back.
    EXPECT_EQ(action.XmlFile, "invoice.xml");
    EXPECT_EQ(action.Printer, u"orvik_print");

    desktop_test::OnNextModal([](QWidget* modal) {
        auto* page = modal->findChild<TVTabForm*>();
        QLineEdit* copies = CellEdit(*page, rowCopies);
        copies->selectAll();
        QTest::keyClicks(copies, "9");
        modal->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    });
    EXPECT_FALSE(EditPrintAction(nullptr, lists, context, false, action));
    // The 9 was typed into the page and dropped with it; the action still has the 3 from the first
    // round.
    EXPECT_EQ(action.Copies, 3);
}

} // namespace
