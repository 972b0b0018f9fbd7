// TTaskbarCreationNotifier tells the application when the desktop's
// notification area has been created anew (a panel that restarted), so
// that it can add its tray icon again: OnTaskbarCreated fires, with the
// main form as sender, whenever the main form gets the "TaskbarCreated"
// event (TaskbarCreatedMessage). The notifier watches the notification
// area and broadcasts that event when it comes back.
//
// The main form is desktop::MainForm(); the notifier hooks it (an event
// filter in place of a subclassed window procedure) at the first idle
// moment after it exists, once, and unhooks it when destroyed. User-
// interface thread only.
#pragma once

#include <QObject>

#include <functional>

class QTimer;
class QWidget;

class TTaskbarCreationNotifier : public QObject {
    Q_OBJECT
public:
    explicit TTaskbarCreationNotifier(QObject* owner = nullptr);
    ~TTaskbarCreationNotifier() override;

    // The event number of "TaskbarCreated".
    const int TaskbarCreatedMessage;

    std::function<void(QObject* sender)> OnTaskbarCreated;

    // The idle handler: hooks the main form once it exists.
    void IdleEvent(bool& done);
    // The main form, once hooked.
    QWidget* HookedForm() const { return main_form_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTimer* idle_;
    QTimer* watch_;
    QWidget* main_form_ = nullptr;
    bool tray_available_ = false;
};
