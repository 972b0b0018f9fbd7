#include "support/forms/printdc.h"

#include "platform/fs/filefind.h"
#include "platform/base/text.h"
#include "platform/base/winerror.h"
#include "support/environ/environ.h"
#include "support/forms/imagedraw.h"
#include "support/settings/records.h"
#include "support/text/pathnames.h"
#include "support/text/strutil.h"
#include "support/text/textutil.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// How far from the page's origin a device pixel of a form may lie: past
// any sheet at any resolution (88 metres at 600 dpi), yet near enough that
// the sums and differences that drawing makes of a few of them stay well
// inside int. Values of a form beyond it are drawn as if they were at it.
constexpr std::int64_t kFarthestPixel = std::int64_t{1} << 21;

int BoundedPixel(std::int64_t pixel)
{
    return static_cast<int>(std::clamp(pixel, -kFarthestPixel, kFarthestPixel));
}

// Form units (tenths of a millimetre) to device pixels at res dots per
// inch, truncated toward zero, and moved back by offset.
int FormUnitsToPixels(std::int64_t units, std::int32_t res, std::int32_t offset)
{
    // Within int32, the product cannot leave int64.
    units = std::clamp<std::int64_t>(units, INT32_MIN, INT32_MAX);
    return BoundedPixel(units * res / 254 - offset);
}

// The pitch of one character at cpi characters per inch, in device pixels
// of res dots per inch; 0, text drawn as without a pitch, when cpi is not a
// positive number or makes a character under a pixel or wider than any page.
double CharacterPitch(double cpi, std::int32_t res)
{
    if (!std::isfinite(cpi) || !(cpi > 0))
        return 0;
    const double pitch = res / cpi;
    const double width = std::floor(pitch + 0.5);
    return width >= 1 && width <= static_cast<double>(kFarthestPixel) ? pitch : 0;
}

int Number(const cOBJECT& object, const char* name)
{
    return StrToIntDef(object.GetValue(name), 0);
}

// The solid pen of an object's Line_width and Line_color; a width below
// one draws one pixel wide.
platform::TPen LinePen(const cOBJECT& object)
{
    const int width = Number(object, "Line_width");
    return platform::TPen{platform::PS_SOLID, width <= 0 ? 1 : width, Number(object, "Line_color")};
}

// Whether a name carries a folder part.
bool HasFolder(const std::string& name)
{
    return name.find('/') != std::string::npos;
}

// Selects a value into the context for the length of a scope.
class cSELECTEDFONT {
public:
    cSELECTEDFONT(platform::TDeviceContext& dc, const platform::LOGFONT& font)
        : dc_(dc), previous_(dc.SelectFont(font))
    {
    }
    ~cSELECTEDFONT() { dc_.SelectFont(previous_); }
    cSELECTEDFONT(const cSELECTEDFONT&) = delete;
    cSELECTEDFONT& operator=(const cSELECTEDFONT&) = delete;

private:
    platform::TDeviceContext& dc_;
    platform::LOGFONT previous_;
};

// A line whose extent across is zero, drawn as a line; its area reaches
// 10 pixels to either side across it.
void DrawFlatLine(cPRINTDC& page, const cOBJECT& object, cDRAW* area, const char* across,
                  int cDRAWRECT::*low, int cDRAWRECT::*high)
{
    cOBJECT line = object;
    line.Properties[across] = "0";
    page.DrawLine(line, area);
    if (area) {
        const int at = area->Rect.*low;
        area->Rect.*low = at - 10;
        area->Rect.*high = at + 10;
    }
}

} // namespace

cPRINTDC::cPRINTDC(platform::TDeviceContext* dc) : hDC(dc)
{
    if (!hDC || hDC->GetClipBox(ClipBox) == platform::REGION_ERROR) {
        ClipBox = {};
        LogToEnviron("GetClipBox error " + std::to_string(hDC ? platform::GetLastError() : platform::ERROR_INVALID_HANDLE));
    }
}

int cPRINTDC::PosX(std::int64_t x) const
{
    return FormUnitsToPixels(x, ResX, OffsetX);
}

int cPRINTDC::PosY(std::int64_t y) const
{
    return FormUnitsToPixels(y, ResY, OffsetY);
}

int cPRINTDC::SizeX(std::int64_t w) const
{
    return FormUnitsToPixels(w, ResX, 0);
}

int cPRINTDC::SizeY(std::int64_t h) const
{
    return FormUnitsToPixels(h, ResY, 0);
}

unsigned cPRINTDC::SetTextAlign(unsigned align)
{
    return hDC ? hDC->SetTextAlign(align) : 0;
}

void cPRINTDC::DrawLine(const cOBJECT& object, cDRAW* area)
{
    const std::int64_t x = Number(object, "Out_X"), y = Number(object, "Out_Y");
    const std::int64_t w = Number(object, "Out_Width"), h = Number(object, "Out_Height");
    const int x1 = PosX(x), y1 = PosY(y), x2 = PosX(x + w), y2 = PosY(y + h);
    if (area)
        area->Rect = {x1, y1, x2, y2};
    if (!hDC)
        return;
    const platform::TPen previous = hDC->SelectPen(LinePen(object));
    hDC->MoveTo(x1, y1);
    hDC->LineTo(x2, y2);
    hDC->SelectPen(previous);
}

void cPRINTDC::DrawHorzLine(const cOBJECT& object, cDRAW* area)
{
    DrawFlatLine(*this, object, area, "Out_Height", &cDRAWRECT::top, &cDRAWRECT::bottom);
}

void cPRINTDC::DrawVertLine(const cOBJECT& object, cDRAW* area)
{
    DrawFlatLine(*this, object, area, "Out_Width", &cDRAWRECT::left, &cDRAWRECT::right);
}

void cPRINTDC::DrawRectangle(const cOBJECT& object, cDRAW* area)
{
    const int w = Number(object, "Out_Width"), h = Number(object, "Out_Height");
    if (w <= 0 || h <= 0)
        return;
    const int left = PosX(Number(object, "Out_X")), top = PosY(Number(object, "Out_Y"));
    const int right = left + SizeX(w), bottom = top + SizeY(h);
    if (area)
        area->Rect = {left, top, right, bottom};
    if (!hDC)
        return;
    const std::string inside = object.GetValue("Inside_color");
    const platform::TPen old_pen = hDC->SelectPen(LinePen(object));
    const platform::TBrush old_brush =
        hDC->SelectBrush(inside.empty() ? platform::TBrush{platform::BS_HOLLOW, platform::clWhite}
                                        : platform::TBrush{platform::BS_SOLID, StrToIntDef(inside, 0)});
    const int bending = Number(object, "Bending");
    if (bending != 0) {
        const int corner = SizeX(bending);
        hDC->RoundRect(left, top, right, bottom, corner, corner);
    } else {
        hDC->Rectangle(left, top, right, bottom);
    }
    hDC->SelectBrush(old_brush);
    hDC->SelectPen(old_pen);
}

void cPRINTDC::DrawBitmap(const std::string& form_file, const cOBJECT& object, cDRAW* area)
{
    const int w = Number(object, "Out_Width"), h = Number(object, "Out_Height");
    if (w <= 0 || h <= 0)
        return;
    const double angle = StrToDouble(object.GetValue("HorzDeviation"));
    const int left = PosX(Number(object, "Out_X")), top = PosY(Number(object, "Out_Y"));
    const platform::TRect box{left, top, left + SizeX(w), top + SizeY(h)};
    if (area)
        area->Rect = {box.left, box.top, box.right, box.bottom};
    std::string file = object.GetValue("Filename");
    if (file.empty())
        return;
    if (!HasFolder(file))
        file = ExtractFilePath(form_file) + file;
    if (!platform::FileExists(file)) {
        LogToEnviron("File does not exist: " + file);
        return;
    }
    if (!hDC)
        return;
    // A picture that cannot be drawn leaves its box empty, unlogged.
    std::string error;
    if (angle != 0)
        DeviationDraw(*hDC, box, file, error, angle);
    else
        DrawImageFile(*hDC, file, error, box.left, box.top, box.right, box.bottom);
}

void cPRINTDC::DrawTextBox(const cOBJECT& object, const std::string& composed, cDRAW* area)
{
    std::string text = composed;
    if (platform::AnsiSameText(object.GetValue("Trim"), "Yes"))
        text = platform::Trim(text);
    const int w = Number(object, "Out_Width"), h = Number(object, "Out_Height");
    const std::string align = object.GetValue("Out_Align");
    const std::string back = object.GetValue("BackColor");
    const double pitch = CharacterPitch(StrToDouble(object.GetValue("Out_Cpi")), ResX);
    if (w <= 0 || h <= 0)
        return;

    const std::string font_text = object.GetValue("Font");
    const bool own_font = font_text.find_first_not_of(';') != std::string::npos;
    platform::TFont font;
    if (own_font)
        StrToFont(font, font_text);
    const double angle = StrToDouble(object.GetValue("HorzDeviation"));

    platform::TRect box;
    box.left = PosX(Number(object, "Out_X"));
    box.top = PosY(Number(object, "Out_Y"));
    if (angle != 0) {
        box.right = box.left + 10;
        box.bottom = box.top + 10;
    } else {
        box.right = box.left + SizeX(w);
        box.bottom = box.top + SizeY(h);
    }
    if (area)
        area->Rect = {box.left, box.top, box.right, box.bottom};
    if (!hDC)
        return;
    if (!back.empty())
        hDC->FillRect(box, platform::TBrush{platform::BS_SOLID, StrToIntDef(back, 0)});

    const bool one_line = object.GetValue("NoRect") == "1";
    // x by the alignment, the text measured in the font now selected.
    auto aligned_x = [&] {
        if (align == "Center")
            return box.left + (box.Width() - hDC->GetTextExtent(text).cx) / 2;
        if (align == "Right")
            return box.right - hDC->GetTextExtent(text).cx;
        return box.left;
    };
    const int y = box.top;

    if (own_font) {
        if (font.Name.size() >= static_cast<std::size_t>(platform::LF_FACESIZE)) {
            LogToEnviron("Too long font name, exceeds " + std::to_string(platform::LF_FACESIZE) + " chars.");
            return;
        }
        platform::LOGFONT lf;
        lf.lfHeight = -BoundedPixel(std::llround(font.Size * static_cast<double>(ResY) / 72.0));
        lf.lfWeight = (font.Style & platform::fsBold) ? platform::FW_BOLD : platform::FW_NORMAL;
        lf.lfWidth = static_cast<std::int32_t>(std::floor(pitch + 0.5));
        lf.lfItalic = (font.Style & platform::fsItalic) ? 1 : 0;
        lf.lfStrikeOut = (font.Style & platform::fsStrikeOut) ? 1 : 0;
        lf.lfUnderline = 0;
        lf.lfCharSet = font.Charset;
        lf.lfOutPrecision = platform::OUT_TT_PRECIS;
        platform::SetFaceName(lf, font.Name);

        const bool coloured = font.Color != 0;
        if (coloured)
            hDC->SetTextColor(font.Color);
        if (angle != 0) {
            DrawRotatedText(box, text, &lf, angle);
        } else {
            cSELECTEDFONT selected(*hDC, lf);
            const int x = aligned_x();
            if (one_line) {
                hDC->TextOut(x, y, text);
            } else if (pitch > 0) {
                for (std::size_t n = 0; n < text.size(); ++n) {
                    const double at = x + std::floor(pitch * static_cast<double>(n) + 0.5);
                    if (at > static_cast<double>(kFarthestPixel))
                        break; // the rest lies beyond any page
                    hDC->TextOut(static_cast<int>(at), y, text.substr(n, 1));
                }
            } else {
                platform::TRect r = box;
                hDC->DrawText(text, r, platform::DT_LEFT | platform::DT_TOP | platform::DT_NOPREFIX);
            }
        }
        if (coloured)
            hDC->SetTextColor(0);
        return;
    }

    if (angle != 0) {
        DrawRotatedText(box, text, nullptr, angle);
        return;
    }
    const int x = aligned_x();
    if (one_line) {
        hDC->TextOut(x, y, text);
    } else {
        platform::TRect r = box;
        hDC->DrawText(text, r, platform::DT_LEFT | platform::DT_TOP | platform::DT_NOPREFIX);
    }
}

void cPRINTDC::DrawRotatedText(const platform::TRect& box, const std::string& text, const platform::LOGFONT* font,
                               double angle)
{
    if (!hDC)
        return;
    platform::LOGFONT lf = font ? *font : hDC->CurrentFont();
    // Only the angle's place on the circle counts; one that is no number
    // turns nothing.
    const double turn = std::isfinite(angle) ? std::fmod(angle, 360.0) : 0;
    lf.lfEscapement = lf.lfOrientation = static_cast<std::int32_t>(turn * 10);
    cSELECTEDFONT selected(*hDC, lf);
    hDC->TextOut(box.left, box.top, text);
}

void cPRINTDC::DrawTextLine(int index, const std::string& text)
{
    if (!hDC)
        return;
    hDC->TextOut(PosX(LeftMargin), PosY(static_cast<std::int64_t>(index) * LineHeight + TopMargin), text);
}
