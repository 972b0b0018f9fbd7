// Folders held open, and the entries beneath them reached without links.
//
// A path checked by name and then used by name is resolved twice: whoever
// can write a folder on the way can swap an entry for a symbolic link in
// between, and the second resolution follows it. FolderHandle resolves a
// folder once and keeps it open; every later call names an entry of that
// very folder, and no call here follows a symbolic link below the folder it
// started from (a link is refused, never read). The first folder, the one a
// setting names, may itself be reached through links.
//
// Names are code page 1253 text with "/" between folders. Every call that
// can fail returns 0 or a Windows error number and leaves it as the
// thread's last error. A symbolic link where a folder or file of ours is
// expected is ERROR_CANT_RESOLVE_FILENAME (1921).
#pragma once

#include "platform/base/winerror.h"
#include "platform/fs/file.h"
#include "platform/fs/filefind.h"

#include <string>
#include <vector>

namespace platform {

class FolderHandle {
public:
    FolderHandle() = default;
    ~FolderHandle() { Close(); }
    FolderHandle(FolderHandle&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) { other.fd_ = -1; }
    FolderHandle& operator=(FolderHandle&& other) noexcept;
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    // Opens the folder path, following links on the way (the caller names
    // it, not a stranger). ERROR_PATH_NOT_FOUND (3) when it is missing or
    // no folder.
    DWORD Open(const std::string& path);
    // Opens the folder relative (a path below root without "." or ".."
    // parts; empty for root itself) beneath the folder root, which is
    // opened as Open does. Each part below root is opened in the folder
    // before it without following a link; with create, missing parts are
    // made (mode 0777 less the umask). ERROR_PATH_NOT_FOUND when a part is
    // missing (and not made) or is no folder, ERROR_CANT_RESOLVE_FILENAME
    // for a link, ERROR_INVALID_PARAMETER for a "." or ".." part.
    DWORD OpenBeneath(const std::string& root, const std::string& relative, bool create);
    // Opens the subfolder name of parent without following a link; with
    // create, makes it first when it is missing.
    DWORD OpenSubfolder(const FolderHandle& parent, const std::string& name, bool create);

    bool IsOpen() const { return fd_ >= 0; }
    void Close();
    int Fd() const { return fd_; }
    // The path the folder was opened by, for log lines.
    const std::string& Path() const { return path_; }

    // The entries of the folder (without "." and ".."), as FindFiles gives
    // them for "*", in the same order. A link is listed as a link with the
    // facts of the link itself (never a folder).
    DWORD List(std::vector<FileInfo>& entries) const;
    // The entry name of this folder, not followed if it is a link.
    DWORD GetEntry(const std::string& name, FileInfo& info) const;
    // Deletes the file (or link) name; ERROR_ACCESS_DENIED for a folder.
    DWORD DeleteFile(const std::string& name) const;
    // Removes the empty subfolder name; ERROR_DIR_NOT_EMPTY (145).
    DWORD RemoveSubfolder(const std::string& name) const;

private:
    int fd_ = -1;
    std::string path_;
};

// A name that names one entry of a folder: not empty, not "." or "..", no
// "/" and no NUL.
bool IsPlainEntryName(const std::string& name);

} // namespace platform
