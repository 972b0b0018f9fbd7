// The class library's file-name helpers on 1253 paths with "/" between
// folders: the parts of a path and a path with another extension.
#pragma once

#include <string>

// The name part: everything after the last "/" (the whole path without one).
std::string ExtractFileName(const std::string& path);
// The folder part with its trailing "/": everything up to and including the
// last "/" ("" without one).
std::string ExtractFilePath(const std::string& path);
// The folder part without its trailing "/" ("/" for a file in the root, ""
// without a folder).
std::string ExtractFileDir(const std::string& path);
// The extension of the name part with its "." ("" when the name has none).
std::string ExtractFileExt(const std::string& path);
// The path with the extension of its name part (from its last ".")
// replaced by ext, or with ext added when the name has none.
std::string ChangeFileExt(const std::string& path, const std::string& ext);
// The folder with a trailing "/" (an empty folder stays empty).
std::string IncludeTrailingPathDelimiter(const std::string& folder);
