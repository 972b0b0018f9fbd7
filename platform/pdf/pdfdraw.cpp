// Drawing on PDF pages: text with Pango, shapes, QR codes and pictures with
// cairo, into the selected page's overlay.
#include "platform/pdf/pdf.h"

#include "platform/pdf/pdfdoc.h"
#include "platform/base/text.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <pango/pangocairo.h>
#include <qrcodegen.hpp>

#include <cmath>

namespace platform {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Strips spaces only, not tabs. Text of nothing but spaces gives an empty string, which
// AddTrueTypeFont refuses as a family name.
std::string TrimBlanks(const std::string& s)
{
    std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return std::string();
    std::size_t e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

// The picture's pixels as a cairo surface. Without keep_alpha the picture
// is laid on white.
cairo_surface_t* SurfaceFromPixbuf(GdkPixbuf* pixbuf, bool keep_alpha)
{
    const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf) && channels == 4;
    // The loop below reads one byte per sample and at least three samples per pixel; other layouts
    // give null.
    if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels < 3)
        return nullptr;
    const bool with_alpha = alpha && keep_alpha;
    cairo_surface_t* surface = cairo_image_surface_create(with_alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, w, h);
    // Cairo returns an error surface instead of null, and that one has to be destroyed too.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    // Direct access to the pixels needs a flush before it and mark_dirty after it, or cairo may
    // work with stale contents.
    cairo_surface_flush(surface);
    const guchar* src = gdk_pixbuf_read_pixels(pixbuf);
    const int src_stride = gdk_pixbuf_get_rowstride(pixbuf);
    unsigned char* dst = cairo_image_surface_get_data(surface);
    const int dst_stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < h; ++y) {
        // Rows can be padded, so both sides step by their stride and not by the width. The offset
        // is computed in ptrdiff_t because row times stride can exceed an int for a large picture.
        const guchar* s = src + static_cast<std::ptrdiff_t>(y) * src_stride;
        auto* d = reinterpret_cast<std::uint32_t*>(dst + static_cast<std::ptrdiff_t>(y) * dst_stride);
        for (int x = 0; x < w; ++x, s += channels) {
            unsigned r = s[0], g = s[1], b = s[2], a = alpha ? s[3] : 255;
            if (with_alpha) {
                // cairo keeps colours multiplied by their alpha.
                r = (r * a + 127) / 255;
                // Adding 127 before the division rounds to the nearest value: 200 at alpha 128
                // gives 25727 / 255, which is 100.
                g = (g * a + 127) / 255;
                b = (b * a + 127) / 255;
            } else if (a != 255) {
                // Mixes the colour with white by its alpha. 200 at alpha 128 gives (25600 + 32385
                // + 127) / 255, which is 227, and the pixel is then opaque.
                r = (r * a + 255 * (255 - a) + 127) / 255;
                g = (g * a + 255 * (255 - a) + 127) / 255;
                b = (b * a + 255 * (255 - a) + 127) / 255;
                a = 255;
            }
            // Cairo defines a pixel as a 32-bit number in the machine's byte order with alpha on
            // top, so it is stored as one word and not byte by byte.
            d[x] = (static_cast<std::uint32_t>(a) << 24) | (r << 16) | (g << 8) | b;
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

} // namespace

// --- Fonts and text -------------------------------------------------------------

int PdfLibrary::AddStandardFont(int number)
{
    static const char* const families[] = {"Liberation Mono", "Liberation Sans", "Liberation Serif"};
    FontSpec face;
    if (number >= 0 && number <= 7) {
        // Number 6 gives family 1, Liberation Sans, and style 2, which is bold and italic.
        face.Family = families[number / 4];
        // Courier and Helvetica: regular, bold, bold oblique, oblique.
        const int style = number % 4;
        face.Bold = style == 1 || style == 2;
        face.Italic = style == 2 || style == 3;
    } else if (number >= 8 && number <= 11) {
        face.Family = families[2];
        // The serif faces run in another order than the first two families: 8 regular, 9 bold, 10
        // italic, 11 both.
        face.Bold = number == 9 || number == 11;
        face.Italic = number == 10 || number == 11;
    } else if (number == 12) {
        face.Family = "Standard Symbols PS";
    } else if (number == 13) {
        face.Family = "D050000L";
    } else {
        return 0;
    }
    fonts_.push_back(face);
    // Font ids are positions in fonts_ plus one, which leaves 0 free for failure and for no font
    // selected. The new font becomes the selected one, and adding the same font twice gives two
    // ids.
    font_ = static_cast<int>(fonts_.size());
    return font_;
}

int PdfLibrary::AddTrueTypeFont(const std::u16string& name, int)
{
    // "Family [Style] {charset}": the character set only told Windows which
    // code page to map; Unicode text needs no such hint.
    std::string text = WideToUtf8(name);
    // The braces are cut off first, then the brackets. "Sans [BoldItalic] {x}" shrinks to "Sans
    // [BoldItalic] ", then to "Sans " with the style taken out, and trimming leaves "Sans".
    std::size_t brace = text.find('{');
    if (brace != std::string::npos)
        text.erase(brace);
    FontSpec face;
    std::size_t bracket = text.find('[');
    if (bracket != std::string::npos) {
        std::size_t close = text.find(']', bracket);
        // Without a closing bracket the rest of the text is the style, so "Sans [Bold" still gives
        // bold.
        std::string style = text.substr(bracket + 1, close == std::string::npos ? std::string::npos : close - bracket - 1);
        // A style that matches none of these names leaves the face regular and is not an error.
        face.Bold = AnsiSameText(style, "Bold") || AnsiSameText(style, "BoldItalic");
        face.Italic = AnsiSameText(style, "Italic") || AnsiSameText(style, "BoldItalic");
        text.erase(bracket);
    }
    face.Family = TrimBlanks(text);
    // Only an empty family is refused. Whether the family is installed is not looked up here;
    // Pango picks a substitute when it draws.
    if (face.Family.empty())
        return 0;
    fonts_.push_back(face);
    font_ = static_cast<int>(fonts_.size());
    return font_;
}

int PdfLibrary::AddTrueTypeSubsettedFont(const std::u16string& name, const std::u16string&, int)
{
    // The second argument is ignored, because cairo embeds only the glyphs a drawing uses in the
    // PDFs it writes.
    return AddTrueTypeFont(name, 1);
}

int PdfLibrary::SelectFont(int id)
{
    if (id < 1 || id > static_cast<int>(fonts_.size()))
        return 0;
    font_ = id;
    return 1;
}

int PdfLibrary::SetTextSize(double size)
{
    // Written as a negation so that a NaN is refused as well.
    if (!(size > 0))
        return 0;
    text_size_ = size;
    return 1;
}

int PdfLibrary::DrawText(double x, double y, const std::u16string& text)
{
    return DrawRotatedText(x, y, 0, text);
}

// Places the start of the baseline at (x, y) and turns the text about that point. Positive angles
// turn counterclockwise, so 90 runs the text up the page.
int PdfLibrary::DrawRotatedText(double x, double y, double angle, const std::u16string& text)
{
    PdfDocument* doc = Selected();
    PdfOverlay* overlay = doc ? doc->Overlay() : nullptr;
    if (!overlay)
        return 0;
    // With no font selected, standard font 4, regular Liberation Sans, is added and stays selected
    // for later calls. This has to come before the reference below is taken, because adding to
    // fonts_ can move its elements.
    if (font_ == 0)
        AddStandardFont(4);
    const FontSpec& face = fonts_[font_ - 1];
    cairo_t* cr = overlay->Cr();

    PangoContext* context = pango_cairo_create_context(cr);
    // Positions to the fraction of a point: a PDF has no pixels to snap to.
    pango_context_set_round_glyph_positions(context, FALSE);
    cairo_font_options_t* options = cairo_font_options_create();
    // Hinting would fit widths and shapes to a pixel grid; without it the text keeps its
    // proportions at every size.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);

    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, face.Family.c_str());
    pango_font_description_set_weight(desc, face.Bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(desc, face.Italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    // An absolute size is in the surface's units, here points, and skips Pango's conversion by
    // screen resolution. A size of 12 is passed as 12 * 1024.
    pango_font_description_set_absolute_size(desc, text_size_ * PANGO_SCALE);
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);
    // Line breaks in the text do not start a new line, so one call draws one line.
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    const std::string utf8 = WideToUtf8(text);
    pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
    // The distance from the top of the layout down to the baseline, brought from Pango units to
    // points.
    const double baseline = static_cast<double>(pango_layout_get_baseline(layout)) / PANGO_SCALE;

    cairo_save(cr);
    cairo_translate(cr, x, doc->OverlayY(overlay, y));
    // Cairo's y axis points down, where a positive angle turns clockwise, hence the minus sign.
    // The move by -baseline comes after the turn, so it follows the turned text and puts the
    // baseline on the anchor.
    cairo_rotate(cr, -angle * kPi / 180.0);
    cairo_move_to(cr, 0, -baseline);
    cairo_set_source_rgb(cr, 0, 0, 0);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);

    g_object_unref(layout);
    g_object_unref(context);
    // An error stays with a cairo context, so a failure of an earlier drawing in this overlay also
    // gives 0 here.
    return cairo_status(cr) == CAIRO_STATUS_SUCCESS ? 1 : 0;
}

// --- Lines, boxes and QR codes ----------------------------------------------------

int PdfLibrary::SetFillColor(double red, double green, double blue)
{
    // Used by later DrawBox calls that fill; text and QR codes are drawn in black whatever is set.
    // Components run from 0 to 1, and cairo clamps values outside.
    fill_[0] = red;
    fill_[1] = green;
    fill_[2] = blue;
    return 1;
}

int PdfLibrary::SetLineColor(double red, double green, double blue)
{
    line_[0] = red;
    line_[1] = green;
    line_[2] = blue;
    return 1;
}

int PdfLibrary::SetLineWidth(double width)
{
    if (width < 0)
        return 0;
    line_width_ = width;
    return 1;
}

int PdfLibrary::DrawBox(double left, double top, double width, double height, int options)
{
    PdfDocument* doc = Selected();
    PdfOverlay* overlay = doc ? doc->Overlay() : nullptr;
    // Option 0 draws the outline, 1 the filling and 2 both.
    if (!overlay || options < 0 || options > 2)
        return 0;
    cairo_t* cr = overlay->Cr();
    cairo_save(cr);
    // The rectangle grows downwards from top. With the origin at the bottom left of a page 842
    // high, a top of 800 becomes 42, and a height of 100 reaches 142, which is 700 for the caller.
    cairo_rectangle(cr, left, doc->OverlayY(overlay, top), width, height);
    if (options >= 1) {
        cairo_set_source_rgb(cr, fill_[0], fill_[1], fill_[2]);
        // Filling normally uses up the path; preserving it leaves the outline for the stroke
        // below. The stroke comes last because half its width lies inside the box and the filling
        // would cover it.
        if (options == 2)
            cairo_fill_preserve(cr);
        else
            cairo_fill(cr);
    }
    if (options != 1) {
        cairo_set_source_rgb(cr, line_[0], line_[1], line_[2]);
        cairo_set_line_width(cr, line_width_);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
    return 1;
}

int PdfLibrary::DrawLine(double x1, double y1, double x2, double y2)
{
    PdfDocument* doc = Selected();
    PdfOverlay* overlay = doc ? doc->Overlay() : nullptr;
    if (!overlay)
        return 0;
    cairo_t* cr = overlay->Cr();
    cairo_save(cr);
    // Each end is converted on its own, so a slanted line keeps its direction under either origin.
    cairo_move_to(cr, x1, doc->OverlayY(overlay, y1));
    cairo_line_to(cr, x2, doc->OverlayY(overlay, y2));
    cairo_set_source_rgb(cr, line_[0], line_[1], line_[2]);
    cairo_set_line_width(cr, line_width_);
    cairo_stroke(cr);
    cairo_restore(cr);
    return 1;
}

int PdfLibrary::DrawQRCode(double left, double top, double size, const std::u16string& text, int, int)
{
    PdfDocument* doc = Selected();
    PdfOverlay* overlay = doc ? doc->Overlay() : nullptr;
    if (!overlay || !(size > 0) || text.empty())
        return 0;
    try {
        // Picks the smallest code that holds the text at this error correction level, and throws
        // when even the largest cannot.
        const qrcodegen::QrCode code =
            qrcodegen::QrCode::encodeText(WideToUtf8(text).c_str(), qrcodegen::QrCode::Ecc::MEDIUM);
        const int n = code.getSize();
        // The modules fill the whole size and no white margin is added, so the caller has to leave
        // one. A code of 21 modules at size 42 has modules of 2 points.
        const double module = size / n;
        cairo_t* cr = overlay->Cr();
        cairo_save(cr);
        cairo_translate(cr, left, doc->OverlayY(overlay, top));
        // Runs of dark modules as one rectangle each, so that no seams show
        // between neighbours.
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n;) {
                if (!code.getModule(x, y)) {
                    ++x;
                    continue;
                }
                // Dark modules at 3, 4 and 5 give x = 3 and end = 6, one rectangle three modules
                // wide. The scan goes on at 6.
                int end = x;
                while (end < n && code.getModule(end, y))
                    ++end;
                cairo_rectangle(cr, x * module, y * module, (end - x) * module, module);
                x = end;
            }
        }
        // The rectangles of all rows form a single path, painted by one fill.
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_fill(cr);
        cairo_restore(cr);
        return 1;
    } catch (const std::exception&) {
        return 0; // too much data for a QR code
    }
}

int PdfLibrary::DrawBarcode(double, double, double, double, const std::u16string&, int, int)
{
    return 0;
}

// --- Pictures ---------------------------------------------------------------------

int PdfLibrary::AddImageFromFile(const std::u16string& file, int options)
{
    GError* error = nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(PdfSysName(file).c_str(), &error);
    // The reason for a failure is dropped and the caller sees only 0, but the error object still
    // has to be freed.
    if (error)
        g_error_free(error);
    if (!pixbuf)
        return 0;
    auto image = std::make_unique<PdfImage>();
    image->Width = gdk_pixbuf_get_width(pixbuf);
    image->Height = gdk_pixbuf_get_height(pixbuf);
    // Option 6 keeps transparency; with other values the picture is laid on white.
    image->Surface = SurfaceFromPixbuf(pixbuf, options == 6);
    g_object_unref(pixbuf);
    if (!image->Surface)
        return 0;
    // Ids come from a counter and not from a position, so releasing one image leaves the ids of
    // the others valid. The new image becomes the selected one.
    const int id = next_image_++;
    images_[id] = std::move(image);
    image_ = id;
    return id;
}

int PdfLibrary::SelectImage(int id)
{
    if (!images_.count(id))
        return 0;
    image_ = id;
    return 1;
}

int PdfLibrary::ImageWidth()
{
    // The size is in pixels of the loaded picture, not in points on the page; 0 means that no
    // loaded image is selected.
    auto it = images_.find(image_);
    return it == images_.end() ? 0 : it->second->Width;
}

int PdfLibrary::ImageHeight()
{
    auto it = images_.find(image_);
    return it == images_.end() ? 0 : it->second->Height;
}

// Paints the selected image with its corner at (left, y): the top corner
// when anchored_at_bottom is false, else the bottom corner, about which it
// turns by angle degrees.
int PdfLibrary::PaintImage(double left, double y, double width, double height, double angle,
                           bool anchored_at_bottom)
{
    PdfDocument* doc = Selected();
    auto it = images_.find(image_);
    // Tested before Overlay() is called, so a refused call does not normalise the page or start an
    // empty overlay.
    if (!doc || it == images_.end() || !(width > 0) || !(height > 0))
        return 0;
    PdfOverlay* overlay = doc->Overlay();
    if (!overlay)
        return 0;
    const PdfImage& image = *it->second;
    cairo_t* cr = overlay->Cr();
    cairo_save(cr);
    cairo_translate(cr, left, doc->OverlayY(overlay, y));
    if (anchored_at_bottom) {
        // The steps apply to the picture in reverse: it is scaled, raised by its height so that
        // its bottom left corner is at the origin, turned about that corner, and moved into place.
        cairo_rotate(cr, -angle * kPi / 180.0);
        cairo_translate(cr, 0, -height);
    }
    // Pixels become points here: a picture 200 pixels wide drawn 50 wide is scaled by 0.25. Width
    // and height scale separately, so the proportions are the caller's concern.
    cairo_scale(cr, width / image.Width, height / image.Height);
    cairo_set_source_surface(cr, image.Surface, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    return cairo_status(cr) == CAIRO_STATUS_SUCCESS ? 1 : 0;
}

int PdfLibrary::DrawImage(double left, double top, double width, double height)
{
    return PaintImage(left, top, width, height, 0, false);
}

int PdfLibrary::DrawRotatedImage(double left, double bottom, double width, double height, double angle)
{
    return PaintImage(left, bottom, width, height, angle, true);
}

int PdfLibrary::ReleaseImage(int id)
{
    // Erasing the entry destroys the PdfImage and with it the hold on its surface. An unknown or
    // already released id gives 0.
    if (!images_.erase(id))
        return 0;
    if (image_ == id)
        image_ = 0;
    return 1;
}

} // namespace platform
