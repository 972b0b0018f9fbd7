// Folder listings with Windows wildcards, and what a file's entry tells:
// attributes, size and times. Names are code page 1253 text, paths use "/".
//
// Calls that can fail return 0 or a Windows error number and leave it as the
// thread's last error.
#pragma once

#include "platform/fs/file.h"
#include "platform/base/time.h"
#include "platform/base/winerror.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

// One entry of a folder, as WIN32_FIND_DATA and GetFileAttributesEx give it.
struct FileInfo {
    std::string Name;  // the entry's name, without its folder
    DWORD Attributes = 0;
    std::uint64_t Size = 0; // 0 for a folder
    FILETIME CreationTime;  // birth time where the file system keeps one, else LastWriteTime
    FILETIME LastAccessTime;
    FILETIME LastWriteTime;
    // The system's name holds characters that code page 1253 lacks (Name
    // shows "?" in their place), so the entry cannot be opened by Name.
    bool NameLossy = false;
    // FindFiles: the entry is a symbolic link; the facts above are those of
    // what it points to (of the link itself when that is missing).
    bool SymbolicLink = false;

    bool IsFolder() const { return Attributes & FILE_ATTRIBUTE_DIRECTORY; }
};

// Windows wildcard match of one name, ignoring case as the Greek Windows
// locale does (AnsiUpperChar): "*" stands for any run of characters, "?"
// for exactly one, and a pattern ending in ".*" also matches the names
// without a dot that match it without that ending ("*.*" matches "README").
bool WildcardMatch(std::string_view name, std::string_view pattern);

// FindFirstFile/FindNextFile in one call: the entries of the pattern's
// folder whose names match its last part ("data/in/*.txt"; a last part
// without wildcards finds that one entry), without "." and "..", in
// the order of the names compared ordinally ignoring case (the order NTFS
// lists them in). Names that code page 1253 lacks come back with "?" in
// place of such characters. Errors: ERROR_PATH_NOT_FOUND (3) when the folder
// is missing or no folder, ERROR_FILE_NOT_FOUND (2) when nothing matches
// (entries is then empty).
DWORD FindFiles(const std::string& pattern, std::vector<FileInfo>& entries);

// For other code of this layer: the entries of the open folder fd (which
// this call takes over and closes) whose names match mask, as FindFiles
// gives them; without follow_links a link is described as itself.
DWORD ListFolderFd(int fd, std::string_view mask, bool follow_links, std::vector<FileInfo>& entries);
// For other code of this layer: the entry name of the open folder fd as it
// is, a link not followed. Errors of the look-up as WinErrorFromErrno.
DWORD GetEntryAt(int fd, const std::string& name, FileInfo& info);

// GetFileAttributesEx: the entry of a file or folder (Name is the last part
// of the path). Errors: 2, 3 as CreateFile's.
DWORD GetFileAttributesEx(const std::string& name, FileInfo& info);
// GetFileAttributes: FILE_ATTRIBUTE_DIRECTORY for a folder, ..._READONLY for
// a file that nobody may write (no write permission bit), ..._NORMAL for
// other files; INVALID_FILE_ATTRIBUTES with the last error on failure.
DWORD GetFileAttributes(const std::string& name);

// The class library's tests: a file (not a folder), a folder.
bool FileExists(const std::string& name);
bool DirectoryExists(const std::string& name);

} // namespace platform
