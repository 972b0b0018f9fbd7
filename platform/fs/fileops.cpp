/*
 * Carries out file moves, copies, deletions and exclusive creations with POSIX calls and reports
 * the outcome as a Windows error number. A copy runs from CopyInto or CopyIntoFolder, which open
 * the target and clean up, through CopyOpenFile, which orders data, mode, times and flush, down to
 * CopyData. Both moves try a rename first and fall back to copy and delete only on EXDEV; the copy
 * must then be on the disk before the source name goes.
 */
#include "platform/fs/fileops.h"

#include "platform/fs/file.h"
#include "platform/fs/folderhandle.h"
#include "platform/fs/fspath.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// fsync on a file does not cover the entry that names it, so a name that was made, moved or
// removed needs this flush of its folder to last through a crash. sys_folder must already be a
// system path.
DWORD SyncFolder(const std::string& sys_folder)
{
    const int fd = ::open(sys_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return WinErrorFromErrno(errno);
    const int rc = fsync(fd);
    // close may change errno, so the outcome of fsync is saved first.
    const int err = errno;
    ::close(fd);
    return rc == 0 ? ERROR_SUCCESS : WinErrorFromErrno(err);
}

// The bytes of one open file into another, from the start of both.
DWORD CopyData(int in, int out)
{
    // copy_file_range lets the file system share or copy the blocks itself;
    // where it cannot (older kernels across file systems), plain reads and
    // writes do the work.
    for (;;) {
        // Null offsets make the call use and advance the files' own positions. A short count is
        // fine: the next round goes on from there, with up to 1 GiB a time.
        const ssize_t n = copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (n == 0)
            return ERROR_SUCCESS;
        if (n > 0)
            continue;
        if (errno == EINTR)
            continue;
        // These errors say that the kernel cannot copy this pair of files this way, so the loop
        // below takes over from the positions reached. Others, such as a full disk, end the copy.
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)
            break;
        return WinErrorFromErrno(errno);
    }
    std::vector<char> buffer(1 << 17);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return WinErrorFromErrno(errno);
        if (n == 0)
            return ERROR_SUCCESS;
        // write may take less than it was given. With 131072 bytes read and 100000 written, the
        // second round writes the remaining 31072 from offset 100000.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                return WinErrorFromErrno(errno);
            done += w;
        }
    }
}

// The bytes, permission bits and times of the open file in into the open
// file out; durable also flushes out to the disk.
DWORD CopyOpenFile(FileHandle& in, FileHandle& out, bool durable)
{
    // Taken before the copy, because reading can move the source's access time.
    struct stat st;
    if (fstat(in.Fd(), &st) != 0)
        return WinErrorFromErrno(errno);
    DWORD err = CopyData(in.Fd(), out.Fd());
    // The mask drops the file type bits: 0100644 becomes 0644. The umask does not apply to fchmod,
    // so it takes nothing away here.
    if (!err && fchmod(out.Fd(), st.st_mode & 07777) != 0)
        err = WinErrorFromErrno(errno);
    // Set after the data, since writing gives out a new modification time.
    const timespec times[2] = {st.st_atim, st.st_mtim};
    if (!err && futimens(out.Fd(), times) != 0)
        err = WinErrorFromErrno(errno);
    // Last, so that the flush covers data, mode and times together.
    if (!err && durable && fsync(out.Fd()) != 0)
        err = WinErrorFromErrno(errno);
    return err;
}

// Copies existing to target as CopyFile does; durable also flushes the copy
// and its folder to the disk before it returns. Returns the Windows error.
DWORD CopyInto(const std::string& existing, const std::string& target, bool fail_if_exists, bool durable)
{
    // The source is opened first, so one that is missing or locked leaves the target untouched.
    FileHandle in;
    if (const DWORD err = in.Open(existing, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN))
        return err;
    FileHandle out;
    // A refused target returns here, ahead of the unlink below, so a file that was already there
    // is not deleted.
    if (const DWORD err = out.Open(target, GENERIC_WRITE, 0, fail_if_exists ? CREATE_NEW : CREATE_ALWAYS,
                                   FILE_FLAG_SEQUENTIAL_SCAN))
        return err;

    const std::string sys_target = SysPath(target);
    DWORD err = CopyOpenFile(in, out, durable);
    out.Close();
    // CopyOpenFile flushed the file; its name needs the folder flushed as well before a caller may
    // delete the source.
    if (!err && durable)
        err = SyncFolder(SysParent(sys_target));
    if (err)
        ::unlink(sys_target.c_str());
    return err;
}

// The same for an entry of an open folder: in is open already.
DWORD CopyIntoFolder(FileHandle& in, const FolderHandle& folder, const std::string& name, bool fail_if_exists,
                     bool durable)
{
    FileHandle out;
    if (const DWORD err = out.Open(folder, name, GENERIC_WRITE, 0, fail_if_exists ? CREATE_NEW : CREATE_ALWAYS,
                                   FILE_FLAG_SEQUENTIAL_SCAN))
        return err;
    DWORD err = CopyOpenFile(in, out, durable);
    out.Close();
    if (!err && durable && fsync(folder.Fd()) != 0)
        err = WinErrorFromErrno(errno);
    if (err)
        ::unlinkat(folder.Fd(), SysPath(name).c_str(), 0);
    return err;
}

} // namespace

DWORD MoveFileEx(const std::string& existing, const std::string& target, DWORD flags)
{
    // The accepted bits add up to 11, so flags 9 passes while 4 is refused before anything is
    // touched.
    if (flags & ~static_cast<DWORD>(MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH))
        return FileError(ERROR_INVALID_PARAMETER);
    const bool replace = flags & MOVEFILE_REPLACE_EXISTING;
    const bool write_through = flags & MOVEFILE_WRITE_THROUGH;
    const std::string src = SysPath(existing);
    const std::string dst = SysPath(target);

    // RENAME_NOREPLACE lets the kernel test for the target and rename in one step; a test
    // beforehand would leave a gap in which another process could create it.
    const int rc = replace ? ::rename(src.c_str(), dst.c_str())
                           : renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE);
    if (rc == 0) {
        if (write_through) {
            const std::string src_folder = SysParent(src);
            const std::string dst_folder = SysParent(dst);
            // The folder that gained the name goes first, so the new name is on the disk before
            // the loss of the old one is forced out. Within one folder a single flush covers both.
            DWORD err = SyncFolder(dst_folder);
            if (!err && src_folder != dst_folder)
                err = SyncFolder(src_folder);
            if (err)
                return FileError(err);
        }
        return FileSuccess();
    }

    const int err = errno;
    struct stat st;
    // rename gives ENOENT for a missing source and for a missing target folder alike. Looking at
    // the source tells them apart, and lstat lets a dangling link count as present.
    if (err == ENOENT)
        return FileError(lstat(src.c_str(), &st) != 0 ? PathError(ENOENT, src) : ERROR_PATH_NOT_FOUND);
    if (err == EEXIST)
        return FileError(ERROR_ALREADY_EXISTS);
    if (err != EXDEV)
        return FileError(WinErrorFromErrno(err));

    // Another file system: copy, make the copy durable, then delete.
    if (!(flags & MOVEFILE_COPY_ALLOWED) || (stat(src.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
        return FileError(ERROR_NOT_SAME_DEVICE);
    // !replace becomes fail_if_exists, and error 80 from the copy is turned into 183, the number
    // the rename path gives for a taken target. The copy is flushed even without
    // MOVEFILE_WRITE_THROUGH, because the source is deleted next.
    if (const DWORD copy_err = CopyInto(existing, target, !replace, true))
        return FileError(copy_err == ERROR_FILE_EXISTS ? ERROR_ALREADY_EXISTS : copy_err);
    if (::unlink(src.c_str()) != 0)
        return FileError(WinErrorFromErrno(errno));
    if (write_through)
        if (const DWORD sync_err = SyncFolder(SysParent(src)))
            return FileError(sync_err);
    return FileSuccess();
}

DWORD CopyFile(const std::string& existing, const std::string& target, bool fail_if_exists)
{
    if (const DWORD err = CopyInto(existing, target, fail_if_exists, false))
        return FileError(err);
    return FileSuccess();
}

DWORD CopyFile(const std::string& existing, const FolderHandle& folder, const std::string& name,
               bool fail_if_exists)
{
    FileHandle in;
    if (const DWORD err = in.Open(existing, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN))
        return err;
    if (const DWORD err = CopyIntoFolder(in, folder, name, fail_if_exists, false))
        return FileError(err);
    return FileSuccess();
}

DWORD MoveFileEx(const FolderHandle& from, const std::string& name, const FolderHandle& to,
                 const std::string& target, DWORD flags)
{
    // A name with a slash, or the name "..", could lead out of the open folders, so it is refused
    // before any call uses it.
    if ((flags & ~static_cast<DWORD>(MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH)) ||
        !from.IsOpen() || !to.IsOpen() || !IsPlainEntryName(name) || !IsPlainEntryName(target))
        return FileError(ERROR_INVALID_PARAMETER);
    const bool replace = flags & MOVEFILE_REPLACE_EXISTING;
    const bool write_through = flags & MOVEFILE_WRITE_THROUGH;
    const std::string src = SysPath(name);
    const std::string dst = SysPath(target);
    // Without write_through this only reports success. The || stops at the first fsync that fails,
    // so errno belongs to that one.
    const auto sync = [&]() -> DWORD {
        if (write_through && (fsync(to.Fd()) != 0 || fsync(from.Fd()) != 0))
            return FileError(WinErrorFromErrno(errno));
        return FileSuccess();
    };

    // A rename replaces or moves an entry as it is: a link at either name
    // is never followed.
    if (renameat2(from.Fd(), src.c_str(), to.Fd(), dst.c_str(), replace ? 0 : RENAME_NOREPLACE) == 0)
        return sync();
    const int err = errno;
    if (err == ENOENT)
        return FileError(ERROR_FILE_NOT_FOUND);
    if (err == EEXIST)
        return FileError(ERROR_ALREADY_EXISTS);
    if (err != EXDEV)
        return FileError(WinErrorFromErrno(err));

    // Another file system: copy a plain file (never what a link points to),
    // make the copy durable, then delete.
    if (!(flags & MOVEFILE_COPY_ALLOWED))
        return FileError(ERROR_NOT_SAME_DEVICE);
    FileHandle in;
    if (const DWORD open_err = in.Open(from, name, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING,
                                       FILE_FLAG_SEQUENTIAL_SCAN))
        return FileError(open_err == ERROR_ACCESS_DENIED || open_err == ERROR_CANT_RESOLVE_FILENAME
                             ? ERROR_NOT_SAME_DEVICE
                             : open_err);
    if (const DWORD copy_err = CopyIntoFolder(in, to, target, !replace, true))
        return FileError(copy_err == ERROR_FILE_EXISTS ? ERROR_ALREADY_EXISTS : copy_err);
    in.Close();
    // By now the copy and its folder are flushed, so a crash around the deletion still leaves a
    // whole file.
    if (::unlinkat(from.Fd(), src.c_str(), 0) != 0)
        return FileError(WinErrorFromErrno(errno));
    return sync();
}

DWORD DeleteFile(const std::string& name)
{
    const std::string path = SysPath(name);
    if (::unlink(path.c_str()) != 0)
        return FileError(PathError(errno, path));
    return FileSuccess();
}

DWORD CreateDirectory(const std::string& name)
{
    const std::string path = SysPath(name);
    if (::mkdir(path.c_str(), 0777) != 0)
        return FileError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : WinErrorFromErrno(errno));
    return FileSuccess();
}

DWORD RemoveDirectory(const std::string& name)
{
    const std::string path = SysPath(name);
    if (::rmdir(path.c_str()) != 0) {
        struct stat st;
        // ENOTDIR can mean the name itself or a part on the way to it; a stat that reaches a
        // non-folder proves the former.
        if (errno == ENOTDIR && stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
            return FileError(ERROR_DIRECTORY);
        return FileError(PathError(errno, path));
    }
    return FileSuccess();
}

DWORD ForceDirectories(const std::string& name)
{
    std::string path = SysPath(name);
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path.empty())
        return FileError(ERROR_PATH_NOT_FOUND);
    // Each folder from the top down; one that exists (or that another
    // process makes meanwhile) is fine.
    for (std::string::size_type next = path.find('/', 1);; next = path.find('/', next + 1)) {
        // For /a/b/c the rounds make /a, /a/b and /a/b/c. The search starts at 1 to pass the
        // leading slash, and npos makes substr take the whole path.
        const std::string prefix = path.substr(0, next);
        if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST)
            return FileError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : WinErrorFromErrno(errno));
        if (next == std::string::npos)
            break;
    }
    struct stat st;
    // EEXIST above does not tell a folder from a file, so the end result is checked here. stat
    // follows links, so a link to a folder will do.
    if (stat(path.c_str(), &st) != 0)
        return FileError(PathError(errno, path));
    if (!S_ISDIR(st.st_mode))
        return FileError(ERROR_ALREADY_EXISTS);
    return FileSuccess();
}

DWORD GetTempFileName(const std::string& folder, const std::string& prefix, std::string& name)
{
    // Successive calls of a process try successive numbers; each process
    // starts elsewhere, so that processes rarely try the same names.
    static std::atomic<unsigned> counter{static_cast<unsigned>(getpid()) * 2654435761u ^
                                         static_cast<unsigned>(std::time(nullptr))};
    std::string base = folder;
    if (base.empty() || base.back() != '/')
        base += '/';
    base += prefix.substr(0, 3);
    for (unsigned attempt = 0; attempt < 0xFFFF; ++attempt) {
        // fetch_add hands concurrent threads different values. A counter of 65534 gives FFFF and
        // 65535 gives 1, so 0 never comes up.
        const unsigned unique = counter.fetch_add(1) % 0xFFFF + 1; // 1..FFFF
        char digits[8];
        std::snprintf(digits, sizeof digits, "%X", unique);
        const std::string candidate = base + digits + ".tmp";
        // O_EXCL makes the creation itself the test for a free name, so two processes cannot both
        // get it.
        const int fd = ::open(SysPath(candidate).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            name = candidate;
            return FileSuccess();
        }
        if (errno == ENOENT || errno == ENOTDIR)
            return FileError(ERROR_DIRECTORY);
        if (errno != EEXIST)
            return FileError(WinErrorFromErrno(errno));
    }
    return FileError(ERROR_FILE_EXISTS);
}

DWORD CreateNumberedFile(const std::string& folder, const std::string& ext, long long first, unsigned mode,
                         unsigned long attempts, std::string& name)
{
    constexpr long long kCycle = 100000000;
    std::string base = folder;
    if (base.empty() || base.back() != '/')
        base += '/';
    // The remainder of a negative number is negative in C++, hence the second step: -1 becomes
    // 99999999, while 123456789012 becomes 56789012.
    long long n = ((first % kCycle) + kCycle) % kCycle;
    // After 99999999 comes 0. With attempts 0 nothing is created, name keeps its value and the
    // result is ERROR_FILE_EXISTS.
    for (unsigned long attempt = 0; attempt < attempts; ++attempt, n = (n + 1) % kCycle) {
        char digits[24];
        std::snprintf(digits, sizeof digits, "%lld.", n);
        name = base + digits + ext;
        const int fd = ::open(SysPath(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                              static_cast<mode_t>(mode));
        if (fd >= 0) {
            ::close(fd);
            return FileSuccess();
        }
        if (errno != EEXIST)
            return FileError(WinErrorFromErrno(errno));
    }
    return FileError(ERROR_FILE_EXISTS);
}

} // namespace platform
