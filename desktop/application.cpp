/*
 * Ties the platform layer to Qt: message boxes go through a Qt presenter, and a socket notifier
 * wakes the platform window inside Qt's event loop. The main form is kept in one pointer shared by
 * the whole program.
 */
#include "desktop/application.h"

#include "desktop/msgboxqt.h"
#include "platform/proc/application.h"
#include "platform/ipc/window.h"

#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

namespace desktop {

namespace {

QPointer<QWidget>& MainFormPointer()
{
    // A QPointer turns null by itself when the form is deleted.
    static QPointer<QWidget> form;
    return form;
}

} // namespace

QWidget* MainForm()
{
    return MainFormPointer().data();
}

DesktopApplication::DesktopApplication(int& argc, char** argv)
    : app_(std::make_unique<QApplication>(argc, argv))
{
    platform::App().Presenter = QtMessageBox;
}

DesktopApplication::~DesktopApplication()
{
    // A presenter installed by someone else is left alone.
    if (platform::App().Presenter == QtMessageBox)
        platform::App().Presenter = nullptr;
    // The notifier is a Qt object and must go before the QApplication.
    notifier_.reset();
    MainFormPointer() = nullptr;
    app_.reset();
}

void DesktopApplication::SetTitle(const std::string& title)
{
    // Only the application object's title: Qt's display name would be
    // appended to every window's caption.
    platform::App().Title = title;
}

void DesktopApplication::SetMainForm(QWidget* form)
{
    MainFormPointer() = form;
}

void DesktopApplication::AttachWindow(platform::Window& window)
{
    notifier_ = std::make_unique<QSocketNotifier>(window.Fd(), QSocketNotifier::Read);
    QSocketNotifier* notifier = notifier_.get();
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [&window, notifier] {
        if (!window.ProcessMessages() || window.Destroyed()) {
            // Switched off so that a descriptor that stays readable does not fire again.
            notifier->setEnabled(false);
            QCoreApplication::quit();
        }
    });
}

int DesktopApplication::Run()
{
    return app_->exec();
}

} // namespace desktop
