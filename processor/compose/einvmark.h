// What the last page of a composed document carries for fiscal signing and
// the tax authority's e-invoicing platform: the mark (a line of text with
// the authentication code, the unique identifier and the provider) and two
// QR codes, the fiscal device's (QrCode) and the e-invoicing platform's
// (MyData), each at the place the print action sets in millimetres.
//
// A failure of one of them is logged and leaves the others and the rest
// of the page as they are.
#pragma once

#include "processor/document/filedata.h"
#include "support/forms/printdc.h"
#include "support/settings/ifkeymap.h"

#include <string>

// The mark's text: MarkMsg, " Auth:" and MyAuthCode when that is not
// empty, " UID:" and MyUid when that is not empty, then one blank and
// MyProvider (the blank also without a provider).
std::string MarkText(const cFILEDATA& document);

// The module size in device pixels that makes a symbol of size modules at
// least width_mm wide at res_x dots per inch (and less than one pixel per
// module wider): width in pixels divided by the size, rounded up.
int QrModuleSize(double width_mm, int res_x, int size);

// The mark, on one line from (MyMarkPosX, MyMarkPosY) millimetres in
// MyMarkFont (the context's current font when empty).
void DrawMyMark(cPRINTDC& page, const cPRACTION& action, const cFILEDATA& document);

// The fiscal QR code of QrCode at (QrCodePosX, QrCodePosY), at least
// QrCodeWidth wide; the myDATA QR code of MyData at (MyQrCodePosX,
// MyQrCodePosY), at least MyQrCodeWidth wide. The 1253 text is encoded as
// UTF-8. A text that cannot be encoded is logged ("DrawFhmQRcode error: "
// or "DrawMyQRcode error: " and the reason) and nothing is drawn.
void DrawFhmQRcode(cPRINTDC& page, const cPRACTION& action, const cFILEDATA& document);
void DrawMyQRcode(cPRINTDC& page, const cPRACTION& action, const cFILEDATA& document);
