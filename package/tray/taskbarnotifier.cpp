#include "package/tray/taskbarnotifier.h"

#include "package/tray/trayshell.h"

#include "desktop/application.h"

#include <QEvent>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

namespace {

// How often the notification area is looked for.
constexpr int kWatchMs = 2000;

} // namespace

TTaskbarCreationNotifier::TTaskbarCreationNotifier(QObject* owner)
    : QObject(owner), TaskbarCreatedMessage(::TaskbarCreatedMessage()), idle_(new QTimer(this)),
      watch_(new QTimer(this))
{
    // A zero time-out fires whenever the event loop has nothing else to do:
    // the application's idle moments.
    idle_->setInterval(0);
    connect(idle_, &QTimer::timeout, this, [this] {
        bool done = true;
        IdleEvent(done);
    });
    idle_->start();
    tray_available_ = QSystemTrayIcon::isSystemTrayAvailable();
    watch_->setInterval(kWatchMs);
    connect(watch_, &QTimer::timeout, this, [this] {
        const bool available = QSystemTrayIcon::isSystemTrayAvailable();
        if (available && !tray_available_)
            BroadcastTaskbarCreated();
        tray_available_ = available;
    });
    watch_->start();
}

TTaskbarCreationNotifier::~TTaskbarCreationNotifier()
{
    if (main_form_)
        main_form_->removeEventFilter(this);
}

void TTaskbarCreationNotifier::IdleEvent(bool&)
{
    if (main_form_)
        return;
    QWidget* form = desktop::MainForm();
    if (!form)
        return;
    main_form_ = form;
    form->installEventFilter(this);
    // Hooked once: the idle handler is done.
    idle_->stop();
    // A form that goes away takes the hook with it.
    connect(form, &QObject::destroyed, this, [this] { main_form_ = nullptr; });
}

bool TTaskbarCreationNotifier::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == main_form_ && static_cast<int>(event->type()) == TaskbarCreatedMessage && OnTaskbarCreated)
        OnTaskbarCreated(main_form_);
    // Every message goes on to the form's own handling.
    return false;
}
