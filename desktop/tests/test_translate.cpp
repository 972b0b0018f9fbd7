// Translating a small window's list view, value list editor and combo box
// into English and back, offscreen, with pictures of both states.
#include "desktop/translate.h"

#include "desktop/qtext.h"
#include "desktop/tests/desktop_testutil.h"
#include "desktop/valuelisteditor.h"
#include "platform/base/text.h"
#include "platform/tests/scratch.h"
#include "support/environ/langdata.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <string>
#include <vector>

static auto* const qt_env = ::testing::AddGlobalTestEnvironment(new desktop_test::QtEnvironment);

using platform::G;

namespace {

QString Q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// A dialog as the control program's forms have them: a list view, a value
// list editor with one row, an empty one, and a combo box.
class SmallWindow : public QDialog {
public:
    SmallWindow()
    {
        setObjectName("TestForm");
        setWindowTitle("Translation");
        auto* layout = new QVBoxLayout(this);
        list = new QTreeWidget;
        list->setObjectName("ListView1");
        list->setHeaderLabels({Q("Όνομα"), Q("Τιμή"), Q("Άγνωστη στήλη"), Q("Size")});
        list->addTopLevelItem(new QTreeWidgetItem(QStringList{"Orvikex.Exe", "1", "", "42"}));
        values = new desktop::ValueListEditor;
        values->setObjectName("ValueList1");
        values->SetTitleCaption(0, Q("Όνομα"));
        values->SetTitleCaption(1, Q("Τιμή"));
        values->InsertRow("ListenPort", "20004");
        empty = new desktop::ValueListEditor;
        empty->setObjectName("ValueList2");
        empty->SetTitleCaption(0, Q("Περιγραφή"));
        combo = new QComboBox;
        combo->setObjectName("ComboBox1");
        combo->addItems({Q("Ναι"), Q("Όχι"), Q("Άγνωστη επιλογή"), "PDF"});
        layout->addWidget(list);
        layout->addWidget(values);
        layout->addWidget(empty);
        layout->addWidget(combo);
        resize(420, 360);
    }

    std::vector<QString> Texts() const
    {
        std::vector<QString> t;
        for (int c = 0; c < list->columnCount(); ++c)
            t.push_back(list->headerItem()->text(c));
        t.push_back(values->TitleCaption(0));
        t.push_back(values->TitleCaption(1));
        t.push_back(empty->TitleCaption(0));
        for (int i = 0; i < combo->count(); ++i)
            t.push_back(combo->itemText(i));
        return t;
    }

    void Translate(int mode)
    {
        for (QObject* c : std::initializer_list<QObject*>{this, list, values, empty, combo})
            desktop::TranslateComponent("TestForm", c, mode);
    }

    QTreeWidget* list;
    desktop::ValueListEditor* values;
    desktop::ValueListEditor* empty;
    QComboBox* combo;
};

std::vector<QString> Qs(std::initializer_list<const char*> texts)
{
    std::vector<QString> v;
    for (const char* t : texts)
        v.push_back(Q(t));
    return v;
}

class Translate : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The texts collected here go to the file of untranslated texts at
        // exit: keep it inside the test's own folders.
        setenv("TESKLOGD", scratch_.Path().c_str(), 1);
        ComponentTexts.clear();
        UndefTexts.Texts.clear();
    }
    void TearDown() override
    {
        ComponentTexts.clear();
        UndefTexts.Texts.clear();
    }

    ScratchFolder scratch_;
};

} // namespace

TEST_F(Translate, TurnsTheKnownGreekTextsIntoEnglishAndBack)
{
    SmallWindow window;
    window.show();
    const std::vector<QString> greek = window.Texts();
    desktop_test::SavePicture(&window, "greek");

    window.Translate(desktop::TranslateToEnglish);
    desktop_test::SavePicture(&window, "english");
    EXPECT_EQ(window.Texts(), Qs({"Name", "Value", "Άγνωστη στήλη", "Size",  // list view
                                  "Name", "Value",                          // editor with a row
                                  "Περιγραφή",                              // editor without rows
                                  "Yes", "No", "Άγνωστη επιλογή", "PDF"})); // combo box
    // The Greek texts without a translation are collected, the English ones not.
    EXPECT_EQ(UndefTexts.Texts, (std::set<std::string>{G("Άγνωστη στήλη"), G("Άγνωστη επιλογή")}));
    EXPECT_EQ(ComponentTexts.count("TestForm.ComboBox1.1"), 1u);
    EXPECT_EQ(ComponentTexts["TestForm.ComboBox1.1"].Text1, G("Όχι"));
    EXPECT_EQ(ComponentTexts["TestForm.ComboBox1.1"].Lang1, "No");
    EXPECT_EQ(ComponentTexts.count("TestForm.ValueList2.0"), 0u);

    // Translating again changes nothing and collects nothing twice.
    window.Translate(desktop::TranslateToEnglish);
    EXPECT_EQ(window.Texts()[0], "Name");
    EXPECT_EQ(UndefTexts.Texts.size(), 2u);

    window.Translate(desktop::TranslateBack);
    EXPECT_EQ(window.Texts(), greek);
}

TEST_F(Translate, ModeOneFirstOnlyRemembersTheTexts)
{
    SmallWindow window;
    window.Translate(desktop::TranslateBack);
    EXPECT_EQ(window.combo->itemText(0), Q("Ναι"));
    EXPECT_EQ(ComponentTexts["TestForm.ComboBox1.0"].Lang1, "Yes");

    // The texts remembered are those seen first: after the items change,
    // mode 0 still uses the first texts' translations and mode 1 brings the
    // first texts back.
    window.combo->setItemText(0, "changed");
    window.Translate(desktop::TranslateToEnglish);
    EXPECT_EQ(window.combo->itemText(0), "Yes");
    window.Translate(desktop::TranslateBack);
    EXPECT_EQ(window.combo->itemText(0), Q("Ναι"));
}

TEST_F(Translate, OtherClassesAreLeftAlone)
{
    QComboBox plain;
    plain.setObjectName("Plain");
    plain.addItem(Q("Ναι"));
    QDialog dialog;
    dialog.setObjectName("Dialog");
    dialog.setWindowTitle(Q("Ακύρωση"));
    desktop::TranslateComponent("F", &dialog, desktop::TranslateToEnglish);
    desktop::TranslateComponent("F", &plain, desktop::TranslateToEnglish);
    EXPECT_EQ(dialog.windowTitle(), Q("Ακύρωση"));
    EXPECT_EQ(plain.itemText(0), "Yes");
}
