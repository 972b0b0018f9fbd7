// Pictures of windows, so that a person can look at what a test showed:
// the widget as it is drawn now (QWidget::grab), saved as PNG.
#pragma once

#include <string>

class QWidget;

namespace desktop {

// Saves the widget's picture as "<name>.png" in $ORVIK_TEST_OUT (the
// current folder when unset); the file's path, or "" when it could not be
// saved.
std::string SaveWindowPicture(QWidget* widget, const std::string& name);

} // namespace desktop
