#include "platform/ipc/presence.h"

#include "platform/ipc/namedobj.h"
#include "platform/base/text.h"
#include "platform/fs/fspath.h"
#include "platform/proc/sysinfo.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <climits>
#include <cstdlib>

namespace platform {

DWORD GetNamedMutexOwner(const std::string& name, DWORD& pid)
{
    pid = 0;
    namedobj::RunFolder run;
    if (run.Error())
        return run.Error();
    const std::string entry = namedobj::EntryName("mutex", name);
    struct stat st;
    if (fstatat(run.Fd(), entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? ERROR_SUCCESS : WinErrorFromErrno(errno);

    // Lines such as "1: FLOCK  ADVISORY  WRITE 4242 fd:01:1234567 0 EOF";
    // a process that waits for the lock shows with "->" after the number.
    FILE* locks = std::fopen("/proc/locks", "re");
    if (!locks)
        return WinErrorFromErrno(errno);
    char line[512];
    while (std::fgets(line, sizeof line, locks)) {
        char type[16], mode[16], access[16];
        unsigned long long holder = 0, inode = 0;
        unsigned major = 0, minor = 0;
        if (std::sscanf(line, "%*u: %15s %15s %15s %llu %x:%x:%llu", type, mode, access, &holder, &major, &minor,
                        &inode) != 7)
            continue; // a waiter ("->") or a lock of another kind
        if (std::strcmp(type, "FLOCK") != 0 || std::strcmp(access, "WRITE") != 0)
            continue;
        if (inode == static_cast<unsigned long long>(st.st_ino) && major == major(st.st_dev) &&
            minor == minor(st.st_dev)) {
            pid = static_cast<DWORD>(holder);
            break;
        }
    }
    std::fclose(locks);
    return ERROR_SUCCESS;
}

bool ProcessRunsProgram(DWORD pid, const std::string& program_path)
{
    std::string running;
    if (pid == 0 || GetProcessProgramPath(pid, running) != ERROR_SUCCESS)
        return false;
    // The kernel marks a program file that was replaced or removed since.
    const std::string deleted = " (deleted)";
    if (running.size() > deleted.size() && running.compare(running.size() - deleted.size(), deleted.size(), deleted) == 0)
        running.resize(running.size() - deleted.size());
    char resolved[PATH_MAX];
    if (!realpath(SysPath(program_path).c_str(), resolved))
        return false;
    return Utf8ToCp1253(resolved) == running;
}

DWORD GetWindowProcessId(HWND hwnd)
{
    // The handle is the owner's pid in its upper 32 bits (window.h).
    return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(hwnd) >> 32);
}

} // namespace platform
