/*
 * Turns changes to a tray icon into calls on a notify-icon record, and the shell's notifications
 * into a restored main form, a pop-up menu or balloon events. The hint and icon setters edit the
 * shared record data_ and send it only while the icon is visible; a later NIM_ADD hands over what
 * was gathered. The shell takes just the fields uFlags names, so the flags have to be right before
 * each NotifyIcon. Notifications arrive through the receiver in the virtual DoMessage, where
 * TExtTrayIcon looks first and leaves the rest to TTrayIcon.
 */
#include "package/tray/trayicon.h"

#include "desktop/application.h"

#include <QCursor>
#include <QMenu>
#include <QWidget>

// Indexed by TBalloonIcon, so the order must follow that enum: biError is 3 and picks NIIF_ERROR.
const unsigned BalloonIconValues[6] = {NIIF_NONE, NIIF_INFO, NIIF_WARNING, NIIF_ERROR, NIIF_ICON_MASK, NIIF_NOSOUND};

namespace {

// Each icon of the process has an identifier of its own.
std::uint32_t NextIconId()
{
    static std::uint32_t next = 0;
    return ++next;
}

// Whether a mouse notification restores the application for the setting.
bool RestoresOn(TRestoreOn setting, unsigned notification)
{
    switch (setting) {
    case imClick:
    case imMouseDown:
        return notification == WM_LBUTTONDOWN || notification == WM_MBUTTONDOWN || notification == WM_RBUTTONDOWN;
    case imDoubleClick:
        return notification == WM_LBUTTONDBLCLK || notification == WM_RBUTTONDBLCLK ||
               notification == WM_MBUTTONDBLCLK;
    case imMouseUp:
        return notification == WM_LBUTTONUP || notification == WM_RBUTTONUP || notification == WM_MBUTTONUP;
    case imLeftClickUp:
        return notification == WM_LBUTTONUP;
    case imLeftDoubleClick:
        return notification == WM_LBUTTONDBLCLK;
    case imRightClickUp:
        return notification == WM_RBUTTONUP;
    case imRightDoubleClick:
        return notification == WM_RBUTTONDBLCLK;
    }
    // Reached by a value outside the enum, which restores on nothing.
    return false;
}

} // namespace

TTrayIcon::TTrayIcon(QObject* owner, std::unique_ptr<TTrayShell> shell)
    : QObject(owner), shell_(shell ? std::move(shell) : std::make_unique<TQtTrayShell>())
{
    data_.uID = NextIconId();
    data_.uCallbackMessage = WM_TRAYNOTIFY;
    // The lambda holds a bare this, which is why the destructor clears the receiver. The call is
    // virtual, so messages reach TExtTrayIcon::DoMessage once that object is built.
    shell_->SetReceiver([this](TMessage& message) { DoMessage(message); });
}

TTrayIcon::~TTrayIcon()
{
    if (visible_)
        shell_->NotifyIcon(NIM_DELETE, data_);
    shell_->SetReceiver(nullptr);
}

void TTrayIcon::SetVisible(bool value)
{
    if (value == visible_)
        return;
    visible_ = value;
    if (value) {
        // Assigned, not or-ed: this drops the NIF_INFO that HideBalloon leaves in the record of a
        // hidden icon.
        data_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
        shell_->NotifyIcon(NIM_ADD, data_);
    } else {
        shell_->NotifyIcon(NIM_DELETE, data_);
    }
}

void TTrayIcon::SetHint(const std::string& value)
{
    hint_ = value;
    // Hint() keeps the full text while the record gets the cut one: of 130 characters the shell
    // sees 127.
    data_.szTip = value.substr(0, 127);
    if (visible_) {
        // ShowBalloon leaves NIF_INFO and the text in the record; sending them along with a new
        // hint would show the balloon again.
        data_.uFlags = NIF_TIP;
        shell_->NotifyIcon(NIM_MODIFY, data_);
    }
}

void TTrayIcon::SetIcon(const QIcon& value)
{
    data_.hIcon = value;
    if (visible_) {
        data_.uFlags = NIF_ICON;
        shell_->NotifyIcon(NIM_MODIFY, data_);
    }
}

void TTrayIcon::Restore()
{
    if (QWidget* form = desktop::MainForm()) {
        form->showNormal();
        form->raise();
        form->activateWindow();
    }
    if (OnRestore)
        OnRestore(this);
}

void TTrayIcon::DoMessage(TMessage& message)
{
    if (message.Msg != WM_TRAYNOTIFY || message.WParam != data_.uID)
        return;
    if (static_cast<unsigned>(message.LParam) == WM_RBUTTONUP && popup_)
        popup_->popup(QCursor::pos());
}

TExtTrayIcon::TExtTrayIcon(QObject* owner, std::unique_ptr<TTrayShell> shell) : TTrayIcon(owner, std::move(shell))
{
    HideBalloon();
}

void TExtTrayIcon::SetBalloonTitle(const std::string& value)
{
    balloon_title_ = value;
}

void TExtTrayIcon::SetBalloonText(const std::string& value)
{
    balloon_text_ = value;
}

void TExtTrayIcon::SetBalloonIcon(TBalloonIcon value)
{
    balloon_icon_ = value;
}

void TExtTrayIcon::SetBalloonVisible(bool value)
{
    if (value)
        ShowBalloon();
    else
        HideBalloon();
}

void TExtTrayIcon::ShowBalloon()
{
    if (!Visible())
        return;
    data_.cbSize = 488;
    data_.uFlags |= NIF_INFO;
    data_.szInfo = balloon_text_.substr(0, 255);
    data_.szInfoTitle = balloon_title_.substr(0, 63);
    // A number cast from outside the enum, such as 9, becomes biNone, which keeps the index within
    // the table.
    const int icon = balloon_icon_ >= biNone && balloon_icon_ <= biNoSound ? balloon_icon_ : biNone;
    data_.dwInfoFlags = BalloonIconValues[icon];
    Shell().NotifyIcon(NIM_MODIFY, data_);
    if (OnShowBalloon)
        OnShowBalloon(this);
}

void TExtTrayIcon::HideBalloon()
{
    data_.cbSize = 488;
    data_.uFlags |= NIF_INFO;
    data_.szInfo.clear();
    data_.szInfoTitle.clear();
    data_.dwInfoFlags = NIIF_NONE;
    // For a hidden icon, as in the constructor, only the record is reset.
    if (!Visible())
        return;
    // The empty szInfo sent with NIF_INFO removes the balloon; the second call passes the record
    // with that flag cleared.
    Shell().NotifyIcon(NIM_MODIFY, data_);
    data_.uFlags &= ~NIF_INFO;
    Shell().NotifyIcon(NIM_MODIFY, data_);
}

void TExtTrayIcon::DoMessage(TMessage& message)
{
    if (message.Msg != WM_TRAYNOTIFY || message.WParam != data_.uID) {
        TTrayIcon::DoMessage(message);
        return;
    }
    const unsigned notification = static_cast<unsigned>(message.LParam);
    switch (notification) {
    case NIN_BALLOONSHOW:
        balloon_visible_ = true;
        if (OnShowBalloon)
            OnShowBalloon(this);
        return;
    case NIN_BALLOONHIDE:
    case NIN_BALLOONTIMEOUT:
    case NIN_BALLOONUSERCLICK:
        balloon_visible_ = false;
        if (OnHideBalloon)
            OnHideBalloon(this);
        return;
    default:
        // The range 0x201 to 0x209 leaves out WM_MOUSEMOVE (0x200). A restoring action ends here:
        // with imRightClickUp the right button up restores and the menu stays closed, while with
        // imClick the press restores and the release still opens the menu.
        if (notification >= WM_LBUTTONDOWN && notification <= WM_MBUTTONDBLCLK &&
            RestoresOn(RestoreOn(), notification)) {
            Restore();
            return;
        }
        TTrayIcon::DoMessage(message);
    }
}
