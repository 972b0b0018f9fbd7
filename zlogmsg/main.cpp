// zlogmsg: the local log-message service. Every program of the system
// posts its log lines here; the control program's live log windows read
// them back.
//
//   zlogmsg [--port N] [--lines N]
//
// --port: the TCP port on 127.0.0.1 (default 20110; 0 picks a free one).
// --lines: the lines kept per program (default 1000).
// Once it listens it prints "zlogmsg: listening on 127.0.0.1:PORT". It
// ends on SIGTERM or SIGINT with status 0, or with 1 and a message on
// stderr when it cannot listen.

#include "platform/proc/stopsignal.h"
#include "support/environ/programhelp.h"
#include "zlogmsg/logserver.h"
#include "zlogmsg/logstore.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

const cPROGRAMHELP kHelp{
    "zlogmsg", "[--port N] [--lines N]",
    "The local log-message service: keeps the last log lines each program posts to\n"
    "it over HTTP on 127.0.0.1 for the control program's live log windows.\n"
    "--port: the TCP port (default 20110; 0 picks a free one); --lines: the lines\n"
    "kept per program (default 1000). It runs until SIGTERM or SIGINT.\n",
    {}};

int Usage()
{
    std::fputs(ProgramHelpText(kHelp).c_str(), stderr);
    return 1;
}

bool Number(const char* text, long min, long max, long& value)
{
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return *text && *end == '\0' && value >= min && value <= max;
}

} // namespace

int main(int argc, char** argv)
{
    if (AnswerHelpOrVersion(argc, argv, kHelp))
        return 0;
    long port = kLogServicePort;
    LogStoreLimits limits;
    for (int i = 1; i < argc; ++i) {
        long v = 0;
        if (!std::strcmp(argv[i], "--port") && i + 1 < argc && Number(argv[i + 1], 0, 65535, v))
            port = v;
        else if (!std::strcmp(argv[i], "--lines") && i + 1 < argc &&
                 Number(argv[i + 1], 1, 1000000, v))
            limits.LinesPerProgram = static_cast<std::size_t>(v);
        else
            return Usage();
        ++i;
    }

    // The signals that end the service go to one waiting thread only.
    const platform::TStopSignals stop_signals;

    LogStore store(limits);
    LogServer server(store);
    int bound = server.Bind(static_cast<int>(port));
    if (bound < 0) {
        std::fprintf(stderr, "zlogmsg: cannot listen on 127.0.0.1:%ld: %s\n", port,
                     std::strerror(errno));
        return 1;
    }
    std::printf("zlogmsg: listening on 127.0.0.1:%d\n", bound);
    std::fflush(stdout);

    std::atomic<bool> stopping{false};
    std::thread waiter([&] {
        stop_signals.Wait();
        stopping = true;
        server.Stop();
    });
    bool served = server.Serve();
    // Serve also ends when the listening socket fails: wake the waiter.
    if (!stopping)
        stop_signals.Raise();
    waiter.join();
    return served ? 0 : 1;
}
