/*
 * Pulls a window back into its screen's work area, one step per timer tick. KeepFormInWorkArea
 * enters a timer in a table shared by this code; each tick computes the wanted rectangle with
 * FitIntoWorkArea and applies it to the form. The entry goes away when a step changes nothing,
 * when the form is gone or when there is no screen. The table has no lock, so calls belong on the
 * GUI thread.
 */
#include "control/widgets/workarea.h"

#include "platform/proc/application.h"
#include "support/environ/msgbox.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <map>

namespace {

constexpr int kTickMs = 200;
constexpr int kMinimumSize = 100;

// Timer id -> the form it watches. A QPointer becomes null when its form
// is destroyed, so the table learns of it without the form telling.
struct cWORKAREATIMER {
    // Created without a parent, so it lives until KillTimer releases it.
    QTimer* Timer;
    QPointer<QWidget> Form;
};
std::map<int, cWORKAREATIMER>& Timers()
{
    static std::map<int, cWORKAREATIMER> timers;
    return timers;
}

void KillTimer(int id)
{
    auto found = Timers().find(id);
    if (found == Timers().end())
        return;
    found->second.Timer->stop();
    // KillTimer runs inside this timer's own timeout signal; deleting the sender there directly
    // would pull it away under Qt, so the deletion waits for the event loop.
    found->second.Timer->deleteLater();
    Timers().erase(found);
}

void WorkAreaTimerProc(int id)
{
    auto found = Timers().find(id);
    if (found == Timers().end() || !found->second.Form) {
        KillTimer(id);
        return;
    }
    QWidget* form = found->second.Form;
    QScreen* screen = form->screen() ? form->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        // Ended before the message is shown, so that no further tick can repeat it.
        KillTimer(id);
        ShowMsgBox("SystemParametersInfo() error 0", platform::MB_ICONWARNING | platform::MB_TOPMOST);
        return;
    }
    // The window's outer edges, its frame included, are what must lie
    // inside; the frame's own size stays.
    const QRect outer = form->frameGeometry();
    const cWORKAREAFIT fit = FitIntoWorkArea(outer, screen->availableGeometry());
    // This also ends the timer for a form that still sticks out but is down to the minimum size.
    if (!fit.Changed) {
        KillTimer(id);
        return;
    }
    form->move(fit.Rect.topLeft());
    // resize() takes the size without the frame, so only the change of the outer size is applied:
    // inner 300, outer 310, fitted 250 gives 300 + 250 - 310 = 240.
    form->resize(form->width() + fit.Rect.width() - outer.width(), form->height() + fit.Rect.height() - outer.height());
}

} // namespace

cWORKAREAFIT FitIntoWorkArea(const QRect& form, const QRect& area)
{
    int left = form.left(), top = form.top(), width = form.width(), height = form.height();
    bool changed = false;
    // The left edge moves before the width is checked, so the width is measured from the new
    // place: left -100 and width 900 in an area from 0 to 800 give left 0, width 800.
    if (left < area.left()) {
        left = area.left();
        changed = true;
    }
    // QRect's right() is the last pixel inside: x + width - 1.
    if (left + width > area.left() + area.width()) {
        width = std::max(area.left() + area.width() - left, kMinimumSize);
        // Compared with the old width, because a form held at the minimum would otherwise report a
        // change at each tick and its timer would not end.
        changed = changed || width != form.width();
    }
    if (top < area.top()) {
        top = area.top();
        changed = true;
    }
    if (top + height > area.top() + area.height()) {
        height = std::max(area.top() + area.height() - top, kMinimumSize);
        changed = changed || height != form.height();
    }
    return {QRect(left, top, width, height), changed};
}

void KeepFormInWorkArea(QWidget* form)
{
    if (!form)
        return;
    auto* timer = new QTimer;
    static int next_id = 0;
    const int id = ++next_id;
    Timers()[id] = {timer, form};
    // The lambda keeps the id and not the form, so each tick has to go through the table and its
    // guarded pointer.
    QObject::connect(timer, &QTimer::timeout, [id] { WorkAreaTimerProc(id); });
    timer->start(kTickMs);
}

std::size_t WorkAreaTimerCount()
{
    return Timers().size();
}
