/*
 * Builds the command line of a pkexec run and interprets its exit code; nothing here starts a
 * process. The caller passes the path from ElevationProgram to ElevatedArgv, runs the resulting
 * vector itself and hands the exit code to ElevationResult.
 */
#include "platform/proc/elevate.h"

#include "platform/fs/fspath.h"
#include "platform/fs/searchpath.h"
#include "platform/proc/sysinfo.h"

#include <sys/stat.h>

namespace platform {

std::string ElevationProgram()
{
    return SearchProgramPath("pkexec");
}

std::vector<std::string> ElevatedArgv(const std::string& pkexec, const std::vector<std::string>& argv,
                                      const std::vector<std::pair<std::string, std::string>>& environment,
                                      const std::string& user)
{
    std::vector<std::string> out{pkexec};
    // Options must stand before the program, because pkexec passes on whatever follows the program
    // as its arguments.
    if (!user.empty()) {
        out.push_back("--user");
        out.push_back(user);
    }
    if (!environment.empty()) {
        // pkexec wants the program by its full path.
        std::string env = SearchProgramPath("env");
        out.push_back(env.empty() ? "/usr/bin/env" : env);
        // env takes the leading name=value words as variables, so they have to come before argv.
        for (const auto& [name, value] : environment)
            out.push_back(name + "=" + value);
    }
    out.insert(out.end(), argv.begin(), argv.end());
    return out;
}

DWORD ElevationResult(DWORD exit_code)
{
    if (exit_code == PKEXEC_DISMISSED)
        return ERROR_CANCELLED;
    if (exit_code == PKEXEC_NOT_AUTHORIZED)
        return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

std::string FileOwnerName(const std::string& file, DWORD* uid)
{
    struct stat st;
    if (stat(SysPath(file).c_str(), &st) != 0)
        return std::string();
    if (uid)
        *uid = static_cast<DWORD>(st.st_uid);
    return GetAccountName(static_cast<DWORD>(st.st_uid));
}

} // namespace platform
