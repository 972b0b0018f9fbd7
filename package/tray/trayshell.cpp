/*
 * Carries the notify-icon calls over to QSystemTrayIcon and Qt's signals back as shell
 * notifications. NIM_ADD creates the icon, its balloon timer and the connections; NIM_MODIFY and
 * NIM_DELETE need that icon and the same uID, or they return false. Apply copies the fields uFlags
 * names and keeps balloon_shown_ and the timer in step with the balloon. What goes back to the
 * icon's owner passes through Notify.
 */
#include "package/tray/trayshell.h"

#include "platform/base/text.h"

#include <QApplication>
#include <QEvent>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <mutex>

namespace {

QString FromAnsi(const std::string& text)
{
    return QString::fromStdU16String(platform::WideFrom1253(text));
}

QSystemTrayIcon::MessageIcon MessageIconOf(std::uint32_t flags)
{
    // Only the low four bits pick the icon: NIIF_NOSOUND (16) masks to 0 and NIIF_ICON_MASK (15)
    // matches no case, so both show none.
    switch (flags & NIIF_ICON_MASK) {
    case NIIF_INFO:
        return QSystemTrayIcon::Information;
    case NIIF_WARNING:
        return QSystemTrayIcon::Warning;
    case NIIF_ERROR:
        return QSystemTrayIcon::Critical;
    default:
        return QSystemTrayIcon::NoIcon;
    }
}

} // namespace

void TTrayShell::Notify(std::uint32_t id, unsigned notification)
{
    if (!receiver_)
        return;
    TMessage message;
    message.Msg = WM_TRAYNOTIFY;
    message.WParam = id;
    message.LParam = static_cast<std::intptr_t>(notification);
    receiver_(message);
}

TQtTrayShell::TQtTrayShell() = default;

// Defined here, where QSystemTrayIcon and QTimer are complete types; the header only declares
// them, and unique_ptr could not delete them there.
TQtTrayShell::~TQtTrayShell() = default;

void TQtTrayShell::Apply(const NOTIFYICONDATA& data)
{
    if (data.uFlags & NIF_ICON)
        icon_->setIcon(data.hIcon);
    if (data.uFlags & NIF_TIP)
        icon_->setToolTip(FromAnsi(data.szTip));
    if (!(data.uFlags & NIF_INFO))
        return;
    if (!data.szInfo.empty()) {
        icon_->showMessage(FromAnsi(data.szInfoTitle), FromAnsi(data.szInfo), MessageIconOf(data.dwInfoFlags),
                           kBalloonMs);
        balloon_shown_ = true;
        // Starting a running timer begins it anew, so a second balloon gets its own full 10,000
        // ms.
        balloon_timer_->start(kBalloonMs);
        const std::uint32_t id = id_;
        // Queued, so the receiver runs from the event loop and not inside the caller's NotifyIcon.
        // With icon_ as the context, the report is dropped if the icon is deleted first.
        QTimer::singleShot(0, icon_.get(), [this, id] { Notify(id, NIN_BALLOONSHOW); });
    } else if (balloon_shown_) {
        // An empty text takes the balloon away.
        balloon_shown_ = false;
        balloon_timer_->stop();
        // QSystemTrayIcon has no call to withdraw a message, so an empty one of 1 ms takes its
        // place.
        icon_->showMessage(QString(), QString(), QSystemTrayIcon::NoIcon, 1);
        const std::uint32_t id = id_;
        QTimer::singleShot(0, icon_.get(), [this, id] { Notify(id, NIN_BALLOONHIDE); });
    }
}

bool TQtTrayShell::NotifyIcon(unsigned message, const NOTIFYICONDATA& data)
{
    switch (message) {
    case NIM_ADD:
        if (icon_)
            return false;
        id_ = data.uID;
        icon_ = std::make_unique<QSystemTrayIcon>();
        balloon_timer_ = std::make_unique<QTimer>();
        balloon_timer_->setSingleShot(true);
        QObject::connect(balloon_timer_.get(), &QTimer::timeout, icon_.get(), [this] {
            // Cleared before the report, so that a handler that calls HideBalloon finds no balloon
            // and causes no NIN_BALLOONHIDE as well.
            balloon_shown_ = false;
            Notify(id_, NIN_BALLOONTIMEOUT);
        });
        QObject::connect(icon_.get(), &QSystemTrayIcon::messageClicked, icon_.get(), [this] {
            balloon_shown_ = false;
            // Otherwise a time-out would still be reported for a balloon already clicked.
            balloon_timer_->stop();
            Notify(id_, NIN_BALLOONUSERCLICK);
        });
        QObject::connect(icon_.get(), &QSystemTrayIcon::activated, icon_.get(),
                         [this](QSystemTrayIcon::ActivationReason reason) {
                             switch (reason) {
                             case QSystemTrayIcon::Trigger:
                                 // Qt reports a click as one event; sending both down and up lets
                                 // a restore setting for either the press or the release match.
                                 Notify(id_, WM_LBUTTONDOWN);
                                 Notify(id_, WM_LBUTTONUP);
                                 break;
                             case QSystemTrayIcon::DoubleClick:
                                 Notify(id_, WM_LBUTTONDBLCLK);
                                 break;
                             case QSystemTrayIcon::MiddleClick:
                                 Notify(id_, WM_MBUTTONDOWN);
                                 Notify(id_, WM_MBUTTONUP);
                                 break;
                             case QSystemTrayIcon::Context:
                                 Notify(id_, WM_RBUTTONDOWN);
                                 Notify(id_, WM_RBUTTONUP);
                                 break;
                             default:
                                 break;
                             }
                         });
        Apply(data);
        icon_->show();
        return true;
    case NIM_MODIFY:
        if (!icon_ || data.uID != id_)
            return false;
        Apply(data);
        return true;
    case NIM_DELETE:
        if (!icon_ || data.uID != id_)
            return false;
        // No balloon notification follows a delete: the timer is gone, and the connections and
        // queued reports end with icon_.
        balloon_timer_.reset();
        icon_.reset();
        balloon_shown_ = false;
        return true;
    default:
        return false;
    }
}

int TaskbarCreatedMessage()
{
    // Kept from the first call, since registerEventType gives a new number each time.
    static const int number = QEvent::registerEventType();
    return number;
}

void BroadcastTaskbarCreated()
{
    const auto type = static_cast<QEvent::Type>(TaskbarCreatedMessage());
    // postEvent takes ownership and deletes the event after delivery, so each window needs one of
    // its own.
    for (QWidget* window : QApplication::topLevelWidgets())
        QCoreApplication::postEvent(window, new QEvent(type));
}
