// The signals that ask a service program to end (SIGTERM from the service
// manager, SIGINT from a terminal), taken by one waiting thread instead of
// interrupting whichever thread they happen to hit.
#pragma once

#include "platform/base/winerror.h"

namespace platform {

// A wake-up one thread gives another that waits for the stop signals, so
// that the waiter learns at once that the work it waits on is done.
class TWakeup {
public:
    TWakeup();
    ~TWakeup();
    TWakeup(const TWakeup&) = delete;
    TWakeup& operator=(const TWakeup&) = delete;

    // Ends the waits on it, the current one and every later one.
    void Wake() const;

private:
    friend class TStopSignals;
    int fd_ = -1;
};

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

    // The same, ended early by the wake-up as well: the signal's number, or
    // 0 when the time ran out or the wake-up came first.
    int WaitFor(DWORD limit_ms, const TWakeup& wakeup) const;

    // Makes a Wait of this program return, as a stop signal would.
    void Raise() const;

    // Ends the program the way the signal sig (taken by a Wait) would have
    // ended it had nobody taken it, so that whoever started the program
    // sees it ended by that signal; for programs that tidy up first.
    [[noreturn]] void EndBy(int sig) const;
};

} // namespace platform
