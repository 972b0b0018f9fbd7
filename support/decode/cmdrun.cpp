#include "support/decode/cmdrun.h"

#include "platform/proc/cmdline.h"
#include "platform/proc/process.h"
#include "platform/base/time.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr platform::DWORD kDefaultLimitMs = 120000;
// The pause between two looks at a watched command (it ends early when the
// command ends).
constexpr platform::DWORD kPollMs = 10;

// TAXEXEWAIT read as a decimal number of milliseconds: its leading digits;
// a text that does not start with one counts as 0.
platform::DWORD LimitFromEnvironment()
{
    const char* value = std::getenv("TAXEXEWAIT");
    if (!value)
        return kDefaultLimitMs;
    platform::DWORD ms = 0;
    for (const char* p = value; *p >= '0' && *p <= '9'; ++p)
        ms = ms * 10u + static_cast<platform::DWORD>(*p - '0');
    return ms;
}

std::string CouldNotStart(const std::string& command, platform::DWORD error)
{
    std::vector<char> buf(command.size() + 128);
    std::snprintf(buf.data(), buf.size(), "Could not start command '%s', error %ul", command.c_str(),
                  static_cast<unsigned>(error));
    return buf.data();
}

} // namespace

bool ExecuteStdOutErr(const std::string& command, std::string* std_out, std::string* std_err,
                      std::string* message, int timeout, const char* folder)
{
    if (!std_out || !std_err || !message)
        return false;

    const bool watch = timeout >= 0;
    platform::DWORD limit = kDefaultLimitMs;
    if (timeout > 0)
        limit = static_cast<platform::DWORD>(timeout) * 1000u;
    else if (timeout == 0)
        limit = LimitFromEnvironment();

    std_out->clear();
    std_err->clear();
    message->clear();

    platform::ProcessOptions options;
    if (folder)
        options.WorkingFolder = folder;
    options.Stdin = platform::StdStream::Null;
    options.Stdout = watch ? platform::StdStream::Pipe : platform::StdStream::Null;
    options.Stderr = watch ? platform::StdStream::Pipe : platform::StdStream::Null;

    platform::Process process;
    const platform::DWORD started = process.Start(platform::CommandLineToArgv(command), options);
    if (started != 0) {
        *message = CouldNotStart(command, started);
        return false;
    }
    if (!watch)
        return true; // it runs on by itself

    const platform::DWORD start = platform::GetTickCount();
    for (;;) {
        const bool ended = process.HasEnded();

        platform::DWORD err = process.ReadAvailable(nullptr, std_err);
        if (err != 0 && err != platform::ERROR_BROKEN_PIPE)
            *message = "PeekNamedPipe(hStdErr_Rd) error " + std::to_string(err);
        if (!message->empty()) {
            *message = "O/S error. " + *message;
            return false;
        }

        err = process.ReadAvailable(std_out, nullptr);
        if (err != 0 && err != platform::ERROR_BROKEN_PIPE)
            *message = "PeekNamedPipe(hStdOut_Rd) error " + std::to_string(err);

        if (ended) {
            // Text on standard error makes the run a failure, but only once
            // the command has ended: a warning must not leave it running
            // unwatched with its output half read.
            if (!std_err->empty() && message->empty()) {
                *message = "EXE error. " + *std_err;
                return false;
            }
            return message->empty();
        }

        if (limit != 0 && platform::GetTickCount() - start > limit) {
            char text[64];
            std::snprintf(text, sizeof text, "Timeout (%d ms) for '", static_cast<int>(limit));
            *message = text + command + "'";
            // A command that outlives its limit is not left behind: it is
            // ended together with every process it started.
            process.Terminate();
            return false;
        }
        // Also without a limit the watch waits between looks, so that it
        // never spins; the wait ends as soon as the command does.
        process.Wait(kPollMs);
    }
}
