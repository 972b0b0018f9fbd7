// Escape definition files (".esc") and the rule lists they are read into.
//
// A definition file names the printer control sequences to remove from
// captured print data, one rule per line, in decimal byte values:
//
//   27 64        plain sequence ESC @
//   27 40 ?3     fixed rule: ESC ( and 3 parameter bytes
//   27 71 @1     length-byte rule: ESC G, a length byte L, a check byte 1;
//                the L bytes from the length byte on go too
//   27 38 #13    terminated rule: ESC & and what follows, up to (not
//                including) the next byte 13
//
// A line with anything else in it (a word, a number outside 0 to 255, a rule
// number below 1) is dropped whole, so text lines serve as comments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// One fixed or variable rule.
struct EscPrm {
    std::string Seq;     // the escape sequence
    int Prm = 0;         // parameter count, check byte or terminator byte
    bool LenByte = true; // "@" rule (true) or "#" rule (false)
};

// The escape tables of one file conversion. A fresh one is made for every
// job that is stripped, so conversions on several threads share nothing.
class cTRANSINFO {
public:
    std::vector<std::string> Plain; // plain sequences, longest first
    std::vector<EscPrm> Fixed;      // "?N" rules, by decreasing Seq length + Prm
    std::vector<EscPrm> Variable;   // "@N" and "#N" rules, same order

    // Reads the definition file into the three lists (ReadEscFile); the
    // lists are not cleared first.
    bool LoadEscFile(const std::string& path);
};

// The control program's holder of escape tables; the same lists.
class cTRANSINFOEX : public cTRANSINFO {};

// True when the file yielded at least one entry; the three lists are then
// replaced by the new ones. False for an empty or missing path, a file that
// cannot be read or one without a usable line; the lists keep what they
// held. The path is 1253 text.
bool ReadEscFile(const std::string& path, std::vector<std::string>& plain, std::vector<EscPrm>& fixed,
                 std::vector<EscPrm>& variable);

// The same on the text of a definition file.
bool ParseEscText(std::string_view file_text, std::vector<std::string>& plain, std::vector<EscPrm>& fixed,
                  std::vector<EscPrm>& variable);

// Splits text into tokens at runs of the delimiter characters; leading and
// trailing delimiters yield nothing. With max_count m above 0 the m-th token
// holds the whole rest of the text; a negative m makes the first token all
// that follows the leading delimiters. The list is cleared first.
void SplitTokens(std::string_view text, std::string_view delimiters, std::vector<std::string>& tokens,
                 int max_count = 0);
