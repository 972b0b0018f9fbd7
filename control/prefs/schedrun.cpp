/*
 * Starts the command of one Scheduler row, through the shell when row[7] says "ShellExecute" in
 * any letter case and as a quoted command line otherwise, and turns the outcome into a text for
 * the user.
 */
#include "control/prefs/schedrun.h"

#include "platform/base/text.h"
#include "platform/proc/shellexec.h"
#include "support/decode/cmdrun.h"

std::string RunScheduleRow(const cSCHEDROW& row)
{
    const std::string& command = row[4];
    const std::string& params = row[5];
    const std::string& start_in = row[6];
    const std::string& run_how = row[7];
    if (command.empty())
        return "No command for selection!";
    if (platform::AnsiSameText(run_how, "ShellExecute"))
        return "Result: " + std::to_string(platform::ShellExecute(command, params, start_in));
    // The quotes keep a command path with blanks in one piece; params follow as typed.
    const std::string line = "\"" + command + "\" " + params;
    std::string out, err, message;
    if (ExecuteStdOutErr(line, &out, &err, &message, -1, start_in.empty() ? nullptr : start_in.c_str()))
        return "ExecuteStdOutErr() returned o.k.";
    return "Execution failed: " + line + "\r\n" + err + "\r\n" + message;
}
