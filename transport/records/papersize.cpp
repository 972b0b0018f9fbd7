/*
 * Turns a paper code and a page size into display text. GetPaperSizeString sorts the code into
 * custom (0), listed (1 to 118) or unlisted, then picks the long or the short form. Long forms
 * come from a table indexed by position, short ones from a switch that covers just some of the
 * codes. Nothing is kept between calls, and a code without a name gives digits or an empty text,
 * not an error.
 */
#include "transport/records/papersize.h"

namespace encdec {

namespace {

// Codes 1 to 118, in order. Bytes 0xBD and 0xBE are the single-byte
// fractions one half and three quarters.
const char* const LONG_NAMES[118] = {
    "Letter 8 1/2 x 11 in",
    "Letter Small 8 1/2 x 11 in",
    "Tabloid 11 x 17 in",
    "Ledger 17 x 11 in",
    "Legal 8 1/2 x 14 in",
    "Statement 5 1/2 x 8 1/2 in",
    "Executive 7 1/4 x 10 1/2 in",
    "A3 297 x 420 mm",
    "A4 210 x 297 mm",
    "A4 Small 210 x 297 mm",
    "A5 148 x 210 mm",
    "B4 (JIS) 250 x 354",
    "B5 (JIS) 182 x 257 mm",
    "Folio 8 1/2 x 13 in",
    "Quarto 215 x 275 mm",
    "10x14 in",
    "11x17 in",
    "Note 8 1/2 x 11 in",
    "Envelope #9 3 7/8 x 8 7/8",
    "Envelope #10 4 1/8 x 9 1/2",
    "Envelope #11 4 1/2 x 10 3/8",
    "Envelope #12 4 \xBE x 11",
    "Envelope #14 5 x 11 1/2",
    "C size sheet",
    "D size sheet",
    "E size sheet",
    "Envelope DL 110 x 220mm",
    "Envelope C5 162 x 229 mm",
    "Envelope C3  324 x 458 mm",
    "Envelope C4  229 x 324 mm",
    "Envelope C6  114 x 162 mm",
    "Envelope C65 114 x 229 mm",
    "/* Envelope B4  250 x 353 mm",
    "Envelope B5  176 x 250 mm",
    "Envelope B6  176 x 125 mm",
    "Envelope 110 x 230 mm",
    "Envelope Monarch 3.875 x 7.5 in",
    "6 3/4 Envelope 3 5/8 x 6 1/2 in",
    "US Std Fanfold 14 7/8 x 11 in",
    "German Std Fanfold 8 1/2 x 12 in",
    "German Legal Fanfold 8 1/2 x 13 in",
    "B4 (ISO) 250 x 353 mm",
    "Japanese Postcard 100 x 148 mm",
    "9 x 11 in",
    "10 x 11 in",
    "15 x 11 in",
    "Envelope Invite 220 x 220 mm",
    "RESERVED--DO NOT USE",
    "RESERVED--DO NOT USE",
    "Letter Extra 9 \xBD x 12 in",
    "Legal Extra 9 \xBD x 15 in",
    "Tabloid Extra 11.69 x 18 in",
    "A4 Extra 9.27 x 12.69 in",
    "Letter Transverse 8 \xBD x 11 in",
    "A4 Transverse 210 x 297 mm",
    "Letter Extra Transverse 9\xBD x 12 in ",
    "SuperA/SuperA/A4 227 x 356 mm",
    "SuperB/SuperB/A3 305 x 487 mm",
    "Letter Plus 8.5 x 12.69 in",
    "A4 Plus 210 x 330 mm",
    "A5 Transverse 148 x 210 mm",
    "B5 (JIS) Transverse 182 x 257 mm",
    "A3 Extra 322 x 445 mm",
    "A5 Extra 174 x 235 mm",
    "B5 (ISO) Extra 201 x 276 mm",
    "A2 420 x 594 mm",
    "A3 Transverse 297 x 420 mm",
    "A3 Extra Transverse 322 x 445 mm",
    "Japanese Double Postcard 200 x 148 mm",
    "A6 105 x 148 mm",
    "Japanese Envelope Kaku #2",
    "Japanese Envelope Kaku #3",
    "Japanese Envelope Chou #3",
    "Japanese Envelope Chou #4",
    "Letter Rotated 11 x 8 1/2 11 in ",
    "A3 Rotated 420 x 297 mm",
    "A4 Rotated 297 x 210 mm",
    "A5 Rotated 210 x 148 mm",
    "B4 (JIS) Rotated 364 x 257 mm",
    "B5 (JIS) Rotated 257 x 182 mm",
    "Japanese Postcard Rotated 148 x 100 mm",
    "Double Japanese Postcard Rotated 148 x 200 mm",
    "A6 Rotated 148 x 105 mm",
    "Japanese Envelope Kaku #2 Rotated",
    "Japanese Envelope Kaku #3 Rotated",
    "Japanese Envelope Chou #3 Rotated",
    "Japanese Envelope Chou #4 Rotated",
    "B6 (JIS) 128 x 182 mm",
    "B6 (JIS) Rotated 182 x 128 mm",
    "12 x 11 in",
    "Japanese Envelope You #4",
    "Japanese Envelope You #4 Rotated",
    "PRC 16K 146 x 215 mm",
    "PRC 32K 97 x 151 mm",
    "PRC 32K(Big) 97 x 151 mm",
    "PRC Envelope #1 102 x 165 mm",
    "PRC Envelope #2 102 x 176 mm",
    "PRC Envelope #3 125 x 176 mm",
    "PRC Envelope #4 110 x 208 mm",
    "PRC Envelope #5 110 x 220 mm",
    "PRC Envelope #6 120 x 230 mm",
    "PRC Envelope #7 160 x 230 mm",
    "PRC Envelope #8 120 x 309 mm",
    "PRC Envelope #9 229 x 324 mm",
    "PRC Envelope #10 324 x 458 mm",
    "PRC 16K Rotated",
    "PRC 32K Rotated",
    "PRC 32K(Big) Rotated",
    "PRC Envelope #1 Rotated 165 x 102 mm ",
    "PRC Envelope #2 Rotated 176 x 102 mm ",
    "PRC Envelope #3 Rotated 176 x 125 mm ",
    "PRC Envelope #4 Rotated 208 x 110 mm ",
    "PRC Envelope #5 Rotated 220 x 110 mm ",
    "PRC Envelope #6 Rotated 230 x 120 mm ",
    "PRC Envelope #7 Rotated 230 x 160 mm ",
    "PRC Envelope #8 Rotated 309 x 120 mm ",
    "PRC Envelope #9 Rotated 324 x 229 mm ",
    "PRC Envelope #10 Rotated 458 x 324 mm "};

// Gaps are normal here: code 7 has a long name but no case, so it ends at the default. A new short
// name needs just a case of its own.
const char* ShortName(int code)
{
    switch (code) {
    case 1: return "letter";
    case 2: return "lettersmall";
    // Codes 3 and 17 both describe 11 x 17 in, yet code 3 alone has this short form.
    case 3: return "11x17";
    case 4: return "ledger";
    case 5: return "legal";
    case 6: return "#396x612";
    case 8: return "a3";
    case 9: return "a4";
    case 10: return "a4small";
    case 11: return "a5";
    // The long names give B4 as 250 x 354 for JIS and 250 x 353 for ISO, so codes 12 and 42 keep
    // separate short names.
    case 12: return "jisb4";
    case 13: return "jisb5";
    case 14: return "flsa";
    case 42: return "isob4";
    case 66: return "a2";
    case 70: return "a6";
    case 88: return "jisb6";
    // An empty literal and not null, because the caller builds a std::string from the pointer.
    default: return "";
    }
}

} // namespace

std::string GetPaperSizeString(int code, bool short_name, int width, int length)
{
    // Code 0 has no table entry, so it is handled before the lookup. Width and length matter in
    // this branch alone and are printed unconverted.
    if (code == 0)
        return short_name ? std::string()
                          : "Custom paper size " + std::to_string(width) + " x " + std::to_string(length) + " mm/100";
    // The table starts at index 0: code 1 reads entry 0, code 9 entry 8 ("A4 210 x 297 mm") and
    // code 118 entry 117, the last. These bounds and the array size must change together, and a
    // name inserted in the middle would shift the ones after it.
    if (code >= 1 && code <= 118)
        return short_name ? ShortName(code) : LONG_NAMES[code - 1];
    // Negative codes and those above 118 end here: in the long form -1 gives "-1" and 200 gives
    // "200".
    return short_name ? std::string() : std::to_string(code);
}

} // namespace encdec
