/*
 * Turns wildcard patterns and single paths into FileInfo records, using readdir for the names and
 * statx for the facts. FindFiles splits its pattern into folder and mask, opens the folder and
 * hands the descriptor to ListFolderFd, which filters, describes and sorts the entries. Look-ups
 * of one path run from the existence tests through GetFileAttributes to GetFileAttributesEx. Both
 * routes fill attributes, size and times in FillInfo, while the callers set the name and link
 * fields themselves.
 */
#include "platform/fs/filefind.h"

#include "platform/fs/fspath.h"
#include "platform/base/text.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

bool SameChar(char a, char b)
{
    // Greek letters lie above 0x7F and would be negative where char is signed, hence the casts.
    return AnsiUpperChar(static_cast<unsigned char>(a)) == AnsiUpperChar(static_cast<unsigned char>(b));
}

// "*" and "?" with backtracking to the last star: linear in practice, and
// never worse than name length times pattern length.
bool Match(std::string_view name, std::string_view pattern)
{
    // On a mismatch the last star takes one more character and matching resumes after it. For
    // "abcbd" against "a*bd", the "b" at 1 fits but "c" is not "d", so the star grows to "bc" and
    // "bd" then fits the end.
    std::size_t n = 0, p = 0;
    std::size_t star = std::string_view::npos, star_n = 0;
    while (n < name.size()) {
        // Tested before the literal comparison, so a "*" in the pattern stays a wildcard even when
        // the name itself holds a "*".
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            star_n = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || SameChar(pattern[p], name[n]))) {
            ++n;
            ++p;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++star_n;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

bool StatxAt(int dirfd, const char* path, int flags, struct statx& sx)
{
    return statx(dirfd, path, flags, STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_ATIME | STATX_MTIME | STATX_BTIME,
                 &sx) == 0;
}

void FillInfo(const struct statx& sx, FileInfo& info)
{
    if (S_ISDIR(sx.stx_mode)) {
        info.Attributes = FILE_ATTRIBUTE_DIRECTORY;
        info.Size = 0;
    } else {
        info.Attributes = (sx.stx_mode & 0222) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
        info.Size = sx.stx_size;
    }
    info.LastWriteTime = FileTimeFromStatx(sx.stx_mtime);
    info.LastAccessTime = FileTimeFromStatx(sx.stx_atime);
    // The mask passed to statx is only a request; stx_mask tells whether the file system supplied
    // a birth time.
    info.CreationTime = (sx.stx_mask & STATX_BTIME) ? FileTimeFromStatx(sx.stx_btime) : info.LastWriteTime;
}

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};

} // namespace

bool WildcardMatch(std::string_view name, std::string_view pattern)
{
    if (Match(name, pattern))
        return true;
    // "README" fails "*.*" for lack of a dot, then matches the remaining "*".
    return pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
           name.find('.') == std::string_view::npos && Match(name, pattern.substr(0, pattern.size() - 2));
}

DWORD FindFiles(const std::string& pattern, std::vector<FileInfo>& entries)
{
    entries.clear();
    const std::string::size_type slash = pattern.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : pattern.substr(0, slash);
    const std::string mask = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    if (mask.empty())
        return FileError(ERROR_FILE_NOT_FOUND);

    const int fd = ::open(SysPath(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return FileError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : WinErrorFromErrno(errno));
    return ListFolderFd(fd, mask, true, entries);
}

DWORD ListFolderFd(int fd, std::string_view mask, bool follow_links, std::vector<FileInfo>& entries)
{
    entries.clear();
    // On success the stream owns fd, and closedir closes it on return; on failure fd is still ours
    // to close, with errno saved first because close may change it.
    std::unique_ptr<DIR, DirCloser> dir(fdopendir(fd));
    if (!dir) {
        const int err = errno;
        ::close(fd);
        return FileError(WinErrorFromErrno(err));
    }
    // The descriptor's read position may not be at the start if it was read before.
    rewinddir(dir.get());
    while (const dirent* e = readdir(dir.get())) {
        const std::string_view sys_name = e->d_name;
        if (sys_name == "." || sys_name == "..")
            continue;
        FileInfo info;
        info.Name = Utf8ToCp1253(sys_name);
        // A name that does not survive the round trip to 1253 and back has lost characters.
        info.NameLossy = Cp1253ToUtf8(info.Name) != sys_name;
        if (!WildcardMatch(info.Name, mask))
            continue;
        struct statx sx;
        // A link is taken for what it points to (when links are followed);
        // a broken one for itself; an entry deleted since it was read is
        // left out.
        if (!(follow_links && StatxAt(fd, e->d_name, 0, sx)) && !StatxAt(fd, e->d_name, AT_SYMLINK_NOFOLLOW, sx))
            continue;
        FillInfo(sx, info);
        struct statx link;
        // d_type describes the entry itself, even when the facts above came from the link's
        // target. Some file systems report DT_UNKNOWN, which costs another statx.
        info.SymbolicLink = e->d_type == DT_LNK ||
                            (e->d_type == DT_UNKNOWN && StatxAt(fd, e->d_name, AT_SYMLINK_NOFOLLOW, link) &&
                             S_ISLNK(link.stx_mode));
        entries.push_back(std::move(info));
    }
    if (entries.empty())
        return FileError(ERROR_FILE_NOT_FOUND);
    std::sort(entries.begin(), entries.end(), [](const FileInfo& a, const FileInfo& b) {
        const int c = OrdinalCompareNoCase(a.Name, b.Name);
        // Names differing only in case can coexist here; the byte comparison puts "A.txt" before
        // "a.txt" whatever order readdir gave.
        return c != 0 ? c < 0 : a.Name < b.Name;
    });
    return FileSuccess();
}

// Unlike ListFolderFd, this leaves fd open for the caller.
DWORD GetEntryAt(int fd, const std::string& name, FileInfo& info)
{
    struct statx sx;
    if (!StatxAt(fd, SysPath(name).c_str(), AT_SYMLINK_NOFOLLOW, sx))
        return FileError(WinErrorFromErrno(errno));
    info.Name = name;
    FillInfo(sx, info);
    info.SymbolicLink = S_ISLNK(sx.stx_mode);
    return FileSuccess();
}

DWORD GetFileAttributesEx(const std::string& name, FileInfo& info)
{
    const std::string path = SysPath(name);
    struct statx sx;
    if (!StatxAt(AT_FDCWD, path.c_str(), 0, sx))
        return FileError(PathError(errno, path));
    // Trailing slashes are dropped: "data/in/" has end 7 and slash 4, giving "in". For "/" the
    // name comes out empty.
    std::string::size_type end = name.size();
    while (end > 1 && name[end - 1] == '/')
        --end;
    const std::string::size_type slash = name.rfind('/', end == 0 ? 0 : end - 1);
    info.Name = slash == std::string::npos ? name.substr(0, end) : name.substr(slash + 1, end - slash - 1);
    FillInfo(sx, info);
    return FileSuccess();
}

DWORD GetFileAttributes(const std::string& name)
{
    FileInfo info;
    if (GetFileAttributesEx(name, info) != ERROR_SUCCESS)
        return INVALID_FILE_ATTRIBUTES;
    return info.Attributes;
}

bool FileExists(const std::string& name)
{
    const DWORD attributes = GetFileAttributes(name);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string& name)
{
    const DWORD attributes = GetFileAttributes(name);
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit too, so without the first test
    // a missing path would pass for a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace platform
