/*
 * Turns the data of one symbol into a picture in millimetres or a metafile, with zint doing the
 * encoding. SetMessageChecked comes first: it tries the text on zint and keeps it in data_ only
 * when it is taken. MakePicture and WriteMetafile then encode data_ again, each on a fresh zint
 * symbol that Configure fills from the settings. Lengths pass through three units on the way:
 * 1/1000 inch in the settings, modules in zint, millimetres in the picture. PaintPicture needs
 * only the finished picture, and scales it to device pixels.
 */
#include "barcode/symbol.h"

#include "platform/base/text.h"
#include "platform/fs/fspath.h"

#include <zint.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double kMilMm = 0.0254;        // 1/1000 inch in mm
constexpr double kPointMm = 25.4 / 72.0;
constexpr int kNarrowBarMils = 10;
// Character cell of the text lines, in ems: ascent and line advance of the
// Arial-like faces the device context resolves.
constexpr double kAscentEm = 0.905;
constexpr double kLineEm = 1.15;

// zint allocates its symbols itself, so they must go back through ZBarcode_Delete; holding them in
// ZintPtr covers the early returns too.
struct ZintFree {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};
using ZintPtr = std::unique_ptr<zint_symbol, ZintFree>;

// zint reports the human-readable text of 8-bit data as UTF-8 of Latin-1;
// the data is 1253, so the bytes are taken back and read as 1253.
std::string HumanText(const unsigned char* utf8)
{
    const std::u16string wide = platform::WideFromUtf8(reinterpret_cast<const char*>(utf8));
    std::string bytes;
    for (char16_t c : wide) {
        // A character above 0xFF cannot have come from a single Latin-1 byte, so the text is
        // returned as zint gave it. Otherwise byte 0xC1, reported as U+00C1, becomes 0xC1 again
        // and is read as the Greek capital alpha.
        if (c > 0xFF)
            return reinterpret_cast<const char*>(utf8);
        bytes += static_cast<char>(c);
    }
    return platform::Cp1253ToUtf8(bytes);
}

} // namespace

cTEXTFONT FontFromSetting(const std::string& setting)
{
    cTEXTFONT font;
    const cFONTSPEC spec = ParseFontSpec(setting);
    if (spec.has_name)
        font.Face = spec.name;
    if (spec.has_bold)
        font.Bold = spec.bold;
    // A size of 0 or less counts as not set and leaves the 9 points of cTEXTFONT.
    if (spec.has_size && spec.size > 0)
        font.Size = spec.size;
    return font;
}

void PaintPicture(orvik_dc* dc, const cPICTURE& p, double left, double top, double width, double height)
{
    // Written as !(x > 0) so that a NaN size is turned away along with zero and negative ones,
    // before the divisions below.
    if (!dc || !(p.Width > 0) || !(p.Height > 0))
        return;
    const double sx = width / p.Width, sy = height / p.Height;
    // Boxes are painted in list order, so a white box covers whatever black was laid down before
    // it.
    for (const cPICTURE::Box& b : p.Bars)
        orvik_dc_fill_rect(dc, left + b.x * sx, top + b.y * sy, left + (b.x + b.w) * sx, top + (b.y + b.h) * sy,
                           b.color);
    // The fifth argument is the row length in bytes, four for each 32-bit pixel.
    if (!p.Pixels.empty())
        orvik_dc_draw_pixels(dc, p.Pixels.data(), p.PixelsWidth, p.PixelsHeight, p.PixelsWidth * 4,
                             left + p.RasterX * sx, top + p.RasterY * sy, left + (p.RasterX + p.RasterW) * sx,
                             top + (p.RasterY + p.RasterH) * sy);
    for (const cPICTURE::Line& line : p.Lines) {
        if (line.Utf8.empty())
            continue;
        // Character height follows the vertical scale alone, while the position uses both scales.
        orvik_dc_text_out_weight(dc, left + line.X * sx, top + line.Baseline * sy, line.Utf8.c_str(),
                                 line.Face.c_str(), line.Em * sy, line.Bold ? 700 : 400, 0, line.Centred ? 1 : 0);
    }
}

// The settings are copied, so later changes to the caller's object have no effect here. symbology_
// points into the static table of Symbologies() and is not owned.
cBARCODE::cBARCODE(const cMRV& settings) : settings_(settings), symbology_(FindSymbology(settings.symbology))
{
    if (!symbology_)
        error_ = "Unknown symbology " + std::to_string(settings.symbology);
}

cBARCODE::~cBARCODE() = default;

double cBARCODE::ModuleMm() const
{
    const bool matrix = symbology_ && symbology_->zint == BARCODE_DATAMATRIX;
    const int mils = matrix && settings_.module_size > 0 ? settings_.module_size : kNarrowBarMils;
    return mils * kMilMm;
}

// Needs symbology_ to be non-null, so callers test it first. Call it before encoding, and make any
// override, such as MakePicture's raster scale, after it.
bool cBARCODE::Configure(zint_symbol* z, bool for_metafile)
{
    if (!z) {
        error_ = "Out of memory";
        return false;
    }
    z->symbology = symbology_->zint;
    z->option_2 = symbology_->option_2;
    z->input_mode = DATA_MODE;
    const double module_mils = ModuleMm() / kMilMm;
    // Height is given to zint in modules: a bar height of 500 with a 10 mil module becomes 50.
    // With no height set, zint chooses its own.
    if (symbology_->free_height && settings_.bar_height > 0)
        z->height = static_cast<float>(settings_.bar_height / module_mils);
    if (settings_.border_width > 0) {
        z->output_options |= BARCODE_BOX;
        // A thin border is kept at one module at least: 4 mils on a 10 mil module would round to
        // 0.
        z->border_width = std::max(1, static_cast<int>(std::lround(settings_.border_width / module_mils)));
    }
    if (for_metafile) {
        // The metafile carries zint's own text and the side margins.
        z->show_hrt = settings_.show_text ? 1 : 0;
        // zint has a single whitespace value for both sides, so the larger margin is used and
        // neither side gets less than its setting.
        z->whitespace_width = static_cast<int>(std::lround(std::max(settings_.margin_left, settings_.margin_right) / module_mils));
        z->whitespace_height = static_cast<int>(std::lround(std::max(settings_.margin_top, settings_.margin_bottom) / module_mils));
    } else {
        // One vector unit per module; the text is drawn in the settings' font.
        z->show_hrt = 0;
        z->scale = 0.5f;
    }
    return true;
}

// A trial run: the symbol is thrown away and only the result code and error_ survive. Each failure
// overwrites error_.
int cBARCODE::Encode(const std::string& text)
{
    ZintPtr z(ZBarcode_Create());
    if (!Configure(z.get(), false))
        return ZINT_ERROR_MEMORY;
    const int rc = ZBarcode_Encode(z.get(), reinterpret_cast<const unsigned char*>(text.data()),
                                   static_cast<int>(text.size()));
    if (rc >= ZINT_ERROR)
        error_ = z->errtxt;
    return rc;
}

int cBARCODE::SetMessageChecked(const std::string& text)
{
    error_.clear();
    if (!symbology_) {
        error_ = "Unknown symbology " + std::to_string(settings_.symbology);
        return -1;
    }
    const int length = static_cast<int>(text.size());
    // Checked before zint sees the text, because zint's EAN symbology accepts several lengths.
    // Seven digits under the EAN-13 entry, which takes 12 to 13, end here with -1.
    if (symbology_->min_length > 0 && (length < symbology_->min_length || length > symbology_->max_length)) {
        error_ = "Data of " + std::to_string(length) + " characters; the symbology takes " +
                 std::to_string(symbology_->min_length) + " to " + std::to_string(symbology_->max_length);
        return -1;
    }
    const int rc = Encode(text);
    // Codes below ZINT_ERROR are success or warnings, and both count as taken. On a refusal data_
    // keeps its earlier value.
    if (rc < ZINT_ERROR) {
        data_ = text;
        error_.clear();
        return 0;
    }
    if (rc != ZINT_ERROR_INVALID_DATA && rc != ZINT_ERROR_INVALID_CHECK)
        return -1;
    // Find the first refused character: cut from the end until the rest is
    // taken.
    const std::string reason = error_;
    // With a digits-only symbology, "12x4" is refused, then "12x", and "12" is taken, so the
    // answer is text[2], the x, code 120. The saved reason is put back because the trials replace
    // it with their own.
    for (std::size_t keep = text.size() - 1; keep > 0; --keep) {
        if (Encode(text.substr(0, keep)) < ZINT_ERROR) {
            error_ = reason;
            return platform::Cp1253ToUnicode(static_cast<unsigned char>(text[keep]));
        }
    }
    error_ = reason;
    return text.empty() ? -1 : platform::Cp1253ToUnicode(static_cast<unsigned char>(text[0]));
}

bool cBARCODE::MakePicture(const std::vector<std::string>& comment, cPICTURE& picture)
{
    // Emptied first, since the lists below are only appended to. After a false return the picture
    // may be partly filled.
    picture = cPICTURE();
    if (!symbology_)
        return false;
    ZintPtr z(ZBarcode_Create());
    if (!Configure(z.get(), false))
        return false;
    int rc = ZBarcode_Encode(z.get(), reinterpret_cast<const unsigned char*>(data_.data()),
                             static_cast<int>(data_.size()));
    if (rc < ZINT_ERROR)
        rc = ZBarcode_Buffer_Vector(z.get(), 0);
    if (rc >= ZINT_ERROR || !z->vector) {
        error_ = z->errtxt;
        return false;
    }
    const double module = ModuleMm();
    const double module_mils = module / kMilMm;
    // Margins are rounded to whole modules: 104 mils on a 10 mil module is 10 modules, 2.54 mm.
    // Zero or negative settings give no margin.
    auto margin = [&](int mils) { return mils > 0 ? std::lround(mils / module_mils) * module : 0.0; };
    const double left = margin(settings_.margin_left), top = margin(settings_.margin_top);
    const double bars_w = z->vector->width * module, bars_h = z->vector->height * module;

    for (const zint_vector_rect* r = z->vector->rectangles; r; r = r->next) {
        const unsigned color = r->colour == 8 ? 0xFFFFFFu : 0u;
        picture.Bars.push_back({left + r->x * module, top + r->y * module, r->width * module, r->height * module, color});
    }
    if (z->vector->hexagons) {
        // MaxiCode's hexagons come as zint's own raster of the symbol.
        ZintPtr raster(ZBarcode_Create());
        if (!Configure(raster.get(), false))
            return false;
        // Affects only the sharpness of the raster, which is stretched over the same area as the
        // vector drawing.
        raster->scale = 5;
        if (ZBarcode_Encode(raster.get(), reinterpret_cast<const unsigned char*>(data_.data()),
                            static_cast<int>(data_.size())) < ZINT_ERROR &&
            ZBarcode_Buffer(raster.get(), 0) < ZINT_ERROR && raster->bitmap) {
            picture.PixelsWidth = raster->bitmap_width;
            picture.PixelsHeight = raster->bitmap_height;
            const std::size_t count = static_cast<std::size_t>(raster->bitmap_width) * raster->bitmap_height;
            picture.Pixels.resize(count);
            for (std::size_t i = 0; i < count; ++i) {
                // zint's bitmap has three bytes a pixel, red first; 255, 128, 0 is packed as
                // 0xFF8000.
                const unsigned char* px = raster->bitmap + i * 3;
                picture.Pixels[i] = static_cast<std::uint32_t>(px[0]) << 16 | px[1] << 8 | px[2];
            }
            picture.RasterX = left;
            picture.RasterY = top;
            picture.RasterW = bars_w;
            picture.RasterH = bars_h;
        } else {
            error_ = raster->errtxt;
            return false;
        }
    }
    double bottom = top + bars_h;
    if (settings_.show_text && z->text[0]) {
        const cTEXTFONT font = FontFromSetting(settings_.text_font);
        cPICTURE::Line line;
        line.Utf8 = HumanText(z->text);
        line.Face = platform::Cp1253ToUtf8(font.Face);
        line.Bold = font.Bold;
        line.Em = font.Size * kPointMm;
        line.X = left + bars_w / 2;
        line.Centred = true;
        // The extra 0.15 em separates the text from the bars. At 9 points an em is 3.175 mm, so
        // the baseline lies about 3.35 mm below them and bottom moves down by about 3.65 mm.
        line.Baseline = bottom + (kLineEm - 1) * line.Em + kAscentEm * line.Em;
        bottom += kLineEm * line.Em;
        picture.Lines.push_back(line);
    }
    if (!comment.empty()) {
        const cTEXTFONT font = FontFromSetting(settings_.comment_font);
        for (const std::string& text : comment) {
            cPICTURE::Line line;
            line.Utf8 = platform::Cp1253ToUtf8(text);
            line.Face = platform::Cp1253ToUtf8(font.Face);
            line.Bold = font.Bold;
            line.Em = font.Size * kPointMm;
            line.X = left;
            line.Baseline = bottom + kAscentEm * line.Em;
            bottom += kLineEm * line.Em;
            picture.Lines.push_back(line);
        }
    }
    // Width comes from the bars and side margins alone; text lines add only to the height.
    picture.Width = left + bars_w + margin(settings_.margin_right);
    picture.Height = bottom + margin(settings_.margin_bottom);
    return true;
}

bool cBARCODE::WriteMetafile(const std::string& file)
{
    if (!symbology_)
        return false;
    ZintPtr z(ZBarcode_Create());
    if (!Configure(z.get(), true))
        return false;
    const std::string path = platform::SysPath(file);
    // A path exactly as long as the buffer is refused too, as the copy below includes the
    // terminating zero.
    if (path.size() >= sizeof z->outfile) {
        error_ = "File name too long: " + file;
        return false;
    }
    std::memcpy(z->outfile, path.c_str(), path.size() + 1);
    const int rc = ZBarcode_Encode_and_Print(z.get(), reinterpret_cast<const unsigned char*>(data_.data()),
                                             static_cast<int>(data_.size()), 0);
    if (rc >= ZINT_ERROR) {
        error_ = z->errtxt;
        return false;
    }
    return true;
}
