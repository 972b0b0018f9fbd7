/*
 * Decides what the main window shows and does, without touching a widget. The window calls
 * Timer1Tick each second; it runs the idle clock, asks the guards whether closing is allowed and
 * polls the workers, leaving the results in fields that the window reads afterwards. The printing
 * switch is changed in the registry and in the settings together, and the user's own choices are
 * read from a separate key. The startup checks return texts or lists, where empty means that there
 * is nothing to report.
 */
#include "control/app/mainmodel.h"

#include "control/workers/startstop.h"
#include "platform/base/text.h"
#include "platform/fs/filefind.h"
#include "platform/proc/sysservice.h"
#include "platform/registry/registry.h"
#include "support/environ/environ.h"
#include "support/environ/workerprograms.h"
#include "support/net/logservice.h"

#include <charconv>
#include <exception>
#include <set>

namespace {

// The local log-message service, as systemd knows it, and as its messages
// name it.
constexpr const char* kLogServiceUnit = "zlogmsg";
// The application whose lines ask whether the log service answers: this
// program's own.
constexpr const char* kLogProbeApplication = "orvik";

} // namespace

cMAINMODEL::cMAINMODEL(cENVIRON& env, std::string folder) : Poll(env), Folder(std::move(folder)), env_(env) {}

// Returns true when the window must close. When a guard refuses, the countdown stays at "0 sec",
// polling goes on, and the guards are asked again at each tick until they agree or new activity
// restarts the clock.
bool cMAINMODEL::Timer1Tick(platform::DWORD now)
{
    const cIDLECLOCK::cSTEP step = Idle.Tick(now);
    if (step.Close) {
        bool may_close = true;
        // guard() stands to the left of &&, so each guard is asked even after another has refused.
        // With no guards the close goes ahead.
        for (const auto& guard : guards_)
            may_close = guard() && may_close;
        if (may_close)
            return true;
        // An editor keeps unsaved work: the program waits for it.
        Countdown = "0 sec";
    } else if (!step.Countdown.empty()) {
        Countdown = step.Countdown;
    }
    Poll.Poll(now);
    // Zero is not copied, so the last real error stays on record for StartStop to pass on.
    if (Poll.LastError)
        LastError = Poll.LastError;
    return false;
}

bool cMAINMODEL::Refresh(platform::DWORD now)
{
    Poll.Force();
    return Timer1Tick(now);
}

cMAINMODEL::cIDENTITY cMAINMODEL::Identity(bool elevated) const
{
    return {"User: " + env_.UserName, std::string("Elevated: ") + (elevated ? "Yes" : "NO"),
            "Version: " + env_.Version, std::string("O/S: ") + (env_.OsIs64Bit ? "64" : "32") + "bit"};
}

bool cMAINMODEL::Printing() const
{
    return env_.Settings()->Printing;
}

// On false, message holds the reason and the printing setting in memory is unchanged.
bool cMAINMODEL::SwitchPrinting(std::string& message)
{
    platform::TRegistry reg;
    reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
    if (!reg.OpenKey("\\" + env_.RegBase, false)) {
        message = "Failed to open registry (base key) for update!";
        return false;
    }
    try {
        const bool printing = !Printing();
        // The registry is written first: if that throws, the settings in memory keep the old value
        // and the two still agree.
        reg.WriteBool("Printing", printing);
        env_.UpdateSettings([printing](cSETTINGS& s) { s.Printing = printing; });
    } catch (const std::exception& e) {
        message = e.what();
        return false;
    }
    return true;
}

std::string cMAINMODEL::StartStop(bool start, const bool checked[4])
{
    std::string notice;
    const std::string failure = StartStopWorkers(start, checked, Folder, LastError, &notice);
    if (!failure.empty())
        MessagePanel = failure;
    // Done after a failure too, since some of the workers may have changed before it.
    Poll.Force();
    return notice;
}

// Any state other than PROGRAM_NOT_FOUND counts as running.
void cMAINMODEL::Running(bool running[4]) const
{
    for (int i = 0; i < 4; ++i)
        running[i] = Poll.State[i] != PROGRAM_NOT_FOUND;
}

// Empty when the user has switched the warning off, or when the command is an existing file named
// exactly "gs".
std::string cMAINMODEL::GhostscriptWarning() const
{
    platform::TRegistry user;
    if (user.OpenKeyReadOnly("\\" + std::string(kUserKey)) && user.ValueExists("ShowMessageForGS")) {
        try {
            if (!user.ReadBool("ShowMessageForGS"))
                return "";
        } catch (const std::exception&) {
            // A value of another type counts as not set.
        }
    }
    const std::string command = env_.Settings()->ps2pdf_cmd;
    if (command.empty())
        return "Ghostscript executable not defined!";
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole text is kept:
    // "/usr/bin/gs" and "gs" both give "gs".
    const std::string name = command.substr(command.rfind('/') + 1);
    if (platform::FileExists(command) && name == "gs")
        return "";
    return "Ghostscript executable not (correctly) defined!";
}

void cMAINMODEL::HideGhostscriptWarning()
{
    try {
        platform::TRegistry user;
        if (user.OpenKey("\\" + std::string(kUserKey), true))
            user.WriteBool("ShowMessageForGS", false);
    } catch (const std::exception& e) {
        // A failure is merely logged; the warning then comes again at the next start.
        env_.LogMessage(e.what());
    }
}

// Each entry is compared with those before it in map order, and the break allows it one warning.
// Three entries sharing a catalog give two warnings, both naming the first.
std::vector<std::string> cMAINMODEL::DatabaseCatalogWarnings() const
{
    std::vector<std::string> warnings;
    const auto settings = env_.Settings();
    for (auto later = settings->AdoMap.begin(); later != settings->AdoMap.end(); ++later) {
        if (later->second.PdfDbCatalog.empty())
            continue;
        for (auto earlier = settings->AdoMap.begin(); earlier != later; ++earlier)
            if (earlier->second.PdfDbCatalog == later->second.PdfDbCatalog) {
                warnings.push_back(later->second.AdoAlias + " has same database source catalog with " +
                                   earlier->second.AdoAlias);
                break;
            }
    }
    return warnings;
}

std::string cMAINMODEL::LogServiceCheck() const
{
    platform::DWORD state = 0;
    const platform::DWORD error = platform::QueryServiceStatus(kLogServiceUnit, state);
    if (error == platform::ERROR_SERVICE_DOES_NOT_EXIST)
        return "Service ' zLogMsg' does not exist. You can not live view logs!";
    // The state itself is not examined, so an installed service passes whether it runs or not.
    if (error == platform::ERROR_SUCCESS || error == platform::ERROR_INVALID_DATA)
        return "";
    if (error == platform::ERROR_DATABASE_DOES_NOT_EXIST) {
        // Nobody to ask whether it is installed: whether it answers.
        platform::TStringList answer;
        if (QueryLog(kLogProbeApplication, env_.LogPort, 0, &answer))
            return "";
        return "No service manager (systemd) runs on this machine, and the log service does not answer at port " +
               std::to_string(env_.LogPort) + ". You can not live view logs!";
    }
    return "Services access error " + std::to_string(error);
}

std::vector<int> cMAINMODEL::ServiceConsoles() const
{
    std::string value;
    try {
        platform::TRegistry user;
        if (user.OpenKeyReadOnly("\\" + std::string(kUserKey)))
            value = user.ReadString("ServiceConsole");
    } catch (const std::exception&) {
        // An unreadable value counts as an empty one, so no console is opened.
        value.clear();
    }
    return ServiceConsoleIndexes(value);
}

// Parts are trimmed and empty ones skipped; a part that is not wholly a number gives 0. "1; 3;x;"
// gives 1, 3, 0.
std::vector<int> cMAINMODEL::ServiceConsoleIndexes(const std::string& value)
{
    std::vector<int> indexes;
    std::size_t at = 0;
    // At the last part end is the text's size, so at becomes size + 1 and the loop ends. An empty
    // text takes one pass and adds nothing.
    while (at <= value.size()) {
        std::size_t end = value.find(';', at);
        if (end == std::string::npos)
            end = value.size();
        const std::string part = platform::Trim(value.substr(at, end - at));
        if (!part.empty()) {
            int index = 0;
            const auto [stop, ec] = std::from_chars(part.data(), part.data() + part.size(), index);
            // from_chars reads "2x" as 2 but stops before the x, so the end is tested as well. A
            // number too large for int sets ec and also gives 0.
            if (ec != std::errc() || stop != part.data() + part.size())
                index = 0;
            indexes.push_back(index);
        }
        at = end + 1;
    }
    return indexes;
}

std::string cMAINMODEL::SubprocCaption(int index)
{
    // The range test guards the table access; other indexes, such as 100, get the name below.
    if (index >= 0 && index < 4)
        return WorkerPrograms[index].FileName;
    return "orvik.exe";
}
