// Text splitting, numbers read from text and IPv4 address forms, as the
// library's callers and its own parts use them.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

namespace encdec {

// Splits text at any byte of separators into output (cleared first): runs
// of separators count as one and no piece is empty. With max_pieces above 0
// the last allowed piece is the whole rest of the text, separators
// included. "a;;b;c" at ";" with 2 gives "a" and "b;c".
void split(const std::string& text, const std::string& separators, std::deque<std::string>& output,
           int max_pieces);
// The same, keeping empty pieces: "a;;b" gives "a", "", "b"; a leading
// separator gives an empty first piece; a separator at the very end adds no
// piece ("a;" gives "a"). Every piece counts towards max_pieces.
void split2(const std::string& text, const std::string& separators, std::deque<std::string>& output,
            int max_pieces);

// The address as four decimal numbers joined by ".", most significant byte
// first; also stored in output.
std::string FormatIP(std::string& output, unsigned long address);
// The decimal text of the unsigned 32-bit value of a dotted address (the
// first number the most significant byte); empty unless the text is exactly
// four pieces separated by "." whose trimmed texts are numbers below 256.
std::string ip2long(const std::string& dotted);

// The whole text, blanks and control characters around it removed, read as
// a signed decimal number; false when it is anything else or out of range.
bool ReadDecimal(const std::string& text, std::int64_t& value);
// The leading decimal number of the text after blanks (an optional sign,
// then digits); 0 when there are no digits. Saturates at the 32-bit range.
std::int32_t LeadingDecimal(const std::string& text);
// Blanks and control characters (bytes up to 0x20) removed from both ends,
// or from the end alone.
std::string TrimControls(const std::string& text);
std::string TrimControlsRight(const std::string& text);

} // namespace encdec
