/*
 * Copies a platform bitmap pixel by pixel into a new 32-bit Qt image, swapping the colour byte
 * order on the way.
 */
#include "desktop/bitmapimage.h"

#include "platform/gfx/bitmap.h"

namespace desktop {

QImage QImageFromBitmap(const platform::TBitmap& bitmap)
{
    if (bitmap.Empty())
        return QImage();
    QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_RGB32);
    for (int y = 0; y < bitmap.Height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < bitmap.Width(); ++x) {
            const platform::COLORREF c = bitmap.GetPixel(x, y); // 0x00BBGGRR
            // Red sits in the low byte: 0x000000FF gives qRgb(255, 0, 0), pure red.
            row[x] = qRgb(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                          static_cast<int>((c >> 16) & 0xFF));
        }
    }
    return image;
}

} // namespace desktop
