#include "platform/fs/file.h"

#include "platform/fs/folderhandle.h"
#include "platform/fs/fspath.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Windows share modes are held with flock on the open file, one lock level
// per open, chosen from the access and the share mode:
//
//   access        others may           lock
//   any           nothing (or write)   LOCK_EX
//   write         read only            LOCK_EX
//   read only     read only            LOCK_SH
//   write         read and write       LOCK_SH
//   read only     read and write       none
//   attributes    anything             none (no share check, as on Windows)
//
// So two readers that each let others only read both get in (two LOCK_SH),
// as on Windows; a writer that lets others only read keeps out such readers
// and a second writer, yet lets in a reader that lets everybody write; an
// open that shares nothing is refused while any writer of ours has the file
// open. One level per open cannot express every Windows pair, and where it
// must choose it lets in rather than refuses: a reader that lets others only
// read and a writer that lets everybody write both get in, and a reader that
// lets everybody in neither keeps out nor is kept out by an open that shares
// nothing (it cannot tell that open from a writer that lets others read).
// No open is refused that Windows would let in. A conflict is
// ERROR_SHARING_VIOLATION (32), found at once.
int ShareLock(bool read, bool write, DWORD share)
{
    if (!read && !write)
        return 0;
    if (!(share & FILE_SHARE_READ) || (write && !(share & FILE_SHARE_WRITE)))
        return LOCK_EX;
    if (!(share & FILE_SHARE_WRITE) || write)
        return LOCK_SH;
    return 0;
}

// The system's form of a LockFileEx range. A range that runs past the
// largest file offset is locked to the end of all offsets.
bool LockRange(std::uint64_t offset, std::uint64_t length, struct flock& fl)
{
    if (offset > static_cast<std::uint64_t>(LLONG_MAX))
        return false;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = length > static_cast<std::uint64_t>(LLONG_MAX) - offset ? 0 : static_cast<off_t>(length);
    return true;
}

DWORD LockError(int err)
{
    return (err == EAGAIN || err == EACCES) ? ERROR_LOCK_VIOLATION : WinErrorFromErrno(err);
}

// A new file that shows under its name with its share lock held already, as
// a file made on Windows does: made unnamed in its folder, locked, then
// linked in under the name. Between a plain create and its lock another
// program (one that takes what it can open alone, say) could open the empty
// file and keep its maker out. The descriptor, or -1 with linked_err 0 when
// the folder cannot make unnamed files (the caller then makes it the plain
// way), or with the errno of the link (EEXIST: the name is taken).
int CreateLocked(int dirfd, const std::string& path, int oflags, mode_t mode, int lock, int& linked_err)
{
    linked_err = 0;
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = ::openat(dirfd, folder.c_str(), (oflags & ~(O_NONBLOCK | O_NOFOLLOW)) | O_TMPFILE, mode);
    if (fd < 0)
        return -1;
    if (flock(fd, lock | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), dirfd, path.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        const int err = errno;
        ::close(fd);
        // No /proc to link through: the plain way.
        linked_err = err == ENOENT && ::access("/proc/self/fd", F_OK) != 0 ? 0 : err;
        return -1;
    }
    return fd;
}

} // namespace

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept
{
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

void FileHandle::Close()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

DWORD FileHandle::Open(const std::string& name, DWORD desired_access, DWORD share_mode, DWORD creation_disposition,
                       DWORD flags_and_attributes)
{
    return OpenAt(AT_FDCWD, SysPath(name), false, desired_access, share_mode, creation_disposition,
                  flags_and_attributes);
}

DWORD FileHandle::Open(const FolderHandle& folder, const std::string& name, DWORD desired_access, DWORD share_mode,
                       DWORD creation_disposition, DWORD flags_and_attributes)
{
    Close();
    if (!folder.IsOpen() || !IsPlainEntryName(name))
        return FileError(ERROR_INVALID_PARAMETER);
    return OpenAt(folder.Fd(), SysPath(name), true, desired_access, share_mode, creation_disposition,
                  flags_and_attributes);
}

DWORD FileHandle::OpenAt(int dirfd, const std::string& path, bool beneath, DWORD desired_access, DWORD share_mode,
                         DWORD creation_disposition, DWORD flags_and_attributes)
{
    Close();
    const bool read = desired_access & (GENERIC_READ | GENERIC_ALL);
    const bool write = desired_access & (GENERIC_WRITE | GENERIC_ALL);
    if (creation_disposition < CREATE_NEW || creation_disposition > TRUNCATE_EXISTING ||
        (creation_disposition == TRUNCATE_EXISTING && !write))
        return FileError(ERROR_INVALID_PARAMETER);

    int oflags = O_CLOEXEC | O_NOCTTY | (read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY);
    if (flags_and_attributes & FILE_FLAG_WRITE_THROUGH)
        oflags |= O_DSYNC;
    const mode_t create_mode = (flags_and_attributes & FILE_FLAG_OWNER_ONLY) ? 0600 : 0666;
    // A call that may create the file means a file of the caller's own at
    // that name: a link planted there is never followed (it would have the
    // caller write wherever it points), nor is a pipe opened (it would hang
    // the caller). Beneath a folder handle no link is followed at all.
    const bool creating = creation_disposition != OPEN_EXISTING && creation_disposition != TRUNCATE_EXISTING;
    const int existing_flags = oflags | (creating || beneath ? O_NOFOLLOW : 0) | (creating ? O_NONBLOCK : 0);
    const auto open_error = [&](int err) {
        if (err == ELOOP)
            return FileError(ERROR_CANT_RESOLVE_FILENAME);
        if (err == ENXIO && creating) // a pipe without a reader
            return FileError(ERROR_ACCESS_DENIED);
        return FileError(PathError(err, path));
    };

    // Nothing is truncated before the share lock is held: a refused open must
    // leave the file as it was. A file made here is locked before anybody
    // can see it (writers only: an unnamed file is made for writing).
    const int lock = ShareLock(read, write, share_mode);
    bool unnamed = creating && write && lock != 0;
    // A new file of the name, locked before it shows where unnamed files can
    // be made; -1 with errno set when none was made (EEXIST: the name is
    // taken).
    const auto create = [&]() -> int {
        if (unnamed) {
            int linked_err = 0;
            const int made = CreateLocked(dirfd, path, oflags, create_mode, lock, linked_err);
            if (made >= 0 || linked_err != 0) {
                errno = linked_err;
                return made;
            }
            unnamed = false;
        }
        // O_EXCL fails on any entry of that name, a link included.
        return ::openat(dirfd, path.c_str(), oflags | O_CREAT | O_EXCL, create_mode);
    };
    int fd = -1;
    bool existed = true;
    switch (creation_disposition) {
    case CREATE_NEW:
        fd = create();
        if (fd < 0)
            return errno == EEXIST ? FileError(ERROR_FILE_EXISTS) : open_error(errno);
        existed = false;
        break;
    case OPEN_EXISTING:
    case TRUNCATE_EXISTING:
        fd = ::openat(dirfd, path.c_str(), existing_flags);
        if (fd < 0)
            return open_error(errno);
        break;
    default: // OPEN_ALWAYS, CREATE_ALWAYS: create it, or open what is there.
        for (int attempt = 0; fd < 0; ++attempt) {
            fd = create();
            if (fd >= 0) {
                existed = false;
                break;
            }
            if (errno != EEXIST || attempt == 100)
                return open_error(errno);
            fd = ::openat(dirfd, path.c_str(), existing_flags);
            if (fd < 0 && errno != ENOENT) // ENOENT: deleted meanwhile, create it
                return open_error(errno);
        }
        break;
    }

    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || (creating && existed && !S_ISREG(st.st_mode))) {
        ::close(fd);
        return FileError(ERROR_ACCESS_DENIED);
    }
    if (creating && existed)
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (lock != 0 && flock(fd, lock | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        return FileError(err == EWOULDBLOCK ? ERROR_SHARING_VIOLATION : WinErrorFromErrno(err));
    }
    if (existed && (creation_disposition == CREATE_ALWAYS || creation_disposition == TRUNCATE_EXISTING) &&
        ftruncate(fd, 0) != 0) {
        const int err = errno;
        ::close(fd);
        return FileError(WinErrorFromErrno(err));
    }
    // A file replaced under this flag loses whatever access it gave before.
    if (existed && creation_disposition == CREATE_ALWAYS && (flags_and_attributes & FILE_FLAG_OWNER_ONLY) &&
        ::fchmod(fd, 0600) != 0) {
        const int err = errno;
        ::close(fd);
        return FileError(WinErrorFromErrno(err));
    }
    // The umask of the creator (a service's UMask=0027, say) would take the
    // group's write access away: a shared file is given it explicitly.
    if (!existed && (flags_and_attributes & FILE_FLAG_GROUP_SHARED) && !(flags_and_attributes & FILE_FLAG_OWNER_ONLY) &&
        ::fchmod(fd, 0660) != 0) {
        const int err = errno;
        ::close(fd);
        return FileError(WinErrorFromErrno(err));
    }
    if (flags_and_attributes & FILE_FLAG_SEQUENTIAL_SCAN)
        posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    fd_ = fd;
    const bool always = creation_disposition == OPEN_ALWAYS || creation_disposition == CREATE_ALWAYS;
    SetLastError(existed && always ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return ERROR_SUCCESS;
}

DWORD FileHandle::Read(void* buffer, std::size_t count, std::size_t* read)
{
    std::size_t done = 0;
    if (read)
        *read = 0;
    if (fd_ < 0)
        return FileError(ERROR_INVALID_HANDLE);
    while (done < count) {
        const ssize_t n = ::read(fd_, static_cast<char*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return FileError(WinErrorFromErrno(errno));
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
        if (read)
            *read = done;
    }
    return FileSuccess();
}

DWORD FileHandle::Write(const void* buffer, std::size_t count, std::size_t* written)
{
    std::size_t done = 0;
    if (written)
        *written = 0;
    if (fd_ < 0)
        return FileError(ERROR_INVALID_HANDLE);
    while (done < count) {
        const ssize_t n = ::write(fd_, static_cast<const char*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return FileError(WinErrorFromErrno(errno));
        done += static_cast<std::size_t>(n);
        if (written)
            *written = done;
    }
    return FileSuccess();
}

DWORD FileHandle::Seek(std::int64_t distance, DWORD method, std::uint64_t* new_position)
{
    if (fd_ < 0)
        return FileError(ERROR_INVALID_HANDLE);
    int whence;
    switch (method) {
    case FILE_BEGIN: whence = SEEK_SET; break;
    case FILE_CURRENT: whence = SEEK_CUR; break;
    case FILE_END: whence = SEEK_END; break;
    default: return FileError(ERROR_INVALID_PARAMETER);
    }
    const off_t pos = lseek(fd_, static_cast<off_t>(distance), whence);
    if (pos < 0)
        return FileError(WinErrorFromErrno(errno));
    if (new_position)
        *new_position = static_cast<std::uint64_t>(pos);
    return FileSuccess();
}

DWORD FileHandle::GetSize(std::uint64_t& size)
{
    struct stat st;
    if (fd_ < 0)
        return FileError(ERROR_INVALID_HANDLE);
    if (fstat(fd_, &st) != 0)
        return FileError(WinErrorFromErrno(errno));
    size = static_cast<std::uint64_t>(st.st_size);
    return FileSuccess();
}

DWORD FileHandle::SetEndOfFile()
{
    if (fd_ < 0)
        return FileError(ERROR_INVALID_HANDLE);
    const off_t pos = lseek(fd_, 0, SEEK_CUR);
    if (pos < 0 || ftruncate(fd_, pos) != 0)
        return FileError(WinErrorFromErrno(errno));
    return FileSuccess();
}

DWORD FileHandle::Flush()
{
    if (fd_ < 0)
        return FileError(ERROR_INVALID_HANDLE);
    if (fsync(fd_) != 0)
        return FileError(WinErrorFromErrno(errno));
    return FileSuccess();
}

DWORD FileHandle::GetFileTime(FILETIME* creation, FILETIME* last_access, FILETIME* last_write)
{
    if (fd_ < 0)
        return FileError(ERROR_INVALID_HANDLE);
    struct statx sx;
    if (statx(fd_, "", AT_EMPTY_PATH, STATX_ATIME | STATX_MTIME | STATX_BTIME, &sx) != 0)
        return FileError(WinErrorFromErrno(errno));
    if (creation)
        *creation = FileTimeFromStatx((sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_mtime);
    if (last_access)
        *last_access = FileTimeFromStatx(sx.stx_atime);
    if (last_write)
        *last_write = FileTimeFromStatx(sx.stx_mtime);
    return FileSuccess();
}

DWORD FileHandle::SetFileTime(const FILETIME*, const FILETIME* last_access, const FILETIME* last_write)
{
    if (fd_ < 0)
        return FileError(ERROR_INVALID_HANDLE);
    timespec times[2];
    times[0] = last_access ? FileTimeToTimespec(*last_access) : timespec{0, UTIME_OMIT};
    times[1] = last_write ? FileTimeToTimespec(*last_write) : timespec{0, UTIME_OMIT};
    if (futimens(fd_, times) != 0)
        return FileError(WinErrorFromErrno(errno));
    return FileSuccess();
}

// Open-file-description locks belong to this handle's open file, not to the
// process, so they exclude other handles of the same process (and its other
// threads) as Windows range locks do, and close() of another descriptor of
// the same file does not drop them.
DWORD FileHandle::Lock(std::uint64_t offset, std::uint64_t length, DWORD flags)
{
    if (fd_ < 0)
        return FileError(ERROR_INVALID_HANDLE);
    if (length == 0)
        return FileSuccess();
    struct flock fl{};
    if (!LockRange(offset, length, fl))
        return FileError(ERROR_INVALID_PARAMETER);
    fl.l_type = (flags & LOCKFILE_EXCLUSIVE_LOCK) ? F_WRLCK : F_RDLCK;
    const int cmd = (flags & LOCKFILE_FAIL_IMMEDIATELY) ? F_OFD_SETLK : F_OFD_SETLKW;
    while (fcntl(fd_, cmd, &fl) != 0) {
        if (errno != EINTR)
            return FileError(LockError(errno));
    }
    return FileSuccess();
}

DWORD FileHandle::Unlock(std::uint64_t offset, std::uint64_t length)
{
    if (fd_ < 0)
        return FileError(ERROR_INVALID_HANDLE);
    if (length == 0)
        return FileSuccess();
    struct flock fl{};
    if (!LockRange(offset, length, fl))
        return FileError(ERROR_INVALID_PARAMETER);
    fl.l_type = F_UNLCK;
    if (fcntl(fd_, F_OFD_SETLK, &fl) != 0)
        return FileError(WinErrorFromErrno(errno));
    return FileSuccess();
}

} // namespace platform
