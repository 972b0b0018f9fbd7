// The control-list helpers on real widgets.
#include "package/function/teskfunction.h"

#include "desktop/tests/desktop_testutil.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

namespace {

// Registered during static initialization, so the Qt environment is in place before a test runs;
// gtest takes ownership of the object.
auto* const qt_env = ::testing::AddGlobalTestEnvironment(new desktop_test::QtEnvironment);

// One shown window with a control of each kind the tests use, plus a timer that the helpers must
// skip. The objects are children of window and are destroyed with it when a Form goes out of
// scope.
struct Form {
    QWidget window;
    QLineEdit* edit = new QLineEdit(&window);
    QTextEdit* memo = new QTextEdit(&window);
    QPlainTextEdit* plain = new QPlainTextEdit(&window);
    QLabel* label = new QLabel(QStringLiteral("text"), &window);
    QComboBox* combo = new QComboBox(&window);
    QAction* action = new QAction(QStringLiteral("Act"), &window);
    QTimer* timer = new QTimer(&window); // neither control nor action

    Form()
    {
        edit->setText(QStringLiteral("abc"));
        memo->setPlainText(QStringLiteral("memo"));
        plain->setPlainText(QStringLiteral("plain"));
        combo->addItems({QStringLiteral("one"), QStringLiteral("two")});
        combo->setCurrentIndex(1);
        // isVisible() is false for a child whose window is not shown, so the visibility checks
        // below need this.
        window.show();
    }
};

TEST(TeskControls, EnableAndShowControlsAndActions)
{
    Form f;
    TTeskFunction::EnableControls(false, f.edit, f.label, f.action, f.timer, nullptr);
    EXPECT_FALSE(f.edit->isEnabled());
    EXPECT_FALSE(f.label->isEnabled());
    EXPECT_FALSE(f.action->isEnabled());
    // The memo was not in the list, so it must keep its state.
    EXPECT_TRUE(f.memo->isEnabled());
    TTeskFunction::EnableControls(true, {f.edit, f.action});
    EXPECT_TRUE(f.edit->isEnabled());
    EXPECT_TRUE(f.action->isEnabled());

    TTeskFunction::ShowControls(false, f.memo, f.action, nullptr);
    EXPECT_FALSE(f.memo->isVisible());
    EXPECT_FALSE(f.action->isVisible());
    EXPECT_TRUE(f.edit->isVisible());
    TTeskFunction::ShowControls(true, {f.memo});
    EXPECT_TRUE(f.memo->isVisible());

    // An empty list does nothing.
    TTeskFunction::EnableControls(false, nullptr);
    TTeskFunction::ShowControls(false, nullptr);
    EXPECT_TRUE(f.edit->isEnabled());
    EXPECT_TRUE(f.edit->isVisible());
}

TEST(TeskControls, NumericEditTakesDigitsOnlyUntilSwitchedBack)
{
    Form f;
    f.edit->clear();
    TTeskFunction::MakeNumericEdit(true, f.edit, f.label, nullptr);
    // Keys arrive one at a time, so each refused character is dropped alone: "a", "-" and the
    // blank go, "123" stays.
    QTest::keyClicks(f.edit, QStringLiteral("1a2-3 "));
    EXPECT_EQ(f.edit->text(), QStringLiteral("123"));
    TTeskFunction::MakeNumericEdit(false, f.edit, nullptr);
    // The "x" lands after the "123" typed above, which shows that switching back keeps the text
    // and lifts the restriction.
    QTest::keyClicks(f.edit, QStringLiteral("x"));
    EXPECT_EQ(f.edit->text(), QStringLiteral("123x"));

    // A validator of the application's own stays as it is.
    QIntValidator own(0, 5);
    f.edit->setValidator(&own);
    TTeskFunction::MakeNumericEdit(false, f.edit, nullptr);
    EXPECT_EQ(f.edit->validator(), &own);
    TTeskFunction::MakeNumericEdit(true, f.edit, nullptr);
    EXPECT_EQ(f.edit->validator(), &own);
    // setValidator() takes no ownership, and own, declared after f, is destroyed before it, so the
    // edit lets go of it here.
    f.edit->setValidator(nullptr);
}

TEST(TeskControls, ClearControlsEmptiesEachKind)
{
    Form f;
    TTeskFunction::ClearControls(f.edit, f.memo, f.plain, f.label, f.combo, f.timer, nullptr);
    EXPECT_EQ(f.edit->text(), QString());
    EXPECT_EQ(f.memo->toPlainText(), QString());
    EXPECT_EQ(f.plain->toPlainText(), QString());
    EXPECT_EQ(f.label->text(), QString());
    EXPECT_EQ(f.combo->currentIndex(), -1);
    EXPECT_EQ(f.combo->currentText(), QString());

    Form g;
    // The leading null ends the list at once, so the edit after it keeps its "abc".
    TTeskFunction::ClearControls(nullptr, g.edit, nullptr);
    EXPECT_EQ(g.edit->text(), QStringLiteral("abc"));
    // "typed" is not one of the items, so this checks that free text in an editable box is emptied
    // too.
    g.combo->setEditable(true);
    g.combo->setEditText(QStringLiteral("typed"));
    TTeskFunction::ClearControls({g.combo});
    EXPECT_EQ(g.combo->currentText(), QString());
}

} // namespace
