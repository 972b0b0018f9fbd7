// A picture drawn by the platform's drawing layer as a Qt image, for the
// windows that show pages drawn with the printing code.
#pragma once

#include <QImage>

namespace platform {
class TBitmap;
}

namespace desktop {

// The bitmap as it looks on white paper (RGB32); a null image when empty.
QImage QImageFromBitmap(const platform::TBitmap& bitmap);

} // namespace desktop
