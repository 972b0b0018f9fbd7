// The message box of the desktop programs: what ShowMsgBox shows once a
// DesktopApplication has installed it. A QMessageBox with the Windows
// message box's buttons (MB_OK ... MB_RETRYCANCEL), icon, default button
// and MB_TOPMOST; the text is shown as plain text.
#pragma once

#include "platform/proc/application.h"

#include <string>

namespace desktop {

// Shows text and caption (1253) and returns the button pressed (IDOK ...).
// A box closed without a button answers IDCANCEL when it has a Cancel
// button, IDOK when it has only OK, else its default button.
int QtMessageBox(platform::HWND owner, const std::string& text, const std::string& caption,
                 unsigned flags);

} // namespace desktop
