// Moving, copying and deleting files; making and removing folders;
// temporary file names. Names are code page 1253 text, paths use "/".
//
// Every call returns 0 or a Windows error number and leaves the same number
// as the thread's last error.
#pragma once

#include "platform/base/winerror.h"

#include <string>

namespace platform {

// MoveFileEx flags.
enum : DWORD {
    MOVEFILE_REPLACE_EXISTING = 1,
    MOVEFILE_COPY_ALLOWED = 2,
    MOVEFILE_WRITE_THROUGH = 8,
};

// MoveFileEx: renames a file or folder. Without MOVEFILE_REPLACE_EXISTING an
// existing target is ERROR_ALREADY_EXISTS (183) and both files stay as they
// were. Across file systems a file is copied (data, permission bits and
// times), the copy and its folder are flushed to the disk, then the source
// is deleted; without MOVEFILE_COPY_ALLOWED, or for a folder, that is
// ERROR_NOT_SAME_DEVICE (17). While the copy is written it is held open
// sharing nothing, so readers that open files exclusively leave it alone.
// When the copy fails it is removed and the source stays; when only the
// deletion of the source fails, both stay and that error is returned.
// MOVEFILE_WRITE_THROUGH returns after the change of the folders reached the
// disk. A missing source is ERROR_FILE_NOT_FOUND (2), a missing folder of
// either path ERROR_PATH_NOT_FOUND (3).
DWORD MoveFileEx(const std::string& existing, const std::string& target, DWORD flags);

// CopyFile: data, permission bits and times (the copy keeps the source's
// last-write time). With fail_if_exists an existing target is
// ERROR_FILE_EXISTS (80). The source is opened for reading shared for
// reading and the target sharing nothing, so copying a file onto itself is
// ERROR_SHARING_VIOLATION (32) and leaves it whole. A failed copy is removed.
DWORD CopyFile(const std::string& existing, const std::string& target, bool fail_if_exists);

class FolderHandle;

// CopyFile to the entry name of an open folder (folderhandle.h): the copy
// is created there without following a link of that name (a link is
// ERROR_CANT_RESOLVE_FILENAME, or ERROR_FILE_EXISTS with fail_if_exists;
// something else than a plain file ERROR_ACCESS_DENIED), so that a check
// of the folder and the write into it are one resolution.
DWORD CopyFile(const std::string& existing, const FolderHandle& folder, const std::string& name,
               bool fail_if_exists);

// MoveFileEx from the entry name of one open folder to the entry target of
// another (or the same). A link moves as the link itself and is replaced
// as itself; across file systems only a plain file is copied (a link there
// is ERROR_NOT_SAME_DEVICE), into a target created without following a
// link. MOVEFILE_WRITE_THROUGH flushes both folders.
DWORD MoveFileEx(const FolderHandle& from, const std::string& name, const FolderHandle& to,
                 const std::string& target, DWORD flags);

// DeleteFile: ERROR_ACCESS_DENIED (5) for a folder.
DWORD DeleteFile(const std::string& name);

// CreateDirectory: ERROR_ALREADY_EXISTS (183) when something has the name,
// ERROR_PATH_NOT_FOUND (3) when its parent is missing.
DWORD CreateDirectory(const std::string& name);
// RemoveDirectory: ERROR_DIR_NOT_EMPTY (145), ERROR_DIRECTORY (267) for a
// file.
DWORD RemoveDirectory(const std::string& name);
// The class library's ForceDirectories: makes the folder and its missing
// parents; 0 when the folder exists afterwards (also when it did before).
// A file in the way is ERROR_ALREADY_EXISTS (183) or ERROR_PATH_NOT_FOUND (3).
DWORD ForceDirectories(const std::string& name);

// GetTempFileName with uUnique 0: creates an empty file named folder "/"
// the first three characters of prefix, up to four hexadecimal digits and
// ".tmp", a name no other file had, and returns its path in name.
// ERROR_DIRECTORY (267) when the folder is missing, ERROR_FILE_EXISTS (80)
// when all 65535 names are taken.
DWORD GetTempFileName(const std::string& folder, const std::string& prefix, std::string& name);

// Creates a new empty file named folder "/" N "." ext, where N starts at
// first modulo 100,000,000 and counts up (wrapping at 100,000,000) until a
// name is free: the clock-numbered temporary names of the class library's
// helpers. The file is created exclusively (never an existing file, never
// through a symbolic link) with the permission bits mode (less the umask)
// and closed. 0 with its path in name; ERROR_FILE_EXISTS (80) when attempts
// names were all taken; otherwise the error of the failed create, with the
// name tried in name.
DWORD CreateNumberedFile(const std::string& folder, const std::string& ext, long long first, unsigned mode,
                         unsigned long attempts, std::string& name);

} // namespace platform
