// Where the library's own messages go: the system's event log under the
// source "zencdec". A library runs inside someone else's program, often on
// a worker thread or in a service, so it never opens a message box.
#pragma once

#include <string>

namespace encdec {

// One error entry: the caption and the text joined by ": ".
void LogLibraryError(const std::string& caption, const std::string& text);

} // namespace encdec
