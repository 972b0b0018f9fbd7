// The document identifier barcode: a numeric text packed into a shorter
// text over 64 symbols, drawn as a Code 128 (code set B) symbol into a
// bitmap that the print thread places on the page.
#pragma once

#include "platform/gfx/bitmap.h"

#include <memory>
#include <string>

struct cCODE128SIZE {
    int Width = 0;  // pixels
    int Height = 0;
};

// The bitmap size for a text and a pen width w: (11 x characters + 40) x w
// pixels wide; 0.15 x the width high, rounded, but at least 50 pixels (0.7
// inch at 72 pixels per inch).
cCODE128SIZE Code128BitmapSize(const std::string& text, int pen_width);

// Black bars on white, starting at the left edge: START B, the characters
// (codes 32 to 126), the check symbol and STOP. Null for an empty text, a
// character outside 32 to 126 (Greek letters included), or when the bitmap
// cannot be had. The caller owns the bitmap.
std::unique_ptr<platform::TBitmap> MakeCode128Bitmap(const std::string& text, int pen_width);

// Chunks of 9 characters, each read as a decimal number (its leading
// digits; 0 when it has none) and written as 5 symbols of
// "0123456789?@A...Za...z", most significant first, then the length of the
// last chunk in decimal; "0" for an empty text.
std::string PackDigits64(const std::string& text);
