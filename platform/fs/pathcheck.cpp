/*
 * Decides whether a path named from outside may be acted on beneath an allowed folder. Both texts
 * are brought to one plain form first, since the comparison by prefix and the walk by slashes rely
 * on it. The entries below the folder are then looked up one at a time with lstat, which shows a
 * link instead of following it. The look-ups of an entry's type and owner use lstat for the same
 * reason.
 */
#include "platform/fs/pathcheck.h"

#include "platform/base/text.h"
#include "platform/fs/fspath.h"

#include <cerrno>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

bool NormalizeAbsolutePath(std::string_view path, std::string& normal)
{
    // The system reads a path only up to a NUL byte: what follows one
    // would be checked here but never reached there.
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string_view::npos)
        return false;
    std::string out;
    std::size_t pos = 0;
    while (pos < path.size()) {
        // "/a//./b/" is cut into "", "a", "", "." and "b", which leaves "/a/b".
        std::size_t end = path.find('/', pos);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view part = path.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..")
            return false;
        out += '/';
        out += part;
    }
    normal = out.empty() ? std::string("/") : out;
    return true;
}

bool IsPlainPathWithin(std::string_view path, std::string_view folder)
{
    if (folder == "/")
        return true;
    // The byte after the prefix must end a part: "/srv/inbox" begins with "/srv/in" but does not
    // lie beneath it.
    return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           (path.size() == folder.size() || path[folder.size()] == '/');
}

DWORD CheckPathBeneath(const std::string& folder, const std::string& path)
{
    std::string root, target;
    if (!NormalizeAbsolutePath(folder, root) || !NormalizeAbsolutePath(path, target) ||
        !IsPlainPathWithin(target, root))
        return FileError(ERROR_ACCESS_DENIED);
    // start is the index of a "/" in target, or its end when there is nothing to walk. With root
    // "/srv" and target "/srv/a/b" it goes 4, 6, 8, and the entries looked up are "/srv/a" and
    // "/srv/a/b".
    std::size_t start = target == root ? target.size() : root == "/" ? 0 : root.size();

    // Each entry below the folder in turn, as the system finds it, without
    // following it.
    while (start < target.size()) {
        std::size_t end = target.find('/', start + 1);
        if (end == std::string::npos)
            end = target.size();
        const std::string sys = SysPath(target.substr(0, end));
        struct stat st;
        if (lstat(sys.c_str(), &st) != 0) {
            if (errno == ENOENT)
                break;
            return FileError(PathError(errno, sys));
        }
        if (S_ISLNK(st.st_mode))
            return FileError(ERROR_CANT_RESOLVE_FILENAME);
        start = end;
    }
    return FileSuccess();
}

bool IsSymbolicLink(const std::string& path)
{
    struct stat st;
    return lstat(SysPath(path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

DWORD GetFileOwnerName(const std::string& path, std::string& owner)
{
    const std::string sys = SysPath(path);
    struct stat st;
    if (lstat(sys.c_str(), &st) != 0)
        return FileError(PathError(errno, sys));
    std::vector<char> buf(16384);
    struct passwd pw;
    struct passwd* found = nullptr;
    // getpwuid_r also returns 0 when no entry matches; only found tells the two apart.
    if (getpwuid_r(st.st_uid, &pw, buf.data(), buf.size(), &found) == 0 && found)
        owner = Utf8ToCp1253(found->pw_name);
    else
        owner = std::to_string(st.st_uid);
    return FileSuccess();
}

} // namespace platform
