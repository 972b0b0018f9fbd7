// One QR Code symbol of a text, encoded with qrcodegen at the quartile
// error-correction level (versions 1 to 40, mask chosen by the encoder, the
// level raised where the chosen version has room, segment modes chosen by
// the encoder), and painted into a bitmap with square modules. No quiet
// zone is added around the symbol.
#pragma once

#include "platform/gfx/bitmap.h"

#include <memory>
#include <string>

namespace qrcodegen {
class QrCode;
}

class cQRCODE {
public:
    // Encodes the UTF-8 text (up to its first 0 byte). Ok is false when
    // the text does not fit version 40 (Error stays empty) or memory ran
    // out (Error "Not enough memory").
    explicit cQRCODE(const char* utf8);
    ~cQRCODE();
    cQRCODE(const cQRCODE&) = delete;
    cQRCODE& operator=(const cQRCODE&) = delete;

    // Modules per side (21 to 177); 0 when nothing was encoded.
    int GetSize() const;
    // The symbol's version (1 to 40); 0 when nothing was encoded.
    int GetVersion() const;
    // Whether the module at column x, row y (from 0) is dark.
    bool IsDark(int x, int y) const;

    // Sizes the bitmap to the symbol with modules of module_size pixels (1
    // when below 1) and paints it (Render). False, with Error set, when
    // that fails.
    bool Draw(platform::TBitmap& bitmap, int module_size, bool monochrome);
    // Sizes the bitmap to width x height, fills it white and paints the
    // dark modules black as squares of height / size pixels, the symbol
    // centred across by (width - height) / 2. The bitmap holds only black
    // and white, monochrome or not. A bitmap that cannot be sized stays
    // empty (Error "Set bitmap size: not enough memory").
    void Render(platform::TBitmap& bitmap, int width, int height, bool monochrome);

    bool Ok = false;
    std::string Error;

private:
    std::unique_ptr<qrcodegen::QrCode> symbol_;
};
