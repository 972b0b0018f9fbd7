// Paths that outside requests name, checked before anything is done there.
//
// Requests to deliver or move files name their folders as text written by
// someone else. Such a path is acted on only when it lies inside a folder
// that the settings allow, and when no entry on the way down from that
// folder is a symbolic link: a link can lead anywhere, and a request that
// names an innocent path could otherwise write or remove files through it.
// The allowed folder itself may be reached through links (the settings name
// it, not the request).
//
// Paths are code page 1253 text with "/" between folders.
#pragma once

#include "platform/base/winerror.h"

#include <string>
#include <string_view>

namespace platform {

// The absolute path in its plain form: "/" between parts, no empty or "."
// parts, no trailing "/" (the root stays "/"). False for a relative path,
// for one with a ".." part, which is never taken apart by text alone (the
// part before it could be a link), and for one holding a NUL byte, where
// the system would end the path.
bool NormalizeAbsolutePath(std::string_view path, std::string& normal);

// True when path is folder or lies beneath it, both given in their plain
// forms (NormalizeAbsolutePath), compared byte for byte by whole parts.
bool IsPlainPathWithin(std::string_view path, std::string_view folder);

// 0 when path lies at or below folder (both absolute; compared in their
// plain forms, byte for byte) and no entry of path below folder that exists
// is a symbolic link. A missing entry ends the walk: what does not exist
// yet is no link. Errors: ERROR_ACCESS_DENIED (5) when path lies outside
// folder or either is not a plain absolute path; ERROR_CANT_RESOLVE_FILENAME
// (1921) when an entry on the way is a link; the Windows error of a look-up
// that failed otherwise.
DWORD CheckPathBeneath(const std::string& folder, const std::string& path);

// True when the entry itself (not what it points to) is a symbolic link.
bool IsSymbolicLink(const std::string& path);

// The logon name of the owner of a file, the link itself when it is one; its
// number in decimal when the system knows no name for it. 0, or the Windows
// error of the look-up (owner is left as it was).
DWORD GetFileOwnerName(const std::string& path, std::string& owner);

} // namespace platform
