// Inside the device context: fonts resolved through fontconfig and Pango,
// with the Windows metrics GDI would give them, and text laid out and drawn
// by character cells. Only the dc* files of this layer include this
// header.
#pragma once

#include "platform/gfx/dc.h"
#include "platform/gfx/textengine.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

// A LOGFONT made real: the face, its size and its metrics in device pixels.
struct TResolvedFont {
    ~TResolvedFont();

    PangoFontDescription* Description = nullptr;
    std::string Family;         // what fontconfig chose (UTF-8)
    double Em = 0;              // character height in pixels
    double HScale = 1;          // horizontal stretch from lfWidth
    TEXTMETRIC Metrics;         // after the stretch
    bool Underline = false;
    bool StrikeOut = false;
    double Angle = 0;           // radians, counter-clockwise

    // The lines this font laid out, by their text, kept for the next time
    // the text comes (measured and then drawn, or on the next page of the
    // same form): each is shaped once.
    std::unordered_map<std::string, PangoLayout*> Lines;
};

// The text calls of one context, on the process's engine.
struct TDCText {
    TDCText() = default;
    TDCText(const TDCText&) = delete;
    TDCText& operator=(const TDCText&) = delete;

    // The font for a LOGFONT at a vertical resolution (for height 0). The
    // reference holds until the next Resolve or the end of the lock.
    const TResolvedFont& Resolve(const LOGFONT& font, int res_y);
    // One line of text (UTF-8) in a font, laid out; it belongs to the font
    // and holds until the next Line or Resolve (do not unref it).
    PangoLayout* Line(const TResolvedFont& font, const std::string& utf8);
    // A line of its own, for several lines at once; the caller unrefs it
    // before the lock ends.
    PangoLayout* NewLine(const TResolvedFont& font, const std::string& utf8);
    // The advance width of a laid-out line in pixels, stretch included.
    double Width(const TResolvedFont& font, PangoLayout* layout);
    // Draws a laid-out line whose reference point is (x, y), placed by
    // align (TA_*), turned by angle (radians, counter-clockwise) around the
    // reference point. With a background the character cells are filled
    // first.
    void Draw(cairo_t* cr, const TResolvedFont& font, PangoLayout* layout, double x, double y, unsigned align,
              double angle, const COLORREF* background, COLORREF color);

private:
    // The last font resolved here, while the engine that resolved it still
    // holds it (a library that carries its own copy of this layer, such as
    // the barcode library, draws on the same context with its own engine).
    LOGFONT last_font_{};
    int last_res_ = -1;
    const TResolvedFont* last_ = nullptr;
    const void* last_engine_ = nullptr;
    unsigned long last_generation_ = 0;
};

} // namespace platform
