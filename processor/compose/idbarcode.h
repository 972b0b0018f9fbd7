// The Id barcode of a composed document: the document identifier that the
// issuing application attached (the marker text MyBarcodeX), packed into a
// short text over 64 symbols and drawn as a Code 128 bitmap at the print
// action's Barcode128 place, at least MinWidth millimetres wide, with its
// text below it.
#pragma once

#include "support/forms/printdc.h"
#include "support/settings/records.h"

#include <string>

// The whole number of device pixels per bitmap pixel that makes a bitmap
// bitmap_width pixels wide at least min_width_mm wide at res_x dots per
// inch: the minimum width in device pixels divided by the bitmap's width,
// rounded up, and at least 1 (a bitmap is never drawn narrower than its
// own pixels, so a minimum width of 0 still shows the barcode).
int IdBarcodeScale(double min_width_mm, int res_x, int bitmap_width);

// Logs "Encoded <MyBarcodeX> into <packed>" and draws the Code 128 symbol
// of the packed text (PackDigits64, MakeCode128Bitmap with 1-pixel
// modules) scaled by IdBarcodeScale at the placement's position (tenths of
// a millimetre), then the packed text, after four blanks, in the
// placement's font on one line one tenth of the symbol's height below it.
// A text that makes no bitmap is logged ("Failed to create bitmap") and
// nothing is drawn.
void DrawIdBarcode(cPRINTDC& page, const cBAR128INFO& placement, const std::string& my_barcode_x);
