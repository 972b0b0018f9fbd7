// What the two designer views share: the page picture in its scroll box,
// and their window size kept per user under the program's settings key.
#pragma once

namespace platform {
class TRegistry;
}
class QLabel;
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
