// The Qt application of a desktop program: its title, its main form, the
// message box that ShowMsgBox shows, and the program's hidden platform
// window run inside Qt's event loop, so that a desktop program gets the
// same posted messages, timers and named objects as the worker programs.
//
//   desktop::DesktopApplication app(argc, argv);
//   app.SetTitle("Orvik");
//   MainWindowMessages messages;      // a platform::Window
//   app.AttachWindow(messages);
//   MainForm form; app.SetMainForm(&form); form.show();
//   return app.Run();
//
// The event loop ends when the main form closes (Qt's rule for the last
// primary window; message boxes and folder dialogs never count) or when the
// attached platform window is destroyed. The platform window's OnIdle is
// not called: Qt programs do their idle work with Qt's own means.
#pragma once

#include <memory>
#include <string>

class QApplication;
class QSocketNotifier;
class QWidget;

namespace platform {
class Window;
}

namespace desktop {

class DesktopApplication {
public:
    // Creates the QApplication and installs the Qt message box as the
    // application's message-box presenter.
    DesktopApplication(int& argc, char** argv);
    // Removes the presenter and ends the QApplication.
    ~DesktopApplication();
    DesktopApplication(const DesktopApplication&) = delete;
    DesktopApplication& operator=(const DesktopApplication&) = delete;

    // The application title (1253 text): the caption of message boxes.
    void SetTitle(const std::string& title);
    // The form that owns message boxes and dialogs (may be null).
    void SetMainForm(QWidget* form);

    // Hands the window's messages and timers to Qt's event loop: whenever
    // the window has something due, its messages are processed, also while
    // a modal dialog runs its own loop. Once the window is destroyed (a
    // WM_CLOSE from another program, say), the event loop ends. The window
    // must live until Run has returned.
    void AttachWindow(platform::Window& window);

    // The event loop; its exit code.
    int Run();

    QApplication& Qt() { return *app_; }

private:
    std::unique_ptr<QApplication> app_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

// The form set by SetMainForm while it exists; else null.
QWidget* MainForm();

} // namespace desktop
