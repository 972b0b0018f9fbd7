/*
 * Runs one tool to its end with no input and with both outputs merged in one pipe; exit_code and
 * output are written only on success, message only on failure.
 */
#include "platform/proc/systool.h"

#include "platform/base/text.h"
#include "platform/proc/process.h"

namespace platform {

DWORD RunSystemTool(const std::vector<std::string>& argv, DWORD& exit_code, std::string& output,
                    std::string& message)
{
    ProcessOptions options;
    options.Stdin = StdStream::Null;
    options.Stdout = StdStream::Pipe;
    options.Stderr = StdStream::Stdout;
    Process p;
    DWORD err = p.Start(argv, options);
    if (err != ERROR_SUCCESS) {
        message = argv.front() + " cannot be started";
        return err;
    }
    std::string out;
    // Drained before the wait, since a child blocked on a full pipe could never end.
    p.ReadToEnd(&out, nullptr, 60000);
    if (p.Wait(60000) != WAIT_OBJECT_0) {
        p.Terminate();
        message = argv.front() + " did not answer";
        return ERROR_TIMEOUT;
    }
    exit_code = p.ExitCode();
    output = Utf8ToCp1253(out);
    return ERROR_SUCCESS;
}

} // namespace platform
