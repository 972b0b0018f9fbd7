// A lock that writers of one file take by name, across the threads of a
// program and across programs: the holder owns a lock file beside what it
// protects (an archive being rebuilt, for instance) for as long as it
// works on it. The lock file is made when the lock is taken and removed
// when it is released, so nothing stays behind in the folder.
#pragma once

#include "platform/base/winerror.h"

#include <string>

namespace platform {

class ExclusiveFileLock {
public:
    ExclusiveFileLock() = default;
    // Releases the lock when held.
    ~ExclusiveFileLock() { Release(); }
    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

    // Takes the lock of the lock file name (1253 text), waiting up to
    // timeout_ms while another holder (thread or program) has it. 0 when
    // held; ERROR_LOCK_VIOLATION (33) when the time ran out; the Windows
    // error when the lock file cannot be made (its folder missing: 3).
    DWORD Acquire(const std::string& name, DWORD timeout_ms);
    // Removes the lock file and lets the next waiter in; harmless when not
    // held.
    void Release();
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
    std::string sys_path_;
};

} // namespace platform
