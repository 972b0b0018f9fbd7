// How the barcode library tells its caller's operator about a failure.
//
// The library runs inside other programs: the control program, which has a
// desktop, and the document processor, which has none. A message goes to a
// message box where someone can answer one, and otherwise becomes a line of
// the day log in the host program's data and log folder.
#pragma once

#include <string>

// Shows text (1253) to the operator. Returns at once when no presenter is
// installed: the line then goes to the day log.
void BarMessage(const std::string& text);

// A presenter shows a message and returns true; false lets the message go
// to the day log (no desktop on this thread, say). The library's user
// interface installs one; null removes it.
using BarPresenterFn = bool (*)(const std::string& text);
void SetBarPresenter(BarPresenterFn presenter);

// A line into the day log, whatever presenter is installed.
void BarLog(const std::string& text);
