// The service "orviksrv" as the control program sees it: its state on the
// File menu, its configuration, its start and stop (systemctl) and its
// installation and removal (the service program's "/INSTALL" and
// "/UNINSTALL"). The control program never talks to the service itself.
//
// Steps this user may not take are run again through pkexec, which asks
// the operator to authorise them; a dismissed authorisation is told apart
// from a failure. The service program so run takes nothing of this
// session: it installs on the system's own configuration. Commands run in the background: the caller polls until
// one has ended, and only then is its outcome told, from its exit code.
#pragma once

#include "platform/base/winerror.h"
#include "platform/proc/process.h"
#include "platform/proc/sysservice.h"

#include <string>
#include <vector>

// The service's name and its program file in the control program's folder.
constexpr const char* kOrvikServiceName = "orviksrv";
constexpr const char* kOrvikServiceProgram = "orviksv";

// The File menu's items that follow the service's state.
struct cSERVICEMENU {
    bool StartChecked = false;    // "Start service"
    bool StopChecked = false;     // "Stop service"
    bool StartStopEnabled = true; // "Start/ Stop EXEs"
};

// Running: "Start service" marked, "Start/ Stop EXEs" disabled; stopped:
// "Stop service" marked, "Start/ Stop EXEs" enabled. A pending state, a
// service that does not exist or a state that cannot be read changes
// nothing.
void UpdateServiceMenu(cSERVICEMENU& menu);

// What "Service info" tells.
struct cSERVICEINFO {
    std::string Text;      // empty when RestartElevated
    unsigned Flags = 0;    // message box flags
    bool RestartElevated = false; // the manager refused: ask to restart elevated
};
// program_folder: the control program's folder, beside the service
// program.
cSERVICEINFO ServiceInformation(const std::string& program_folder);
// The lines of the service's configuration: "Startup: ...", "Path: ...",
// "Logon name: ...", "Display name: ...", "Identity name: orviksrv".
std::string ServiceConfigText(const platform::ServiceConfig& config);

// What is so when no service manager answers (the service program then
// runs, if at all, started by hand, as on a demonstration machine): which
// process runs the workers and how to end it, or that none does. asked:
// what the operator asked for.
enum class cSERVICEASK { Info, Start, Stop };
std::string NoServiceManagerText(cSERVICEASK asked, const std::string& program_folder);

class cSERVICECOMMAND {
public:
    enum Kind { StartService, StopService, Install, Uninstall };

    // Starts the command (the service program taken from program_folder);
    // false when one is still in progress. Its outcome comes from Poll.
    bool Begin(Kind kind, const std::string& program_folder);
    // True once the command has ended (also when none was begun), with the
    // text to tell the operator (empty: nothing) and the message box
    // flags; false while it runs (or waits for its authorisation).
    bool Poll(std::string& message, unsigned& flags);
    bool Busy() const { return busy_; }

private:
    bool Run(const std::vector<std::string>& argv);
    // The command ended with the exit code: its outcome, or its run
    // through pkexec when this user was not permitted.
    void Ended(platform::DWORD exit_code);
    void Outcome(platform::DWORD exit_code);
    void Elevate();
    // A failure with the error, as the command asked tells it.
    std::string FailureText(platform::DWORD error) const;
    void Report(std::string text);

    Kind kind_ = StartService;
    std::string folder_;
    bool busy_ = false;    // begun and not yet told
    bool running_ = false; // a process runs
    bool elevated_ = false;
    std::vector<std::string> argv_;
    platform::Process process_;
    std::string output_;
    std::string report_;
};
