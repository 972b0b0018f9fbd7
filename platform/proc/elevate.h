// Steps that need rights this user does not have, run through pkexec
// (polkit): it asks the operator to authorise the step in the desktop
// session and then runs the program as another account, by default root.
//
// pkexec hands the program an environment of its own (a fixed PATH, no
// ORVIK_ROOT ...), so the variables that the program needs travel on its
// command line through env.
#pragma once

#include "platform/base/winerror.h"

#include <string>
#include <utility>
#include <vector>

namespace platform {

// pkexec's own exit codes: the operator dismissed the authorisation
// dialog; the authorisation was refused or could not be asked for.
constexpr DWORD PKEXEC_DISMISSED = 126;
constexpr DWORD PKEXEC_NOT_AUTHORIZED = 127;

// pkexec's full path; empty when it is not installed.
std::string ElevationProgram();

// The argument vector that runs argv through the pkexec at `pkexec`, as
// the account `user` (empty: root), with the environment variables given
// (1253 text, as argv).
std::vector<std::string> ElevatedArgv(const std::string& pkexec, const std::vector<std::string>& argv,
                                      const std::vector<std::pair<std::string, std::string>>& environment,
                                      const std::string& user = "");

// What an elevated run's exit code says of the authorisation:
// ERROR_CANCELLED when the operator dismissed it, ERROR_ACCESS_DENIED when
// it was refused, 0 otherwise (the code is then the program's own).
DWORD ElevationResult(DWORD exit_code);

// The logon name of the owner of the file (1253 name); empty when the
// file cannot be read or its owner has no name. uid gets the owner's id.
std::string FileOwnerName(const std::string& file, DWORD* uid = nullptr);

} // namespace platform
