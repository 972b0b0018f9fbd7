// The tray icon with balloons and the taskbar notifier, driven through a
// stand-in of the notification area (its calls recorded, its notifications
// sent by the test), and once on the desktop's own.
#include "package/tray/taskbarnotifier.h"
#include "package/tray/trayicon.h"

#include "desktop/application.h"
#include "platform/base/text.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QPixmap>
#include <QTest>
#include <QWidget>

#include <memory>
#include <vector>

namespace {

// The program's desktop application, so that tests can set the main form.
class DesktopEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Qt chooses its platform plugin when the application is constructed, so the variable must
        // be set first; 1 overrides a value from outside.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        app_ = std::make_unique<desktop::DesktopApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }
    static desktop::DesktopApplication& App() { return *app_; }

private:
    // Members, so that the argument count and strings last as long as the application that was
    // given them, until TearDown.
    int argc_ = 1;
    char name_[16] = "tesk_tray";
    char* argv_[2] = {name_, nullptr};
    static inline std::unique_ptr<desktop::DesktopApplication> app_;
};
// GoogleTest owns the environment and runs its SetUp before the first test, so App() is valid in
// all tests below.
auto* const desktop_env = ::testing::AddGlobalTestEnvironment(new DesktopEnvironment);

struct ShellCall {
    unsigned message;
    // A copy, so that the record can be examined after NotifyIcon has returned.
    NOTIFYICONDATA data;
};

class FakeShell : public TTrayShell {
public:
    explicit FakeShell(std::vector<ShellCall>& calls) : calls_(calls) {}
    bool NotifyIcon(unsigned message, const NOTIFYICONDATA& data) override
    {
        calls_.push_back({message, data});
        return true;
    }
    // Plays the desktop's part: the notification reaches the icon as if a shell had sent it.
    void Send(std::uint32_t id, unsigned notification) { Notify(id, notification); }

private:
    std::vector<ShellCall>& calls_;
};

struct TrayFixture : ::testing::Test {
    // Declared before icon and thus destroyed after it, because FakeShell writes to this vector by
    // reference for as long as the icon uses it.
    std::vector<ShellCall> calls;
    FakeShell* shell = nullptr;
    std::unique_ptr<TExtTrayIcon> icon;
    int shown = 0, hidden = 0, restored = 0;

    void SetUp() override
    {
        auto fake = std::make_unique<FakeShell>(calls);
        shell = fake.get();
        icon = std::make_unique<TExtTrayIcon>(nullptr, std::move(fake));
        icon->OnShowBalloon = [this](QObject* sender) {
            EXPECT_EQ(sender, icon.get());
            ++shown;
        };
        icon->OnHideBalloon = [this](QObject*) { ++hidden; };
        icon->OnRestore = [this](QObject*) { ++restored; };
    }
    // Taken from the first recorded call, so a test must make the icon visible before it notifies;
    // with nothing recorded the id is 0.
    std::uint32_t Id() const
    {
        return calls.empty() ? 0 : calls.front().data.uID;
    }
    void Notify(unsigned notification) { shell->Send(Id(), notification); }
};

TEST_F(TrayFixture, ShowBalloonWhileHiddenDoesNothing)
{
    icon->SetBalloonText("hello");
    icon->ShowBalloon();
    icon->HideBalloon();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(shown, 0);
    EXPECT_FALSE(icon->BalloonVisible());
}

TEST_F(TrayFixture, VisibilityAndHint)
{
    icon->SetHint(std::string(200, 'h'));
    icon->SetVisible(true);
    // Setting the hint beforehand sent nothing; the one call is the add, and it carries the hint
    // cut from 200 characters to 127.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].message, NIM_ADD);
    EXPECT_EQ(calls[0].data.szTip.size(), 127u);
    EXPECT_EQ(calls[0].data.uCallbackMessage, WM_TRAYNOTIFY);
    icon->SetHint(platform::G("Σε λειτουργία"));
    EXPECT_EQ(calls.back().message, NIM_MODIFY);
    EXPECT_EQ(calls.back().data.szTip, platform::G("Σε λειτουργία"));
    icon->SetVisible(false);
    EXPECT_EQ(calls.back().message, NIM_DELETE);
}

TEST_F(TrayFixture, BalloonRecordTable)
{
    icon->SetVisible(true);
    struct Case {
        TBalloonIcon kind;
        unsigned flags;
    };
    for (const Case& c : {Case{biNone, 0}, Case{biInfo, 1}, Case{biWarning, 2}, Case{biError, 3}, Case{biIconMask, 15},
                          Case{biNoSound, 16}}) {
        icon->SetBalloonIcon(c.kind);
        icon->SetBalloonTitle(std::string(100, 't'));
        icon->SetBalloonText(std::string(300, 'x'));
        calls.clear();
        icon->ShowBalloon();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].message, NIM_MODIFY);
        EXPECT_EQ(calls[0].data.cbSize, 488u);
        EXPECT_TRUE(calls[0].data.uFlags & NIF_INFO);
        EXPECT_EQ(calls[0].data.szInfo, std::string(255, 'x'));
        EXPECT_EQ(calls[0].data.szInfoTitle, std::string(63, 't'));
        EXPECT_EQ(calls[0].data.dwInfoFlags, c.flags) << c.kind;
    }
}

TEST_F(TrayFixture, BalloonEventsFromCallAndShell)
{
    icon->SetVisible(true);
    icon->SetBalloonText("Job done");
    icon->ShowBalloon();
    EXPECT_EQ(shown, 1) << "ShowBalloon fires once itself";
    EXPECT_FALSE(icon->BalloonVisible()) << "until the shell says it is shown";
    // The second count comes from the shell's report, which is also what turns BalloonVisible on.
    Notify(NIN_BALLOONSHOW);
    EXPECT_EQ(shown, 2);
    EXPECT_TRUE(icon->BalloonVisible());

    // Each of these three endings must hide the balloon and add exactly one to hidden.
    for (unsigned gone : {NIN_BALLOONUSERCLICK, NIN_BALLOONHIDE, NIN_BALLOONTIMEOUT}) {
        Notify(NIN_BALLOONSHOW);
        ASSERT_TRUE(icon->BalloonVisible());
        const int before = hidden;
        Notify(gone);
        EXPECT_FALSE(icon->BalloonVisible()) << gone;
        EXPECT_EQ(hidden, before + 1) << gone;
    }

    // Another icon's notifications are not this one's.
    shell->Send(Id() + 1000, NIN_BALLOONSHOW);
    // The last pass of the loop left the balloon hidden, so a notification wrongly accepted would
    // show here as true.
    EXPECT_FALSE(icon->BalloonVisible());
}

TEST_F(TrayFixture, HideBalloonSendsTheEmptyBalloonThenDropsIt)
{
    icon->SetVisible(true);
    icon->SetBalloonText("x");
    icon->SetBalloonVisible(true);
    calls.clear();
    icon->SetBalloonVisible(false);
    // First a modify with NIF_INFO and empty text, which takes the balloon away, then a call
    // without NIF_INFO. No NIN_BALLOONSHOW was sent, so both are made although BalloonVisible is
    // still false.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].message, NIM_MODIFY);
    EXPECT_TRUE(calls[0].data.uFlags & NIF_INFO);
    EXPECT_EQ(calls[0].data.szInfo, "");
    EXPECT_EQ(calls[0].data.dwInfoFlags, 0u);
    EXPECT_FALSE(calls[1].data.uFlags & NIF_INFO);
}

TEST_F(TrayFixture, RestoreTable)
{
    QWidget form;
    DesktopEnvironment::App().SetMainForm(&form);
    form.showMinimized();
    icon->SetVisible(true);
    // The columns of the table follow this order.
    const std::vector<unsigned> mouse = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_RBUTTONUP,
                                         WM_RBUTTONDBLCLK, WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK, WM_MOUSEMOVE};
    // Which of those restore, per setting (1 restores).
    const std::vector<std::vector<int>> table = {
        /* click            */ {1, 0, 0, 1, 0, 0, 1, 0, 0, 0},
        /* double click     */ {0, 0, 1, 0, 0, 1, 0, 0, 1, 0},
        /* mouse down       */ {1, 0, 0, 1, 0, 0, 1, 0, 0, 0},
        /* mouse up         */ {0, 1, 0, 0, 1, 0, 0, 1, 0, 0},
        /* left click up    */ {0, 1, 0, 0, 0, 0, 0, 0, 0, 0},
        /* left double      */ {0, 0, 1, 0, 0, 0, 0, 0, 0, 0},
        /* right click up   */ {0, 0, 0, 0, 1, 0, 0, 0, 0, 0},
        /* right double     */ {0, 0, 0, 0, 0, 1, 0, 0, 0, 0},
    };
    // The setting number is both the TRestoreOn value and the table row, so enum and rows must
    // keep the same order. Setting 4, for example, restores at index 1 alone, WM_LBUTTONUP, and
    // setting 0 at indexes 0, 3 and 6, the three button-down messages.
    for (int setting = 0; setting < 8; ++setting) {
        icon->SetRestoreOn(static_cast<TRestoreOn>(setting));
        for (std::size_t i = 0; i < mouse.size(); ++i) {
            restored = 0;
            Notify(mouse[i]);
            EXPECT_EQ(restored, table[setting][i]) << "setting " << setting << " notification " << mouse[i];
        }
    }
    // The restores in the loop may have brought the form back, so it is minimized again before the
    // real effect is checked.
    form.showMinimized();
    icon->SetRestoreOn(imLeftClickUp);
    Notify(WM_LBUTTONUP);
    EXPECT_FALSE(form.isMinimized());
    // form is a local, so the application must let go of it before it is destroyed.
    DesktopEnvironment::App().SetMainForm(nullptr);
}

TEST_F(TrayFixture, RightClickPopsTheMenuUp)
{
    QMenu menu;
    menu.addAction(QStringLiteral("Έξοδος"));
    icon->SetPopupMenu(&menu);
    // In the table this setting does not react to WM_RBUTTONUP, so the menu is the sole effect
    // under test.
    icon->SetRestoreOn(imDoubleClick);
    icon->SetVisible(true);
    Notify(WM_RBUTTONUP);
    EXPECT_TRUE(menu.isVisible());
    menu.hide();
}

TEST(TrayDesktopShell, BalloonShownIsReported)
{
    // No shell is passed, so the icon uses the desktop's own, and its reports arrive through the
    // event loop.
    TExtTrayIcon icon;
    int shown = 0;
    icon.OnShowBalloon = [&](QObject*) { ++shown; };
    QPixmap picture(16, 16);
    picture.fill(Qt::darkBlue);
    icon.SetIcon(QIcon(picture));
    icon.SetVisible(true);
    icon.SetBalloonTitle("Orvik");
    icon.SetBalloonText(platform::G("Η εργασία τελείωσε"));
    icon.ShowBalloon();
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return icon.BalloonVisible(); }, 5000));
    EXPECT_EQ(shown, 2);
    int hidden = 0;
    icon.OnHideBalloon = [&](QObject*) { ++hidden; };
    icon.HideBalloon();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !icon.BalloonVisible(); }, 5000));
    EXPECT_EQ(hidden, 1);
}

// --- The taskbar notifier ---------------------------------------------------

// A main form that counts the "TaskbarCreated" events its own handling sees.
class CountingForm : public QWidget {
public:
    int seen = 0;

protected:
    bool event(QEvent* e) override
    {
        // The event number is obtained at run time and has no QEvent::Type name, hence the
        // comparison as int.
        if (static_cast<int>(e->type()) == TaskbarCreatedMessage())
            ++seen;
        return QWidget::event(e);
    }
};

TEST(TaskbarNotifier, HooksTheMainFormAtTheFirstIdleMomentAfterItExists)
{
    auto notifier = std::make_unique<TTaskbarCreationNotifier>();
    int fired = 0;
    QObject* sender = nullptr;
    notifier->OnTaskbarCreated = [&](QObject* s) {
        ++fired;
        sender = s;
    };
    // Lets the zero-interval idle timer fire; without a main form IdleEvent returns early and the
    // timer keeps running, so a form set later is still found.
    QTest::qWait(20);
    EXPECT_EQ(notifier->HookedForm(), nullptr) << "no main form yet";

    CountingForm form;
    form.show();
    DesktopEnvironment::App().SetMainForm(&form);
    EXPECT_TRUE(QTest::qWaitFor([&] { return notifier->HookedForm() == &form; }, 5000));
    BroadcastTaskbarCreated();
    EXPECT_TRUE(QTest::qWaitFor([&] { return fired == 1; }, 5000));
    EXPECT_EQ(sender, &form);
    EXPECT_EQ(form.seen, 1) << "the form's own handling still sees it";

    // Destroyed: the form handles the event as before, the notifier is gone.
    notifier.reset();
    BroadcastTaskbarCreated();
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.seen == 2; }, 5000));
    EXPECT_EQ(fired, 1);
    DesktopEnvironment::App().SetMainForm(nullptr);
}

TEST(TaskbarNotifier, CreatedAndDestroyedBeforeAnyIdleMomentChangesNothing)
{
    CountingForm form;
    form.show();
    DesktopEnvironment::App().SetMainForm(&form);
    int fired = 0;
    {
        TTaskbarCreationNotifier notifier;
        notifier.OnTaskbarCreated = [&](QObject*) { ++fired; };
        // No event loop has run since construction, so the idle timer could not fire and no filter
        // was installed, although a main form exists.
        EXPECT_EQ(notifier.HookedForm(), nullptr);
    }
    BroadcastTaskbarCreated();
    // Waiting for the form to see the event proves the broadcast was delivered, which gives the
    // zero in fired its meaning.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.seen == 1; }, 5000));
    EXPECT_EQ(fired, 0);
    DesktopEnvironment::App().SetMainForm(nullptr);
}

} // namespace
