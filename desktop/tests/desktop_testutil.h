// What the tests of desktop windows share: one offscreen QApplication for
// the test program (or the program's DesktopApplication), answering the
// next modal dialog, and saving pictures of windows.
//
// A test file that needs only a QApplication registers QtEnvironment:
//   static auto* const qt_env =
//       ::testing::AddGlobalTestEnvironment(new desktop_test::QtEnvironment);
// one that tests a program's windows as the program runs them registers
// DesktopEnvironment with the program's title.
#pragma once

#include "desktop/application.h"
#include "platform/base/text.h"
#include "platform/fs/privatefile.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

namespace desktop_test {

// Tests never need a display: the offscreen platform draws in memory.
inline void UseOffscreenPlatform()
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        UseOffscreenPlatform();
        app_ = new QApplication(argc_, argv_);
    }
    void TearDown() override
    {
        delete app_;
        app_ = nullptr;
    }

private:
    int argc_ = 1;
    char name_[16] = "desktop_test";
    char* argv_[2] = {name_, nullptr};
    QApplication* app_ = nullptr;
};

// The program's one DesktopApplication, as a desktop program makes it,
// titled as the program titles it.
class DesktopEnvironment : public ::testing::Environment {
public:
    explicit DesktopEnvironment(std::string title) : title_(std::move(title)) {}
    void SetUp() override
    {
        UseOffscreenPlatform();
        app = new desktop::DesktopApplication(argc_, argv_);
        app->SetTitle(title_);
    }
    void TearDown() override
    {
        delete app;
        app = nullptr;
    }

    static inline desktop::DesktopApplication* app = nullptr;

private:
    std::string title_;
    int argc_ = 1;
    char name_[16] = "orvik";
    char* argv_[2] = {name_, nullptr};
};

// Calls answer with the next modal dialog as soon as it is shown (checked
// every 10 ms from the event loop the dialog runs); the dialog must appear
// within 20 s. Call it before the code that opens the dialog.
inline void OnNextModal(std::function<void(QWidget*)> answer)
{
    auto* timer = new QTimer;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    QObject::connect(timer, &QTimer::timeout, [timer, answer, deadline] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            timer->stop();
            timer->deleteLater();
            answer(modal);
        } else if (std::chrono::steady_clock::now() > deadline) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no modal dialog was shown";
        }
    });
    timer->start(10);
}

// Saves the widget as it is drawn now as "<name>.png" in $ORVIK_TEST_OUT
// (the current folder when unset), so that a person can look at what a
// test showed; the file's path, or "" when it could not be saved.
inline std::string SaveWindowPicture(QWidget* widget, const std::string& name)
{
    if (!widget)
        return std::string();
    const char* out = std::getenv("ORVIK_TEST_OUT");
    const QString folder = out && *out ? QString::fromLocal8Bit(out) : QDir::currentPath();
    if (!QDir().mkpath(folder))
        return std::string();
    const QString path = folder + QLatin1Char('/') + QString::fromUtf8(name) + QStringLiteral(".png");
    // Written to a new file and renamed over the name: whatever was
    // planted under it (a link) is replaced, never written through.
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !widget->grab().save(&buffer, "PNG"))
        return std::string();
    if (platform::ReplaceFileBytes(platform::Utf8ToCp1253(path.toStdString()),
                                   std::string_view(png.constData(), static_cast<std::size_t>(png.size()))) != 0)
        return std::string();
    return path.toStdString();
}

// Saves the widget's picture under the test's own name and a suffix.
inline void SavePicture(QWidget* widget, const std::string& suffix)
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name() + "." + suffix;
    EXPECT_NE(SaveWindowPicture(widget, name), "") << name;
}

} // namespace desktop_test
