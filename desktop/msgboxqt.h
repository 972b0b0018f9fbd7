// The message box of the desktop programs: what ShowMsgBox shows once a
// DesktopApplication has installed it. A QMessageBox with the Windows
// message box's buttons (MB_OK ... MB_RETRYCANCEL), icon, default button
// and MB_TOPMOST; the text is shown as plain text.
#pragma once

#include "platform/proc/application.h"

#include <string>

class QWidget;

namespace desktop {

// The handle by which a window owns message boxes (ShowMsgBox with an
// owner): the handle of the widget's window.
platform::HWND WindowHandle(QWidget* widget);

// The window a box belongs to: the window of owner when it is one of this
// program's windows and shown; else the window the operator works in (the
// modal dialog that runs, else the active window), else the main form while
// it is shown; null when there is none of those.
QWidget* MessageBoxParent(platform::HWND owner);

// Shows text and caption (1253) in front of the window it belongs to
// (MessageBoxParent, its Qt parent) and returns the button pressed (IDOK
// ...). A box closed without a button answers IDCANCEL when it has a
// Cancel button, IDOK when it has only OK, else its default button.
int QtMessageBox(platform::HWND owner, const std::string& text, const std::string& caption,
                 unsigned flags);

} // namespace desktop
