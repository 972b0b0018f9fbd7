// The flags of a window that belongs to the window that raised it (its Qt
// parent): the window system keeps it in front of its owner (it is
// transient for it, as a dialog is; a plain top-level window would not be)
// while it keeps the caption buttons of a window of its own.
#pragma once

#include <Qt>

namespace desktop {

inline constexpr Qt::WindowFlags kOwnedWindowFlags = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                                     Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint;

} // namespace desktop
