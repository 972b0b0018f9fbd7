#include "platform/ipc/groupaccess.h"

#include "platform/fs/folders.h"
#include "platform/base/text.h"
#include "platform/fs/fspath.h"
#include "platform/fs/folderhandle.h"

#include <cerrno>
#include <cstdio>
#include <string_view>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

template <typename Change>
void Walk(int dir_fd, const char* name, int depth, const Change& change);

// Applies change to the open entry fd (st: its state) and, for a folder,
// to what lies in it.
template <typename Change>
void WalkOpen(int fd, const struct stat& st, int depth, const Change& change)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    change(fd, path, st);
    if (!S_ISDIR(st.st_mode) || depth >= 64)
        return;
    if (DIR* dir = fdopendir(dup(fd))) {
        while (dirent* e = readdir(dir)) {
            if (std::string_view(e->d_name) == "." || std::string_view(e->d_name) == "..")
                continue;
            Walk(dirfd(dir), e->d_name, depth + 1, change);
        }
        closedir(dir);
    }
}

// Applies change to the entry (relative to dir_fd) and, for a folder, to
// what lies in it; links are neither followed nor changed, sockets, fifos
// and devices keep what they have. change gets a descriptor of the entry
// (through which it changes it, so that nothing swapped in under the name
// since the check is changed instead), its path under /proc and its state.
template <typename Change>
void Walk(int dir_fd, const char* name, int depth, const Change& change)
{
    struct stat st;
    if (fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st.st_mode))
        return;
    const bool folder = S_ISDIR(st.st_mode);
    if (!folder && !S_ISREG(st.st_mode))
        return;
    const int fd = openat(dir_fd, name, (folder ? O_RDONLY | O_DIRECTORY : O_PATH) | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    // What was opened is what was looked at, not something swapped in.
    struct stat opened;
    if (fstat(fd, &opened) == 0 && opened.st_ino == st.st_ino && opened.st_dev == st.st_dev &&
        (opened.st_mode & S_IFMT) == (st.st_mode & S_IFMT))
        WalkOpen(fd, opened, depth, change);
    close(fd);
}

// The rule of GrantSystemGroupAccess for one entry.
void Grant(int fd, const char* path, const struct stat& st, gid_t group)
{
    if (st.st_gid != group)
        fchownat(fd, "", static_cast<uid_t>(-1), group, AT_EMPTY_PATH);
    const mode_t mode = st.st_mode & 07777;
    const mode_t wanted = mode | S_IRGRP | S_IWGRP | (S_ISDIR(st.st_mode) ? (S_IXGRP | S_ISGID) : 0);
    if (wanted != mode)
        chmod(path, wanted);
}

} // namespace

gid_t SystemGroup()
{
    struct stat st;
    if (stat(Cp1253ToUtf8(OrvikRoot()).c_str(), &st) == 0)
        return st.st_gid;
    return getegid();
}

DWORD GrantSystemGroupAccess(const std::string& folder)
{
    std::string path = Cp1253ToUtf8(folder);
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return WinErrorFromErrno(errno);
    if (!S_ISDIR(st.st_mode))
        return ERROR_DIRECTORY;
    const gid_t group = SystemGroup();
    Walk(AT_FDCWD, path.c_str(), 0,
         [group](int fd, const char* proc_path, const struct stat& entry) { Grant(fd, proc_path, entry, group); });
    return ERROR_SUCCESS;
}

DWORD HandFolderToAccount(const std::string& base, const std::string& relative, uid_t owner, gid_t group,
                          mode_t mode)
{
    if (relative.empty())
        if (int err = MakeSharedFolder(SysPath(base), mode))
            return WinErrorFromErrno(err);
    FolderHandle folder;
    if (const DWORD err = folder.OpenBeneath(base, relative, true))
        return err;
    struct stat st;
    if (fstat(folder.Fd(), &st) != 0)
        return WinErrorFromErrno(errno);
    DWORD result = ERROR_SUCCESS;
    WalkOpen(folder.Fd(), st, 0, [&](int fd, const char* proc_path, const struct stat& entry) {
        const bool top = entry.st_ino == st.st_ino && entry.st_dev == st.st_dev;
        // A file of several names may be someone else's under another.
        if (!S_ISDIR(entry.st_mode) && entry.st_nlink > 1)
            return;
        if ((entry.st_uid != owner || entry.st_gid != group) &&
            fchownat(fd, "", owner, group, AT_EMPTY_PATH) != 0 && top)
            result = WinErrorFromErrno(errno);
        // chown drops the set-id bits of files; the folder gets its mode,
        // what lies in it loses what others had.
        const mode_t wanted = top ? mode : (entry.st_mode & 07770 & ~(S_ISUID));
        if (chmod(proc_path, wanted) != 0 && top)
            result = WinErrorFromErrno(errno);
    });
    return result;
}

} // namespace platform
