#include "platform/fs/drivetype.h"

#include "platform/fs/fspath.h"

#include <sys/statfs.h>

#include <cerrno>

namespace platform {

namespace {

// File system magic numbers (linux/magic.h and the file systems' own).
bool IsRemoteOrOptical(unsigned long type)
{
    switch (type) {
    case 0x6969UL:     // NFS
    case 0x517BUL:     // SMB
    case 0xFF534D42UL: // CIFS
    case 0xFE534D42UL: // SMB2
    case 0x5346414FUL: // AFS
    case 0x01021997UL: // 9P
    case 0x65735546UL: // FUSE (sshfs, davfs, ...)
    case 0x564CUL:     // NCP
    case 0x73757245UL: // CODA
    case 0x6B414653UL: // AFS (kAFS)
    case 0x9660UL:     // ISO 9660
    case 0x15013346UL: // UDF
        return true;
    default:
        return false;
    }
}

} // namespace

bool IsLocalDrive(const std::string& path)
{
    if (path.empty())
        return false;
    std::string p = path;
    for (char& c : p)
        if (c == '\\')
            c = '/';
    if (p[0] != '/' || p.rfind("//", 0) == 0)
        return false;
    // The nearest folder that exists: a folder to be made lies where its
    // parent lies.
    for (;;) {
        struct statfs fs{};
        if (statfs(SysPath(p).c_str(), &fs) == 0)
            return !IsRemoteOrOptical(static_cast<unsigned long>(fs.f_type));
        if (errno != ENOENT && errno != ENOTDIR)
            return false;
        // p starts with "/", so the root is left at the end.
        const std::size_t slash = p.find_last_of('/');
        p.erase(slash == 0 ? 1 : slash);
    }
}

} // namespace platform
