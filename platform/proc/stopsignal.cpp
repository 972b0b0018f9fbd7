#include "platform/proc/stopsignal.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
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

int TStopSignals::WaitFor(DWORD limit_ms) const
{
    const sigset_t set = StopSet();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - std::chrono::steady_clock::now());
        const long long ns = left.count() > 0 ? left.count() : 0;
        timespec limit{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        const int sig = sigtimedwait(&set, nullptr, &limit);
        if (sig > 0)
            return sig;
        // Another signal's handler cut the wait short: wait out the rest.
        if (errno != EINTR || ns == 0)
            return 0;
    }
}

bool TStopSignals::Pending() const
{
    sigset_t pending;
    sigemptyset(&pending);
    if (sigpending(&pending) != 0)
        return false;
    return sigismember(&pending, SIGTERM) == 1 || sigismember(&pending, SIGINT) == 1;
}

void TStopSignals::EndBy(int sig) const
{
    std::signal(sig, SIG_DFL);
    // The wait took the signal; raised again it waits, blocked, until this
    // thread lets it through.
    raise(sig);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    // Only for a signal whose default is not to end the program.
    std::_Exit(128 + sig);
}

void TStopSignals::Raise() const
{
    // Every thread blocks the signal, so it stays pending for the process
    // until the waiting thread takes it.
    kill(getpid(), SIGTERM);
}

} // namespace platform
