/*
 * Measures and draws text with Pango and cairo while following GDI's rules for font heights, cells
 * and alignment. A text call converts its string to UTF-8, takes TTextLock, resolves the LOGFONT
 * at the device's vertical resolution into a TResolvedFont, obtains a Pango layout for the line
 * and then measures or draws it. Fonts and single lines are cached in one engine shared by the
 * process. What the engine hands out remains its own, so it may be used only under the lock and
 * until a later call makes the engine let it go.
 */
#include "platform/gfx/dc_text.h"

#include "platform/gfx/dc_device.h"
#include "platform/base/text.h"

#include <fontconfig/fontconfig.h>
#include <hb.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <mutex>

namespace platform {

namespace {

// The faces that forms and print actions name, resolved to the
// metric-compatible faces installed with the system. A real face of the
// name, when installed, still comes first.
const char kFaceAliases[] = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <alias binding="same"><family>Arial</family><accept><family>Liberation Sans</family></accept></alias>
  <alias binding="same"><family>Courier New</family><accept><family>Liberation Mono</family></accept></alias>
  <alias binding="same"><family>Times New Roman</family><accept><family>Liberation Serif</family></accept></alias>
</fontconfig>
)";

// The aliases go into fontconfig's current configuration, which the whole process shares, so they
// are loaded once. The engine's constructor does this before making its font map, so they are in
// place when the first face is looked up.
void AddFaceAliases()
{
    static std::once_flag once;
    std::call_once(once, [] {
        FcConfig* config = FcConfigGetCurrent();
        if (config)
            FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kFaceAliases), FcFalse);
    });
}

// Values of a font's OS/2 table (font units), as GDI reads them.
struct Os2Metrics {
    // Stays false when the table is missing, too short or gives no height; Resolve then falls back
    // on Pango's metrics.
    bool Present = false;
    unsigned Upem = 2048;
    int AvgCharWidth = 0;
    int WinAscent = 0;
    int WinDescent = 0;
};

Os2Metrics ReadOs2(PangoFont* font)
{
    Os2Metrics m;
    hb_font_t* hb = pango_font_get_hb_font(font);
    if (!hb)
        return m;
    hb_face_t* face = hb_font_get_face(hb);
    m.Upem = hb_face_get_upem(face);
    hb_blob_t* blob = hb_face_reference_table(face, HB_TAG('O', 'S', '/', '2'));
    unsigned length = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(hb_blob_get_data(blob, &length));
    // The last value read takes bytes 76 and 77, so 78 bytes are the least that will do.
    if (data && length >= 78 && m.Upem > 0) {
        // Font tables are big-endian: bytes 04 80 give 0x0480, which is 1152.
        auto u16 = [&](unsigned at) { return static_cast<unsigned>(data[at] << 8 | data[at + 1]); };
        m.AvgCharWidth = static_cast<std::int16_t>(u16(2));
        m.WinAscent = static_cast<int>(u16(74));
        m.WinDescent = static_cast<int>(u16(76));
        m.Present = m.WinAscent + m.WinDescent > 0;
    }
    // The reference is ours to drop, also when the table was missing and the blob is empty.
    hb_blob_destroy(blob);
    return m;
}

std::string FaceOf(const LOGFONT& font)
{
    // The name may fill the whole array with no terminating zero.
    const std::size_t n = strnlen(font.lfFaceName, sizeof font.lfFaceName);
    std::string face = Cp1253ToUtf8(std::string_view(font.lfFaceName, n));
    return face.empty() ? "Arial" : face;
}

// The key is the raw bytes of the structure, so fonts that differ in any byte get entries of their
// own. The resolution belongs to it because a height of 0 is turned into pixels with it.
std::string KeyOf(const LOGFONT& f, int res_y)
{
    std::string key(reinterpret_cast<const char*>(&f), sizeof f);
    key.append(reinterpret_cast<const char*>(&res_y), sizeof res_y);
    return key;
}

} // namespace

TResolvedFont::~TResolvedFont()
{
    for (auto& [text, layout] : Lines)
        g_object_unref(layout);
    if (Description)
        pango_font_description_free(Description);
}

// The Pango objects and the fonts of the process (dc_text.h).
struct TTextEngine {
    TTextEngine()
    {
        AddFaceAliases();
        MakeMap();
    }
    TTextEngine(const TTextEngine&) = delete;
    TTextEngine& operator=(const TTextEngine&) = delete;

    const TResolvedFont& Resolve(const LOGFONT& font, int res_y);
    PangoLayout* Line(TResolvedFont& font, const std::string& utf8);
    PangoLayout* NewLine(const TResolvedFont& font, const std::string& utf8) const;

    // List iterators survive a splice, so use stays right when Resolve moves the key to the front.
    struct cKEPT {
        std::unique_ptr<TResolvedFont> font;
        std::list<std::string>::iterator use; // its place in uses
    };

    // Guards all the state below. The engine's methods do not lock it themselves: the caller holds
    // a TTextLock. It is not recursive, so a thread must not take a second TTextLock while it has
    // one.
    std::mutex mutex;
    PangoFontMap* map = nullptr;
    PangoContext* context = nullptr;
    std::unordered_map<std::string, cKEPT> fonts;
    std::list<std::string> uses; // the fonts' keys, the most recently used first
    std::size_t lines = 0;       // of all fonts
    // Counts the fonts resolved since the map was made, including those forgotten since, so it can
    // exceed fonts.size().
    std::size_t fonts_on_map = 0;
    unsigned long maps = 0;
    // Counts the times fonts were let go, so that a context holding on to
    // one of them knows it may be gone.
    unsigned long generation = 0;

private:
    void MakeMap();
    // Lets every font go with its lines, and the font map with what Pango
    // and fontconfig keep for it; a new one takes its place.
    void RenewMap();
    void ForgetFont(std::unordered_map<std::string, cKEPT>::iterator kept);
    void ForgetLines();
};

void TTextEngine::MakeMap()
{
    map = pango_cairo_font_map_new();
    context = pango_font_map_create_context(map);
    // Metrics are not snapped to the device's pixels: a text measures the
    // same on every device and at every transformation.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    // Pango would otherwise round glyph positions to whole pixels, and line widths would lose
    // their fractions.
    pango_context_set_round_glyph_positions(context, FALSE);
    fonts_on_map = 0;
    ++maps;
}

void TTextEngine::RenewMap()
{
    // The fonts go first because their layouts hold references to the context, which would keep
    // the old map alive. The new generation makes each TDCText drop the font it remembers.
    fonts.clear();
    uses.clear();
    lines = 0;
    ++generation;
    g_object_unref(context);
    g_object_unref(map);
    MakeMap();
}

void TTextEngine::ForgetFont(std::unordered_map<std::string, cKEPT>::iterator kept)
{
    // The count and the list entry are settled before the erase, which destroys the lines and the
    // stored iterator they are read from.
    lines -= kept->second.font->Lines.size();
    uses.erase(kept->second.use);
    fonts.erase(kept);
    ++generation;
}

// The fonts themselves stay, so the generation does not change, but every layout that Line
// returned earlier is gone.
void TTextEngine::ForgetLines()
{
    for (auto& [key, kept] : fonts) {
        for (auto& [text, layout] : kept.font->Lines)
            g_object_unref(layout);
        kept.font->Lines.clear();
    }
    lines = 0;
}

namespace {

// The engine lives as long as the process: print threads may still draw
// while it ends.
TTextEngine& Engine()
{
    static TTextEngine* const engine = new TTextEngine;
    return *engine;
}

} // namespace

TTextLock::TTextLock()
{
    Engine().mutex.lock();
}

TTextLock::~TTextLock()
{
    Engine().mutex.unlock();
}

TTextEngineCounts TextEngineCounts()
{
    // Takes the lock itself, so the caller must not already hold one.
    TTextLock lock;
    const TTextEngine& engine = Engine();
    return {engine.fonts.size(), engine.lines, engine.fonts_on_map, engine.maps};
}

const TResolvedFont& TDCText::Resolve(const LOGFONT& font, int res_y)
{
    TTextEngine& engine = Engine();
    // A one-font memory that spares building the key and searching the map. The generation is
    // compared because the engine may have freed the font since. A match here does not move the
    // font forward in uses, so it can be let go while this context still draws with it; the next
    // call then resolves it again.
    if (last_ && last_engine_ == &engine && last_generation_ == engine.generation && last_res_ == res_y &&
        std::memcmp(&last_font_, &font, sizeof font) == 0)
        return *last_;
    const TResolvedFont& resolved = engine.Resolve(font, res_y);
    last_font_ = font;
    last_res_ = res_y;
    last_ = &resolved;
    last_engine_ = &engine;
    // Read after the engine's Resolve, which may itself have raised it by letting fonts go.
    last_generation_ = engine.generation;
    return resolved;
}

const TResolvedFont& TTextEngine::Resolve(const LOGFONT& font, int res_y)
{
    const std::string key = KeyOf(font, res_y);
    auto found = fonts.find(key);
    if (found != fonts.end()) {
        uses.splice(uses.begin(), uses, found->second.use);
        return *found->second.font;
    }
    // Room is made before the new font is built, because RenewMap replaces the map and context
    // used below. A renewal empties the cache, so dropping the least recently used font is needed
    // only without one.
    if (fonts_on_map >= kTextFontsPerMap)
        RenewMap();
    else if (fonts.size() >= kTextFonts)
        ForgetFont(fonts.find(uses.back()));
    ++fonts_on_map;

    auto f = std::make_unique<TResolvedFont>();
    f->Description = pango_font_description_new();
    const std::string face = FaceOf(font);
    pango_font_description_set_family(f->Description, face.c_str());
    // A weight of 0 or less means no preference and becomes normal; others are held to 100 to
    // 1000, so 50 becomes 100.
    const int weight = font.lfWeight <= 0 ? FW_NORMAL : std::clamp<int>(font.lfWeight, 100, 1000);
    pango_font_description_set_weight(f->Description, static_cast<PangoWeight>(weight));
    pango_font_description_set_style(f->Description, font.lfItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);

    // The face at a reference size gives the proportions the height needs.
    constexpr double reference = 1000;
    pango_font_description_set_absolute_size(f->Description, reference * PANGO_SCALE);
    PangoFont* probe = pango_font_map_load_font(map, context, f->Description);
    Os2Metrics os2 = probe ? ReadOs2(probe) : Os2Metrics{};
    // These stand when no font could be loaded at all: a 1000 pixel em then gets 905 pixels above
    // the baseline and 212 below.
    double ascent_ratio = 0.905, descent_ratio = 0.212, avg_ratio = 0.5;
    if (os2.Present) {
        // Font units become fractions of the em: 1536 of 2048 units is 0.75.
        ascent_ratio = static_cast<double>(os2.WinAscent) / os2.Upem;
        descent_ratio = static_cast<double>(os2.WinDescent) / os2.Upem;
        if (os2.AvgCharWidth > 0)
            avg_ratio = static_cast<double>(os2.AvgCharWidth) / os2.Upem;
    } else if (probe) {
        PangoFontMetrics* pm = pango_font_get_metrics(probe, nullptr);
        ascent_ratio = pango_font_metrics_get_ascent(pm) / (reference * PANGO_SCALE);
        descent_ratio = pango_font_metrics_get_descent(pm) / (reference * PANGO_SCALE);
        avg_ratio = pango_font_metrics_get_approximate_char_width(pm) / (reference * PANGO_SCALE);
        pango_font_metrics_unref(pm);
    }
    if (probe) {
        // The face actually found may differ from the one asked for, and GetTextFace reports the
        // found one. The name belongs to chosen, so it is taken before chosen is freed.
        PangoFontDescription* chosen = pango_font_describe(probe);
        if (const char* family = pango_font_description_get_family(chosen))
            f->Family = family;
        pango_font_description_free(chosen);
        g_object_unref(probe);
    }

    // A negative height is the em itself. A positive one is the whole cell: 1117 with ratios 0.905
    // and 0.212 gives an em of 1000. Zero means 12 points, which is 100 pixels at 600 per inch.
    if (font.lfHeight < 0)
        f->Em = -static_cast<double>(font.lfHeight);
    else if (font.lfHeight > 0)
        f->Em = font.lfHeight / (ascent_ratio + descent_ratio);
    else
        f->Em = 12.0 * res_y / 72.0;
    // Pango keeps a size in 1/1024 pixels in an int, and the metrics below
    // add heights in int: a font taller than this (a mistyped size) is
    // drawn at this size, already higher than any sheet.
    constexpr double kLargestEm = 1 << 20;
    // The limit of 2^20 pixels times PANGO_SCALE (1024) is 2^30, which still fits an int.
    f->Em = std::min(f->Em, kLargestEm);
    pango_font_description_set_absolute_size(f->Description, f->Em * PANGO_SCALE);

    const double avg = avg_ratio * f->Em;
    // A requested average width stretches or narrows the glyphs: 30 against a natural 40 gives
    // 0.75. A width of 0 or less keeps the natural shape.
    f->HScale = font.lfWidth > 0 && avg > 0 ? font.lfWidth / avg : 1.0;
    TEXTMETRIC& tm = f->Metrics;
    tm.tmAscent = static_cast<std::int32_t>(std::lround(ascent_ratio * f->Em));
    tm.tmDescent = static_cast<std::int32_t>(std::lround(descent_ratio * f->Em));
    // Summed from the rounded parts so that ascent and descent always fill the cell exactly: 90
    // and 21 make 111, and an em of 100 leaves 11 of internal leading.
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
    tm.tmInternalLeading = tm.tmHeight - static_cast<std::int32_t>(std::lround(f->Em));
    tm.tmAveCharWidth = font.lfWidth > 0 ? font.lfWidth : static_cast<std::int32_t>(std::lround(avg));
    tm.tmWeight = weight;
    f->Underline = font.lfUnderline != 0;
    f->StrikeOut = font.lfStrikeOut != 0;
    // Escapement is in tenths of a degree: 900 is 90 degrees, or pi/2.
    f->Angle = font.lfEscapement / 10.0 * M_PI / 180.0;

    uses.push_front(key);
    cKEPT& kept = fonts[key];
    kept.font = std::move(f);
    kept.use = uses.begin();
    // The font is held by pointer, so this reference survives later growth of the map; only
    // forgetting the font ends it.
    return *kept.font;
}

PangoLayout* TTextEngine::Line(TResolvedFont& font, const std::string& utf8)
{
    auto found = font.Lines.find(utf8);
    if (found != font.Lines.end())
        return found->second;
    // At the limit the lines of all fonts are dropped at once, including layouts returned before.
    // A caller must therefore finish with one line before asking for the next.
    if (lines >= kTextLines)
        ForgetLines();
    PangoLayout* layout = NewLine(font, utf8);
    font.Lines.emplace(utf8, layout);
    ++lines;
    return layout;
}

PangoLayout* TDCText::Line(const TResolvedFont& font, const std::string& utf8)
{
    // The font is the engine's own (Resolve handed it out).
    return Engine().Line(const_cast<TResolvedFont&>(font), utf8);
}

PangoLayout* TDCText::NewLine(const TResolvedFont& font, const std::string& utf8)
{
    return Engine().NewLine(font, utf8);
}

// The layout is neither cached nor counted; the caller owns it and must unref it, unless it goes
// into Lines as Line does.
PangoLayout* TTextEngine::NewLine(const TResolvedFont& font, const std::string& utf8) const
{
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_font_description(layout, font.Description);
    // Keeps line breaks inside the text from starting a new paragraph, so a layout is one line
    // high.
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
    if (font.Underline || font.StrikeOut) {
        PangoAttrList* attrs = pango_attr_list_new();
        if (font.Underline)
            pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        if (font.StrikeOut)
            pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
        pango_layout_set_attributes(layout, attrs);
        // The layout holds its own reference to the list.
        pango_attr_list_unref(attrs);
    }
    return layout;
}

double TDCText::Width(const TResolvedFont& font, PangoLayout* layout)
{
    PangoRectangle logical;
    // The logical extents give the advance, so trailing spaces count, unlike in the ink extents.
    // The layout is unstretched: 2048 units are 2 pixels, and 1.5 with an HScale of 0.75.
    pango_layout_get_extents(layout, nullptr, &logical);
    return logical.width / static_cast<double>(PANGO_SCALE) * font.HScale;
}

// The point (x, y) is where the alignment flags pin the text; left and top are the offsets from it
// to the corner of the cell, before any rotation.
void TDCText::Draw(cairo_t* cr, const TResolvedFont& font, PangoLayout* layout, double x, double y,
                   unsigned align, double angle, const COLORREF* background, COLORREF color)
{
    const TEXTMETRIC& tm = font.Metrics;
    // The width only where it places or fills something.
    const bool left_aligned = (align & TA_CENTER) != TA_CENTER && (align & TA_CENTER) != TA_RIGHT;
    const double width = left_aligned && !background ? 0 : Width(font, layout);
    double left = 0;
    // Whole masked values are compared because the flags share bits: TA_CENTER (6) contains
    // TA_RIGHT (2), and TA_BASELINE (24) contains TA_BOTTOM (8).
    if ((align & TA_CENTER) == TA_CENTER)
        left = -width / 2;
    else if ((align & TA_CENTER) == TA_RIGHT)
        left = -width;
    double top = 0;
    if ((align & TA_BASELINE) == TA_BASELINE)
        top = -tm.tmAscent;
    else if ((align & TA_BASELINE) == TA_BOTTOM)
        top = -tm.tmHeight;

    // Pango's own line box may differ from the Windows cell; the baseline
    // is what counts.
    const double baseline = pango_layout_get_baseline(layout) / static_cast<double>(PANGO_SCALE);
    if (angle == 0 && font.HScale == 1 && !background) {
        // Level text at its own size: drawn where it stands, with no state
        // saved around it (fewer operators in a PDF page), the source put
        // back afterwards.
        cairo_pattern_t* before = cairo_pattern_reference(cairo_get_source(cr));
        SetCairoColor(cr, color);
        // Pango draws down from the top of its line box. With TA_BASELINE, an ascent of 90 and a
        // Pango baseline of 93, the box starts at y - 93, which puts the letters' baseline on y.
        cairo_move_to(cr, x + left, y + top + tm.tmAscent - baseline);
        pango_cairo_show_layout(cr, layout);
        cairo_set_source(cr, before);
        // Drops the reference that kept the old source alive while the text colour replaced it.
        cairo_pattern_destroy(before);
        // Showing the layout leaves a current point behind, which the next path would otherwise
        // start from.
        cairo_new_path(cr);
        return;
    }
    cairo_save(cr);
    // Moving the origin first makes both the background and the text turn about (x, y).
    cairo_translate(cr, x, y);
    if (angle != 0)
        cairo_rotate(cr, -angle);
    // Filled before the horizontal scale is applied, since width already includes it.
    if (background) {
        SetCairoColor(cr, *background);
        cairo_rectangle(cr, left, top, width, tm.tmHeight);
        cairo_fill(cr);
    }
    SetCairoColor(cr, color);
    cairo_translate(cr, left, top + tm.tmAscent - baseline);
    if (font.HScale != 1)
        cairo_scale(cr, font.HScale, 1);
    cairo_move_to(cr, 0, 0);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
}

// --- The context's text calls -------------------------------------------------

namespace {

// An empty text gives no lines, and a break at the end gives an empty last one: "a\r\nb" is two
// lines, "a\n" is "a" and "". For a single line the breaks are left out and the parts join, so
// "a\r\nb" becomes "ab".
std::vector<std::string> SplitLines(const std::string& text, bool single_line)
{
    std::vector<std::string> lines;
    if (text.empty())
        return lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (single_line)
                continue;
            lines.push_back(std::move(line));
            // A moved-from string has an unspecified value, so it is cleared before the next line
            // is gathered.
            line.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            continue;
        }
        line += c;
    }
    lines.push_back(std::move(line));
    return lines;
}

} // namespace

void TDeviceContext::TextOutUtf8(int x, int y, const std::string& utf8)
{
    cairo_t* cr = Cairo();
    if (!cr)
        return;
    TTextLock lock;
    const TResolvedFont& f = text_->Resolve(font_, setup_.ResY);
    PangoLayout* layout = text_->Line(f, utf8);
    const COLORREF bk = ColorToRGB(bk_color_);
    // Without OPAQUE mode no background is passed, which also lets Draw take its shorter path for
    // level text.
    text_->Draw(cr, f, layout, x, y, text_align_, f.Angle, bk_mode_ == OPAQUE ? &bk : nullptr,
                ColorToRGB(text_color_));
}

void TDeviceContext::TextOut(int x, int y, const std::string& text)
{
    TextOutUtf8(x, y, Cp1253ToUtf8(text));
}

void TDeviceContext::TextOutW(int x, int y, const std::u16string& text)
{
    TextOutUtf8(x, y, WideToUtf8(text));
}

// Returns the height of all lines whether or not anything was drawn, and 0 for an empty text. The
// rectangle is changed only under DT_CALCRECT, which needs no page.
int TDeviceContext::DrawTextUtf8(const std::string& utf8, TRect& rect, unsigned format)
{
    const bool single = (format & DT_SINGLELINE) != 0;
    const std::vector<std::string> lines = SplitLines(utf8, single);
    TTextLock lock;
    const TResolvedFont& f = text_->Resolve(font_, setup_.ResY);
    const int line_height = f.Metrics.tmHeight;
    const int total = static_cast<int>(lines.size()) * line_height;

    std::vector<PangoLayout*> layouts;
    std::vector<double> widths;
    double widest = 0;
    for (const auto& line : lines) {
        // Several layouts are alive at once here, and Line could drop earlier ones on reaching its
        // limit, so these are made outside the cache and released at the end.
        layouts.push_back(text_->NewLine(f, line));
        widths.push_back(text_->Width(f, layouts.back()));
        widest = std::max(widest, widths.back());
    }

    if (format & DT_CALCRECT) {
        rect.right = rect.left + static_cast<int>(std::lround(widest));
        rect.bottom = rect.top + total;
    } else if (cairo_t* cr = Cairo()) {
        double y = rect.top;
        // Vertical placement applies to single lines only: a 111 pixel line in a 200 pixel
        // rectangle starts 44.5 below its top.
        if (single && (format & DT_VCENTER))
            y = rect.top + (rect.Height() - line_height) / 2.0;
        else if (single && (format & DT_BOTTOM))
            y = rect.bottom - line_height;
        cairo_save(cr);
        if (!(format & DT_NOCLIP)) {
            // A reversed rectangle counts as empty and clips everything away. The clip lasts until
            // the restore below.
            cairo_rectangle(cr, rect.left, rect.top, std::max(0, rect.Width()), std::max(0, rect.Height()));
            cairo_clip(cr);
        }
        const COLORREF bk = ColorToRGB(bk_color_);
        // DrawText lays its lines out level, whatever the font's escapement.
        for (std::size_t i = 0; i < layouts.size(); ++i) {
            double x = rect.left;
            if (format & DT_CENTER)
                x = rect.left + (rect.Width() - widths[i]) / 2.0;
            else if (format & DT_RIGHT)
                x = rect.right - widths[i];
            text_->Draw(cr, f, layouts[i], x, y + static_cast<double>(i) * line_height, TA_LEFT | TA_TOP, 0,
                        bk_mode_ == OPAQUE ? &bk : nullptr, ColorToRGB(text_color_));
        }
        cairo_restore(cr);
    }
    for (PangoLayout* layout : layouts)
        g_object_unref(layout);
    return total;
}

int TDeviceContext::DrawText(const std::string& text, TRect& rect, unsigned format)
{
    return DrawTextUtf8(Cp1253ToUtf8(text), rect, format);
}

int TDeviceContext::DrawTextW(const std::u16string& text, TRect& rect, unsigned format)
{
    return DrawTextUtf8(WideToUtf8(text), rect, format);
}

TSize TDeviceContext::ExtentUtf8(const std::string& utf8)
{
    TTextLock lock;
    const TResolvedFont& f = text_->Resolve(font_, setup_.ResY);
    const double width = text_->Width(f, text_->Line(f, utf8));
    // The height is the font's cell, so an empty text still has one.
    return {static_cast<int>(std::lround(width)), f.Metrics.tmHeight};
}

TSize TDeviceContext::GetTextExtent(const std::string& text)
{
    return ExtentUtf8(Cp1253ToUtf8(text));
}

TSize TDeviceContext::GetTextExtentW(const std::u16string& text)
{
    return ExtentUtf8(WideToUtf8(text));
}

TEXTMETRIC TDeviceContext::GetTextMetrics()
{
    TTextLock lock;
    // The result is copied before the lock is released, after which another thread could free the
    // font.
    return text_->Resolve(font_, setup_.ResY).Metrics;
}

std::string TDeviceContext::GetTextFace()
{
    TTextLock lock;
    return text_->Resolve(font_, setup_.ResY).Family;
}

} // namespace platform
