/*
 * Opens folders and keeps their descriptors, so later calls act on that very folder whatever
 * happens to its path. OpenBeneath steps down one part at a time through OpenSubfolder, which
 * relies on OpenPart and its no-follow open; FolderError then sorts out why an open failed. The
 * entry calls refuse a closed handle and a name that IsPlainEntryName rejects, which keeps them
 * inside the folder.
 */
#include "platform/fs/folderhandle.h"

#include "platform/fs/fspath.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Opens the subfolder sys_name of dirfd without following a link.
int OpenFolderAt(int dirfd, const std::string& sys_name)
{
    // O_NOFOLLOW guards only the last part of a path, so sys_name must be a single entry name.
    return ::openat(dirfd, sys_name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The Windows error for a failed OpenFolderAt: a link is named as such
// (the kernel says ELOOP, or ENOTDIR for a link to something else).
DWORD FolderError(int err, int dirfd, const std::string& sys_name)
{
    struct stat st;
    if ((err == ELOOP || err == ENOTDIR) && fstatat(dirfd, sys_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(st.st_mode))
        return ERROR_CANT_RESOLVE_FILENAME;
    if (err == ENOENT || err == ENOTDIR)
        return ERROR_PATH_NOT_FOUND;
    return WinErrorFromErrno(err);
}

// Opens (with create, makes first) the subfolder name of dirfd; the new
// descriptor or -1 with the Windows error in error.
int OpenPart(int dirfd, const std::string& name, bool create, DWORD& error)
{
    const std::string sys = SysPath(name);
    int fd = OpenFolderAt(dirfd, sys);
    if (fd < 0 && errno == ENOENT && create) {
        // Made by another at the same moment is as good.
        if (::mkdirat(dirfd, sys.c_str(), 0777) != 0 && errno != EEXIST) {
            error = WinErrorFromErrno(errno);
            return -1;
        }
        // The folder just made is opened by the same no-follow call, so a link put in its place
        // meanwhile is still refused.
        fd = OpenFolderAt(dirfd, sys);
    }
    if (fd < 0)
        error = FolderError(errno, dirfd, sys);
    return fd;
}

} // namespace

bool IsPlainEntryName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept
{
    // Without this test a self-move would close the descriptor it is about to keep.
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        // other must give up the descriptor, or its destructor would close it under this handle.
        other.fd_ = -1;
    }
    return *this;
}

void FolderHandle::Close()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

DWORD FolderHandle::Open(const std::string& path)
{
    // Closed before the attempt, so a failed Open leaves no folder open. OpenBeneath and
    // OpenSubfolder differ: on failure they keep the old one.
    Close();
    const int fd = ::open(SysPath(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return FileError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : WinErrorFromErrno(errno));
    fd_ = fd;
    path_ = path;
    return FileSuccess();
}

DWORD FolderHandle::OpenBeneath(const std::string& root, const std::string& relative, bool create)
{
    // The walk uses a local handle, and this one changes only once all parts are open. For a//b/
    // it opens a, skips the empty part and opens b. Folders made before a failure stay.
    FolderHandle current;
    if (const DWORD err = current.Open(root))
        return err;
    std::size_t pos = 0;
    while (pos < relative.size()) {
        std::size_t end = relative.find('/', pos);
        if (end == std::string::npos)
            end = relative.size();
        const std::string part = relative.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty())
            continue;
        if (!IsPlainEntryName(part))
            return FileError(ERROR_INVALID_PARAMETER);
        FolderHandle next;
        if (const DWORD err = next.OpenSubfolder(current, part, create))
            return err;
        current = std::move(next);
    }
    *this = std::move(current);
    return FileSuccess();
}

DWORD FolderHandle::OpenSubfolder(const FolderHandle& parent, const std::string& name, bool create)
{
    if (!parent.IsOpen() || !IsPlainEntryName(name))
        return FileError(ERROR_INVALID_PARAMETER);
    DWORD error = ERROR_SUCCESS;
    const int fd = OpenPart(parent.fd_, name, create, error);
    if (fd < 0)
        return FileError(error);
    // Built before Close, so parent may be this same handle. The slash is added only where it is
    // missing: / and a give /a.
    std::string path = parent.path_;
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name;
    Close();
    fd_ = fd;
    path_ = std::move(path);
    return FileSuccess();
}

// A duplicate of fd_ would share its read position, so "." is opened anew and the listing can be
// repeated. entries is emptied even when the call fails.
DWORD FolderHandle::List(std::vector<FileInfo>& entries) const
{
    entries.clear();
    if (fd_ < 0)
        return FileError(ERROR_INVALID_HANDLE);
    // The listing owns a descriptor of its own that starts from the top.
    const int fd = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return FileError(WinErrorFromErrno(errno));
    return ListFolderFd(fd, "*", false, entries);
}

DWORD FolderHandle::GetEntry(const std::string& name, FileInfo& info) const
{
    if (fd_ < 0 || !IsPlainEntryName(name))
        return FileError(ERROR_INVALID_PARAMETER);
    return GetEntryAt(fd_, name, info);
}

DWORD FolderHandle::DeleteFile(const std::string& name) const
{
    if (fd_ < 0 || !IsPlainEntryName(name))
        return FileError(ERROR_INVALID_PARAMETER);
    if (::unlinkat(fd_, SysPath(name).c_str(), 0) != 0)
        return FileError(errno == EISDIR ? ERROR_ACCESS_DENIED : WinErrorFromErrno(errno));
    return FileSuccess();
}

DWORD FolderHandle::RemoveSubfolder(const std::string& name) const
{
    if (fd_ < 0 || !IsPlainEntryName(name))
        return FileError(ERROR_INVALID_PARAMETER);
    // AT_REMOVEDIR turns unlinkat into rmdir. A folder that still has entries can be reported as
    // ENOTEMPTY or EEXIST; a link gives ENOTDIR, even one to a folder.
    if (::unlinkat(fd_, SysPath(name).c_str(), AT_REMOVEDIR) != 0)
        return FileError(errno == ENOTEMPTY || errno == EEXIST ? ERROR_DIR_NOT_EMPTY
                         : errno == ENOTDIR                    ? ERROR_DIRECTORY
                                                               : WinErrorFromErrno(errno));
    return FileSuccess();
}

} // namespace platform
