// What the two designer views share: the page picture in its scroll box,
// and their window size kept per user under the program's settings key.
#pragma once

#include <Qt>

#include <functional>

namespace platform {
class TRegistry;
}
class QEvent;
class QLabel;
class QPoint;
class QScrollArea;
class QWidget;

// A scroll box holding the page picture; the picture's mouse events go to
// owner's event filter and its pop-up comes with the right button's release.
QLabel* MakePagePicture(QWidget* owner, QScrollArea*& scroll);

// Opens (creating it) the program's settings key under the user's hive;
// false, after "Could not open registry!" when complain, when it cannot.
bool OpenUserSettingsKey(platform::TRegistry& reg, QWidget* form, bool complain = true);

// The size kept as "%d;%d" (width;height) in the per-user value: applied
// when both are positive; "Could not open registry!" when the key cannot
// be opened; other registry failures are swallowed.
void RestoreFormSize(QWidget* form, const char* value_name);
void StoreFormSize(QWidget* form, const char* value_name);

// The picture's mouse, in its pixels; the pop-up comes with the right
// button's release (after a band drawn with it).
struct cPICTUREMOUSE {
    std::function<void(int x, int y, Qt::MouseButton button, Qt::KeyboardModifiers mods)> Press;
    std::function<void(int x, int y, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods)> Move;
    std::function<void()> Release;
    std::function<void(const QPoint& global)> ContextMenu;
};
// True when the event was a mouse event of the picture, handed on.
bool HandlePictureMouse(QEvent* event, const cPICTUREMOUSE& mouse);

// "Delete all selected objects (%d)?" with OK and Cancel; true on OK.
bool AskDeleteSelected(QWidget* form, int count);
