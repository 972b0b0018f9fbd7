// The log forwarder: the thread that hands the program's queued log lines
// to the local log-message service, one line at a time and in order.
#pragma once

#include "platform/proc/sync.h"
#include "platform/proc/thread.h"

class cENVIRON;

class cLOGFORWARDER : public platform::TThread {
public:
    explicit cLOGFORWARDER(cENVIRON& env);
    ~cLOGFORWARDER() override;

    // Asks the loop to end, wakes it from its pause and waits for its end.
    // A run that is sending lines finishes its current request first.
    void Stop();

protected:
    // Sends what the queue holds, then pauses 50 ms, or 1000 ms after a
    // failure (the line that failed stays first in the queue); again until
    // stopped.
    void Execute() override;

private:
    cENVIRON& env_;
    platform::TEvent wake_{true, false};
};
