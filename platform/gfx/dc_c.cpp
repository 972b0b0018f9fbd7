/*
 * Turns C calls on an opaque handle into drawing on the device context behind it. Every call first
 * resolves its handle through TDCBridge, and with a null handle, a null context or no cairo page
 * to draw on it draws nothing. Rectangles go straight to cairo, text through the shared text
 * engine under its lock, and pixels through a temporary bitmap. The push and pop of transforms
 * share the handle's count, which keeps cairo's saves and restores in pairs.
 */
#include "platform/gfx/dc_c.h"

#include "platform/gfx/dc_device.h"
#include "platform/gfx/dc_text.h"
#include "platform/base/text.h"

#include <cmath>
#include <cstring>

namespace platform {

struct TDCBridge {
    static TDeviceContext* Dc(orvik_dc* handle) { return handle ? handle->dc : nullptr; }

    static cairo_t* Cr(orvik_dc* handle)
    {
        TDeviceContext* dc = Dc(handle);
        return dc ? dc->Cairo() : nullptr;
    }

    static double TextOut(orvik_dc* handle, double x, double baseline, const char* utf8, const char* face,
                          double height, int weight, unsigned color, int align)
    {
        TDeviceContext* dc = Dc(handle);
        if (!dc || !utf8 || !(height > 0) || !std::isfinite(height))
            return -1;
        LOGFONT font;
        // Resolve takes a negative height as the em size and a positive one as the whole cell, so
        // 33.6 becomes -34 and gives a 34 pixel em.
        font.lfHeight = -static_cast<std::int32_t>(std::lround(height));
        font.lfWeight = weight;
        if (!SetFaceName(font, Utf8ToCp1253(face && *face ? face : "Arial")))
            SetFaceName(font, "Arial");
        // Held until the return: f and layout belong to the engine, and another thread's Resolve
        // or Line could free them.
        TTextLock lock;
        const TResolvedFont& f = dc->text_->Resolve(font, dc->setup_.ResY);
        PangoLayout* layout = dc->text_->Line(f, utf8);
        const double width = dc->text_->Width(f, layout);
        // The width is already measured, so it is returned even without a page.
        if (cairo_t* cr = dc->Cairo()) {
            const unsigned horizontal = align == 1 ? TA_CENTER : align == 2 ? TA_RIGHT : TA_LEFT;
            dc->text_->Draw(cr, f, layout, x, baseline, horizontal | TA_BASELINE, 0, nullptr, color & 0xFFFFFF);
        }
        return width;
    }

    static void DrawPixels(orvik_dc* handle, const unsigned* pixels, int width, int height, int stride,
                           double left, double top, double right, double bottom)
    {
        TDeviceContext* dc = Dc(handle);
        // Rows may be padded but not overlap: 3 pixels need a stride of at least 12, and with 16
        // the last 4 bytes of each row are skipped.
        if (!dc || !pixels || width <= 0 || height <= 0 || stride < width * 4)
            return;
        TBitmap bitmap(width, height);
        if (bitmap.Empty())
            return;
        cairo_surface_t* s = bitmap.Surface();
        // cairo requires a flush before its pixels are touched directly and mark_dirty afterwards.
        cairo_surface_flush(s);
        unsigned char* data = cairo_image_surface_get_data(s);
        const int out_stride = cairo_image_surface_get_stride(s);
        for (int y = 0; y < height; ++y) {
            const auto* in = reinterpret_cast<const unsigned char*>(pixels) + static_cast<std::size_t>(y) * stride;
            auto* out = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * out_stride);
            std::memcpy(out, in, static_cast<std::size_t>(width) * 4);
            for (int x = 0; x < width; ++x)
                out[x] |= 0xFF000000u;
        }
        cairo_surface_mark_dirty(s);
        // The factors are the page size of one source pixel: 25 pixels across a width of 100 give
        // 4.
        dc->DrawBitmapPattern(bitmap, (right - left) / width, 0, 0, (bottom - top) / height, left, top, false);
    }
};

} // namespace platform

using platform::TDCBridge;

extern "C" {

int orvik_dc_get_device_caps(orvik_dc* dc, int index)
{
    platform::TDeviceContext* d = TDCBridge::Dc(dc);
    return d ? d->GetDeviceCaps(index) : 0;
}

void orvik_dc_fill_rect(orvik_dc* dc, double left, double top, double right, double bottom, unsigned int color)
{
    cairo_t* cr = TDCBridge::Cr(dc);
    // Written as negated comparisons so that NaN is turned away along with empty and reversed
    // rectangles.
    if (!cr || !(right > left) || !(bottom > top))
        return;
    cairo_save(cr);
    platform::SetCairoColor(cr, color);
    cairo_rectangle(cr, left, top, right - left, bottom - top);
    cairo_fill(cr);
    cairo_restore(cr);
}

double orvik_dc_text_out(orvik_dc* dc, double x, double baseline, const char* utf8, const char* face, double height,
                         unsigned int color, int align)
{
    return TDCBridge::TextOut(dc, x, baseline, utf8, face, height, platform::FW_NORMAL, color, align);
}

double orvik_dc_text_out_weight(orvik_dc* dc, double x, double baseline, const char* utf8, const char* face,
                                double height, int weight, unsigned int color, int align)
{
    return TDCBridge::TextOut(dc, x, baseline, utf8, face, height, weight, color, align);
}

void orvik_dc_draw_pixels(orvik_dc* dc, const unsigned int* pixels, int width, int height, int stride, double left,
                          double top, double right, double bottom)
{
    TDCBridge::DrawPixels(dc, pixels, width, height, stride, left, top, right, bottom);
}

void orvik_dc_push_transform(orvik_dc* dc, double x, double y, double angle)
{
    cairo_t* cr = TDCBridge::Cr(dc);
    if (!cr || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(angle))
        return;
    cairo_save(cr);
    cairo_translate(cr, x, y);
    // With y pointing down cairo turns clockwise for positive angles, hence the minus: 90 becomes
    // -pi/2 and text runs up the page.
    cairo_rotate(cr, -angle * M_PI / 180.0);
    ++dc->pushed;
}

void orvik_dc_pop_transform(orvik_dc* dc)
{
    cairo_t* cr = TDCBridge::Cr(dc);
    // A restore without its own save would undo someone else's state or put the cairo context into
    // a lasting error.
    if (!cr || dc->pushed <= 0)
        return;
    cairo_restore(cr);
    --dc->pushed;
}

} // extern "C"
