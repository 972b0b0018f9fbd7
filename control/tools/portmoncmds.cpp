/*
 * Carries out the port monitor menu commands and hands back, as a list, the messages the caller is
 * to show. Each of the three commands first turns down a caller that is not elevated, before the
 * port monitor is touched; elevation is passed in, not looked up here. An empty list means there
 * is nothing to tell.
 */
#include "control/tools/portmoncmds.h"

#include "platform/fs/filefind.h"
#include "platform/proc/process.h"
#include "support/environ/environ.h"
#include "support/portmon/portmonitor.h"

namespace {

constexpr const char* kNotAdministrator = "Only the privileged Administrator can run this option!";

} // namespace

std::vector<std::string> PortMonitorInstall(const cENVIRON& env, const std::string& program_folder, bool elevated)
{
    if (!elevated)
        return {kNotAdministrator};
    const auto settings = env.Settings();
    // With no document definition the alias goes to Install() empty, and the install is still run.
    const std::string alias = settings->Maps.empty() ? std::string() : settings->Maps.front().Alias;
    std::vector<std::string> messages;
    cPORTMONITOR(program_folder).Install(alias, settings->ListenPort, messages);
    return messages;
}

std::vector<std::string> PortMonitorUninstall(const std::string& program_folder, bool elevated)
{
    if (!elevated)
        return {kNotAdministrator};
    std::vector<std::string> messages;
    cPORTMONITOR(program_folder).Uninstall(messages);
    return messages;
}

std::vector<std::string> PortMonitorExpert(const std::string& program_folder, bool elevated)
{
    if (!elevated)
        return {kNotAdministrator};
    const cPORTMONITOR monitor(program_folder);
    // The folder is prepared before the program is looked for, so the check below sees the
    // prepared state.
    monitor.PreparePortMonitorFolder();
    const std::string program = monitor.Folder() + "/pmoninst";
    if (!platform::FileExists(program))
        return {"File not found: " + program};
    platform::Process installer;
    platform::ProcessOptions how;
    how.Stdin = platform::StdStream::Null;
    if (installer.Start({program}, how) != 0)
        return {"CreateProcess() failed!"};
    return {};
}

std::string BarcodeKitText()
{
    return "The barcode kit needs no registration on this system: barcodes and QR codes are drawn by the "
           "barcode library itself.";
}
