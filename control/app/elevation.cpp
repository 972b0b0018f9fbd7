/*
 * Decides whether this process may write the machine settings and, if not, starts the program
 * again under the account that owns them. Begin finds that account, builds the pkexec command and
 * starts it; Poll is then called repeatedly until it reports Restarted or Failed. Both work on the
 * same process object, so Poll has a result to give only after a successful Begin.
 */
#include "control/app/elevation.h"

#include "platform/base/text.h"
#include "platform/fs/filefind.h"
#include "platform/proc/elevate.h"
#include "platform/proc/sysinfo.h"
#include "platform/registry/registry.h"

#include <cstdlib>
#include <unistd.h>

namespace {

// Who owns the machine settings: the hive's owner, or before there is a
// hive, the owner of the folder it would be made in.
std::string SettingsOwner(const std::string& hive, platform::DWORD& uid)
{
    std::string owner = platform::FileOwnerName(hive, &uid);
    // The folder is asked only when the hive does not exist. A hive that exists but whose owner
    // has no name leaves the result empty, and Begin then refuses. For "/a/b/hive" the folder is
    // "/a/b".
    if (owner.empty() && !platform::FileExists(hive))
        owner = platform::FileOwnerName(hive.substr(0, hive.rfind('/')), &uid);
    return owner;
}

} // namespace

bool IsElevated()
{
    return platform::RegMayWrite(platform::HKEY_LOCAL_MACHINE);
}

std::vector<std::pair<std::string, std::string>> RestartEnvironment()
{
    // Unset and empty variables are left out, so the new instance sees them as unset.
    std::vector<std::pair<std::string, std::string>> environment;
    for (const char* name : {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LANG", "LC_ALL",
                             "ORVIK_ROOT", "TESKLOGD", "TAXEXEWAIT", "ORVIK_UNATTENDED"})
        if (const char* value = std::getenv(name); value && *value)
            environment.emplace_back(name, platform::Utf8ToCp1253(value));
    return environment;
}

cELEVATEDRESTART::State cELEVATEDRESTART::Begin(const std::string& program, std::string& message)
{
    const std::string hive = platform::RegHiveFile(platform::HKEY_LOCAL_MACHINE);
    platform::DWORD uid = 0;
    Account = SettingsOwner(hive, uid);
    // Settings owned by root are refused unless this process already runs as root.
    if (Account.empty() || (uid == 0 && geteuid() != 0)) {
        // The program does not run as root for anything.
        message = "Only the administrator may change the settings (" + hive +
                  "): ask for write access to them for your account.";
        return Failed;
    }
    const std::string pkexec = platform::ElevationProgram();
    if (pkexec.empty()) {
        message = "pkexec is not installed: start the program as " + Account + " to change the settings.";
        return Failed;
    }
    // pkexec starts its program with a minimal environment, so the variables have to travel in the
    // command itself.
    Argv = platform::ElevatedArgv(pkexec, {program, "/restart"}, RestartEnvironment(), Account);
    // Without a slash rfind gives npos, and npos + 1 is 0, so the whole string is kept.
    program_name_ = program.substr(program.rfind('/') + 1);
    platform::ProcessOptions options;
    options.Stdin = platform::StdStream::Null;
    const platform::DWORD error = process_.Start(Argv, options);
    if (error != platform::ERROR_SUCCESS) {
        message = "Failed to start process, error " + std::to_string(error);
        return Failed;
    }
    return Pending;
}

cELEVATEDRESTART::State cELEVATEDRESTART::Poll(std::string& message)
{
    if (!process_.Started())
        return Failed;
    platform::DWORD exit_code = 0;
    // The end of the process is checked before its name: one that has already ended counts as
    // failed, even if it had become the program.
    if (process_.HasEnded(&exit_code)) {
        const platform::DWORD refused = platform::ElevationResult(exit_code);
        if (refused == platform::ERROR_CANCELLED)
            message = "User did not allow elevation!";
        else
            message = "Failed to start process, error " +
                      std::to_string(refused != platform::ERROR_SUCCESS ? refused : exit_code);
        return Failed;
    }
    // Once authorised, pkexec becomes the program it runs. The kernel's
    // short name of a process holds its first 15 bytes only.
    std::string name;
    // The prefix test applies only to a full 15 bytes, so a shorter name must match exactly.
    // "orvikcontrol-main" would show as "orvikcontrol-ma" and match; "pkexec" does not, and the
    // state stays Pending.
    if (platform::GetProcessImageName(process_.Pid(), name) == platform::ERROR_SUCCESS &&
        (name == program_name_ || (name.size() == 15 && program_name_.rfind(name, 0) == 0)))
        return Restarted;
    return Pending;
}
