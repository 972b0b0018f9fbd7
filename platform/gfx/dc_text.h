// Inside the device context: fonts resolved through fontconfig and Pango,
// with the Windows metrics GDI would give them, and text laid out and drawn
// by character cells. Only the dc* files of this layer include this header.
#pragma once

#include "platform/gfx/dc.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <map>
#include <memory>
#include <string>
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
};

// The text engine of one context: its own Pango font map and context, so
// that contexts on different threads share nothing.
struct TDCText {
    TDCText();
    ~TDCText();
    TDCText(const TDCText&) = delete;
    TDCText& operator=(const TDCText&) = delete;

    // The font for a LOGFONT at a vertical resolution (for height 0).
    const TResolvedFont& Resolve(const LOGFONT& font, int res_y);
    // One line of text (UTF-8) in a font; the caller unrefs it.
    PangoLayout* Layout(const TResolvedFont& font, const std::string& utf8);
    // The advance width of a laid-out line in pixels, stretch included.
    double Width(const TResolvedFont& font, PangoLayout* layout);
    // Draws a laid-out line whose reference point is (x, y), placed by
    // align (TA_*), turned by angle (radians, counter-clockwise) around the
    // reference point. With a background the character cells are filled
    // first.
    void Draw(cairo_t* cr, const TResolvedFont& font, PangoLayout* layout, double x, double y, unsigned align,
              double angle, const COLORREF* background, COLORREF color);

private:
    PangoFontMap* map_ = nullptr;
    PangoContext* context_ = nullptr;
    std::map<std::string, std::unique_ptr<TResolvedFont>> fonts_;
};

} // namespace platform
