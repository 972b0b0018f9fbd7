/*
 * Turns an identifier into a packed text, the text into a Code 128 bitmap, and stretches the
 * bitmap onto the page with a caption below. The caption is derived from the rectangle the symbol
 * really got, so scale and rectangle must be settled before it.
 */
#include "processor/compose/idbarcode.h"

#include "support/environ/environ.h"
#include "support/forms/code128.h"
#include "support/forms/xmlpage.h"

#include <cmath>
#include <exception>

int IdBarcodeScale(double min_width_mm, int res_x, int bitmap_width)
{
    if (bitmap_width <= 0)
        return 1;
    const double needed = min_width_mm / 25.4 * res_x;
    // The quotient is a real number, rounded up once: 30 mm at 600 dpi needs 708.7 pixels, which
    // is 4.4 bitmaps of 161 pixels, so the scale is 5.
    const int scale = static_cast<int>(std::ceil(needed / bitmap_width));
    return scale < 1 ? 1 : scale;
}

void DrawIdBarcode(cPRINTDC& page, const cBAR128INFO& placement, const std::string& my_barcode_x)
{
    const std::string packed = PackDigits64(my_barcode_x);
    LogToEnviron("Encoded " + my_barcode_x + " into " + packed);
    std::unique_ptr<platform::TBitmap> bitmap;
    try {
        bitmap = MakeCode128Bitmap(packed, 1);
    } catch (const std::exception& e) {
        LogToEnviron(std::string("Create bitmap error: ") + e.what());
        return;
    }
    if (!bitmap) {
        LogToEnviron("Failed to create bitmap");
        return;
    }
    if (!page.hDC)
        return;

    // Tenths of a millimetre become pixels, less the offset of the printable area: 200 at 600 dpi
    // is 472.4, and 422 with an offset of 50.
    const int x = static_cast<int>(placement.X * 0.1 / 25.4 * page.ResX - page.OffsetX);
    const int y = static_cast<int>(placement.Y * 0.1 / 25.4 * page.ResY - page.OffsetY);
    const int scale = IdBarcodeScale(placement.MinWidth, page.ResX, bitmap->Width());
    const platform::TRect rect{x, y, x + bitmap->Width() * scale, y + bitmap->Height() * scale};
    page.hDC->StretchDraw(rect, *bitmap);

    cLOCALOBJ caption;
    caption.SetValue("Out_X", std::to_string(placement.X));
    // Back from pixels to tenths of a millimetre, as a text box expects: a symbol 250 pixels high
    // at 600 dpi puts the caption 116 tenths below placement.Y, which is 1.1 symbol heights.
    caption.SetValue("Out_Y",
                     std::to_string(static_cast<int>(rect.Height() * 1.1 * 254 / page.ResY + placement.Y)));
    caption.SetValue("Out_Width", std::to_string(static_cast<int>(rect.Width() * 10 * 25.4 / page.ResX)));
    caption.SetValue("Out_Height", std::to_string(static_cast<int>(rect.Height() * 10 * 0.5 * 25.4 / page.ResY)));
    caption.SetValue("Font", placement.Font);
    caption.SetValue("NoRect", "1");
    page.DrawTextBox(caption, "    " + packed);
}
