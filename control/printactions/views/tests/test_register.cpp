// The control program hangs the e-invoice area's "Additional E-Invoice"
// dialog on the print action page's row: the row's text goes into the
// dialog and its answer comes back into the row, Greek included.
#include "control/app/tests/fakehost.h"
#include "control/designer/views/selxmlform.h"
#include "control/definitions/actionhook.h"
#include "control/einvoice/copy/einvcopy.h"
#include "control/printactions/views/actionhooks.h"
#include "control/printactions/views/vtabform.h"

#include "desktop/tests/desktop_testutil.h"
#include "platform/base/text.h"
#include "support/tests/message_catcher.h"
#include "support/tests/worker_testutil.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QRadioButton>

// The function is declared here by hand, so a change of its parameters shows up as a link error
// and not while compiling.
void RegisterControlArea_printactions(cCONTROLHOST& host);

namespace {

// Registered during static initialisation, before the tests run; googletest takes ownership of the
// object and deletes it.
auto* const qt_env = ::testing::AddGlobalTestEnvironment(new desktop_test::QtEnvironment);

class PrintActionsRegister : public WorkerTest {
protected:
    MessageCatcher catcher_;
};

TEST_F(PrintActionsRegister, EinvoiceCopyRowOpensTheEinvoiceDialog)
{
    cENVIRON env;
    env.UpdateSettings([](cSETTINGS& s) {
        s.EinvGroups = {{1, "Export"}};
        // Map 6 is left as the only one, so the second combo box has a known entry to show.
        s.Maps.clear();
        s.Maps.emplace_back(6);
        s.Maps.back().Alias = platform::G("ΤΙΜΟΛΟΓΙΑ");
    });
    cFAKEHOST host(env);
    host.Elevated = true;
    RegisterControlArea_printactions(host);
    ASSERT_TRUE(ActionHooks().EinvCopy);
    ASSERT_TRUE(PrintActionEditor()) << "the definition pages' Edit action has no editor";

    const cPREFLISTS lists;
    cACTIONCONTEXT context;
    context.Definitions = {{6, platform::G("ΤΙΜΟΛΟΓΙΑ")}};
    context.EinvGroups = env.Settings()->EinvGroups;
    TVTabForm form(lists, context, false);
    cPRACTION action("Copy");
    // The three fields become the row's text: 0 is shown as "Without", 6 as the number and name of
    // the definition, and the last 0 as "Master".
    action.MakeEinvCopy = "0;6;0";
    form.ShowAction(action);
    EXPECT_EQ(form.Page.Value(rowEinvCopy), "Without;6# ΤΙΜΟΛΟΓΙΑ;Master");

    // The handler is set before the click, because EllipsisClicked doesn't return until the modal
    // dialog is closed.
    desktop_test::OnNextModal([](QWidget* modal) {
        auto* dialog = dynamic_cast<TEinvCopyForm*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->ComboBox1->currentText(), "Without");
        EXPECT_EQ(dialog->ComboBox2->currentText(), "6# ΤΙΜΟΛΟΓΙΑ");
        EXPECT_TRUE(dialog->RadioButton1->isChecked());
        // Index 1 is the entry after "Without", the group "1# Export" from the settings above.
        dialog->ComboBox1->setCurrentIndex(1);
        dialog->RadioButton2->setChecked(true);
        dialog->BitBtnOk->click();
    });
    form.EllipsisClicked(rowEinvCopy);
    EXPECT_EQ(form.Page.Value(rowEinvCopy), "1# Export;6# ΤΙΜΟΛΟΓΙΑ;Copy");
    EXPECT_TRUE(form.Page.Changed);
    cPRACTION out("Copy");
    // Saving turns the row's text back into numbers: "1# Export" gives 1, "6# ΤΙΜΟΛΟΓΙΑ" gives 6
    // and "Copy" gives 1.
    SavePrintAction(form.Page, "", out);
    EXPECT_EQ(out.MakeEinvCopy, "1;6;1");

    // Cancelled: the row stays.
    form.Page.Changed = false;
    desktop_test::OnNextModal([](QWidget* modal) {
        static_cast<TEinvCopyForm*>(modal)->BitBtnCan->click();
    });
    form.EllipsisClicked(rowEinvCopy);
    EXPECT_EQ(form.Page.Value(rowEinvCopy), "1# Export;6# ΤΙΜΟΛΟΓΙΑ;Copy");
    EXPECT_FALSE(form.Page.Changed);
    // The hooks are shared by the whole process, so they are emptied lest the next test find this
    // one's.
    ActionHooks() = cACTIONHOOKS();
}

// Calls the registered editor as the definition pages would, and changes the copies from 2 to 5 in
// the window it opens.
TEST_F(PrintActionsRegister, DefinitionPagesEditActionOpensTheEditor)
{
    cENVIRON env;
    cFAKEHOST host(env);
    host.Elevated = true;
    RegisterControlArea_printactions(host);
    cPRACTION action("Copy");
    action.Copies = 2;
    desktop_test::OnNextModal([](QWidget* modal) {
        // The modal widget is the window around the page, so the page is looked up among its
        // children.
        auto* page = modal->findChild<TVTabForm*>();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->Page.Value(rowCopies), "2");
        EXPECT_FALSE(page->Page.IsMaster());
        page->Page.SetByUser(rowCopies, "5");
        static_cast<QDialog*>(modal)->accept();
    });
    cACTIONPLACE place;
    place.Definition = 6;
    // Starts with a text that isn't empty, so that the empty string expected below proves the
    // editor wrote to it.
    std::string barcode_set_up = "none";
    EXPECT_TRUE(PrintActionEditor()(nullptr, place, action, barcode_set_up));
    EXPECT_EQ(action.Copies, 5);
    EXPECT_EQ(barcode_set_up, "") << "the barcode set-up did not run";
    // Registration filled two globals, the hooks and the editor, and both are cleared again.
    ActionHooks() = cACTIONHOOKS();
    SetPrintActionEditor(nullptr);
}

} // namespace

TEST_F(PrintActionsRegister, XmlFormRowOpensTheDesignersEditorOnTheActionsForm)
{
    cENVIRON env;
    cFAKEHOST host(env);
    host.Elevated = true;
    RegisterControlArea_printactions(host);
    ASSERT_TRUE(ActionHooks().XmlForm);

    const cPREFLISTS lists;
    cACTIONCONTEXT context;
    context.Definition = cIFKEYMAP(6);
    // A recognisable value, checked inside the dialog to show that the form editor was given the
    // action's own definition.
    context.Definition.LinesPerPage = 72;
    TVTabForm form(lists, context, false);
    cPRACTION action("Copy");
    action.XmlFile = platform::G("/forms/τιμολόγιο.xml");
    form.ShowAction(action);

    // Without the designer's editor the row's button does nothing.
    SetTheXmlFormEditor(nullptr);
    form.EllipsisClicked(rowXmlForm);
    EXPECT_FALSE(form.Page.Changed);

    // One editor object serves all openings, which is why the handler can compare the modal widget
    // with its address.
    TSelXMLForm editor;
    SetTheXmlFormEditor(&editor);
    desktop_test::OnNextModal([&](QWidget* modal) {
        ASSERT_EQ(modal, &editor);
        EXPECT_EQ(editor.Editor.FormFile, platform::G("/forms/τιμολόγιο.xml"));
        EXPECT_EQ(editor.Definition.LinesPerPage, 72);
        editor.Editor.FormFile = platform::G("/forms/δελτίο.xml");
        // Closing with done after changing FormFile plays the operator's OK; the row must then
        // take the new file.
        editor.done(QDialog::Accepted);
    });
    form.EllipsisClicked(rowXmlForm);
    EXPECT_EQ(form.Page.Value(rowXmlForm), "/forms/δελτίο.xml");
    EXPECT_TRUE(form.Page.Changed);

    // Cancelled, the row keeps its form.
    desktop_test::OnNextModal([&](QWidget*) { editor.done(QDialog::Rejected); });
    form.EllipsisClicked(rowXmlForm);
    EXPECT_EQ(form.Page.Value(rowXmlForm), "/forms/δελτίο.xml");
    // The editor is a local object, so the global pointer to it must be cleared before the test
    // ends.
    SetTheXmlFormEditor(nullptr);
}
