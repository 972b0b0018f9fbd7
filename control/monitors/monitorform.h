// What the two file monitor windows share: the list, the bottom panel with
// its buttons and countdown label, the 30-second pass timer and the
// 1-second label timer, and the worker thread that lives while the window
// is shown. Each window supplies its pass, its label and its buttons.
#pragma once

#include "control/monitors/monitorthread.h"

#include <QWidget>

#include <memory>
#include <string>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QTimer;
class QTreeWidget;

// The plain message box with OK and Cancel, captioned with the
// application's title; true for OK. Nobody to ask: false.
bool AskOkCancel(const std::string& text);

class TMonitorForm : public QWidget {
public:
    // Requests a pass, making the thread first when there is none.
    void Timer1Timer();
    // The pass timer's tick: a pass, and (as the window wants) the
    // countdown anew.
    void Timer1Tick();
    // Refresh: the pass timer starts anew, a pass is asked for, and the
    // countdown is 30 seconds.
    void BitBtnReClick();
    // The label's tick.
    void TimerSecTimer();
    // True while the thread runs (the window is shown).
    bool HasThread() const { return thread_ != nullptr; }
    // True when a thread runs and has no pass asked for or running.
    bool IsIdle() const { return thread_ && thread_->IsIdle(); }

    QTreeWidget* ListView1;
    QPushButton* BitBtnRe;
    QPushButton* BitBtnDrop;
    QLabel* LabelSec;
    QTimer* Timer1;
    QTimer* TimerSec;

protected:
    TMonitorForm(QWidget* parent, const char* caption, int width, int height);
    ~TMonitorForm() override;

    // A button of the bottom panel, in order.
    QPushButton* AddButton(const char* text, const char* hint);
    // The pass the thread runs.
    virtual cMONITORTHREAD::cPASS Pass() = 0;
    // The label's text at a tick (lowers the countdown).
    virtual std::string TickLabel() = 0;
    // Sets the countdown.
    virtual void SetCountdown(int seconds) = 0;
    // True when the pass timer's tick restarts the countdown.
    virtual bool TimerRestartsCountdown() const = 0;

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    // Stops the timers and the thread; the most derived window calls it
    // from its destructor (without serving events), before its own members
    // go.
    void StopThread(bool serve_events = true);

private:
    std::unique_ptr<cMONITORTHREAD> thread_;
    QHBoxLayout* panel_;
};
