// The names of a document's files in a spool folder.
//
// A captured job "orvik_0000000042.txt" becomes the prepared file
// "!orvik_0000000042.txt", which becomes the working files ".tx1", ".tx2"
// ... of its print actions, their raw companions ".bin1", ".bin2" ... and
// the database copy ".txx". These helpers take names and paths apart and
// put them together; every extension test ignores case, as the folders of
// the system's first home did. Text is code page 1253, paths use "/".
#pragma once

#include "support/parse/parsetext.h"
#include "support/text/pathnames.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The parts of a path (ExtractFileName, ExtractFilePath, ExtractFileExt,
// IncludeTrailingPathDelimiter, ChangeFileExt) are support/text/pathnames.h.

// True when text begins (ends) with prefix (suffix), ignoring case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
bool EndsWithNoCase(std::string_view text, std::string_view suffix);

// The number written after the first skip characters of an extension: an
// optional sign and the leading decimal digits; 0 when there are none
// (".tx12" with skip 3 gives 12, ".tx" and ".txa" give 0).
std::int32_t NumberAfter(const std::string& ext, std::size_t skip);

// The prepared file of a captured file: "!" before its file name.
std::string PreparedPath(const std::string& captured_path);

// The raw companion of a working file "!{name}.tx{N}": "!{name}.bin{N}",
// N read as NumberAfter reads it (0 when the extension does not begin with
// ".tx", any case).
std::string RawCompanionPath(const std::string& working_path);

// A raw companion that exists beside a file: its action number and path.
struct cCOMPANION {
    std::int32_t Action = 0;
    std::string Path;
};
// The raw companions of a prepared or working file that exist: the files
// named like it with the extension ".bin" and an action number from 1 up,
// in ascending action order.
std::vector<cCOMPANION> ListCompanions(const std::string& path);

// A number for the random name of a file of a further input type: from 1
// up to, but not including, 2000000000, from the processor's one
// pseudo-random generator (safe to draw from any thread).
std::int32_t RandomSpoolNumber();
// Seeds that generator from the clock; the main window does it once.
void RandomizeSpoolNumbers();
