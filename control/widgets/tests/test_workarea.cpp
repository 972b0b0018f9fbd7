// A window kept inside the screen's work area by its timer.
#include "control/widgets/workarea.h"

#include "desktop/tests/desktop_testutil.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QtTest/QTest>

namespace {

// The later tests show and move real widgets, which need an application object before the first of
// them is built.
auto* const qt_env = ::testing::AddGlobalTestEnvironment(new desktop_test::QtEnvironment);

} // namespace

TEST(WorkArea, EachEdgeOutsideIsPulledInAndNeverBelow100Pixels)
{
    const QRect area(0, 30, 800, 570); // right edge 799, bottom 599
    // Beyond the right: 700 + 200 passes 800, so the width becomes 800 - 700 = 100. Near the
    // bottom only 600 - 560 = 40 pixels remain, so the height stops at 100 and the form still
    // sticks out. At the minimum, 760 + 100 also passes 800, but the width is 100 already and
    // nothing counts as changed.
    struct Case {
        const char* what;
        QRect form;
        QRect expected;
        bool changed;
    } cases[] = {
        {"inside", QRect(10, 40, 200, 100), QRect(10, 40, 200, 100), false},
        {"half off the left edge", QRect(-100, 40, 200, 100), QRect(0, 40, 200, 100), true},
        {"above the top", QRect(10, 0, 200, 100), QRect(10, 30, 200, 100), true},
        {"beyond the right", QRect(700, 40, 200, 100), QRect(700, 40, 100, 100), true},
        {"taller than the area", QRect(10, 50, 200, 700), QRect(10, 50, 200, 550), true},
        {"near the bottom: not under 100", QRect(10, 560, 200, 120), QRect(10, 560, 200, 100), true},
        {"already at the minimum", QRect(760, 40, 100, 100), QRect(760, 40, 100, 100), false},
        {"left and top at once", QRect(-5, -5, 50, 50), QRect(0, 30, 50, 50), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const cWORKAREAFIT fit = FitIntoWorkArea(c.form, area);
        EXPECT_EQ(fit.Rect, c.expected);
        EXPECT_EQ(fit.Changed, c.changed);
    }
}

TEST(WorkArea, AFormDraggedHalfOffTheLeftComesBackAndItsTimerEnds)
{
    QWidget form;
    form.setGeometry(-150, 50, 300, 200);
    form.show();
    KeepFormInWorkArea(&form);
    // The timer table is shared by the whole process, so 1 holds only if no earlier test left a
    // timer running.
    EXPECT_EQ(WorkAreaTimerCount(), 1u);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // At least two ticks are needed, one to move the form and one to find it inside. qWaitFor runs
    // the event loop that delivers them.
    EXPECT_TRUE(QTest::qWaitFor([&] { return WorkAreaTimerCount() == 0; }, 5000));
    EXPECT_EQ(form.frameGeometry().left(), area.left());
    // Only the left edge was outside, so the form moves without being shortened.
    EXPECT_EQ(form.width(), 300);
}

TEST(WorkArea, TheTimerOfADestroyedFormEndsWithoutTouchingIt)
{
    auto* form = new QWidget;
    form->setGeometry(-150, 50, 300, 200);
    KeepFormInWorkArea(form);
    // No event loop has run since the timer started, so its first tick already finds the form
    // gone.
    delete form;
    EXPECT_TRUE(QTest::qWaitFor([] { return WorkAreaTimerCount() == 0; }, 5000));
}
