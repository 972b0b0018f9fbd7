// Output descriptions (".say"): the destination files of a queued output
// file, written by the document processor beside the file in the output
// queue and rewritten here when some destinations have been served.
//
// A description is text lines in code page 1253. "OUTPATH=" followed by a
// full file path names the first destination, "OUTPATH2=" a further one; the
// key must be written exactly so (case and blanks count). Other lines are
// ignored, and are gone once the description is rewritten.
#pragma once

#include "platform/base/stringlist.h"

#include <string>
#include <vector>

// The destinations of the description's lines, in file order: the value of
// every line whose key (the text before its first "=") is "OUTPATH" or
// "OUTPATH2", the value being the rest of the line after that "="; lines
// with an empty value are left out.
std::vector<std::string> SayDestinations(const platform::TStringList& lines);

// The lines of a description naming these destinations: the first as
// "OUTPATH=", each further one as "OUTPATH2=".
platform::TStringList SayLines(const std::vector<std::string>& destinations);
