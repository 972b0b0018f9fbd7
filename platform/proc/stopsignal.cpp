#include "platform/proc/stopsignal.h"

#include <csignal>
#include <pthread.h>
#include <unistd.h>

namespace platform {

namespace {

sigset_t StopSet()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

} // namespace

TStopSignals::TStopSignals()
{
    const sigset_t set = StopSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

int TStopSignals::Wait() const
{
    const sigset_t set = StopSet();
    int sig = 0;
    while (sigwait(&set, &sig) != 0) {
    }
    return sig;
}

void TStopSignals::Raise() const
{
    // Every thread blocks the signal, so it stays pending for the process
    // until the waiting thread takes it.
    kill(getpid(), SIGTERM);
}

} // namespace platform
