/*
 * Queues are read through the CUPS client library but changed by running lpadmin as a child
 * process. SetQueueDevice and AddQueue just build an argument vector; RunLpadmin runs it, collects
 * the tool's output as the message and turns its ending into a Windows error number. Nothing is
 * kept between calls.
 */
#include "platform/print/queueadmin.h"

#include "platform/base/text.h"
#include "platform/print/cupsqueue_private.h"
#include "platform/proc/process.h"

namespace platform {

namespace {

// lpadmin is asked nothing on a terminal and answers within this.
constexpr DWORD kLpadminLimitMs = 60000;

DWORD RunLpadmin(const std::vector<std::string>& argv, std::string& message)
{
    message.clear();
    Process tool;
    ProcessOptions how;
    how.Stdin = StdStream::Null;
    how.Stdout = StdStream::Pipe;
    // Complaints go to standard error; joined to the output they reach message and the search for
    // a refusal below.
    how.Stderr = StdStream::Stdout;
    if (const DWORD error = tool.Start(argv, how)) {
        message = std::string("lpadmin: ") + ErrorText(error);
        return error;
    }
    // Reading comes before waiting, since a child blocked on a full pipe would never exit. The
    // limit counts for the read and again for the wait.
    const DWORD read = tool.ReadToEnd(&message, nullptr, kLpadminLimitMs);
    if (read != 0 || tool.Wait(kLpadminLimitMs) != WAIT_OBJECT_0) {
        tool.Terminate();
        message += "lpadmin did not end in time";
        SetLastError(ERROR_TIMEOUT);
        return ERROR_TIMEOUT;
    }
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    if (tool.ExitCode() == 0) {
        SetLastError(ERROR_SUCCESS);
        return ERROR_SUCCESS;
    }
    // A failing exit code does not tell why, so the text decides between a refusal and any other
    // failure.
    const bool refused = message.find("Forbidden") != std::string::npos ||
                         message.find("Unauthorized") != std::string::npos ||
                         message.find("not authorized") != std::string::npos;
    const DWORD error = refused ? ERROR_ACCESS_DENIED : ERROR_GEN_FAILURE;
    SetLastError(error);
    return error;
}

} // namespace

DWORD ListQueueDevices(std::vector<TQueueDevice>& queues)
{
    queues.clear();
    TCupsDestList dests;
    if (const DWORD error = dests.Fetch())
        return error;
    for (int i = 0; i < dests.Count(); ++i) {
        const cups_dest_t& dest = dests[i];
        // An instance is a second set of options on the same queue and would list its name twice.
        if (dest.instance || !dest.name)
            continue;
        const char* uri = cupsGetOption("device-uri", dest.num_options, dest.options);
        queues.push_back({dest.name, uri ? uri : ""});
    }
    SetLastError(ERROR_SUCCESS);
    return ERROR_SUCCESS;
}

DWORD SetQueueDevice(const std::string& queue, const std::string& uri, std::string& message)
{
    // The child's arguments are 1253 text, turned into UTF-8 at the start.
    return RunLpadmin({"lpadmin", "-p", Utf8ToCp1253(queue), "-v", Utf8ToCp1253(uri)}, message);
}

DWORD AddQueue(const std::string& queue, const std::string& uri, std::string& message)
{
    // The place of -E matters: after -p it enables the queue and lets it take jobs, before it
    // lpadmin would read it as a wish for encryption.
    return RunLpadmin({"lpadmin", "-p", Utf8ToCp1253(queue), "-E", "-v", Utf8ToCp1253(uri)}, message);
}

} // namespace platform
