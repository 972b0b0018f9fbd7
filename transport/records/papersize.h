// Names of the Windows paper codes (DMPAPER) that a printer record's page
// setting holds.
#pragma once

#include <string>

namespace encdec {

// Code 0: "Custom paper size <width> x <length> mm/100" (short form
// empty). Codes 1 to 118: the long description, or with short_name the
// short lower-case name ("a4"), empty for codes that have none. Any other
// code: its decimal digits, or empty with short_name. Texts are code page
// 1253 bytes.
std::string GetPaperSizeString(int code, bool short_name, int width, int length);

} // namespace encdec
