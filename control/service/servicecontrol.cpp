/*
 * Reports the state and configuration of the orviksrv service and runs the commands that change it
 * as child processes driven by polling. UpdateServiceMenu and ServiceInformation answer within the
 * call, from the platform's service queries. A cSERVICECOMMAND starts its process in Begin; Poll
 * gathers the output and, on exit, Ended chooses between a second run through pkexec and Outcome,
 * which turns exit code and output into text. That text waits in report_ until Poll hands it over
 * and clears busy_, so a command must be polled to its end before Begin accepts another.
 */
#include "control/service/servicecontrol.h"

#include "platform/base/text.h"
#include "platform/fs/searchpath.h"
#include "platform/proc/application.h"
#include "platform/proc/elevate.h"
#include "support/environ/workerprograms.h"

namespace {

// Poll gives these flags with every outcome, so even "Action completed..." is shown as a warning.
constexpr unsigned kReport = platform::MB_ICONWARNING | platform::MB_TOPMOST;

// A type outside the five cases gives an empty text, which leaves "Startup: " with nothing after
// it.
const char* StartTypeText(platform::DWORD type)
{
    switch (type) {
    case platform::SERVICE_BOOT_START:
        return "Boot start (driver)";
    case platform::SERVICE_SYSTEM_START:
        return "System start (driver)";
    case platform::SERVICE_AUTO_START:
        return "Auto start";
    case platform::SERVICE_DEMAND_START:
        return "On demand";
    case platform::SERVICE_DISABLED:
        return "Disabled";
    default:
        return "";
    }
}

std::string Joined(const std::vector<std::string>& argv)
{
    std::string text;
    for (const std::string& arg : argv)
        text += (text.empty() ? "" : " ") + arg;
    return text;
}

} // namespace

void UpdateServiceMenu(cSERVICEMENU& menu)
{
    platform::DWORD state = 0;
    if (platform::QueryServiceStatus(kOrvikServiceName, state) != platform::ERROR_SUCCESS)
        return;
    if (state == platform::SERVICE_RUNNING) {
        // Order of the fields: StartChecked, StopChecked, StartStopEnabled. Any state but running
        // and stopped falls through and leaves the caller's marks as they were.
        menu = {true, false, false};
    } else if (state == platform::SERVICE_STOPPED) {
        menu = {false, true, true};
    }
}

std::string ServiceConfigText(const platform::ServiceConfig& config)
{
    // The identity name is the constant the query was made with; the other values come from
    // config.
    return std::string("Startup: ") + StartTypeText(config.StartType) + "\r\nPath: " + config.BinaryPathName +
           "\r\nLogon name: " + config.ServiceStartName + "\r\nDisplay name: " + config.DisplayName +
           "\r\nIdentity name: " + kOrvikServiceName;
}

std::string NoServiceManagerText(cSERVICEASK asked, const std::string& program_folder)
{
    const std::string program = program_folder + "/" + kOrvikServiceProgram;
    const std::string none = "No service manager (systemd) runs on this machine";
    // 0 means that no process of the service program was found, so the texts below that name a pid
    // are built only from a real one.
    const platform::DWORD pid = ServiceProgramProcess(program_folder);
    if (pid == 0) {
        if (asked == cSERVICEASK::Stop)
            return none + ", and the service program " + kOrvikServiceProgram +
                   " does not run: there is nothing to stop.";
        return none + ", and the service program " + kOrvikServiceProgram + " does not run. Start it by hand: " +
               program;
    }
    const std::string runs = "The workers are run by the service program " + program + " (pid " +
                             std::to_string(pid) + "), started without a service manager.";
    if (asked == cSERVICEASK::Start)
        return none + ". " + runs + " It runs already.";
    // Reached for Info and Stop alike: both are told the pid and how to end it, while Start has
    // already returned with "It runs already."
    return none + ". " + runs + "\r\nTo stop it and the workers, end it: kill " + std::to_string(pid);
}

cSERVICEINFO ServiceInformation(const std::string& program_folder)
{
    platform::ServiceConfig config;
    const platform::DWORD error = platform::QueryServiceConfig(kOrvikServiceName, config);
    switch (error) {
    case platform::ERROR_SUCCESS:
        return {ServiceConfigText(config), platform::MB_ICONINFORMATION | platform::MB_TOPMOST, false};
    // The only result without a text: the caller is to offer an elevated restart instead of
    // showing a message.
    case platform::ERROR_ACCESS_DENIED:
        return {"", 0, true};
    case platform::ERROR_SERVICE_DOES_NOT_EXIST:
        return {"Service does not exist!", kReport, false};
    case platform::ERROR_INVALID_DATA:
        return {"Failed to open Orvik service! Error " + std::to_string(error), kReport, false};
    case platform::ERROR_DATABASE_DOES_NOT_EXIST:
        return {NoServiceManagerText(cSERVICEASK::Info, program_folder), kReport, false};
    default: // no service manager answers, or systemctl cannot be run
        return {"Could not open Service manager! Error " + std::to_string(error), kReport, false};
    }
}

// A start that fails at once still returns true: busy_ stays set with running_ false, and the next
// Poll delivers the failure like any other outcome.
bool cSERVICECOMMAND::Begin(Kind kind, const std::string& program_folder)
{
    if (busy_)
        return false;
    kind_ = kind;
    folder_ = program_folder;
    busy_ = true;
    elevated_ = false;
    // A start or stop that succeeds reports nothing, so a text left from the previous command
    // would be told again as its result.
    report_.clear();
    if (kind == StartService || kind == StopService)
        argv_ = platform::ServiceControlArgv(kind == StartService ? "start" : "stop", kOrvikServiceName);
    else
        argv_ = {program_folder + "/" + kOrvikServiceProgram, kind == Install ? "/INSTALL" : "/UNINSTALL"};
    // Installing writes the system's unit folder: without the right to,
    // it is authorised first rather than tried and refused.
    if ((kind == Install || kind == Uninstall) && !platform::MayManageServices())
        Elevate();
    else if (!Run(argv_))
        Report(kind == Install || kind == Uninstall ? std::string("CreateProcess() failed!")
                                                    : FailureText(platform::GetLastError()));
    return true;
}

// Used for the first run and for the one through pkexec. stderr joins stdout because the error
// messages are needed both to classify a failure and to show it; output_ is emptied so that a
// refused first run leaves no text in the second one's result.
bool cSERVICECOMMAND::Run(const std::vector<std::string>& argv)
{
    platform::ProcessOptions options;
    options.Stdin = platform::StdStream::Null;
    options.Stdout = platform::StdStream::Pipe;
    options.Stderr = platform::StdStream::Stdout;
    output_.clear();
    running_ = process_.Start(argv, options) == platform::ERROR_SUCCESS;
    return running_;
}

bool cSERVICECOMMAND::Poll(std::string& message, unsigned& flags)
{
    message.clear();
    flags = kReport;
    if (!busy_)
        return true;
    if (running_) {
        // Read on each poll while the process runs, so that a child writing much does not block on
        // a full pipe and never end.
        process_.ReadAvailable(&output_, nullptr);
        platform::DWORD exit_code = 0;
        if (!process_.HasEnded(&exit_code))
            return false;
        // Takes what was written between the read above and the exit; Ended needs the whole output
        // to tell a refusal from other failures.
        process_.ReadToEnd(&output_, nullptr, 1000);
        running_ = false;
        Ended(exit_code);
        // Ended may have started the run through pkexec. The command then goes on as the same one:
        // busy_ stays set and nothing is told yet.
        if (running_)
            return false;
    }
    busy_ = false;
    message = report_;
    return true;
}

void cSERVICECOMMAND::Ended(platform::DWORD exit_code)
{
    // Exit codes of pkexec itself (dismissed, not authorised) are sorted out first; any other is
    // that of the program it ran and goes to Outcome. Returning here also means that a second
    // refusal is reported and never leads to another authorisation.
    if (elevated_) {
        const platform::DWORD refused = platform::ElevationResult(exit_code);
        if (refused == platform::ERROR_CANCELLED)
            Report("User did not allow elevation!");
        else if (refused != platform::ERROR_SUCCESS)
            Report(FailureText(refused));
        else
            Outcome(exit_code);
        return;
    }
    // Only start and stop are tried first and elevated after a refusal. Begin has already settled
    // the matter for install and removal, whose exit codes are not systemctl's.
    if ((kind_ == StartService || kind_ == StopService) &&
        platform::ServiceControlResult(exit_code, platform::Utf8ToCp1253(output_)) == platform::ERROR_ACCESS_DENIED) {
        Elevate();
        return;
    }
    Outcome(exit_code);
}

// Install and removal go by the exit code alone, 0 being success. Start and stop are classified
// from code and output together, and a success leaves report_ empty, so the operator is told
// nothing.
void cSERVICECOMMAND::Outcome(platform::DWORD exit_code)
{
    const std::string output = platform::Trim(platform::Utf8ToCp1253(output_));
    // Only added where there is output, so a silent failure does not end in an empty line.
    const std::string detail = output.empty() ? "" : "\r\n" + output;
    if (kind_ == Install || kind_ == Uninstall) {
        Report(exit_code == 0 ? std::string("Action completed...")
                              : "Action failed, exit code " + std::to_string(exit_code) + detail);
        return;
    }
    const platform::DWORD error = platform::ServiceControlResult(exit_code, output);
    if (error == platform::ERROR_SERVICE_DOES_NOT_EXIST)
        Report("Service does not exist!");
    else if (error == platform::ERROR_DATABASE_DOES_NOT_EXIST)
        Report(NoServiceManagerText(kind_ == StopService ? cSERVICEASK::Stop : cSERVICEASK::Start, folder_));
    else if (error != platform::ERROR_SUCCESS)
        Report(FailureText(error) + detail);
}

// Runs argv_ again through pkexec, or reports the command to run by hand when pkexec is not found.
// Either way busy_ stays set, and Poll brings the result.
void cSERVICECOMMAND::Elevate()
{
    const std::string pkexec = platform::ElevationProgram();
    if (pkexec.empty()) {
        Report("Elevated rights are required and pkexec is not installed: run \"" + Joined(argv_) +
               "\" as root.");
        return;
    }
    // A copy, so that argv_ keeps the command as it was first put together.
    std::vector<std::string> argv = argv_;
    // pkexec runs programs by their full path, with a PATH of its own. The
    // service program elevated reads the system's own configuration: no
    // variable of this session (a root or data folder of the caller's
    // choosing) goes with it.
    if (kind_ == StartService || kind_ == StopService)
        if (const std::string systemctl = platform::SearchProgramPath(argv[0]); !systemctl.empty())
            argv[0] = systemctl;
    // Set before the run because Ended reads it to interpret the exit code as one that came
    // through pkexec.
    elevated_ = true;
    if (!Run(platform::ElevatedArgv(pkexec, argv, {})))
        Report(FailureText(platform::GetLastError()));
}

std::string cSERVICECOMMAND::FailureText(platform::DWORD error) const
{
    // Stopping is never told as a start that failed.
    if (kind_ == StopService)
        return "Failed to stop the service, error " + std::to_string(error);
    return "Failed to start process, error " + std::to_string(error);
}

// Keeps one text only: a later report replaces an earlier one.
void cSERVICECOMMAND::Report(std::string text)
{
    report_ = std::move(text);
}
