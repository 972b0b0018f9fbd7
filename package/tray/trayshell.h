// The notification area of the desktop as the tray icons speak to it, in
// the terms of the Windows shell: the notify-icon record, the calls that
// add, change and remove an icon, and the notifications that come back to
// the icon's handler as messages. TTrayShell is the seam: the desktop's own
// (TQtTrayShell, on QSystemTrayIcon) or a stand-in of a test.
#pragma once

#include <QIcon>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QSystemTrayIcon;
class QTimer;

// Shell_NotifyIcon messages.
enum : unsigned { NIM_ADD = 0, NIM_MODIFY = 1, NIM_DELETE = 2 };
// Parts of the record a call carries.
enum : unsigned { NIF_MESSAGE = 0x1, NIF_ICON = 0x2, NIF_TIP = 0x4, NIF_INFO = 0x10 };
// Balloon icon flags.
enum : unsigned {
    NIIF_NONE = 0,
    NIIF_INFO = 1,
    NIIF_WARNING = 2,
    NIIF_ERROR = 3,
    NIIF_ICON_MASK = 15,
    NIIF_NOSOUND = 16,
};
// The icon's notification message (WM_USER + 1); its wParam is the icon's
// identifier and its lParam the notification.
constexpr unsigned WM_TRAYNOTIFY = 0x400 + 1;
// Balloon notifications.
enum : unsigned {
    NIN_BALLOONSHOW = 0x400 + 2,
    NIN_BALLOONHIDE = 0x400 + 3,
    NIN_BALLOONTIMEOUT = 0x400 + 4,
    NIN_BALLOONUSERCLICK = 0x400 + 5,
};
// Mouse notifications.
enum : unsigned {
    WM_MOUSEMOVE = 0x200,
    WM_LBUTTONDOWN = 0x201,
    WM_LBUTTONUP = 0x202,
    WM_LBUTTONDBLCLK = 0x203,
    WM_RBUTTONDOWN = 0x204,
    WM_RBUTTONUP = 0x205,
    WM_RBUTTONDBLCLK = 0x206,
    WM_MBUTTONDOWN = 0x207,
    WM_MBUTTONUP = 0x208,
    WM_MBUTTONDBLCLK = 0x209,
};

// The notify-icon record in its version with balloon fields (488 bytes as
// the shell counts it). Texts are code page 1253, each at most its field's
// size less the terminator.
struct NOTIFYICONDATA {
    std::uint32_t cbSize = 488;
    std::uint32_t uID = 0;
    std::uint32_t uFlags = 0;
    std::uint32_t uCallbackMessage = WM_TRAYNOTIFY;
    QIcon hIcon;
    std::string szTip;       // 128
    std::string szInfo;      // 256
    std::string szInfoTitle; // 64
    std::uint32_t dwInfoFlags = NIIF_NONE;
};

// A message to a window procedure.
struct TMessage {
    unsigned Msg = 0;
    std::uintptr_t WParam = 0;
    std::intptr_t LParam = 0;
    std::intptr_t Result = 0;
};

class TTrayShell {
public:
    virtual ~TTrayShell() = default;
    // Shell_NotifyIcon: true when the shell took the call.
    virtual bool NotifyIcon(unsigned message, const NOTIFYICONDATA& data) = 0;
    // Where the shell sends the icon's notifications.
    void SetReceiver(std::function<void(TMessage&)> receiver) { receiver_ = std::move(receiver); }

protected:
    // Delivers a notification of the icon id to the receiver.
    void Notify(std::uint32_t id, unsigned notification);

private:
    std::function<void(TMessage&)> receiver_;
};

// The desktop's notification area through QSystemTrayIcon, one icon per
// shell object. A balloon is a tray message; the desktop reports only its
// clicks, so its showing is reported when it is asked for and its time-out
// after the time the message is shown.
class TQtTrayShell : public TTrayShell {
public:
    TQtTrayShell();
    ~TQtTrayShell() override;
    bool NotifyIcon(unsigned message, const NOTIFYICONDATA& data) override;

    // How long a balloon is shown.
    static constexpr int kBalloonMs = 10000;

private:
    void Apply(const NOTIFYICONDATA& data);

    std::unique_ptr<QSystemTrayIcon> icon_;
    std::unique_ptr<QTimer> balloon_timer_;
    std::uint32_t id_ = 0;
    bool balloon_shown_ = false;
};

// The message number of "TaskbarCreated", which every top-level window gets
// (as an event of that type) when the notification area has come (back),
// so that applications add their icons again: the same number for the whole
// process.
int TaskbarCreatedMessage();
// Posts that event to every top-level window of the application.
void BroadcastTaskbarCreated();
