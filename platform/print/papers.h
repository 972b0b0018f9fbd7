// Windows paper and paper-bin codes as the print queue knows them: the
// DMPAPER codes of a printer settings record with the size of their sheet,
// the IPP media name (PWG 5101.1, "iso_a4_210x297mm") of any sheet, and
// the DMBIN codes with their IPP media-source keywords.
//
// Sheet sizes are in tenths of a millimetre, width before height, as the
// settings record gives a user-defined size. A code whose sheet is turned
// ("A4 rotated", "Ledger") has the width larger than the height; its media
// is the same paper as the upright code (the queue names paper upright).
#pragma once

#include <string>

namespace platform {

struct TPaperSize {
    int Width = 0;  // tenths of a millimetre
    int Height = 0;
};

// The sheet of a DMPAPER code (1 letter, 5 legal, 8 A3, 9 A4, 11 A5 ... 118);
// false for 0 (user-defined), the reserved codes 48 and 49, driver-defined
// codes (256 and up) and any other number.
bool PaperSizeOf(int code, TPaperSize& size);

// The IPP media name of a sheet of width x height tenths of a millimetre, in
// either orientation: the registered name of the paper when there is one
// within the usual tolerance (about half a millimetre), otherwise a custom
// name that carries the size ("custom_176x125mm_176x125mm"). Empty for a
// size of 0 or less.
std::string MediaNameOf(int width, int height);

// The DMPAPER code of an IPP media name (or of an old IPP name such as
// "iso-a4", or a PPD name such as "A4"): the lowest upright code whose sheet
// is that paper (so A4 is 9, not 10 "A4 small"). 0 when no code has that
// paper; size then receives the sheet the name describes (0 x 0 for a name
// that describes none).
int PaperCodeOf(const std::string& media, TPaperSize& size);

// The IPP media-source keyword of a DMBIN code (1 "top", 2 "bottom",
// 3 "middle", 4 and 6 "manual", 5 "envelope", 7 "auto", 11
// "large-capacity"); null for bins that IPP has no keyword for (tractor,
// small and large format, cassette, form source, driver-defined bins).
const char* MediaSourceOf(int bin);

// The DMBIN code of an IPP media-source keyword; 0 for keywords that no
// code stands for.
int BinOfMediaSource(const std::string& keyword);

} // namespace platform
