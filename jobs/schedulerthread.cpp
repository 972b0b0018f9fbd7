/*
 * Runs the command of one schedule entry at the calendar minutes its table allows. The constructor
 * parses the entry once; Execute then looks at the clock after each sleep, Due accepts one look
 * per matching minute, and RunCommand starts the command in the way RUNHOW names. All of this
 * happens on one thread, so a matching minute that passes entirely during RunCommand is not made
 * up later.
 */
#include "jobs/schedulerthread.h"

#include "jobs/uqueriesthread.h"
#include "platform/base/text.h"
#include "platform/proc/cmdline.h"
#include "platform/proc/process.h"
#include "platform/proc/shellexec.h"
#include "support/decode/cmdrun.h"
#include "support/environ/environ.h"
#include "support/environ/logstream.h"

namespace {

const char kLabel[] = "TSchedulerThread::Execute";

// Gives each calendar minute its own number, since every factor exceeds the largest value added
// after it (13 over month 12, 32 over day 31). The numbers leave gaps between months, so they
// serve to compare minutes, not to measure time.
std::int64_t MinuteNumber(const platform::SYSTEMTIME& t)
{
    return ((((static_cast<std::int64_t>(t.wYear) * 13 + t.wMonth) * 32 + t.wDay) * 24 + t.wHour) * 60) +
           t.wMinute;
}

} // namespace

TSchedulerThread::TSchedulerThread(const cSCHEDULE& entry, cENVIRON& env, cJOBCLOCK& clock)
    : entry_(entry), env_(env), clock_(clock)
{
    // The quotes keep a COMMAND path with blanks in one piece when the line is split into
    // arguments; PARAMS goes in as written.
    command_line_ = "\"" + entry_.COMMAND + "\" " + entry_.PARAMS;
    table_ok_ = table_.Parse(entry_, refusal_);
}

TSchedulerThread::~TSchedulerThread()
{
    Terminate();
    WaitFor();
}

void TSchedulerThread::LogLabelled(const std::string& text)
{
    log_ << CLR(kLabel) << text;
    env_.LogMessage(log_);
}

bool TSchedulerThread::Due(const platform::SYSTEMTIME& now)
{
    if (!table_ok_ || !table_.Matches(now))
        return false;
    // Once in every matching minute: the calendar minute decides, not the
    // time since the last run, so that runs neither drift nor skip minutes.
    const std::int64_t minute = MinuteNumber(now);
    if (minute == last_minute_)
        return false;
    // Marked before the command runs, so a failed start is not tried again within the same minute.
    last_minute_ = minute;
    return true;
}

void TSchedulerThread::Execute()
{
    if (!table_ok_) {
        LogLabelled("Refused schedule entry, " + refusal_ + "; not running " + command_line_);
        return;
    }
    while (!Terminated()) {
        clock_.Sleep(1000);
        if (Terminated())
            break;
        if (Due(clock_.Now()))
            RunCommand();
    }
}

void TSchedulerThread::RunCommand()
{
    // Matched with case, unlike RUNHOW, which plays no part for this command.
    if (entry_.COMMAND == "RUNQUERIES") {
        StartUserQueries(env_, entry_.PARAMS);
        return;
    }
    env_.LogMessage("About to execute " + command_line_);
    const std::string& how = entry_.RUNHOW;
    if (platform::AnsiSameText(how, "ShellExecute")) {
        const int result = platform::ShellExecute(entry_.COMMAND, entry_.PARAMS, entry_.STARTIN);
        const platform::DWORD error = platform::GetLastError();
        LogLabelled("ShellExecute result=" + std::to_string(result) + " dwe=" + std::to_string(error));
        return;
    }
    if (platform::AnsiSameText(how, "StdOut")) {
        std::string out, err, message;
        if (ExecuteStdOutErr(command_line_, &out, &err, &message, -1,
                             entry_.STARTIN.empty() ? nullptr : entry_.STARTIN.c_str())) {
            env_.LogMessage("Running " + command_line_);
        } else {
            env_.LogMessage("Execution failed: " + command_line_);
            if (!err.empty())
                env_.LogMessage(err);
            if (!message.empty())
                env_.LogMessage(message);
        }
        return;
    }
    // Any other RUNHOW, an empty one too, starts the process directly.
    platform::ProcessOptions options;
    options.WorkingFolder = entry_.STARTIN;
    options.Stdin = platform::StdStream::Null;
    platform::Process process;
    const platform::DWORD error = process.Start(platform::CommandLineToArgv(command_line_), options);
    if (error == platform::ERROR_SUCCESS)
        env_.LogMessage("Running " + command_line_);
    else
        LogLabelled("CreateProcess error " + std::to_string(error));
    // The process object lets the command run on by itself.
}
