// A Code 39 barcode drawn where a text in a Code 39 barcode font would
// stand: the data barcodes of a page are set as text boxes in such a font,
// and this system draws them as real Code 39 symbols (with zint) at the
// same place and of the size that font would give them.
//
// The symbol takes the place of the text's first character cell: its top
// at the text's top, its left end at the text's start, turned with the
// text when the text box is turned. Its bars are as tall as the font's
// character height (em), and a character of the symbol with its gap
// (13 modules at zint's wide-to-narrow ratio of 2) is as wide as the em,
// which gives the narrow bar of 1/13 em (0.33 mm at 12 points).
#pragma once

#include "support/forms/printdc.h"
#include "support/forms/xmlpage.h"

#include <string>

// The narrow bar's width for a character height, in the same unit.
double Code39ModuleWidth(double em);

// Draws text as a Code 39 symbol at the place a text box of object (its
// Out_X, Out_Y, Font, HorzDeviation) would write it: the size from the
// object's font, or from the context's current font when it has none; the
// colour the font's, or the context's text colour. A "*" at the start and
// at the end (the start and stop characters of a Code 39 font) are the
// symbol's own start and stop; small letters are encoded as capitals.
// False, with nothing drawn and the reason logged ("Code 39 barcode not
// drawn: " and zint's message), when the text holds a character Code 39
// cannot carry, is empty, or the font is refused as a text box refuses it
// (a face name of 32 characters or more).
bool DrawCode39Text(cPRINTDC& page, const cOBJECT& object, const std::string& text);
