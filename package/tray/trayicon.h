// Tray icons: TTrayIcon, an icon of the desktop's notification area with
// its hint, visibility, pop-up menu and the mouse action that restores the
// application; TExtTrayIcon adds balloon tips with a title, a text and an
// icon kind, shown and hidden on request, with events when the shell shows
// or removes the balloon.
//
// Both talk to the notification area through a TTrayShell (the desktop's
// own unless another is given) and get its notifications in DoMessage, on
// the user-interface thread.
#pragma once

#include "package/tray/trayshell.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>

class QMenu;

using TNotifyEvent = std::function<void(QObject* sender)>;

// Which mouse action on the icon restores the application.
enum TRestoreOn : int {
    imClick = 0,
    imDoubleClick = 1,
    imMouseDown = 2,
    imMouseUp = 3,
    imLeftClickUp = 4,
    imLeftDoubleClick = 5,
    imRightClickUp = 6,
    imRightDoubleClick = 7,
};

class TTrayIcon : public QObject {
    Q_OBJECT
public:
    // shell: the notification area to use; null for the desktop's own.
    explicit TTrayIcon(QObject* owner = nullptr, std::unique_ptr<TTrayShell> shell = nullptr);
    ~TTrayIcon() override;

    // Shown in the notification area (added when set, removed when cleared).
    bool Visible() const { return visible_; }
    void SetVisible(bool value);
    // 1253 text, at most 127 characters shown.
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& value);
    const QIcon& Icon() const { return data_.hIcon; }
    void SetIcon(const QIcon& value);
    // Popped up at the mouse on a right click; not owned.
    QMenu* PopupMenu() const { return popup_; }
    void SetPopupMenu(QMenu* menu) { popup_ = menu; }
    TRestoreOn RestoreOn() const { return restore_on_; }
    void SetRestoreOn(TRestoreOn value) { restore_on_ = value; }

    // Brings the application's main form back (shown, raised, active) and
    // fires OnRestore.
    void Restore();
    TNotifyEvent OnRestore;

    // Handles a message of the shell for the icon: a right button up pops the
    // menu up.
    virtual void DoMessage(TMessage& message);

protected:
    TTrayShell& Shell() { return *shell_; }
    // The record of the icon as the shell last got it.
    NOTIFYICONDATA data_;

private:
    std::unique_ptr<TTrayShell> shell_;
    bool visible_ = false;
    std::string hint_;
    QMenu* popup_ = nullptr;
    TRestoreOn restore_on_ = imDoubleClick;
};

enum TBalloonIcon : int {
    biNone = 0,
    biInfo = 1,
    biWarning = 2,
    biError = 3,
    biIconMask = 4,
    biNoSound = 5,
};

// The shell's balloon icon flag of each TBalloonIcon.
extern const unsigned BalloonIconValues[6];

class TExtTrayIcon : public TTrayIcon {
    Q_OBJECT
public:
    explicit TExtTrayIcon(QObject* owner = nullptr, std::unique_ptr<TTrayShell> shell = nullptr);

    // 1253 texts; a balloon already shown keeps its texts.
    const std::string& BalloonTitle() const { return balloon_title_; }
    void SetBalloonTitle(const std::string& value);
    const std::string& BalloonText() const { return balloon_text_; }
    void SetBalloonText(const std::string& value);
    TBalloonIcon BalloonIcon() const { return balloon_icon_; }
    void SetBalloonIcon(TBalloonIcon value);

    // True from the shell's report that the balloon is shown until it
    // reports it hidden, timed out or clicked.
    bool BalloonVisible() const { return balloon_visible_; }
    void SetBalloonVisible(bool value);

    // Shows the balloon (the text cut to 255 characters, the title to 63)
    // when the icon is visible, then fires OnShowBalloon; nothing while the
    // icon is hidden.
    void ShowBalloon();
    // Takes the balloon away when the icon is visible.
    void HideBalloon();

    TNotifyEvent OnShowBalloon;
    TNotifyEvent OnHideBalloon;

    // Balloon notifications and the restoring mouse action; everything else
    // goes to TTrayIcon.
    void DoMessage(TMessage& message) override;

private:
    std::string balloon_title_;
    std::string balloon_text_;
    TBalloonIcon balloon_icon_ = biInfo;
    bool balloon_visible_ = false;
};
