// The data barcodes of a composed page: the texts of chosen form fields,
// joined in the order of their BarSequence numbers into one data text, and
// drawn as a Code 39 barcode at up to two places of the page (the print
// action's Barcode39 and Barcode239), or handed to the barcode wrapper
// library, which draws the symbology configured for the action.
#pragma once

#include "barcode/barwrap.h"
#include "support/forms/fieldlist.h"
#include "support/forms/printdc.h"
#include "support/forms/xmlpage.h"
#include "support/settings/ifkeymap.h"

#include <cstdint>
#include <string>

// The wrapper's _print_barcodeEx: the settings key, the page's device
// context handle and the data text; 1 when it drew something.
using TDrawBarcodeEx = barwrap_print_barcodeEx_fn;

// Adds the object's piece to the barcode data when its BarSequence is above
// 0: the text without leading and trailing blanks and control characters,
// followed by the separator its BarAfter names (cBARDATA). Pieces of the
// same number keep the order in which they were added.
void CollectBarcodeData(TBarcodePieces& data, const cOBJECT& object, const std::string& text);

// The registry key (under HKEY_LOCAL_MACHINE) that holds the wrapper's
// settings of a print action: the settings' base key, "\maps\", the
// definition's number, "\" and the action's name.
std::string BarcodeWrapperKey(const std::string& base_key, std::int32_t definition_number,
                              const std::string& action_name);

// Draws the data barcodes of the data: when data barcode 1 (Barcode39) is
// enabled, Prepend, the data text and Append as a Code 39 barcode at its
// place (DrawCode39Text), then the same at data barcode 2's place when that
// is enabled too; otherwise, when wrapper is given, the wrapper is called
// with key, the page's device context and the data text; otherwise
// nothing.
void DrawDataBarcodes(cPRINTDC& page, const cPRACTION& action, const TBarcodePieces& data, const std::string& key,
                      TDrawBarcodeEx wrapper);
