#include "platform/ipc/groupaccess.h"

#include "platform/fs/folders.h"
#include "platform/base/text.h"

#include <cerrno>
#include <cstdio>
#include <string_view>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The entry (relative to dir_fd) and, for a folder, what lies in it.
void Grant(int dir_fd, const char* name, gid_t group, int depth)
{
    struct stat st;
    if (fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st.st_mode))
        return;
    bool folder = S_ISDIR(st.st_mode);
    if (!folder && !S_ISREG(st.st_mode))
        return; // sockets, fifos and devices keep what they have
    int fd = openat(dir_fd, name, (folder ? O_RDONLY | O_DIRECTORY : O_PATH) | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    // Through the descriptor, so nothing swapped in under the name since the
    // check is changed instead.
    if (st.st_gid != group)
        fchownat(fd, "", static_cast<uid_t>(-1), group, AT_EMPTY_PATH);
    mode_t mode = st.st_mode & 07777;
    mode_t wanted = mode | S_IRGRP | S_IWGRP | (folder ? (S_IXGRP | S_ISGID) : 0);
    if (wanted != mode) {
        char path[64];
        std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
        chmod(path, wanted);
    }
    if (folder && depth < 64) {
        if (DIR* dir = fdopendir(dup(fd))) {
            while (dirent* e = readdir(dir)) {
                if (std::string_view(e->d_name) == "." || std::string_view(e->d_name) == "..")
                    continue;
                Grant(dirfd(dir), e->d_name, group, depth + 1);
            }
            closedir(dir);
        }
    }
    close(fd);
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
    Grant(AT_FDCWD, path.c_str(), SystemGroup(), 0);
    return ERROR_SUCCESS;
}

} // namespace platform
