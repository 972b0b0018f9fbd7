/*
 * Draws GDI-style lines, shapes and pictures with cairo on a page supplied by a device object, and
 * runs the document and page calls around it. Drawing state (pen, brush, font, colours, position)
 * is merely stored by the setters and read when something is drawn. The open page is page_cr_:
 * BeginPageDrawing gets it from the device, shifts the origin to the printable area and clips, and
 * drawing calls do nothing while it is null. Devices that need a document must go through
 * StartDoc, StartPage, EndPage and EndDoc in that order; a bitmap device has its page opened by
 * the constructor.
 */
#include "platform/gfx/dc.h"

#include "platform/gfx/dc_c.h"
#include "platform/gfx/dc_device.h"
#include "platform/gfx/dc_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace platform {

// --- Colours ----------------------------------------------------------------

namespace {

// Windows' default colours of the system colour indexes, as 0xRRGGBB.
constexpr std::uint32_t kSysColorsRgb[] = {
    0xC8C8C8, // 0 scroll bar
    0x000000, // 1 desktop
    0x99B4D1, // 2 active caption
    0xBFCDDB, // 3 inactive caption
    0xF0F0F0, // 4 menu
    0xFFFFFF, // 5 window
    0x646464, // 6 window frame
    0x000000, // 7 menu text
    0x000000, // 8 window text
    0x000000, // 9 caption text
    0xB4B4B4, // 10 active border
    0xF4F7FC, // 11 inactive border
    0xABABAB, // 12 application workspace
    0x3399FF, // 13 highlight
    0xFFFFFF, // 14 highlight text
    0xF0F0F0, // 15 button face
    0xA0A0A0, // 16 button shadow
    0x6D6D6D, // 17 grey text
    0x000000, // 18 button text
    0x000000, // 19 inactive caption text
    0xFFFFFF, // 20 button highlight
    0x696969, // 21 3D dark shadow
    0xE3E3E3, // 22 3D light
    0x000000, // 23 tooltip text
    0xFFFFE1, // 24 tooltip background
    0x000000, // 25 (unused)
    0x0066CC, // 26 hot-tracked item
    0xB9D1EA, // 27 active caption gradient
    0xD7E4F2, // 28 inactive caption gradient
    0x3399FF, // 29 menu highlight
    0xF0F0F0, // 30 menu bar
};

} // namespace

COLORREF GetSysColor(int index)
{
    if (index < 0 || index >= static_cast<int>(std::size(kSysColorsRgb)))
        return 0;
    const std::uint32_t rgb = kSysColorsRgb[index];
    // Swaps red and blue, since the table is 0xRRGGBB and COLORREF is 0x00BBGGRR: 0x99B4D1 becomes
    // 0xD1B499.
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

COLORREF ColorToRGB(TColor color)
{
    // The sign bit marks a system colour, and the low byte is its index: 0x8000000F gives index
    // 15, button face. Indexes past the table come back as black.
    if (color < 0)
        return GetSysColor(static_cast<int>(static_cast<std::uint32_t>(color) & 0xFF));
    return static_cast<COLORREF>(color) & 0xFFFFFF;
}

bool SetFaceName(LOGFONT& font, const std::string& name)
{
    // The longest name that fits is 31 bytes, because the 32nd must stay 0 as the terminator.
    if (name.size() >= static_cast<std::size_t>(LF_FACESIZE))
        return false;
    // Clearing the whole field first supplies the terminator and removes the tail of a longer
    // earlier name.
    std::memset(font.lfFaceName, 0, sizeof font.lfFaceName);
    std::memcpy(font.lfFaceName, name.data(), name.size());
    return true;
}

// --- Geometry ---------------------------------------------------------------

TPageSetup TPageSetup::FromTenthsMm(int width, int height, int res_x, int res_y, int offset_x, int offset_y)
{
    // An inch is 254 tenths of a millimetre, so a width of 2100 at 600 dpi gives 2100 * 600 / 254
    // = 4960 pixels. The product is formed in long long so that large sheets do not overflow int.
    TPageSetup s;
    s.ResX = res_x;
    s.ResY = res_y;
    // Truncated, as form positions are.
    s.PaperWidth = static_cast<int>(static_cast<long long>(width) * res_x / 254);
    s.PaperHeight = static_cast<int>(static_cast<long long>(height) * res_y / 254);
    s.OffsetX = offset_x;
    s.OffsetY = offset_y;
    return s;
}

int TPageSetup::HorzRes() const
{
    // An explicit printable width wins; otherwise the left offset is assumed on the right as well:
    // 4960 pixels with an offset of 100 leave 4760. Offsets that eat up the sheet give 0, not a
    // negative width.
    return PrintableWidth > 0 ? PrintableWidth : std::max(0, PaperWidth - 2 * OffsetX);
}

int TPageSetup::VertRes() const
{
    return PrintableHeight > 0 ? PrintableHeight : std::max(0, PaperHeight - 2 * OffsetY);
}

namespace {

// Resolutions and sheet sizes must be positive and the printable corner must lie on the sheet.
// PrintableWidth and PrintableHeight are not checked here.
bool UsableSetup(const TPageSetup& s)
{
    return s.ResX > 0 && s.ResY > 0 && s.PaperWidth > 0 && s.PaperHeight > 0 && s.OffsetX >= 0 &&
           s.OffsetY >= 0 && s.OffsetX < s.PaperWidth && s.OffsetY < s.PaperHeight;
}

} // namespace

// --- The context ------------------------------------------------------------

TDeviceContext::TDeviceContext(std::unique_ptr<TDCDevice> device, const TPageSetup& setup)
    : device_(std::move(device)), setup_(setup), text_(std::make_unique<TDCText>()),
      handle_(std::make_unique<orvik_dc>())
{
    // The back pointer leads from the C handle to this context. It must be set, and the handle
    // must exist, before BeginPageDrawing, which writes to the handle.
    handle_->dc = this;
    font_ = DefaultFont();
    if (!device_->NeedsDocument())
        BeginPageDrawing();
}

TDeviceContext::~TDeviceContext()
{
    // The cairo context draws on the device's surface, so it goes before the device is told to
    // abort. A document still open at this point is abandoned, not finished.
    if (page_cr_)
        cairo_destroy(page_cr_);
    if (doc_started_)
        device_->AbortDoc();
}

int TDeviceContext::GetDeviceCaps(int index) const
{
    // Millimetre sizes are truncated: 4760 pixels at 600 dpi are 201.5 mm and are reported as 201.
    // Unknown indexes give 0.
    switch (index) {
    case HORZSIZE:
        return static_cast<int>(setup_.HorzRes() * 25.4 / setup_.ResX);
    case VERTSIZE:
        return static_cast<int>(setup_.VertRes() * 25.4 / setup_.ResY);
    case HORZRES:
        return setup_.HorzRes();
    case VERTRES:
        return setup_.VertRes();
    case LOGPIXELSX:
        return setup_.ResX;
    case LOGPIXELSY:
        return setup_.ResY;
    case PHYSICALWIDTH:
        return setup_.PaperWidth;
    case PHYSICALHEIGHT:
        return setup_.PaperHeight;
    case PHYSICALOFFSETX:
        return setup_.OffsetX;
    case PHYSICALOFFSETY:
        return setup_.OffsetY;
    default:
        return 0;
    }
}

int TDeviceContext::GetClipBox(TRect& box) const
{
    // The box starts at 0, 0 because drawing coordinates count from the printable corner, not from
    // the sheet's edge.
    box = {0, 0, setup_.HorzRes(), setup_.VertRes()};
    return box.right > 0 && box.bottom > 0 ? SIMPLEREGION : NULLREGION;
}

TPen TDeviceContext::SelectPen(const TPen& pen)
{
    // Handing back the old pen lets a caller restore it afterwards; the brush, font and colour
    // setters follow the same pattern.
    return std::exchange(pen_, pen);
}

TBrush TDeviceContext::SelectBrush(const TBrush& brush)
{
    return std::exchange(brush_, brush);
}

LOGFONT TDeviceContext::SelectFont(const LOGFONT& font)
{
    return std::exchange(font_, font);
}

LOGFONT TDeviceContext::DefaultFont() const
{
    LOGFONT f;
    // Negative means em height, not cell height. Ten points are 10 * 600 / 72 = 83 pixels at 600
    // dpi and 13 at 96 dpi.
    f.lfHeight = -static_cast<std::int32_t>(std::lround(10.0 * setup_.ResY / 72.0));
    SetFaceName(f, "Arial");
    return f;
}

TColor TDeviceContext::SetTextColor(TColor color)
{
    return std::exchange(text_color_, color);
}

TColor TDeviceContext::SetBkColor(TColor color)
{
    return std::exchange(bk_color_, color);
}

int TDeviceContext::SetBkMode(int mode)
{
    // An unknown mode leaves the current one in place. Both valid modes are non-zero, so 0 is
    // unmistakable as failure.
    if (mode != TRANSPARENT && mode != OPAQUE)
        return 0;
    return std::exchange(bk_mode_, mode);
}

unsigned TDeviceContext::SetTextAlign(unsigned align)
{
    return std::exchange(text_align_, align);
}

void TDeviceContext::SetSourceColor(cairo_t* cr, TColor color)
{
    SetCairoColor(cr, ColorToRGB(color));
}

orvik_dc* TDeviceContext::Handle()
{
    return handle_.get();
}

// --- Lines and shapes ---------------------------------------------------------

void TDeviceContext::MoveTo(int x, int y)
{
    position_ = {x, y};
}

void TDeviceContext::LineTo(int x, int y)
{
    // The position moves even when nothing gets drawn, so a chain of LineTo calls stays connected
    // across a null pen or a missing page.
    const TPoint from = std::exchange(position_, TPoint{x, y});
    cairo_t* cr = Cairo();
    if (!cr || pen_.Style == PS_NULL)
        return;
    const double dx = x - from.x, dy = y - from.y;
    const double length = std::hypot(dx, dy);
    // A line without length sets no pixel, and it would divide by zero in the direction computed
    // below.
    if (length == 0)
        return;
    const int width = std::max(1, pen_.Width);
    cairo_save(cr);
    SetSourceColor(cr, pen_.Color);
    cairo_set_line_width(cr, width);
    if (width == 1) {
        // Through the pixel centres, the end pixel left out: a horizontal
        // or vertical line covers exactly the pixels GDI sets.
        const double ux = dx / length * 0.5, uy = dy / length * 0.5;
        // From (2, 5) to (6, 5) ux is 0.5, so the stroke runs from x = 2 to x = 6 at y = 5.5 and
        // fills columns 2 to 5 of row 5. A butt cap is needed: the other caps would add half a
        // pixel at each end.
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        cairo_move_to(cr, from.x + 0.5 - ux, from.y + 0.5 - uy);
        cairo_line_to(cr, x + 0.5 - ux, y + 0.5 - uy);
    } else {
        // Wide pens end round, as geometric pens do. An even width covers
        // whole pixels: width / 2 on the near side of the point and
        // width / 2 - 1 on the far side.
        const double centre = width % 2 ? 0.5 : 0.0;
        // At x = 10 a width of 4 spans 8 to 12, which is columns 8 to 11; a width of 3 is centred
        // on 10.5 and covers columns 9 to 11.
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_move_to(cr, from.x + centre, from.y + centre);
        cairo_line_to(cr, x + centre, y + centre);
    }
    cairo_stroke(cr);
    cairo_restore(cr);
}

namespace {

// Lets callers give the corners in either order; afterwards left <= right and top <= bottom.
void Normalize(int& left, int& top, int& right, int& bottom)
{
    if (right < left)
        std::swap(left, right);
    if (bottom < top)
        std::swap(top, bottom);
}

void RoundedPath(cairo_t* cr, double l, double t, double r, double b, double rx, double ry)
{
    // Radii are capped at half a side so that opposite corners meet at most and never overlap. If
    // either radius is 0, the shape is a plain rectangle.
    rx = std::min(rx, (r - l) / 2);
    ry = std::min(ry, (b - t) / 2);
    if (rx <= 0 || ry <= 0) {
        cairo_rectangle(cr, l, t, r - l, b - t);
        return;
    }
    // Draws an elliptical arc as a unit circle under a scaled matrix. The matrix is restored at
    // once, while the path stays, so that a later stroke keeps an even pen width instead of being
    // stretched with the ellipse.
    auto corner = [&](double cx, double cy, double a1, double a2) {
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, rx, ry);
        cairo_arc(cr, 0, 0, 1, a1, a2);
        cairo_restore(cr);
    };
    // Without a new sub-path the first arc would be joined to whatever point was current. After
    // that cairo links each arc to the one before with a straight side, and closing the path adds
    // the last side.
    cairo_new_sub_path(cr);
    corner(r - rx, t + ry, -M_PI / 2, 0);
    corner(r - rx, b - ry, 0, M_PI / 2);
    corner(l + rx, b - ry, M_PI / 2, M_PI);
    corner(l + rx, t + ry, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

} // namespace

void TDeviceContext::Rectangle(int left, int top, int right, int bottom)
{
    RoundRect(left, top, right, bottom, 0, 0);
}

void TDeviceContext::RoundRect(int left, int top, int right, int bottom, int corner_w, int corner_h)
{
    cairo_t* cr = Cairo();
    if (!cr)
        return;
    Normalize(left, top, right, bottom);
    if (right - left < 1 || bottom - top < 1)
        return;
    // The arguments are the full width and height of the corner ellipse, hence the halving; their
    // sign is ignored.
    const double rx = std::abs(corner_w) / 2.0, ry = std::abs(corner_h) / 2.0;
    cairo_save(cr);
    // The inside is filled before the outline is stroked, so the pen stays visible on top of the
    // brush.
    if (brush_.Style != BS_HOLLOW) {
        RoundedPath(cr, left, top, right, bottom, rx, ry);
        SetSourceColor(cr, brush_.Color);
        cairo_fill(cr);
    }
    if (pen_.Style != PS_NULL) {
        // The outline runs through the border pixels as a line of the pen
        // would (see LineTo).
        const int width = std::max(1, pen_.Width);
        const double c = width % 2 ? 0.5 : 0.0;
        // For (0, 0, 10, 10) and a one-pixel pen the path runs from 0.5 to 9.5, so the stroke
        // covers columns 0 and 9 and stays inside the rectangle.
        RoundedPath(cr, left + c, top + c, right - 1 + c, bottom - 1 + c, rx, ry);
        SetSourceColor(cr, pen_.Color);
        cairo_set_line_width(cr, width);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

void TDeviceContext::FillRect(const TRect& rect, const TBrush& brush)
{
    cairo_t* cr = Cairo();
    if (!cr || brush.Style == BS_HOLLOW)
        return;
    int l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
    // Unlike RoundRect, reversed corners are not swapped here: such a rectangle counts as empty.
    if (r <= l || b <= t)
        return;
    cairo_save(cr);
    SetSourceColor(cr, brush.Color);
    cairo_rectangle(cr, l, t, r - l, b - t);
    cairo_fill(cr);
    cairo_restore(cr);
}

// --- Pictures -----------------------------------------------------------------

void TDeviceContext::DrawBitmapPattern(const TBitmap& bitmap, double xx, double yx, double xy, double yy,
                                       double x0, double y0, bool smooth)
{
    cairo_t* cr = Cairo();
    if (!cr || bitmap.Empty() || !bitmap.Surface())
        return;
    // The determinant is the area scale of the mapping. A matrix that cannot be inverted would put
    // the cairo context into an error state, and later drawing on the page would be lost too.
    const double det = xx * yy - xy * yx;
    if (!std::isfinite(det) || std::abs(det) < 1e-12 || !std::isfinite(x0) || !std::isfinite(y0))
        return; // a picture squeezed to nothing draws nothing
    cairo_matrix_t m;
    cairo_matrix_init(&m, xx, yx, xy, yy, x0, y0);
    cairo_save(cr);
    // From here on one unit is one source pixel: a step right in the picture moves by (xx, yx) on
    // the page and a step down by (xy, yy). The picture can therefore be painted at its own size
    // from 0, 0.
    cairo_transform(cr, &m);
    cairo_set_source_surface(cr, bitmap.Surface(), 0, 0);
    cairo_pattern_t* p = cairo_get_source(cr);
    cairo_pattern_set_filter(p, smooth ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
    // Filtering near the border samples beyond the picture. Repeating the edge pixels there keeps
    // the edges from fading into transparency.
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    cairo_rectangle(cr, 0, 0, bitmap.Width(), bitmap.Height());
    cairo_fill(cr);
    cairo_restore(cr);
}

void TDeviceContext::StretchDraw(const TRect& dest, const TBitmap& bitmap)
{
    if (bitmap.Empty())
        return;
    // A bitmap 4 pixels wide drawn into 40 gets a factor of 10, so each source pixel becomes a
    // block 10 wide. A negative width or height mirrors the bitmap about dest's left or top.
    DrawBitmapPattern(bitmap, static_cast<double>(dest.Width()) / bitmap.Width(), 0, 0,
                      static_cast<double>(dest.Height()) / bitmap.Height(), dest.left, dest.top, false);
}

void TDeviceContext::DrawPicture(const TRect& dest, const TBitmap& picture)
{
    if (picture.Empty())
        return;
    DrawBitmapPattern(picture, static_cast<double>(dest.Width()) / picture.Width(), 0, 0,
                      static_cast<double>(dest.Height()) / picture.Height(), dest.left, dest.top, true);
}

void TDeviceContext::DrawPicture(const TPointF corners[3], const TBitmap& picture)
{
    if (picture.Empty())
        return;
    const double w = picture.Width(), h = picture.Height();
    // The top edge divided by w and the left edge divided by h give the steps per source pixel. A
    // 100 x 50 picture with corners (0, 0), (0, -200), (100, 0) gets steps (0, -2) and (2, 0):
    // doubled and turned a quarter counter-clockwise.
    DrawBitmapPattern(picture, (corners[1].x - corners[0].x) / w, (corners[1].y - corners[0].y) / w,
                      (corners[2].x - corners[0].x) / h, (corners[2].y - corners[0].y) / h, corners[0].x,
                      corners[0].y, true);
}

// --- Documents and pages ------------------------------------------------------

void TDeviceContext::BeginPageDrawing()
{
    DWORD error = 0;
    cairo_t* cr = device_->StartPage(setup_, error);
    if (!cr) {
        SetLastError(error ? error : ERROR_NOT_ENOUGH_MEMORY);
        return;
    }
    // Device space: the printable area's corner is the origin, and nothing
    // lands outside the printable area.
    cairo_translate(cr, setup_.OffsetX, setup_.OffsetY);
    // The rectangle comes after the translation, so it is measured from the printable corner.
    cairo_rectangle(cr, 0, 0, setup_.HorzRes(), setup_.VertRes());
    cairo_clip(cr);
    page_cr_ = cr;
    handle_->pushed = 0;
}

int TDeviceContext::StartDoc(const std::string& doc_name, const std::string& output)
{
    // A second StartDoc is refused while one is running. The setup is checked here because the
    // constructor accepts it unchecked.
    if (doc_started_ || !UsableSetup(setup_)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const DWORD error = device_->StartDoc(doc_name, output, setup_);
    if (error) {
        SetLastError(error);
        return 0;
    }
    doc_started_ = true;
    return 1;
}

int TDeviceContext::StartPage()
{
    // A device with documents needs one started and its previous page ended; a page in memory may
    // be restarted at any time.
    if (device_->NeedsDocument() && (!doc_started_ || page_cr_)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (page_cr_) {
        // A page in memory: the old context goes, the page starts again.
        device_->EndPage(page_cr_);
        page_cr_ = nullptr;
    }
    BeginPageDrawing();
    return page_cr_ ? 1 : 0;
}

int TDeviceContext::EndPage()
{
    if (!page_cr_ && device_->NeedsDocument()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!device_->NeedsDocument()) {
        // The page in memory stays readable and drawable.
        return 1;
    }
    // The page is given up before the device reports its result, so even a failed EndPage leaves
    // no page open.
    cairo_t* cr = std::exchange(page_cr_, nullptr);
    const DWORD error = device_->EndPage(cr);
    if (error) {
        SetLastError(error);
        return 0;
    }
    return 1;
}

int TDeviceContext::EndDoc()
{
    if (device_->NeedsDocument() && !doc_started_) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (page_cr_ && device_->NeedsDocument())
        EndPage();
    // Cleared before the device finishes, so a failure here does not make the destructor abort the
    // document as well.
    doc_started_ = false;
    const DWORD error = device_->EndDoc();
    if (error) {
        SetLastError(error);
        return 0;
    }
    return 1;
}

int TDeviceContext::AbortDoc()
{
    // The context is destroyed directly, without the device's EndPage, since the page is being
    // discarded. A page in memory stays open.
    if (page_cr_ && device_->NeedsDocument())
        cairo_destroy(std::exchange(page_cr_, nullptr));
    if (doc_started_)
        device_->AbortDoc();
    doc_started_ = false;
    return 1;
}

bool TDeviceContext::ResetPage(const TPageSetup& setup)
{
    if (!UsableSetup(setup) || (page_cr_ && device_->NeedsDocument())) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // A device that needs no document is taken to be a TBitmapDevice by the cast below; another
    // kind of such device would break it.
    if (!device_->NeedsDocument()) {
        // A page in memory takes the new sheet at once.
        auto* bitmap_device = static_cast<TBitmapDevice*>(device_.get());
        // The old context still refers to the old pixels, so it goes before SetSize replaces them.
        // If that fails, setup_ keeps the old sheet and no page is open.
        if (page_cr_)
            cairo_destroy(std::exchange(page_cr_, nullptr));
        if (!bitmap_device->Bitmap()->SetSize(setup.PaperWidth, setup.PaperHeight)) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return false;
        }
        setup_ = setup;
        BeginPageDrawing();
        return page_cr_ != nullptr;
    }
    setup_ = setup;
    return true;
}

// --- Bitmap pages ---------------------------------------------------------------

TBitmapDevice::~TBitmapDevice()
{
    // TRasterDC hands its bitmap over; a canvas only borrows the bitmap it draws on.
    if (owned_)
        delete bitmap_;
}

cairo_t* TBitmapDevice::StartPage(const TPageSetup&, DWORD& error)
{
    if (bitmap_->Empty() || !bitmap_->Surface()) {
        error = ERROR_NOT_ENOUGH_MEMORY;
        return nullptr;
    }
    cairo_t* cr = cairo_create(bitmap_->Surface());
    // cairo_create reports failure through the status of the context it returns, not with null,
    // and that context still has to be destroyed.
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(cr);
        error = ERROR_NOT_ENOUGH_MEMORY;
        return nullptr;
    }
    // The SOURCE operator replaces pixels, alpha included, instead of blending. This runs before
    // the caller sets its clip, so the margins turn white too; OVER is then put back for normal
    // drawing.
    if (ClearOnStart) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    }
    return cr;
}

DWORD TBitmapDevice::EndPage(cairo_t* cr)
{
    cairo_destroy(cr);
    // Completes pending drawing so that the pixels can be read directly from the surface.
    cairo_surface_flush(bitmap_->Surface());
    return 0;
}

namespace {

// Exists to make the protected base constructor reachable for make_unique.
class TCanvasDC : public TDeviceContext {
public:
    TCanvasDC(std::unique_ptr<TDCDevice> device, const TPageSetup& setup)
        : TDeviceContext(std::move(device), setup)
    {
    }
};

TPageSetup BitmapSetup(const TBitmap& bitmap)
{
    TPageSetup s;
    s.ResX = s.ResY = 96;
    // At least 1, so the sheet size stays positive for an empty bitmap; StartPage still refuses to
    // open a page on it.
    s.PaperWidth = std::max(1, bitmap.Width());
    s.PaperHeight = std::max(1, bitmap.Height());
    return s;
}

} // namespace

std::unique_ptr<TDeviceContext> NewBitmapCanvas(TBitmap* bitmap)
{
    auto device = std::make_unique<TBitmapDevice>(bitmap, false);
    // Must be set before the context is built: its constructor opens the page at once and would
    // otherwise paint the existing picture white.
    device->ClearOnStart = false;
    return std::make_unique<TCanvasDC>(std::move(device), BitmapSetup(*bitmap));
}

// An unusable setup gives a 0 x 0 bitmap, so no page opens and PageOpen() is false; the object
// itself still exists.
TRasterDC::TRasterDC(const TPageSetup& setup)
    : TDeviceContext(std::make_unique<TBitmapDevice>(
                         new TBitmap(UsableSetup(setup) ? setup.PaperWidth : 0,
                                     UsableSetup(setup) ? setup.PaperHeight : 0),
                         true),
                     setup)
{
}

TRasterDC::~TRasterDC() = default;

const TBitmap& TRasterDC::Page() const
{
    return *static_cast<TBitmapDevice*>(device_.get())->Bitmap();
}

COLORREF TRasterDC::GetPixel(int x, int y) const
{
    // With offsets of 100, position (0, 0) reads sheet pixel (100, 100); negative positions reach
    // into the margin.
    return Page().GetPixel(x + setup_.OffsetX, y + setup_.OffsetY);
}

bool TRasterDC::WritePng(const std::string& file) const
{
    return Page().SaveToPng(file);
}

} // namespace platform
