// The signals that ask a service program to end (SIGTERM from the service
// manager, SIGINT from a terminal), taken by one waiting thread instead of
// interrupting whichever thread they happen to hit.
#pragma once

#include "platform/base/winerror.h"

namespace platform {

class TStopSignals {
public:
    // Blocks the stop signals in the calling thread and in every thread it
    // starts from now on, and lets writes to a closed socket fail with an
    // error instead of ending the program. Create it before any thread.
    TStopSignals();
    TStopSignals(const TStopSignals&) = delete;
    TStopSignals& operator=(const TStopSignals&) = delete;

    // Waits until a stop signal arrives; returns its number.
    int Wait() const;

    // Waits at most limit_ms for a stop signal: its number, or 0 when the
    // time ran out first.
    int WaitFor(DWORD limit_ms) const;

    // Whether a stop signal waits to be taken; looking takes nothing, so
    // that a wait on something else (a socket's StopRequest) can end for it
    // and leave it for Wait or WaitFor.
    bool Pending() const;

    // Makes a Wait of this program return, as a stop signal would.
    void Raise() const;

    // Ends the program the way the signal sig (taken by a Wait) would have
    // ended it had nobody taken it, so that whoever started the program
    // sees it ended by that signal; for programs that tidy up first.
    [[noreturn]] void EndBy(int sig) const;
};

} // namespace platform
