// A device context in the manner of GDI, drawn with cairo, Pango and
// fontconfig: the page that form objects, barcodes and document text are
// composed on.
//
// Coordinates are device pixels of the printable area, as on a printer:
// (0, 0) is the printable area's top-left corner, which lies OffsetX and
// OffsetY pixels from the sheet's edges (PHYSICALOFFSETX/Y). Resolutions,
// sizes and offsets come from the device's TPageSetup.
//
// Pixel rules follow GDI where a page shows them: a one-pixel line between
// integer points covers the pixels whose top-left corners lie on it; a
// rectangle (l, t, r, b) covers columns l..r-1 and rows t..b-1; text is
// placed by its character cell (ascent above the baseline, descent below,
// from the font's Windows metrics). Text metrics do not depend on the
// device: a text measures and lands the same on a PNG and in a PDF.
//
// Text is 1253 single-byte text (or UTF-16 in the W forms). Colours are
// 0x00BBGGRR; a negative TColor names a system colour. Pens are solid or
// null, brushes solid or hollow. Everything drawn is clipped to the
// printable area.
//
// Devices: a raster page (PNG), a PDF file, a PostScript file; a file
// device draws only between StartPage and EndPage, as a printer does. A
// context belongs to one thread at a time.
#pragma once

#include "platform/gfx/bitmap.h"
#include "platform/gfx/font.h"
#include "platform/base/winerror.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

typedef struct _cairo cairo_t;
struct orvik_dc;

namespace platform {

struct TPoint {
    int x = 0;
    int y = 0;
};
struct TPointF {
    double x = 0;
    double y = 0;
};
struct TSize {
    int cx = 0;
    int cy = 0;
};
struct TRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

// --- Colours ----------------------------------------------------------------

// GetSysColor: the colour of a system colour index (0..30) as Windows shows
// it by default; black for other indexes.
COLORREF GetSysColor(int index);
// The class library's ColorToRGB: a system colour (0x80000000 | index)
// becomes its real colour; any other value keeps its low 24 bits.
COLORREF ColorToRGB(TColor color);

// --- Pens, brushes, fonts -------------------------------------------------

enum : int { PS_SOLID = 0, PS_NULL = 5 };
struct TPen {
    int Style = PS_SOLID;
    int Width = 1; // device pixels; 0 or less draws one pixel wide
    TColor Color = clBlack;
};

enum : int { BS_SOLID = 0, BS_HOLLOW = 1 };
struct TBrush {
    int Style = BS_SOLID;
    TColor Color = clWhite;
};

enum : int { LF_FACESIZE = 32 };
enum : std::int32_t { FW_DONTCARE = 0, FW_NORMAL = 400, FW_BOLD = 700 };
enum : std::uint8_t { OUT_DEFAULT_PRECIS = 0, OUT_TT_PRECIS = 4 };
enum : std::uint8_t { CLIP_DEFAULT_PRECIS = 0, DEFAULT_QUALITY = 0, DEFAULT_PITCH = 0 };

// A font description as GDI's LOGFONT. Height below 0: the character height
// (em) in pixels; above 0: the cell height (ascent + descent); 0: 12 points.
// Width 0: the face's own proportions; above 0: glyphs are stretched so that
// the average character width is this many pixels. Escapement: angle of
// the text line in tenths of a degree, counter-clockwise. The face name is
// 1253 text ending with a 0 byte; "Arial", "Courier New" and "Times New
// Roman" resolve to the metric-compatible Liberation faces. Charset,
// orientation and the precision fields are kept but change nothing: text
// is always 1253 (or UTF-16) and glyphs turn with the escapement.
struct LOGFONT {
    std::int32_t lfHeight = 0;
    std::int32_t lfWidth = 0;
    std::int32_t lfEscapement = 0;
    std::int32_t lfOrientation = 0;
    std::int32_t lfWeight = FW_NORMAL;
    std::uint8_t lfItalic = 0;
    std::uint8_t lfUnderline = 0;
    std::uint8_t lfStrikeOut = 0;
    std::uint8_t lfCharSet = DEFAULT_CHARSET;
    std::uint8_t lfOutPrecision = OUT_DEFAULT_PRECIS;
    std::uint8_t lfClipPrecision = CLIP_DEFAULT_PRECIS;
    std::uint8_t lfQuality = DEFAULT_QUALITY;
    std::uint8_t lfPitchAndFamily = DEFAULT_PITCH;
    char lfFaceName[LF_FACESIZE] = {};
};
// Sets lfFaceName; false (face unchanged) when the name does not fit
// (LF_FACESIZE - 1 bytes at most).
bool SetFaceName(LOGFONT& font, const std::string& name);

struct TEXTMETRIC {
    std::int32_t tmHeight = 0;   // ascent + descent
    std::int32_t tmAscent = 0;
    std::int32_t tmDescent = 0;
    std::int32_t tmInternalLeading = 0; // tmHeight - em
    std::int32_t tmExternalLeading = 0;
    std::int32_t tmAveCharWidth = 0;
    std::int32_t tmWeight = 0;
};

// --- Text placement ------------------------------------------------------------

enum : unsigned {
    TA_LEFT = 0,
    TA_RIGHT = 2,
    TA_CENTER = 6,
    TA_TOP = 0,
    TA_BOTTOM = 8,
    TA_BASELINE = 24,
};
enum : int { TRANSPARENT = 1, OPAQUE = 2 };

// DrawText formats. Line breaks (CR LF, LF, CR) start new lines unless
// DT_SINGLELINE; "&" is always an ordinary character (as with
// DT_NOPREFIX); words are never wrapped.
enum : unsigned {
    DT_LEFT = 0,
    DT_TOP = 0,
    DT_CENTER = 0x1,
    DT_RIGHT = 0x2,
    DT_VCENTER = 0x4,  // with DT_SINGLELINE
    DT_BOTTOM = 0x8,   // with DT_SINGLELINE
    DT_SINGLELINE = 0x20,
    DT_NOCLIP = 0x100,
    DT_CALCRECT = 0x400,
    DT_NOPREFIX = 0x800,
};

// --- Device geometry ---------------------------------------------------------

enum : int {
    HORZSIZE = 4,          // printable width in millimetres
    VERTSIZE = 6,
    HORZRES = 8,           // printable width in pixels
    VERTRES = 10,
    LOGPIXELSX = 88,
    LOGPIXELSY = 90,
    PHYSICALWIDTH = 110,   // sheet width in pixels
    PHYSICALHEIGHT = 111,
    PHYSICALOFFSETX = 112, // printable area's left edge on the sheet
    PHYSICALOFFSETY = 113,
};

enum : int { REGION_ERROR = 0, NULLREGION = 1, SIMPLEREGION = 2 };

// A sheet and its printable area, in device pixels.
struct TPageSetup {
    int ResX = 600;           // dots per inch
    int ResY = 600;
    int PaperWidth = 0;       // the whole sheet
    int PaperHeight = 0;
    int OffsetX = 0;          // printable area's top-left corner on the sheet
    int OffsetY = 0;
    int PrintableWidth = 0;   // 0: the sheet less OffsetX on both sides
    int PrintableHeight = 0;  // 0: the sheet less OffsetY on both sides

    // A sheet given in tenths of a millimetre (sizes truncated to pixels).
    static TPageSetup FromTenthsMm(int width, int height, int res_x, int res_y, int offset_x = 0,
                                   int offset_y = 0);
    int HorzRes() const;
    int VertRes() const;
};

class TDCDevice;
struct TDCText;

class TDeviceContext {
public:
    virtual ~TDeviceContext();
    TDeviceContext(const TDeviceContext&) = delete;
    TDeviceContext& operator=(const TDeviceContext&) = delete;

    // --- Geometry --------------------------------------------------------------
    int GetDeviceCaps(int index) const;
    const TPageSetup& PageSetup() const { return setup_; }
    // The printable area: SIMPLEREGION with the box, or NULLREGION.
    int GetClipBox(TRect& box) const;

    // --- Drawing state ------------------------------------------------------------
    // Each Select returns what was selected before.
    TPen SelectPen(const TPen& pen);
    TBrush SelectBrush(const TBrush& brush);
    LOGFONT SelectFont(const LOGFONT& font);
    const TPen& CurrentPen() const { return pen_; }
    const TBrush& CurrentBrush() const { return brush_; }
    const LOGFONT& CurrentFont() const { return font_; }
    // The font a new context starts with: Arial, 10 points at its
    // resolution.
    LOGFONT DefaultFont() const;

    // Each Set returns the previous value.
    TColor SetTextColor(TColor color);
    TColor GetTextColor() const { return text_color_; }
    TColor SetBkColor(TColor color);
    TColor GetBkColor() const { return bk_color_; }
    int SetBkMode(int mode);
    int GetBkMode() const { return bk_mode_; }
    unsigned SetTextAlign(unsigned align);
    unsigned GetTextAlign() const { return text_align_; }

    // --- Lines and shapes (current pen and brush) -----------------------
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    // Outline with the pen, inside filled with the brush.
    void Rectangle(int left, int top, int right, int bottom);
    // Corners rounded by an ellipse of corner_w x corner_h pixels.
    void RoundRect(int left, int top, int right, int bottom, int corner_w, int corner_h);
    // Fills columns left..right-1, rows top..bottom-1 (no outline); a
    // hollow brush fills nothing.
    void FillRect(const TRect& rect, const TBrush& brush);

    // --- Text (current font, colour, background and alignment) ---------
    void TextOut(int x, int y, const std::string& text);
    void TextOutW(int x, int y, const std::u16string& text);
    // Draws text into rect by format; returns the height of the text drawn
    // (0 on failure). DT_CALCRECT draws nothing and sets rect's right and
    // bottom to what the text needs.
    int DrawText(const std::string& text, TRect& rect, unsigned format);
    int DrawTextW(const std::u16string& text, TRect& rect, unsigned format);
    // Width of the text's advance and height of the font's cell.
    TSize GetTextExtent(const std::string& text);
    TSize GetTextExtentW(const std::u16string& text);
    TEXTMETRIC GetTextMetrics();
    // The family fontconfig chose for the current font (UTF-8).
    std::string GetTextFace();

    // --- Pictures --------------------------------------------------------
    // Pixels copied into dest as they are (each source pixel a block), as
    // StretchBlt does: bars and modules keep their sharp edges.
    void StretchDraw(const TRect& dest, const TBitmap& bitmap);
    // A picture stretched into dest with high-quality filtering.
    void DrawPicture(const TRect& dest, const TBitmap& picture);
    // A picture mapped onto the parallelogram whose top-left, top-right and
    // bottom-left corners are given (high-quality filtering).
    void DrawPicture(const TPointF corners[3], const TBitmap& picture);

    // --- Documents and pages ------------------------------------------------
    // Results are above 0 on success; 0 or less with the last error set.
    // output, when not empty, replaces a file device's file name.
    int StartDoc(const std::string& doc_name, const std::string& output = "");
    int StartPage();
    int EndPage();
    int EndDoc();
    int AbortDoc();
    // Changes the sheet between pages (before StartPage); false when a page
    // is open or the setup is unusable.
    bool ResetPage(const TPageSetup& setup);
    bool PageOpen() const { return page_cr_ != nullptr; }

    // The handle that crosses into C code (the barcode library).
    orvik_dc* Handle();

    // This layer's drawing code: the cairo context of the open page in
    // device coordinates, or null.
    cairo_t* Cairo() { return page_cr_; }

protected:
    TDeviceContext(std::unique_ptr<TDCDevice> device, const TPageSetup& setup);

private:
    friend class TRasterDC;
    friend struct TDCBridge; // the C functions of the handle

    void BeginPageDrawing();
    void SetSourceColor(cairo_t* cr, TColor color);
    void DrawBitmapPattern(const TBitmap& bitmap, double xx, double yx, double xy, double yy, double x0,
                           double y0, bool smooth);
    int DrawTextUtf8(const std::string& utf8, TRect& rect, unsigned format);
    void TextOutUtf8(int x, int y, const std::string& utf8);
    TSize ExtentUtf8(const std::string& utf8);

    std::unique_ptr<TDCDevice> device_;
    TPageSetup setup_;
    cairo_t* page_cr_ = nullptr; // the open page, or null
    bool doc_started_ = false;

    TPen pen_;
    TBrush brush_;
    LOGFONT font_;
    TColor text_color_ = clBlack;
    TColor bk_color_ = clWhite;
    int bk_mode_ = OPAQUE;
    unsigned text_align_ = TA_LEFT | TA_TOP;
    TPoint position_;

    std::unique_ptr<TDCText> text_;
    std::unique_ptr<orvik_dc> handle_;
};

// A page in memory. It starts with a white page open; StartPage clears it
// again. The page is the whole sheet: pixels outside the printable area
// stay white.
class TRasterDC : public TDeviceContext {
public:
    explicit TRasterDC(const TPageSetup& setup);
    ~TRasterDC() override;

    // The sheet's pixels.
    const TBitmap& Page() const;
    // The colour at a device position (sheet pixel x + OffsetX, y + OffsetY).
    COLORREF GetPixel(int x, int y) const;
    bool WritePng(const std::string& file) const;
};

// A PDF or PostScript file (1253 name), one sheet per page; its pages begin
// with StartDoc and StartPage. The file is complete after EndDoc.
std::unique_ptr<TDeviceContext> CreatePdfDC(const std::string& file, const TPageSetup& setup);
std::unique_ptr<TDeviceContext> CreatePostScriptDC(const std::string& file, const TPageSetup& setup);

} // namespace platform
