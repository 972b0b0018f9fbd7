// Whether each worker program runs and who started it, as the main
// window's four state boxes show it.
//
// A worker runs while a process holds its single-instance mutex
// ("Global\<file name>"); the probe asks the kernel who holds it and never
// takes the lock itself, so a worker starting at that moment never finds
// its name taken. Who started it is the worker's own line in
// ServiceInfo.dat; a running worker without a line there is judged by its
// process: started by the service when its parent runs the service
// program.
#pragma once

#include "platform/base/winerror.h"

#include <cstdint>

class cENVIRON;

// The states of a box.
enum : std::int32_t {
    PROGRAM_NOT_FOUND = 0, // "Not found", red
    PROGRAM_EXE = 1,       // "EXE": started as a plain program, dark blue
    PROGRAM_SERVICE = 2,   // "Service": started by the service, green
};

struct cPROGRAMSTATEPAINT {
    const char* Text;
    std::uint8_t R, G, B; // the box's colour
};

// How a box shows a state; false for any other state value (the box is
// left as it is).
bool ProgramStatePaint(std::int32_t state, cPROGRAMSTATEPAINT& paint);

// Milliseconds between two polls.
constexpr platform::DWORD kPollIntervalMs = 3000;

// The poll behind the boxes: states in the order of WorkerPrograms.
class cWORKERPOLL {
public:
    explicit cWORKERPOLL(cENVIRON& env) : env_(env) {}

    // When kPollIntervalMs have passed since the last poll (an unsigned
    // difference of ticks, so the tick's wrap counts right), probes every
    // worker and reads ServiceInfo.dat: true then. now is the tick.
    bool Poll(platform::DWORD now);
    // The next Poll probes whatever the time.
    void Force() { LastPollTick = 0; }

    std::int32_t State[4] = {}; // StateLis, StatePrx, StateDB, StateCpy
    platform::DWORD LastPollTick = 0;
    // The last error of a probe (0 when none failed).
    platform::DWORD LastError = 0;

private:
    cENVIRON& env_;
};

