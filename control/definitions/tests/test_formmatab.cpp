// The definition tabs on the preferences window offscreen: the tabs made
// from the definitions held after a login, the page's Source table and
// print action tabs (pictures in testout/), an action changed through the
// print action editor's hook and saved, "Add tab" and "Delete".
#include "control/definitions/actionhook.h"
#include "control/definitions/defstore.h"
#include "control/definitions/deftabs.h"
#include "control/definitions/formmatab.h"
#include "control/prefs/prefform.h"

#include "desktop/tests/desktop_testutil.h"
#include "desktop/valuelisteditor.h"
#include "platform/base/text.h"
#include "platform/registry/registry.h"
#include "support/settings/settingstree.h"
#include "support/tests/environ_fixture.h"
#include "support/tests/message_catcher.h"

#include <gmock/gmock.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest/QTest>

namespace {

auto* const qt_env = ::testing::AddGlobalTestEnvironment(new desktop_test::QtEnvironment);

void Put(const std::string& key, const std::string& name, const std::string& text)
{
    platform::TRegistry reg;
    reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("\\" + key, true));
    reg.WriteString(name, text);
}

void PutNumber(const std::string& key, const std::string& name, int value)
{
    platform::TRegistry reg;
    reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("\\" + key, true));
    reg.WriteInteger(name, value);
}

int ReadNumber(const std::string& key, const std::string& name)
{
    platform::TRegistry reg(platform::KEY_READ);
    reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
    if (!reg.OpenKeyReadOnly("\\" + key) || !reg.ValueExists(name))
        return -1;
    return reg.ReadInteger(name);
}

class DefinitionTabs : public EnvironTest {
protected:
    void SetUp() override
    {
        PointFolders();
        // The spool folders a save makes lie in the test's folder.
        Put(std::string(settingstree::BaseKey), "TempAscii", scratch_ / "spool");
        Put(DefinitionKey(1), "Alias", platform::WideTo1253(u"Τιμολόγια"));
        PutNumber(DefinitionKey(1), "Encoding", 1800);
        Put(DefinitionKey(1), "EscFile", "/etc/orvik/greek.esc");
        Put(DefinitionKey(1) + "\\cp1", "Aname", "Master");
        PutNumber(DefinitionKey(1) + "\\cp1", "Copies", 1);
        Put(DefinitionKey(1) + "\\cp2", "Aname", "Copy");
        Put(DefinitionKey(1) + "\\Master", "MRV_Symbology", "Code128");
        Put(DefinitionKey(6), "Alias", "Receipts");
        env_ = std::make_unique<cENVIRON>();
        TheEnviron = env_.get();
    }
    void TearDown() override
    {
        SetPrintActionEditor(nullptr);
        EnvironTest::TearDown();
    }
    // The window shown and logged into (no password stored yet): the page of
    // definition 1, or null.
    static TFormMaTab* FirstPageShown(TPrefForm& form)
    {
        auto* tabs = new cDEFTABS(form);
        form.show();
        if (!QTest::qWaitForWindowExposed(&form))
            return nullptr;
        QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
        return tabs->PageOf(1);
    }
};

} // namespace

TEST_F(DefinitionTabs, PagesFromTheDefinitionsEditSaveAddAndDelete)
{
    int notified = 0;
    TPrefForm form(*env_, [&] { ++notified; });
    auto* tabs = new cDEFTABS(form);
    form.resize(900, 620);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_EQ(tabs->Pages().size(), 2u);
    EXPECT_TRUE(form.BitBtnAdd->isEnabled());
    QTest::mouseClick(form.BitBtn1, Qt::LeftButton); // no password stored yet
    TFormMaTab* page = tabs->PageOf(1);
    ASSERT_NE(page, nullptr);
    const int index = form.PageControl1->indexOf(page);
    EXPECT_TRUE(form.PageControl1->isTabVisible(index));
    EXPECT_EQ(form.PageControl1->tabText(index).toStdString(), "1# Τιμολόγια");
    EXPECT_EQ(page->PageControl1->count(), 3);
    EXPECT_EQ(page->PageControl1->tabText(1).toStdString(), "Master");
    auto* encoding = qobject_cast<QComboBox*>(page->ValueListEditor1->cellWidget(0, 1));
    ASSERT_NE(encoding, nullptr);
    EXPECT_EQ(encoding->currentText().toStdString(), "UTF-8");
    {
        // Ctrl-click on the escape file asks for its update request, on the
        // encoding nothing.
        std::vector<std::string> requested;
        SetUpdateRequestEditor([&](const std::string& file) { requested.push_back(file); });
        page->SourceCtrlClick(static_cast<int>(cSRCROW::EscFile));
        page->SourceCtrlClick(static_cast<int>(cSRCROW::Encoding));
        SetUpdateRequestEditor(nullptr);
        EXPECT_EQ(requested, std::vector<std::string>{"/etc/orvik/greek.esc"});
    }
    EXPECT_FALSE(page->BitBtnSave->isEnabled());
    form.PageControl1->setCurrentIndex(index);
    QTest::qWait(20);
    desktop_test::SavePicture(&form, "source");

    // Without a print action editor linked in, its button stays off.
    page->PageControl1->setCurrentIndex(1);
    EXPECT_FALSE(page->BitBtnEdit->isEnabled());
    SetPrintActionEditor([](QWidget*, const cACTIONPLACE& place, cPRACTION& action, std::string&) {
        EXPECT_EQ(place.Definition, 1);
        EXPECT_TRUE(place.Master);
        action.Copies = 5;
        return true;
    });
    page->PageControl1->setCurrentIndex(2);
    page->PageControl1->setCurrentIndex(1);
    ASSERT_TRUE(page->BitBtnEdit->isEnabled());
    EXPECT_FALSE(DefinitionsUnsaved());
    QTest::mouseClick(page->BitBtnEdit, Qt::LeftButton);
    EXPECT_TRUE(page->BitBtnSave->isEnabled());
    EXPECT_TRUE(DefinitionsUnsaved()) << "the idle close waits";
    QTest::qWait(20);
    desktop_test::SavePicture(&form, "master");

    // The alias edit names the host tab.
    page->Edit1->setFocus();
    page->Edit1->selectAll();
    QTest::keyClicks(page->Edit1, "Invoices");
    EXPECT_EQ(form.PageControl1->tabText(index).toStdString(), "1# Invoices");

    {
        MessageCatcher messages;
        QTest::mouseClick(page->BitBtnSave, Qt::LeftButton);
        EXPECT_TRUE(messages.Texts.empty()) << (messages.Texts.empty() ? "" : messages.Texts[0]);
    }
    EXPECT_EQ(notified, 1);
    EXPECT_FALSE(page->BitBtnSave->isEnabled());
    EXPECT_EQ(ReadNumber(DefinitionKey(1) + "\\cp1", "Copies"), 5);

    // "Add tab": number 7, not saved until its Save.
    form.AutosaveTab->setChecked(false);
    form.GotonewTab->setChecked(true);
    QTest::mouseClick(form.BitBtnAdd, Qt::LeftButton);
    ASSERT_EQ(tabs->Pages().size(), 3u);
    TFormMaTab* added = tabs->Pages().back();
    EXPECT_EQ(added->Model().Number, 7);
    EXPECT_EQ(form.PageControl1->currentWidget(), added);
    EXPECT_EQ(form.PageControl1->tabText(form.PageControl1->indexOf(added)).toStdString(), "7# New Id 7");
    EXPECT_TRUE(added->BitBtnSave->isEnabled());
    QTest::mouseClick(added->BitBtnVTAdd, Qt::LeftButton);
    EXPECT_EQ(added->PageControl1->tabText(1).toStdString(), "Master");
    QTest::qWait(20);
    desktop_test::SavePicture(&form, "added");

    // "Delete" of definition 6 after the operator's OK.
    TFormMaTab* six = tabs->PageOf(6);
    ASSERT_NE(six, nullptr);
    {
        MessageCatcher messages;
        QTest::mouseClick(six->BitBtnDel, Qt::LeftButton);
        EXPECT_THAT(messages.Texts,
                    ::testing::ElementsAre("All data in tabsheet [6# Receipts] will be destroyed.\r\nAre you sure?"));
    }
    EXPECT_EQ(tabs->PageOf(6), nullptr);
    EXPECT_EQ(notified, 2);
    platform::TRegistry reg(platform::KEY_READ);
    reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(reg.KeyExists("\\" + DefinitionKey(6)));

    // Showing the window again makes the tabs from what is held: the
    // unsaved definition 7 is there, the deleted 6 is not.
    form.hide();
    form.show();
    std::vector<std::int32_t> numbers;
    for (TFormMaTab* p : tabs->Pages())
        numbers.push_back(p->Model().Number);
    EXPECT_THAT(numbers, ::testing::ElementsAre(1, 7));
}

// The barcode wrapper stores its settings at once, under the action's name
// as the editor shows it. Renamed and set up before the save, the action's
// new settings were overwritten by the save with those of its old name.
TEST_F(DefinitionTabs, ABarcodeSetUpAfterARenameIsWhatTheSaveKeeps)
{
    Put(DefinitionKey(1) + "\\Copy", "MRV_BarX", "old");
    env_ = std::make_unique<cENVIRON>();
    TheEnviron = env_.get();
    int notified = 0;
    TPrefForm form(*env_, [&] { ++notified; });
    TFormMaTab* page = FirstPageShown(form);
    ASSERT_NE(page, nullptr);

    // The editor renames the copy and runs the set-up, which stores under
    // the new name what it was given there (the old settings) as changed.
    std::string from;
    SetPrintActionEditor([&](QWidget*, const cACTIONPLACE& place, cPRACTION& action, std::string& set_up) {
        from = place.BarcodeFrom;
        action.Aname = "Invoice copy";
        Put(DefinitionKey(1) + "\\Invoice copy", "MRV_BarX", "new");
        set_up = "Invoice copy";
        return true;
    });
    page->PageControl1->setCurrentIndex(2);
    QTest::mouseClick(page->BitBtnEdit, Qt::LeftButton);
    EXPECT_EQ(from, DefinitionKey(1) + "\\Copy");
    EXPECT_TRUE(page->BitBtnSave->isEnabled());
    {
        MessageCatcher messages;
        QTest::mouseClick(page->BitBtnSave, Qt::LeftButton);
        EXPECT_TRUE(messages.Texts.empty()) << (messages.Texts.empty() ? "" : messages.Texts[0]);
    }
    platform::TRegistry reg(platform::KEY_READ);
    reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\" + DefinitionKey(1) + "\\Invoice copy"));
    EXPECT_EQ(reg.ReadString("MRV_BarX"), "new");
    reg.CloseKey();
    EXPECT_FALSE(reg.KeyExists("\\" + DefinitionKey(1) + "\\Copy")) << "the old name's settings are gone";

    // Set up again without a rename, and then with the editor cancelled: the
    // wrapper's settings stand either way.
    SetPrintActionEditor([&](QWidget*, const cACTIONPLACE& place, cPRACTION&, std::string& set_up) {
        from = place.BarcodeFrom;
        Put(DefinitionKey(1) + "\\Invoice copy", "MRV_BarX", "again");
        set_up = "Invoice copy";
        return false;
    });
    QTest::mouseClick(page->BitBtnEdit, Qt::LeftButton);
    EXPECT_EQ(from, DefinitionKey(1) + "\\Invoice copy");
    QTest::mouseClick(page->BitBtnSave, Qt::LeftButton);
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\" + DefinitionKey(1) + "\\Invoice copy"));
    EXPECT_EQ(reg.ReadString("MRV_BarX"), "again");
}

TEST_F(DefinitionTabs, LettersInADigitsCellAreRefusedNamingTheRow)
{
    TPrefForm form(*env_, [] {});
    TFormMaTab* page = FirstPageShown(form);
    ASSERT_NE(page, nullptr);
    form.PageControl1->setCurrentWidget(page);
    const int row = static_cast<int>(cSRCROW::LinesPerPage);
    auto* lines = qobject_cast<QLineEdit*>(page->ValueListEditor1->cellWidget(row, 1));
    ASSERT_NE(lines, nullptr);
    lines->setFocus();
    lines->selectAll();
    MessageCatcher boxes;
    QTest::keyClicks(lines, "7x");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.Texts.empty(); }, 5000));
    EXPECT_EQ(boxes.Texts, std::vector<std::string>{"Lines per page: \"7x\" is not a number. Type digits only, at most 4."});
    EXPECT_EQ(boxes.Owners[0], static_cast<platform::HWND>(&form));
    EXPECT_EQ(page->ValueListEditor1->currentRow(), row);
    EXPECT_EQ(lines->text().toStdString(), "7") << "the digit typed stays, the letter does not";
}
