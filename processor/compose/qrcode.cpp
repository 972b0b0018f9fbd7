#include "processor/compose/qrcode.h"

#include "platform/gfx/dc.h"

#include <qrcodegen.hpp>

#include <exception>
#include <new>

cQRCODE::cQRCODE(const char* utf8)
{
    try {
        symbol_ = std::make_unique<qrcodegen::QrCode>(
            qrcodegen::QrCode::encodeText(utf8 ? utf8 : "", qrcodegen::QrCode::Ecc::QUARTILE));
        Ok = true;
    } catch (const qrcodegen::data_too_long&) {
        // Too long for version 40: the caller's message says it all.
    } catch (const std::bad_alloc&) {
        Error = "Not enough memory";
    }
}

cQRCODE::~cQRCODE() = default;

int cQRCODE::GetSize() const
{
    return symbol_ ? symbol_->getSize() : 0;
}

int cQRCODE::GetVersion() const
{
    return symbol_ ? symbol_->getVersion() : 0;
}

bool cQRCODE::IsDark(int x, int y) const
{
    return symbol_ && symbol_->getModule(x, y);
}

bool cQRCODE::Draw(platform::TBitmap& bitmap, int module_size, bool monochrome)
{
    if (module_size < 1)
        module_size = 1;
    const int side = GetSize() * module_size;
    try {
        Render(bitmap, side, side, monochrome);
    } catch (const std::exception& e) {
        Error = e.what();
        return false;
    }
    return true;
}

void cQRCODE::Render(platform::TBitmap& bitmap, int width, int height, bool monochrome)
{
    const int size = GetSize();
    if (size <= 0)
        return;
    const int module = height / size;
    const int left = (width - height) / 2;
    if (!bitmap.SetSize(width, height)) {
        Error = "Set bitmap size: not enough memory";
        return;
    }
    // SetSize leaves the pixels white. Dark modules next to each other in
    // a row are painted as one run.
    platform::TDeviceContext& canvas = bitmap.Canvas();
    const platform::TBrush black{platform::BS_SOLID, platform::clBlack};
    for (int r = 0; r < size; ++r) {
        for (int c = 0; c < size;) {
            if (!IsDark(c, r)) {
                ++c;
                continue;
            }
            const int start = c;
            while (c < size && IsDark(c, r))
                ++c;
            canvas.FillRect({left + start * module, r * module, left + c * module, (r + 1) * module}, black);
        }
    }
    // Painted black on white, the bitmap holds only the two colours of a
    // monochrome one already.
    (void)monochrome;
}
