// The text window and the small shared dialogs: what they do with the
// operator's answer, driven as the operator would, and their pictures.
#include "control/widgets/infotext.h"
#include "control/widgets/messageignore.h"
#include "control/widgets/msgform.h"
#include "control/widgets/mvresize.h"
#include "control/widgets/textout.h"

#include "desktop/qtext.h"
#include "desktop/tests/desktop_testutil.h"
#include "platform/base/text.h"
#include "platform/proc/application.h"
#include "platform/base/winerror.h"
#include "platform/tests/scratch.h"
#include "support/tests/message_catcher.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QtTest/QTest>

using platform::G;

namespace {

// Registration during static initialisation puts the environment in place before the first test
// runs; googletest owns the object.
auto* const qt_env = ::testing::AddGlobalTestEnvironment(new desktop_test::QtEnvironment);

} // namespace

// Tests the memo-to-file conversion without a window. A line takes two more bytes in the file, so
// "one" becomes five, while an empty memo must stay an empty file and not turn into a lone line
// break.
TEST(TextWindow, MemoLinesAreWrittenEachEndedByCrLf)
{
    struct Case {
        const char* what;
        QString memo;
        std::string file;
    } cases[] = {
        {"empty", "", ""},
        {"one line", "one", "one\r\n"},
        {"a trailing break adds no line", "one\ntwo\n", "one\r\ntwo\r\n"},
        {"an empty line inside stays", "a\n\nb", "a\r\n\r\nb\r\n"},
        {"Greek in 1253", QString::fromUtf8("Αθήνα"), G("Αθήνα") + "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MemoFileText(c.memo), c.file);
    }
}

// One form goes through a new file, an overwrite, a failed save and closing, in that order, so the
// failed save also shows that the window survives it.
TEST(TextWindow, SavesTheMemoAndShowsAWriteErrorKeepingTheWindowOpen)
{
    ScratchFolder scratch;
    TTextOutForm form;
    form.show();
    EXPECT_EQ(form.StatusPanel->text(),
              "Copy & Paste operations in order to copy data to other applications");

    const std::string empty = scratch / "empty.txt";
    EXPECT_TRUE(form.SaveTo(empty));
    EXPECT_TRUE(std::filesystem::exists(empty));
    EXPECT_EQ(ReadFileText(empty), "");

    form.Memo1->setPlainText(QString::fromUtf8("Γραμμή 1\nline 2"));
    const std::string existing = scratch / "existing.txt";
    // The old text is 24 bytes and the new one 18, so a save that did not truncate the file would
    // leave a visible tail.
    WriteFileText(existing, "older and longer content");
    EXPECT_TRUE(form.SaveTo(existing));
    EXPECT_EQ(ReadFileText(existing), G("Γραμμή 1") + "\r\nline 2\r\n");

    const std::string unreachable = scratch / "no such folder/out.txt";
    {
        // The folder does not exist, so the file cannot be created. The catcher must hold exactly
        // one text, with the path and the system's reason.
        MessageCatcher messages;
        EXPECT_FALSE(form.SaveTo(unreachable));
        EXPECT_EQ(messages.Texts,
                  std::vector<std::string>{"Cannot create file \"" + unreachable + "\". " + platform::ErrorText(3)});
    }
    EXPECT_TRUE(form.isVisible());

    form.Memo1->setPlainText("Invoice 1234   Total   1.250,00\nInvoice 1235   Total     310,00");
    desktop_test::SavePicture(&form, "text");
    form.CloseAction->trigger();
    EXPECT_FALSE(form.isVisible());
}

TEST(TextWindow, SaveAsAsksForTheNameAndAddsTxt)
{
    ScratchFolder scratch;
    TTextOutForm form;
    form.Memo1->setPlainText("saved");
    form.show();
    // The answer has to be set up before Saveas1Click, which does not return until the modal
    // dialog is closed. The name is given without an extension, so finding report.txt shows that
    // one was added.
    desktop_test::OnNextModal([&](QWidget* dialog) {
        auto* name = dialog->findChild<QLineEdit*>();
        ASSERT_NE(name, nullptr);
        name->setText(QString::fromStdString(scratch / "report"));
        QTest::keyClick(name, Qt::Key_Return);
    });
    form.Saveas1Click();
    EXPECT_EQ(ReadFileText(scratch / "report.txt"), "saved\r\n");
}

// Binds two forms in turn to check that the last one wins and that the pop-up relays modifiers
// along with the key.
TEST(InfoPopup, KeysPressedInItReachTheFormThatShowedIt)
{
    // Records keys instead of acting on them, so order and modifiers can be compared afterwards.
    struct Form : QWidget {
        std::vector<std::pair<int, Qt::KeyboardModifiers>> keys;
        void keyPressEvent(QKeyEvent* e) override { keys.emplace_back(e->key(), e->modifiers()); }
    };
    Form first, second;
    TFInfoText popup;
    EXPECT_EQ(popup.BoundForm(), nullptr);
    QTest::keyClick(popup.Memo1, Qt::Key_Down); // nothing bound: nothing happens
    popup.ShowFor(&first);
    popup.ShowFor(&second);
    popup.Memo1->setPlainText("Line 12, column 4\nWidth 20");
    QTest::keyClick(popup.Memo1, Qt::Key_Down);
    QTest::keyClick(popup.Memo1, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_TRUE(first.keys.empty());
    // The Shift key itself comes as a key of its own, as it does to a form.
    ASSERT_EQ(second.keys.size(), 3u);
    EXPECT_EQ(second.keys[0].first, Qt::Key_Down);
    EXPECT_EQ(second.keys[1].first, Qt::Key_Shift);
    EXPECT_EQ(second.keys[2].first, Qt::Key_Left);
    EXPECT_EQ(second.keys[2].second, Qt::ShiftModifier);
    // The two lines of text must not change the size set in the constructor.
    EXPECT_EQ(popup.size(), QSize(168, 80));
    desktop_test::SavePicture(&popup, "popup");
}

// Runs one dialog through six answers; exec() can be called on it again because done() merely
// hides it. The last two cases go through the reject override, as QDialog's own would return 0
// instead of 2.
TEST(ErrorDialog, EachWayOfClosingGivesItsResult)
{
    TFormAbortIgnore dialog;
    dialog.Label1->setText(QString::fromUtf8("Σφάλμα στη γραμμή 12: the record could not be written."));
    struct Case {
        const char* what;
        std::function<void(TFormAbortIgnore&)> answer;
        int result;
    } cases[] = {
        {"Abort", [](TFormAbortIgnore& d) { QTest::mouseClick(d.ButtonAbort, Qt::LeftButton); }, ABORT_RESULT},
        {"Enter presses Abort", [](TFormAbortIgnore& d) { QTest::keyClick(&d, Qt::Key_Return); }, ABORT_RESULT},
        {"Ignore this error", [](TFormAbortIgnore& d) { QTest::mouseClick(d.ButtonIgnore, Qt::LeftButton); },
         IGNORE_ONE_RESULT},
        {"Ignore all errors", [](TFormAbortIgnore& d) { QTest::mouseClick(d.ButtonIgnoreAll, Qt::LeftButton); },
         IGNORE_ALL_RESULT},
        {"the close box", [](TFormAbortIgnore& d) { d.close(); }, ABORT_RESULT},
        {"Escape", [](TFormAbortIgnore& d) { QTest::keyClick(&d, Qt::Key_Escape); }, ABORT_RESULT},
    };
    bool pictured = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set anew in each round, before exec(), which blocks until the answer closes the dialog.
        desktop_test::OnNextModal([&](QWidget*) {
            if (!pictured)
                desktop_test::SavePicture(&dialog, "error");
            pictured = true;
            c.answer(dialog);
        });
        EXPECT_EQ(dialog.exec(), c.result);
    }
}

// The dialog must report both halves of the caller's condition: result 1 and a ticked box that can
// still be read after closing.
TEST(MessageDialog, OkWithTheBoxTickedIsWhatTheCallerRecords)
{
    TMsgForm dialog;
    EXPECT_EQ(dialog.windowTitle(), "Orvik");
    EXPECT_EQ(dialog.CheckBox1->text(), "Don't show this message  again");
    dialog.Memo1->setPlainText("Ghostscript executable not defined!");
    desktop_test::OnNextModal([&](QWidget*) {
        desktop_test::SavePicture(&dialog, "message");
        QTest::mouseClick(dialog.CheckBox1, Qt::LeftButton);
        QTest::mouseClick(dialog.ButtonOK, Qt::LeftButton);
    });
    EXPECT_EQ(dialog.exec(), 1);
    EXPECT_TRUE(dialog.CheckBox1->isChecked());
    EXPECT_TRUE(dialog.Memo1->isReadOnly());
}

TEST(MoveResizeDialog, TheCallerReadsAFactorWithACommaAndWholeShifts)
{
    struct Factor {
        const char* text;
        bool ok;
        double value;
    } factors[] = {{"1", true, 1.0}, {"0,5", true, 0.5}, {" 1.25 ", true, 1.25}, {"", false, 7},
                   {"x", false, 7},  {"1,2,3", false, 7}};
    for (const Factor& f : factors) {
        SCOPED_TRACE(f.text);
        // The start value 7 is the result of no accepted case, so finding it again shows that a
        // refused text left the output alone.
        double value = 7;
        EXPECT_EQ(ReadResizeFactor(f.text, value), f.ok);
        EXPECT_DOUBLE_EQ(value, f.value);
    }
    struct Shift {
        const char* text;
        bool ok;
        int value;
    } shifts[] = {{"15", true, 15}, {"-40", true, -40}, {"+3", true, 3}, {"", false, 9}, {"1.5", false, 9},
                  {"2x", false, 9}};
    for (const Shift& s : shifts) {
        SCOPED_TRACE(s.text);
        // The same check with 9: "1.5" stops at the point and "2x" at the x, both after a valid
        // number, and must still be refused.
        int value = 9;
        EXPECT_EQ(ReadResizeShift(s.text, value), s.ok);
        EXPECT_EQ(value, s.value);
    }

    TResizeForm dialog;
    EXPECT_EQ(dialog.EditFa->text(), "1");
    EXPECT_EQ(dialog.EditRi->text(), "");
    desktop_test::OnNextModal([&](QWidget*) {
        QTest::keyClicks(dialog.EditRi, "25");
        desktop_test::SavePicture(&dialog, "resize");
        // Escape gives 2 although EditRi holds 25, so text in a field does not mean that the
        // operator confirmed it.
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(dialog.exec(), 2);
    // Return in a field presses the default button OK, giving 1 on the second run of the same
    // dialog.
    desktop_test::OnNextModal([&](QWidget*) { QTest::keyClick(dialog.EditDn, Qt::Key_Return); });
    EXPECT_EQ(dialog.exec(), 1);
}
