#include "processor/compose/einvmark.h"

#include "platform/base/text.h"
#include "processor/compose/qrcode.h"
#include "support/environ/environ.h"
#include "support/forms/xmlpage.h"

#include <cmath>

std::string MarkText(const cFILEDATA& document)
{
    std::string text = document.MarkMsg;
    if (!document.MyAuthCode.empty())
        text += " Auth:" + document.MyAuthCode;
    if (!document.MyUid.empty())
        text += " UID:" + document.MyUid;
    return text + " " + document.MyProvider;
}

int QrModuleSize(double width_mm, int res_x, int size)
{
    if (size <= 0)
        return 1;
    return static_cast<int>(std::ceil(width_mm / 25.4 * res_x / size));
}

void DrawMyMark(cPRINTDC& page, const cPRACTION& action, const cFILEDATA& document)
{
    cLOCALOBJ mark;
    mark.SetValue("Out_X", std::to_string(static_cast<long long>(action.MyMarkPosX) * 10));
    mark.SetValue("Out_Y", std::to_string(static_cast<long long>(action.MyMarkPosY) * 10));
    mark.SetValue("Out_Width", "1");
    mark.SetValue("Out_Height", "1");
    mark.SetValue("Font", action.MyMarkFont);
    mark.SetValue("NoRect", "1");
    page.DrawTextBox(mark, MarkText(document));
}

namespace {

void DrawQrCode(cPRINTDC& page, const std::string& text, int pos_x, int pos_y, int width, const char* message)
{
    cQRCODE symbol(platform::Cp1253ToUtf8(text).c_str());
    if (!symbol.Ok) {
        LogToEnviron(message + symbol.Error);
        return;
    }
    // The symbol is painted one pixel a module and stretched by the module
    // size in whole device pixels, each pixel a sharp square: the same
    // squares at the same places as a picture of module-sized squares drawn
    // pixel for pixel, but the printer or the PDF file carries a picture of
    // a few thousand pixels instead of a few hundred thousand.
    platform::TBitmap bitmap;
    symbol.Draw(bitmap, 1, true);
    if (!page.hDC)
        return;
    const int side = symbol.GetSize() * QrModuleSize(width, page.ResX, symbol.GetSize());
    const int x = static_cast<int>(pos_x / 25.4 * page.ResX - page.OffsetX);
    const int y = static_cast<int>(pos_y / 25.4 * page.ResY - page.OffsetY);
    page.hDC->StretchDraw({x, y, x + side, y + side}, bitmap);
}

} // namespace

void DrawFhmQRcode(cPRINTDC& page, const cPRACTION& action, const cFILEDATA& document)
{
    DrawQrCode(page, document.QrCode, action.QrCodePosX, action.QrCodePosY, action.QrCodeWidth,
               "DrawFhmQRcode error: ");
}

void DrawMyQRcode(cPRINTDC& page, const cPRACTION& action, const cFILEDATA& document)
{
    DrawQrCode(page, document.MyData, action.MyQrCodePosX, action.MyQrCodePosY, action.MyQrCodeWidth,
               "DrawMyQRcode error: ");
}
