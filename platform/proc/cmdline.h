// Windows command lines, as the settings store them for programs to start.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Splits a Windows command line into its argument vector, by the rules the
// Microsoft C runtime uses for argv (those of CommandLineToArgvW):
//
// - Arguments are separated by blanks and tabs; leading blanks and tabs of
//   the line are skipped.
// - The first argument is the program name, read on its own terms: a double
//   quote starts or ends a quoted part (the quote itself is dropped), blanks
//   and tabs inside a quoted part belong to the name, and backslashes are
//   plain characters. It ends at the first blank or tab outside quotes.
// - In every later argument, a quoted part "..." keeps its blanks and tabs;
//   quoted parts may join unquoted text ("a"b is ab). Inside a quoted part a
//   doubled quote "" stands for one literal quote and the part goes on.
// - Backslashes are plain characters unless a double quote follows them:
//   2n backslashes and a quote give n backslashes and the quote starts or
//   ends a quoted part; 2n+1 backslashes and a quote give n backslashes and a
//   literal quote.
// - A quoted part that is never closed runs to the end of the line.
// - "" on its own is an empty argument.
//
// The bytes are kept as they are (code page 1253 text stays 1253). An empty
// line, or one of blanks only, gives no arguments.
std::vector<std::string> CommandLineToArgv(std::string_view command_line);

} // namespace platform
