// Text in the system's single-byte code page 1253 and its conversions.
//
// Single-byte text is std::string holding code page 1253 bytes; wide text is
// std::u16string (UTF-16). Linux has no 1253 locale, so every conversion,
// case mapping and comparison of 1253 text goes through the tables here,
// which follow what Windows does for that code page: undefined bytes map to
// the code points Windows gives them, and characters the code page lacks
// become "?".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

enum : unsigned {
    CP_GREEK = 1253,   // the system's ANSI code page
    CP_UTF8 = 65001,
    CP_UTF16LE = 1200, // bytes of UTF-16, little-endian
};

// --- Code page 1253 -----------------------------------------------------

// The UTF-16 code unit of one 1253 byte (never fails).
char16_t Cp1253ToUnicode(unsigned char b);
// The 1253 byte of a UTF-16 code unit, or -1 when the code page lacks it.
int UnicodeToCp1253(char16_t c);

// --- Windows MultiByteToWideChar / WideCharToMultiByte -------------------
// Code pages: 1253 (tables), 65001 (UTF-8), the ISO 8859 pages 28591 to
// 28605 (28597 is ISO 8859-7, Greek) and any code page glibc's iconv knows
// by the name "CPnnn" (737, 869, 875, 1252, ...). Invalid UTF-8 gives
// U+FFFD as Windows does; characters a code page lacks become "?" and set
// *used_default. The result is false (and the last error set) only for an
// unknown code page.
bool MultiByteToWide(unsigned codepage, std::string_view in, std::u16string& out);
bool WideToMultiByte(unsigned codepage, std::u16string_view in, std::string& out,
                     bool* used_default = nullptr);

// Shorthands that cannot fail.
std::u16string WideFrom1253(std::string_view in);
std::string WideTo1253(std::u16string_view in);
std::u16string WideFromUtf8(std::string_view in);
std::string WideToUtf8(std::u16string_view in);
std::string Cp1253ToUtf8(std::string_view in);
std::string Utf8ToCp1253(std::string_view in);
// UTF-16 as little-endian bytes (code page 1200); an odd last byte is dropped.
std::u16string WideFromUtf16Le(std::string_view in);
std::string WideToUtf16Le(std::u16string_view in);

// UTF-8 text from outside (a command line, a URI, a job option) as 1253
// bytes, only when every character has its own byte there: false, and out
// untouched, for a character that the code page lacks or for bytes that are
// not UTF-8, where the shorthands above would put "?" in its place.
bool Utf8ToCp1253Exact(std::string_view utf8, std::string& out);

// A Greek literal written in a UTF-8 source, as the 1253 bytes the system
// compares and writes. Aborts when the literal holds a character that 1253
// lacks, so a typing slip shows at the first run, never as a silent "?".
std::string G(std::string_view utf8_literal);

// --- Case, comparison and trimming of 1253 text (Windows, Greek locale) ---

unsigned char AnsiUpperChar(unsigned char b);
unsigned char AnsiLowerChar(unsigned char b);
std::string AnsiUpperCase(std::string_view s);
std::string AnsiLowerCase(std::string_view s);
// In place, as CharLowerBuffA / CharUpperBuffA.
void CharLowerBuff(char* s, std::size_t n);
void CharUpperBuff(char* s, std::size_t n);

// Locale-aware comparisons in the order of the Greek Windows locale:
// punctuation, digits, Latin letters, Greek letters; accents count only
// where the base letters are equal. <0, 0, >0.
int AnsiCompareText(std::string_view a, std::string_view b); // ignores case
int AnsiCompareStr(std::string_view a, std::string_view b);  // case counts
bool AnsiSameText(std::string_view a, std::string_view b);

// Ordinal case-insensitive comparison (upper-cased bytes compared as
// unsigned), the order in which the registry lists names.
int OrdinalCompareNoCase(std::string_view a, std::string_view b);

// Delphi's Trim family: removes bytes up to and including the blank.
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

// UTF-16 case mapping used for wide names (registry keys and values).
char16_t WideUpperChar(char16_t c);
// The reverse mapping, for orderings that lower both sides (towlower).
char16_t WideLowerChar(char16_t c);
std::u16string WideUpperCase(std::u16string_view s);

// --- Percent-encoded text (URIs and HTML forms) -------------------------

// The value of a hexadecimal digit (either case), or -1 for any other
// character.
int HexDigitValue(char c);
// A form or query value decoded: "%" and two hexadecimal digits give that
// byte, "+" a blank; a "%" without two digits after it stays as it is.
std::string UrlDecode(std::string_view text);

} // namespace platform
