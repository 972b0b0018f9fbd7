/*
 * Answers questions about processes, accounts and the machine from /proc, the account database and
 * uname. Links under /proc are read through ReadProcLink, and names taken from /proc or the
 * account database are converted to code page 1253 before they are returned. GetProcessImageName
 * builds on GetProcessProgramPath and falls back on the kernel's short name, so the error codes of
 * the former decide which way it goes.
 */
#include "platform/proc/sysinfo.h"

#include "platform/base/text.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/types.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// readlink of a /proc link, in UTF-8, or the errno of the failure.
int ReadProcLink(const std::string& link, std::string& target)
{
    std::vector<char> buf(4096);
    for (;;) {
        ssize_t n = readlink(link.c_str(), buf.data(), buf.size());
        if (n < 0)
            return errno;
        // readlink cuts a long target without saying so, so a result that fills the buffer counts
        // as cut: 4096 bytes in a buffer of 4096 are read again with 8192.
        if (static_cast<std::size_t>(n) < buf.size()) {
            target.assign(buf.data(), static_cast<std::size_t>(n));
            return 0;
        }
        buf.resize(buf.size() * 2);
    }
}

} // namespace

DWORD GetCurrentProcessId()
{
    return static_cast<DWORD>(getpid());
}

DWORD GetParentPid(DWORD& pid)
{
    // getppid cannot fail, hence the fixed success below.
    pid = static_cast<DWORD>(getppid());
    return ERROR_SUCCESS;
}

DWORD GetProcessProgramPath(DWORD pid, std::string& path)
{
    // Pid 0 has no folder in /proc, so it is answered as a process that does not exist.
    if (pid == 0)
        return ERROR_INVALID_PARAMETER;
    std::string target;
    int err = ReadProcLink("/proc/" + std::to_string(pid) + "/exe", target);
    if (err == ENOENT) {
        // A process that exists but has no program link (a kernel thread)
        // is told apart from one that does not exist.
        if (access(("/proc/" + std::to_string(pid)).c_str(), F_OK) != 0)
            return ERROR_INVALID_PARAMETER;
        return ERROR_ACCESS_DENIED;
    }
    if (err != 0)
        return WinErrorFromErrno(err);
    path = Utf8ToCp1253(target);
    return ERROR_SUCCESS;
}

DWORD GetWorkingSetSize(std::uint64_t& bytes)
{
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return WinErrorFromErrno(errno);
    // The first two numbers of statm are the total and the resident size, in pages; the total is
    // read only to get past it.
    unsigned long long size = 0, resident = 0;
    int got = std::fscanf(f, "%llu %llu", &size, &resident);
    std::fclose(f);
    if (got != 2)
        return ERROR_INVALID_DATA;
    long page = sysconf(_SC_PAGESIZE);
    // With pages of 4096 bytes, 2560 resident pages give 10485760 bytes.
    bytes = resident * static_cast<unsigned long long>(page > 0 ? page : 4096);
    return ERROR_SUCCESS;
}

DWORD GetProcessParentId(DWORD pid, DWORD& parent)
{
    if (pid == 0)
        return ERROR_INVALID_PARAMETER;
    // "pid (name) state ppid ...": the name may hold blanks and brackets,
    // so the fields are counted from its last ")".
    FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "re");
    if (!f)
        return errno == ENOENT ? ERROR_INVALID_PARAMETER : WinErrorFromErrno(errno);
    char line[1024];
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    // Only the start of the line is needed, so it does no harm if fgets stops at 1023 characters.
    // A failed read gives a null end and is answered as invalid data.
    const char* end = read ? std::strrchr(line, ')') : nullptr;
    char state = 0;
    unsigned long ppid = 0;
    if (!end || std::sscanf(end + 1, " %c %lu", &state, &ppid) != 2)
        return ERROR_INVALID_DATA;
    parent = static_cast<DWORD>(ppid);
    return ERROR_SUCCESS;
}

DWORD GetProcessImageName(DWORD pid, std::string& name)
{
    std::string path;
    DWORD err = GetProcessProgramPath(pid, path);
    if (err == ERROR_SUCCESS) {
        // Without a "/" rfind gives npos, and npos + 1 wraps to 0, so the whole text is kept.
        name = path.substr(path.rfind('/') + 1);
        return ERROR_SUCCESS;
    }
    // Only a process that does not exist stops here; a link that is denied or absent goes on to
    // the comm file.
    if (err == ERROR_INVALID_PARAMETER)
        return err;
    FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/comm").c_str(), "re");
    // The process may have ended since the link was tried, so a missing file again means no such
    // process.
    if (!f)
        return errno == ENOENT ? ERROR_INVALID_PARAMETER : WinErrorFromErrno(errno);
    char line[64] = {};
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    if (!read)
        return ERROR_INVALID_DATA;
    std::string comm(line);
    if (!comm.empty() && comm.back() == '\n')
        comm.pop_back();
    name = Utf8ToCp1253(comm);
    return ERROR_SUCCESS;
}

std::string GetAccountName(DWORD uid)
{
    std::vector<char> buf(16384);
    struct passwd pw;
    struct passwd* found = nullptr;
    // getpwuid_r returns 0 for an unknown id as well, so found must be tested too. An entry too
    // large for the buffer is an error and ends in the empty string.
    if (getpwuid_r(static_cast<uid_t>(uid), &pw, buf.data(), buf.size(), &found) == 0 && found)
        return Utf8ToCp1253(found->pw_name);
    return std::string();
}

std::string GetUserLogonName()
{
    // The effective user decides. USER is only a fallback for an id without an account entry,
    // since it is inherited from whoever started the program and need not match.
    if (std::string name = GetAccountName(static_cast<DWORD>(geteuid())); !name.empty())
        return name;
    if (const char* user = std::getenv("USER"); user && *user)
        return Utf8ToCp1253(user);
    return std::string();
}

std::string GetProgramPath()
{
    std::string target;
    if (ReadProcLink("/proc/self/exe", target) != 0)
        return std::string();
    return Utf8ToCp1253(target);
}

std::string GetProgramFolder()
{
    std::string path = GetProgramPath();
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    // A program directly under the root keeps its slash: "/x" gives "/", while "/opt/app/x" gives
    // "/opt/app".
    return path.substr(0, slash == 0 ? 1 : slash);
}

std::string GetComputerName()
{
    struct utsname u;
    if (uname(&u) != 0)
        return {};
    std::string name(u.nodename);
    name = name.substr(0, name.find('.'));
    // Only ASCII letters are raised, whatever the locale. "build-server-north.lan" ends as
    // "BUILD-SERVER-NO", cut to 15 characters after the domain has gone.
    for (auto& c : name)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return name.substr(0, 15);
}

std::string GetMachineType()
{
    struct utsname u;
    return uname(&u) == 0 ? std::string(u.machine) : std::string();
}

} // namespace platform
