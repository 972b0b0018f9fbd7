// The desktop application base: ShowMsgBox through the Qt message box (and
// through the hook), and the hidden platform window inside Qt's loop.
#include "desktop/application.h"

#include "desktop/tests/desktop_testutil.h"
#include "platform/proc/application.h"
#include "platform/proc/process.h"
#include "platform/tests/scratch.h"
#include "platform/base/text.h"
#include "platform/ipc/window.h"
#include "support/environ/msgbox.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using platform::G;

namespace {

using desktop_test::DesktopEnvironment;

// Registered during static initialisation, so the application exists before the first test runs;
// gtest takes ownership of the environment.
auto* const desktop_env = ::testing::AddGlobalTestEnvironment(new DesktopEnvironment("Orvik"));

// What the box showed and how the test answered it.
struct Seen {
    QString text, title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    std::vector<QString> buttons;
    QString default_button;
    bool topmost = false;
};

enum class Answer { Click, Default, Escape };

// Answers the next box: clicks the button with that text, presses Enter
// (the default button) or Escape.
void AnswerNextBox(Seen& seen, Answer how, const QString& button = {},
                   const std::string& picture = "")
{
    // The lambda runs later, inside the box's own loop. It holds seen by reference, so seen must
    // outlive the ShowMsgBox call; the other arguments are copied.
    desktop_test::OnNextModal([&seen, how, button, picture](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        seen.text = box->text();
        seen.title = box->windowTitle();
        seen.icon = box->icon();
        // Button texts may carry "&" mnemonics and their order depends on the style, so they are
        // stripped and sorted before they are compared.
        for (QAbstractButton* b : box->buttons())
            seen.buttons.push_back(b->text().remove('&'));
        std::sort(seen.buttons.begin(), seen.buttons.end());
        seen.default_button = box->defaultButton() ? box->defaultButton()->text().remove('&') : "";
        seen.topmost = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        if (!picture.empty())
            desktop_test::SavePicture(box, picture);
        switch (how) {
        case Answer::Click:
            for (QAbstractButton* b : box->buttons())
                if (b->text().remove('&') == button)
                    QTest::mouseClick(b, Qt::LeftButton);
            break;
        case Answer::Default:
            QTest::keyClick(box, Qt::Key_Return);
            break;
        case Answer::Escape:
            QTest::keyClick(box, Qt::Key_Escape);
            break;
        }
        // A box left open would keep ShowMsgBox from returning and hang the test, so it is closed
        // by force once the failure is recorded.
        if (box->isVisible()) {
            ADD_FAILURE() << "the box did not close";
            box->done(0);
        }
    });
}

// Sorted like the collected button texts, so a case may list its buttons in any order.
std::vector<QString> Texts(std::initializer_list<const char*> texts)
{
    std::vector<QString> v;
    for (const char* t : texts)
        v.push_back(QString::fromUtf8(t));
    std::sort(v.begin(), v.end());
    return v;
}

} // namespace

// Takes each case through ShowMsgBox, from the flags to the box and from the button back to its
// ID. The carriage return must be gone from the shown text, and the title must be the one the
// environment gave the application.
TEST(MessageBox, ShowsTheTextWithTheTitleAndAnswersTheButtonPressed)
{
    struct Case {
        const char* what;
        unsigned flags;
        Answer how;
        const char* button;
        int result;
        std::vector<QString> buttons;
        const char* default_button;
        QMessageBox::Icon icon;
    };
    using namespace platform;
    const Case cases[] = {
        {"yes/no, No clicked", MB_YESNO | MB_ICONQUESTION, Answer::Click, "No", IDNO,
         Texts({"Yes", "No"}), "Yes", QMessageBox::Question},
        {"ok/cancel, second default", MB_OKCANCEL | MB_DEFBUTTON2, Answer::Default, "", IDCANCEL,
         Texts({"OK", "Cancel"}), "Cancel", QMessageBox::NoIcon},
        {"ok alone, escaped", MB_OK | MB_ICONERROR, Answer::Escape, "", IDOK, Texts({"OK"}), "OK",
         QMessageBox::Critical},
        {"yes/no/cancel, escaped", MB_YESNOCANCEL | MB_ICONINFORMATION, Answer::Escape, "",
         IDCANCEL, Texts({"Yes", "No", "Cancel"}), "Yes", QMessageBox::Information},
        {"abort/retry/ignore, third default", MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, Answer::Default,
         "", IDIGNORE, Texts({"Abort", "Retry", "Ignore"}), "Ignore", QMessageBox::NoIcon},
        {"retry/cancel, Retry clicked", MB_RETRYCANCEL | MB_ICONWARNING, Answer::Click, "Retry",
         IDRETRY, Texts({"Retry", "Cancel"}), "Retry", QMessageBox::Warning},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Seen seen;
        // Must come before ShowMsgBox, which does not return until the box is answered.
        AnswerNextBox(seen, c.how, QString::fromUtf8(c.button));
        EXPECT_EQ(ShowMsgBox("Line one\r\nline two", c.flags), c.result);
        EXPECT_EQ(seen.text, "Line one\nline two");
        EXPECT_EQ(seen.title, "Orvik");
        EXPECT_EQ(seen.buttons, c.buttons);
        EXPECT_EQ(seen.default_button, QString::fromUtf8(c.default_button));
        EXPECT_EQ(seen.icon, c.icon);
        EXPECT_FALSE(seen.topmost);
    }
}

// The text goes in as code page 1253 bytes and must come back from the box as the same Greek, with
// its angle brackets and quotes intact.
TEST(MessageBox, ShowsGreekAsPlainTextOnTopWhenAsked)
{
    Seen seen;
    AnswerNextBox(seen, Answer::Default, {}, "warning");
    const std::string text = G("Αποτυχία αποθήκευσης του <κλειδιού> \"Orvik\"!");
    EXPECT_EQ(ShowMsgBox(text, platform::MB_ICONWARNING | platform::MB_TOPMOST), platform::IDOK);
    EXPECT_EQ(seen.text, QString::fromUtf8(platform::Cp1253ToUtf8(text)));
    EXPECT_TRUE(seen.topmost);
}

// Tries both sides of the limit: 1024 bytes are shown whole, while 1025 are cut to the first 1000
// and three lines of dots. The "y" at index 999 is the last byte kept, so a cut that is one byte
// short shows up.
TEST(MessageBox, ALongTextIsCutAfter1000Bytes)
{
    for (std::size_t size : {1024u, 1025u}) {
        SCOPED_TRACE(size);
        Seen seen;
        AnswerNextBox(seen, Answer::Default, {}, size == 1025 ? "long" : "");
        std::string text(size, 'x');
        text[999] = 'y';
        ShowMsgBox(text, platform::MB_OK);
        if (size == 1024)
            EXPECT_EQ(seen.text, QString(text.c_str()));
        else
            EXPECT_EQ(seen.text, QString(std::string(text, 0, 1000).c_str()) + "\n...\n...\n...");
    }
}

namespace {

struct HookCall {
    platform::HWND owner = nullptr;
    std::string text, caption;
    unsigned flags = 0;
    bool box_open = false;
};
// Hook is a plain function without captures, so it leaves its arguments here for the test to read.
HookCall g_hook;

int Hook(platform::HWND owner, const char* text, const char* caption, unsigned flags)
{
    g_hook = {owner, text, caption, flags, QApplication::activeModalWidget() != nullptr};
    return platform::IDRETRY;
}

} // namespace

// With a hook set, ShowMsgBox must return the hook's answer and open no box. The hook gets the
// text already cut, with Windows line ends, and the main window as owner when the caller names
// none.
TEST(MessageBox, TheHookAnswersInsteadOfTheBox)
{
    MsgBoxHook = Hook;
    int result = ShowMsgBox(std::string(1100, 'z'), platform::MB_RETRYCANCEL);
    // Removed before the checks, so that later tests get the real box again.
    MsgBoxHook = nullptr;
    EXPECT_EQ(result, platform::IDRETRY);
    EXPECT_EQ(g_hook.owner, platform::App().MainWindow);
    EXPECT_EQ(g_hook.text, std::string(1000, 'z') + "\r\n...\r\n...\r\n...");
    EXPECT_EQ(g_hook.caption, "Orvik");
    EXPECT_EQ(g_hook.flags, static_cast<unsigned>(platform::MB_RETRYCANCEL));
    EXPECT_FALSE(g_hook.box_open);
}

// --- The hidden platform window inside Qt's event loop ----------------------

namespace {

class RecordingWindow : public platform::Window {
public:
    std::vector<platform::UINT> messages;
    int closes = 0;

protected:
    platform::LRESULT WndProc(platform::UINT message, platform::WPARAM wParam,
                              platform::LPARAM lParam) override
    {
        // Keeping only WM_APP and above leaves timer and system messages out of the expected list.
        if (message >= platform::WM_APP)
            messages.push_back(message);
        if (message == platform::WM_CLOSE)
            ++closes;
        return Window::WndProc(message, wParam, lParam);
    }
};

} // namespace

// Everything happens inside one Run call. First a box opens, and a message posted meanwhile must
// be delivered by the box's loop; only then does the timer start. Its third tick posts from a
// second thread and launches the helper, which posts one more message and then WM_CLOSE. Closing
// the attached window ends Run, and the order of all the messages is checked.
TEST(DesktopWindow, PostedMessagesAndTimersRunInQtsLoopUntilTheWindowCloses)
{
    ScratchFolder root;
    setenv("ORVIK_ROOT", root.Path().c_str(), 1);
    RecordingWindow window;
    DesktopEnvironment::app->AttachWindow(window);
    // Taken out once, so that the other thread posts by handle and never touches the window
    // object.
    const platform::HWND hwnd = window.Handle();
    ASSERT_TRUE(window.SetProp("Orvik.Exe", 1));
    platform::Process other;

    int ticks = 0;
    auto start_timer = [&] {
        window.SetTimer(7, 5, [&] {
            if (++ticks == 3) {
                window.KillTimer(7);
                // Another thread posts, as the reload event's wait thread
                // does; then another program finds the window by its
                // property and closes it, as the service manager does.
                std::thread([hwnd] {
                    platform::PostMessage(hwnd, platform::WM_APP + 1, 0, 0);
                    platform::PostMessage(hwnd, platform::WM_APP + 2, 5, 0);
                }).join();
                // The thread has been joined by now, so WM_APP + 1 and + 2 are posted before the
                // helper can post + 3.
                EXPECT_EQ(other.Start({TestHelperProgram("desktop_helper_post"),
                                       "Orvik.Exe", std::to_string(platform::WM_APP + 3),
                                       std::to_string(platform::WM_CLOSE)}),
                          0u);
            }
        });
    };
    // First a message that arrives while a message box is open: the box's
    // own loop handles it, and the box is answered once it has.
    QTimer::singleShot(0, [&] {
        desktop_test::OnNextModal([&, hwnd](QWidget* box) {
            platform::PostMessage(hwnd, platform::WM_APP + 9, 0, 0);
            // Polls until the message has arrived, then presses Enter. The timer is a child of the
            // box and is destroyed with it.
            auto* wait = new QTimer(box);
            QObject::connect(wait, &QTimer::timeout, box, [&window, box, wait] {
                if (!window.messages.empty()) {
                    wait->stop();
                    QTest::keyClick(box, Qt::Key_Return);
                }
            });
            wait->start(5);
        });
        ShowMsgBox("while a box is open", platform::MB_OK);
        // Run's loop is still held up in this callback, so the message can only have come through
        // the box's loop.
        EXPECT_EQ(window.messages, std::vector<platform::UINT>{platform::WM_APP + 9});
        start_timer();
    });

    EXPECT_EQ(DesktopEnvironment::app->Run(), 0);
    EXPECT_TRUE(window.Destroyed());
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(window.closes, 1);
    EXPECT_EQ(window.messages, (std::vector<platform::UINT>{platform::WM_APP + 9, platform::WM_APP + 1,
                                                            platform::WM_APP + 2, platform::WM_APP + 3}));
    // An ASSERT, because the exit code means nothing until the helper has ended.
    ASSERT_EQ(other.Wait(30000), platform::WAIT_OBJECT_0);
    EXPECT_EQ(other.ExitCode(), 0u);
}

// Puts a symbolic link where the picture will be saved. The save must succeed, leave the link's
// target as it was and put a regular file in the link's place.
TEST(WindowPicture, ALinkPlantedUnderThePictureNameIsReplacedNotWrittenThrough)
{
    ScratchFolder out;
    const EnvVar folder("ORVIK_TEST_OUT", out.Path().c_str());
    std::filesystem::create_directory(out / "elsewhere");
    WriteFileText(out / "elsewhere/victim", "keep");
    std::filesystem::create_symlink(out / "elsewhere/victim", out / "Planted.png");
    QPushButton button(QStringLiteral("OK"));
    button.resize(80, 30);
    EXPECT_EQ(desktop_test::SaveWindowPicture(&button, "Planted"), out / "Planted.png");
    EXPECT_TRUE(ReadFileText(out / "elsewhere/victim") == "keep") << "written through the link";
    EXPECT_FALSE(std::filesystem::is_symlink(out / "Planted.png"));
    // A PNG file starts with the byte 0x89 and then the letters "PNG", hence the offset of 1.
    EXPECT_EQ(ReadFileText(out / "Planted.png").substr(1, 3), "PNG");
}
