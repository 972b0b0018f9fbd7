// Small text helpers shared by every program: name comparison for maps and
// sets, suffix test, version comparison, password encoding, the word
// normalisation behind the word index, and number texts.
#pragma once

#include "platform/base/memstream.h"
#include "platform/base/stringlist.h"

#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

// Orders maps and sets keyed by name: single-byte names by AnsiCompareText
// below zero; wide names character by character, each lowered
// (WideCompareNoCase below zero), so names that differ only in case are one
// key.
struct NoCaseCompare {
    bool operator()(const std::string& a, const std::string& b) const;
    bool operator()(const std::u16string& a, const std::u16string& b) const;
};

// Wide texts compared character by character after lowering each, the
// first difference deciding, a text that begins the other one ordering
// first: <0, 0, >0.
int WideCompareNoCase(const std::u16string& a, const std::u16string& b);

bool EndsWithText(const std::string& suffix, const std::string& text);
// -1 when a is older than b, 1 when newer, 0 when equal (four numeric parts).
int CompareVersions(const std::string& a, const std::string& b);
std::string EncodePassword(const std::string& password);

// Brings a NUL-terminated word to the form the word index stores, in place.
void NormalizeWord(char* word);
// The distinct normalised words of the stream's text, sorted. Appends a NUL
// byte to the stream. False when an exception occurred.
bool CollectWords(platform::TMemoryStream& stream, platform::TStringList& list);

// &, <, >, " and ' as markup entities, the apostrophe as given ("&#39;" for
// HTML, "&apos;" for XML).
std::string EscapeMarkup(std::string_view text, std::string_view apostrophe);

// printf formatting into text of whatever length the result takes; false,
// and text untouched, when the format cannot be applied. Uses args up.
bool FormatV(std::string& text, const char* format, va_list args) __attribute__((format(printf, 2, 0)));

// A real in fixed notation with that many decimals (at most 20), as "%.*f"
// writes it in the classic locale, whatever the program's locale says:
// "%lf" is FixedText(value). Text that other programs read back is written
// with it; a Greek locale would write "0,500000". Not finite: "inf",
// "-inf" or "nan".
std::string FixedText(double value, int decimals = 6);

std::string UIntToStr(std::uint32_t number);
int AnsiLen(const char* text);
int WideLen(const char16_t* text);
// The last character, or 0 when the text is empty.
char16_t WideLastChar(const std::u16string& text);

// The class library's number reading: optional blanks and sign, decimal or
// hexadecimal with "$" or "0x"; the default on anything else or overflow.
int StrToIntDef(const std::string& text, int def);
// The C library's atoi, without its undefined cases: blanks and tabs, an
// optional sign, then the leading decimal digits (0 when there are none);
// a value past the 32-bit range gives the range's end.
std::int32_t LeadingInt(const std::string& text);
bool TryStrToInt(const std::string& text, int& value);
