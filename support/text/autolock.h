// A scoped hold of a re-entrant lock that measures how long it waited for
// the lock and how long it held it. A hold of more than 100 ms in all is
// reported to AutoLockLogHook, which no program sets: the measurement is
// always made, the report has no visible effect unless someone listens.
#pragma once

#include "platform/proc/sync.h"

#include <cstdint>
#include <string>

extern void (*AutoLockLogHook)(const char* report);

class cAUTOLOCK {
public:
    // lock and name may be null; a null lock makes this a timer.
    cAUTOLOCK(platform::TCriticalSection* lock, const char* name);
    ~cAUTOLOCK();
    cAUTOLOCK(const cAUTOLOCK&) = delete;
    cAUTOLOCK& operator=(const cAUTOLOCK&) = delete;

    // Releases early; the destructor then only reports.
    void Release();

private:
    platform::TCriticalSection* lock_;
    std::string name_;
    std::uint32_t start_tick_;
    std::uint32_t acquired_tick_;
};
