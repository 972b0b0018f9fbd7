// The signals that ask a service program to end (SIGTERM from the service
// manager, SIGINT from a terminal), taken by one waiting thread instead of
// interrupting whichever thread they happen to hit.
#pragma once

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

    // Makes a Wait of this program return, as a stop signal would.
    void Raise() const;
};

} // namespace platform
