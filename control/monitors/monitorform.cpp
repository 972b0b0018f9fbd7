/*
 * Runs the life of a monitor window around one worker thread. Showing the window makes the thread,
 * asks for a pass and starts both timers. Ticks of Timer1 and the Refresh button then ask for
 * further passes, while TimerSec renews the label. Closing or hiding the window ends in
 * StopThread, and the next show builds a new thread. The derived window supplies the pass and
 * keeps the countdown, so nothing here touches the rows.
 */
#include "control/monitors/monitorform.h"

#include "desktop/ownedwindow.h"
#include "desktop/qtext.h"
#include "platform/proc/application.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QCloseEvent>
#include <QHideEvent>
#include <QShowEvent>

bool AskOkCancel(const std::string& text)
{
    platform::Application& app = platform::App();
    // Without a presenter the answer counts as Cancel, so a deletion guarded by this question does
    // not happen.
    if (!app.Presenter)
        return false;
    return app.Presenter(app.MainWindow, text, app.Title, platform::MB_OKCANCEL) == platform::IDOK;
}

TMonitorForm::TMonitorForm(QWidget* parent, const char* caption, int width, int height) : QWidget(parent)
{
    // In front of the main window that opens it, never under it.
    setWindowFlags(desktop::kOwnedWindowFlags);
    setWindowTitle(QString::fromLatin1(caption));
    resize(width, height);

    ListView1 = new QTreeWidget(this);
    ListView1->setRootIsDecorated(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setAllColumnsShowFocus(true);
    ListView1->setStyleSheet(QStringLiteral("QTreeView::item { border-right: 1px solid #d0d0d0; "
                                            "border-bottom: 1px solid #d0d0d0; }"));

    auto* bottom = new QWidget(this);
    auto* panel = new QHBoxLayout(bottom);
    panel->setContentsMargins(4, 4, 4, 4);
    // The buttons have a layout of their own, so those a derived window adds later still come
    // before the label.
    panel_ = new QHBoxLayout;
    panel->addLayout(panel_);
    BitBtnRe = AddButton("Refresh", "(R)efresh");
    BitBtnDrop = AddButton("Delete", "(D)elete");
    LabelSec = new QLabel(bottom);
    panel->addSpacing(12);
    panel->addWidget(LabelSec, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ListView1, 1);
    layout->addWidget(bottom);

    Timer1 = new QTimer(this);
    Timer1->setInterval(30000);
    TimerSec = new QTimer(this);
    TimerSec->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Tick(); });
    connect(TimerSec, &QTimer::timeout, this, [this] { TimerSecTimer(); });
    connect(BitBtnRe, &QPushButton::clicked, this, [this] { BitBtnReClick(); });
}

TMonitorForm::~TMonitorForm()
{
    // The derived destructor has normally stopped the thread already, and this call then finds
    // none.
    StopThread(false);
}

QPushButton* TMonitorForm::AddButton(const char* text, const char* hint)
{
    auto* button = new QPushButton(QString::fromLatin1(text));
    button->setToolTip(QString::fromLatin1(hint));
    // The button is made without a parent; adding it to panel_, which lies inside the layout of
    // the bottom widget, gives it that parent and so its owner.
    panel_->addWidget(button);
    return button;
}

void TMonitorForm::Timer1Timer()
{
    if (!thread_)
        thread_ = std::make_unique<cMONITORTHREAD>(Pass());
    // A request is only a flag: several made during one pass lead to a single further pass.
    thread_->RequestPass();
}

void TMonitorForm::Timer1Tick()
{
    Timer1Timer();
    // The timer counts milliseconds and the countdown seconds: 30000 / 1000 = 30.
    if (TimerRestartsCountdown())
        SetCountdown(Timer1->interval() / 1000);
}

void TMonitorForm::BitBtnReClick()
{
    Timer1->stop();
    Timer1Timer();
    Timer1->start();
    SetCountdown(Timer1->interval() / 1000);
}

void TMonitorForm::TimerSecTimer()
{
    LabelSec->setText(desktop::QFrom1253(TickLabel()));
}

void TMonitorForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A spontaneous event comes from the window system, as when a minimized window is restored;
    // the thread and timers were left running then.
    if (event->spontaneous())
        return;
    Timer1Timer();
    Timer1->start();
    SetCountdown(Timer1->interval() / 1000);
    TimerSec->start();
    // The label is filled at once instead of after the first second, and the countdown must be set
    // before this.
    TimerSecTimer();
}

void TMonitorForm::closeEvent(QCloseEvent* event)
{
    // The hide that follows a close calls StopThread again, which then finds no thread.
    StopThread();
    QWidget::closeEvent(event);
}

void TMonitorForm::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        StopThread();
}

void TMonitorForm::StopThread(bool serve_events)
{
    // The timers stop first: Stop may serve events, and a tick served there would ask for another
    // pass.
    Timer1->stop();
    TimerSec->stop();
    if (thread_) {
        thread_->Stop(serve_events);
        // A stopped thread cannot be started again, so it is dropped and Timer1Timer makes a new
        // one when needed.
        thread_.reset();
    }
}
