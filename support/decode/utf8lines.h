// UTF-8 print data as the system's single-byte text.
#pragma once

#include <string>

// The text of a UTF-8 capture in code page 1253, with CR LF after every
// line (lines end at CR LF, LF or CR). A byte-order mark at the start is
// no text. False when the data holds malformed UTF-8, whose sequences then
// stand as "?" in the text.
bool DecodeUtf8Lines(const std::string& data, std::string& text);
