#include "platform/proc/stopsignal.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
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

int TStopSignals::WaitFor(DWORD limit_ms, const TWakeup& wakeup) const
{
    // A signal already waiting is taken before the wake-up is looked at, as
    // the plain wait would take it.
    if (const int sig = WaitFor(0))
        return sig;
    const sigset_t set = StopSet();
    const int signals = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (signals < 0)
        return WaitFor(limit_ms);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    int sig = 0;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        pollfd fds[2] = {{signals, POLLIN, 0}, {wakeup.fd_, POLLIN, 0}};
        const int ready = poll(fds, 2, left > 0 ? static_cast<int>(std::min<long long>(left, 1 << 30)) : 0);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready > 0 && (fds[0].revents & POLLIN)) {
            signalfd_siginfo info{};
            if (read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
                sig = static_cast<int>(info.ssi_signo);
        }
        break;
    }
    close(signals);
    return sig;
}

TWakeup::TWakeup() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

TWakeup::~TWakeup()
{
    if (fd_ >= 0)
        close(fd_);
}

void TWakeup::Wake() const
{
    // The count only grows: the fd stays readable for every later wait.
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(fd_, &one, sizeof one);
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
