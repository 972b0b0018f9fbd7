// Keeping a window inside the screen's work area: a window that its owner
// placed (or the operator dragged) partly outside is pulled back in by a
// timer, every 200 ms, until it lies inside.
#pragma once

#include <QRect>

#include <cstddef>

class QWidget;

// One step of the pull: a left or top edge outside the area moves in; a
// right or bottom edge beyond it shortens the window to reach the area's
// edge, never below 100 pixels. changed tells whether anything moved.
struct cWORKAREAFIT {
    QRect Rect;
    bool Changed = false;
};
cWORKAREAFIT FitIntoWorkArea(const QRect& form, const QRect& work_area);

// Starts the work-area timer for the form. The timer holds a guarded
// reference: a form destroyed while its timer runs ends the timer at its
// next tick, never touched.
void KeepFormInWorkArea(QWidget* form);

// Work-area timers running now.
std::size_t WorkAreaTimerCount();
