// "Elevated" for the control program: it may write the machine settings
// store, which the store's file permissions decide. The program never
// runs as root for it: restarting elevated starts it again, through
// pkexec, as the account that owns the machine settings (the service's
// account), once the operator has authorised that.
#pragma once

#include "platform/proc/process.h"

#include <string>
#include <utility>
#include <vector>

// TMainForm::IsElevated: may this process write the machine settings.
bool IsElevated();

class cELEVATEDRESTART {
public:
    enum State {
        Pending,   // the authorisation is being asked for
        Restarted, // the new instance runs: end this one
        Failed,    // nothing was started; message says why
    };

    // Starts program (this program's file) again with "/restart" as the
    // owner of the machine settings. Failed (with message) when that
    // cannot be done: pkexec is missing, the settings belong to root alone,
    // or pkexec cannot be started.
    State Begin(const std::string& program, std::string& message);
    // Pending until the authorisation was given (the new instance runs) or
    // refused (message: "User did not allow elevation!" when the operator
    // dismissed it, else "Failed to start process, error N").
    State Poll(std::string& message);

    // The process started (pkexec, then the program it becomes); 0 before.
    platform::DWORD Pid() const { return process_.Pid(); }
    // The account the program would run as, and the command, once begun.
    std::string Account;
    std::vector<std::string> Argv;

private:
    platform::Process process_;
    std::string program_name_;
};

// The variables of this environment that a restarted instance needs (the
// display, the root and data folders, the language), as name and value.
std::vector<std::pair<std::string, std::string>> RestartEnvironment();
