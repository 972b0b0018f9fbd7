/*
 * Keeps a table of counted names as small files in a run folder, so that separate processes can
 * share it. Nothing is cached in memory: each call opens the folder and reads the entries from
 * disk. Adding and deleting take the table lock before the first read and keep it until they
 * return, since both decide from a count they have just read. Looking up a name reads its one
 * entry without that lock.
 */
#include "platform/ipc/atom.h"

#include "platform/base/text.h"
#include "platform/ipc/namedobj.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>

namespace platform {

namespace {

using namedobj::RunFolder;

constexpr ATOM FIRST_ATOM = 0xC000;
const char* const TABLE_LOCK = "atoms.lock";

std::string EntryOf(ATOM atom)
{
    char name[16];
    std::snprintf(name, sizeof name, "atom.%04X", atom);
    return name;
}

// The whole table is changed under one lock file, across processes.
class cTABLELOCK {
public:
    explicit cTABLELOCK(const RunFolder& run)
    {
        fd_ = openat(run.Fd(), TABLE_LOCK, O_RDONLY | O_CREAT | O_CLOEXEC, 0660);
        if (fd_ >= 0)
            flock(fd_, LOCK_EX);
    }
    // Closing the descriptor releases the flock, so the lock lasts exactly as long as the object's
    // scope.
    ~cTABLELOCK()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// An entry is the count, a newline and the name: "2\nAbc" gives count 2 and name "Abc". Only the
// first newline separates, so a name may itself contain one.
bool ReadEntry(const RunFolder& run, ATOM atom, long& count, std::string& name)
{
    const int fd = openat(run.Fd(), EntryOf(atom).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[512];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    close(fd);
    if (got <= 0)
        return false;
    const std::string text(buffer, static_cast<std::size_t>(got));
    const auto nl = text.find('\n');
    if (nl == std::string::npos)
        return false;
    count = std::strtol(text.substr(0, nl).c_str(), nullptr, 10);
    name = text.substr(nl + 1);
    return true;
}

// With create, O_EXCL makes the call fail rather than overwrite an entry already under that
// number; otherwise the old text is truncated first.
bool WriteEntry(const RunFolder& run, ATOM atom, long count, const std::string& name, bool create)
{
    const int fd = openat(run.Fd(), EntryOf(atom).c_str(),
                          O_WRONLY | O_CLOEXEC | (create ? O_CREAT | O_EXCL : O_TRUNC), 0660);
    if (fd < 0)
        return false;
    const std::string text = std::to_string(count) + "\n" + name;
    const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return ok;
}

} // namespace

ATOM GlobalAddAtom(const std::string& name)
{
    using namedobj::RunFolder;
    // The limit also keeps count and name together within the 512 bytes that ReadEntry takes in.
    if (name.empty() || name.size() > 255) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    RunFolder run;
    if (run.Error() != 0) {
        SetLastError(run.Error());
        return 0;
    }
    cTABLELOCK lock(run);
    if (!lock.Held()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    ATOM free_atom = 0;
    // The counter is wider than ATOM, which would wrap after 0xFFFF and never end the loop.
    for (unsigned a = FIRST_ATOM; a <= 0xFFFF; ++a) {
        long count = 0;
        std::string existing;
        if (!ReadEntry(run, static_cast<ATOM>(a), count, existing)) {
            if (free_atom == 0)
                free_atom = static_cast<ATOM>(a);
            // The table is dense from its start: the first gap ends the
            // search for an equal name only after a run of gaps.
            if (a - free_atom > 64)
                break;
            continue;
        }
        if (AnsiSameText(existing, name)) {
            // The stored spelling stays, even when the caller's differs in case.
            WriteEntry(run, static_cast<ATOM>(a), count + 1, existing, false);
            return static_cast<ATOM>(a);
        }
    }
    if (free_atom == 0 || !WriteEntry(run, free_atom, 1, name, true)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    return free_atom;
}

bool GlobalGetAtomName(ATOM atom, std::string& name)
{
    using namedobj::RunFolder;
    RunFolder run;
    long count = 0;
    if (run.Error() != 0 || atom < FIRST_ATOM || !ReadEntry(run, atom, count, name)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return true;
}

ATOM GlobalDeleteAtom(ATOM atom)
{
    using namedobj::RunFolder;
    RunFolder run;
    if (run.Error() != 0 || atom < FIRST_ATOM)
        return atom;
    cTABLELOCK lock(run);
    long count = 0;
    std::string name;
    if (!ReadEntry(run, atom, count, name))
        return atom;
    // A count of 2 becomes 1; at 1 the file goes, and its number can be given out again.
    if (count > 1)
        WriteEntry(run, atom, count - 1, name, false);
    else
        unlinkat(run.Fd(), EntryOf(atom).c_str(), 0);
    return 0;
}

} // namespace platform
