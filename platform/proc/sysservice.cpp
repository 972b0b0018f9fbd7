/*
 * Manages services as systemd units: it writes and removes unit files, and asks systemctl for
 * their state and configuration. Installing turns a ServiceUnit into text, writes the file, then
 * has systemd reload and enable it. Queries go through ShowUnit, which parses the "name=value"
 * output into a map that is then translated into Windows service values. Text is UTF-8 in the unit
 * files and code page 1253 in ServiceUnit. Quoted and Unquoted must stay each other's inverse,
 * because InstalledServiceEnvironment reads back what ServiceUnitText wrote.
 */
#include "platform/proc/sysservice.h"

#include "platform/base/memstream.h"
#include "platform/base/text.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "platform/fs/fspath.h"
#include "platform/fs/privatefile.h"
#include "platform/proc/systool.h"

#include <map>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A value as systemd reads it: in double quotes, with backslashes and quotes
// escaped and "%" doubled (systemd's specifiers).
std::string Quoted(const std::string& utf8)
{
    std::string out = "\"";
    // A backslash goes before the character it escapes, while "%" is followed by its double: 50%
    // "x" becomes "50%% \"x\"".
    for (char c : utf8) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
        if (c == '%')
            out += '%';
    }
    return out + "\"";
}

// Calls take with each line of text (LF or CR LF ended; the last one may
// have no end), without its end.
template <typename Take>
void ForEachLine(std::string_view text, const Take& take)
{
    std::size_t at = 0;
    // A final line end adds no empty line: "a\r\nb\n" gives "a" and "b". Empty lines in between
    // are passed on.
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        take(line);
        at = end + 1;
    }
}

// The text of a value Quoted wrote.
std::string Unquoted(std::string_view quoted)
{
    // Text that is not enclosed in quotes is returned as it stands, with no escapes undone.
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"')
        return std::string(quoted);
    quoted = quoted.substr(1, quoted.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < quoted.size(); ++i) {
        // The first character of an escape pair is skipped and the second is copied unseen, so an
        // escaped backslash cannot begin another escape. A lone "%" is copied as it is.
        if (quoted[i] == '\\' && i + 1 < quoted.size())
            ++i;
        else if (quoted[i] == '%' && i + 1 < quoted.size() && quoted[i + 1] == '%')
            ++i;
        out += quoted[i];
    }
    return out;
}

// Runs systemctl with the arguments to its end (within a minute): 0 with
// its exit code and output (standard output and error together), or the
// Windows error of starting it (message says what failed).
DWORD RunSystemctl(const std::vector<std::string>& args, DWORD& exit_code, std::string& output,
                   std::string& message)
{
    std::vector<std::string> argv{"systemctl"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunSystemTool(argv, exit_code, output, message);
}

// Runs systemctl to its end; 0, or a Windows error with message set.
DWORD Systemctl(const std::vector<std::string>& args, std::string& message)
{
    DWORD exit_code = 0;
    std::string out;
    if (DWORD err = RunSystemctl(args, exit_code, out, message))
        return err;
    // systemctl ran but refused: any exit code other than 0 gives the same Windows error, and the
    // tool's own output goes into message to tell the cases apart.
    if (exit_code != 0) {
        message = "systemctl " + args.front() + " failed: " + out;
        return ERROR_SERVICE_DOES_NOT_EXIST;
    }
    return ERROR_SUCCESS;
}

bool Contains(const std::string& text, const char* what)
{
    return text.find(what) != std::string::npos;
}

// Whether systemctl's output says that no service manager runs or answers.
bool NoServiceManager(const std::string& output)
{
    return Contains(output, "has not been booted with systemd") || Contains(output, "Failed to connect to bus");
}

// The unit's properties as "name=value" lines of `systemctl show`.
DWORD ShowUnit(const std::string& name, const char* properties, std::map<std::string, std::string>& values)
{
    DWORD exit_code = 0;
    std::string out, message;
    if (DWORD err = RunSystemctl({"show", name + ".service", "-p", properties}, exit_code, out, message))
        return err;
    // An unknown unit still lets "show" exit with 0, so a failure here is taken to mean that the
    // service manager did not answer.
    if (exit_code != 0)
        return ERROR_DATABASE_DOES_NOT_EXIST;
    values = ParseUnitProperties(out);
    // This works only if the caller asks for LoadState among the properties; without it the lookup
    // yields an empty string and a missing unit passes as found.
    if (values["LoadState"] == "not-found")
        return ERROR_SERVICE_DOES_NOT_EXIST;
    return ERROR_SUCCESS;
}

// The state of an ActiveState; 0 for one not known.
DWORD StateOf(const std::string& active)
{
    // A unit that is reloading still runs, so it counts as running; a failed one has ended, so it
    // counts as stopped.
    if (active == "active" || active == "reloading" || active == "refreshing")
        return SERVICE_RUNNING;
    if (active == "inactive" || active == "failed" || active == "maintenance")
        return SERVICE_STOPPED;
    if (active == "activating")
        return SERVICE_START_PENDING;
    if (active == "deactivating")
        return SERVICE_STOP_PENDING;
    return 0;
}

// The program and its arguments of an ExecStart property:
// "{ path=/usr/bin/x ; argv[]=/usr/bin/x /A ; ignore_errors=no ; ... }".
std::string CommandOf(const std::string& exec_start)
{
    // argv[] is tried first because it carries the arguments as well; path= gives only the
    // program. The example above yields "/usr/bin/x /A".
    for (const char* key : {"argv[]=", "path="}) {
        std::size_t at = exec_start.find(key);
        if (at == std::string::npos)
            continue;
        at += std::string(key).size();
        // The value ends at the blank and semicolon, or at the end of the text if there is none. A
        // property with neither key is returned whole, which keeps an empty one empty.
        std::size_t end = exec_start.find(" ;", at);
        return exec_start.substr(at, end == std::string::npos ? std::string::npos : end - at);
    }
    return exec_start;
}

std::string UnitPath(const std::string& name)
{
    return std::string(SERVICE_UNIT_FOLDER) + "/" + name + ".service";
}

} // namespace

std::string ServiceUnitText(const ServiceUnit& unit)
{
    // The command is quoted as a single word, so a program path that holds blanks stays in one
    // piece.
    std::string text = "[Unit]\nDescription=" + Cp1253ToUtf8(unit.Description) +
                       "\nAfter=network.target\n\n[Service]\nType=simple\nExecStart=" +
                       Quoted(Cp1253ToUtf8(unit.ExecStart)) + "\n";
    // Empty settings are left out altogether, so that systemd's defaults apply; without User the
    // service runs as root.
    if (!unit.User.empty())
        text += "User=" + Cp1253ToUtf8(unit.User) + "\n";
    if (!unit.Group.empty())
        text += "Group=" + Cp1253ToUtf8(unit.Group) + "\n";
    if (!unit.UMask.empty())
        text += "UMask=" + unit.UMask + "\n";
    // The quotes enclose name and value together, the form that Unquoted takes apart again.
    for (const auto& [name, value] : unit.Environment)
        text += "Environment=" + Quoted(Cp1253ToUtf8(name) + "=" + Cp1253ToUtf8(value)) + "\n";
    text += "Restart=on-failure\nRestartSec=3\n\n[Install]\nWantedBy=multi-user.target\n";
    return text;
}

std::vector<std::pair<std::string, std::string>> InstalledServiceEnvironment(const std::string& name,
                                                                        const std::string& unit_folder)
{
    std::vector<std::pair<std::string, std::string>> environment;
    TMemoryStream file;
    // A unit that cannot be loaded gives an empty list, which the caller cannot tell from a unit
    // without variables.
    if (!file.LoadFromFile(unit_folder + "/" + name + ".service"))
        return environment;
    constexpr std::string_view kKey = "Environment=";
    ForEachLine({file.Memory(), static_cast<std::size_t>(file.Size())}, [&](std::string_view line) {
        // The key must stand at the very start of the line, as ServiceUnitText writes it; an
        // indented or commented line is passed over.
        if (line.substr(0, kKey.size()) != kKey)
            return;
        const std::string variable = Unquoted(line.substr(kKey.size()));
        const std::size_t eq = variable.find('=');
        // The first "=" splits the variable, so the value may hold more of them: "A=b=c" gives A
        // and "b=c". A variable without a name is dropped.
        if (eq != std::string::npos && eq > 0)
            environment.emplace_back(Utf8ToCp1253(variable.substr(0, eq)), Utf8ToCp1253(variable.substr(eq + 1)));
    });
    return environment;
}

DWORD InstallService(const ServiceUnit& unit, std::string& message, const std::string& unit_folder)
{
    const std::string path = unit_folder + "/" + unit.Name + ".service";
    // The steps build on each other: systemd must reread its units before it can enable the new
    // one. A failure in a later step leaves the written file in place.
    DWORD err = WritePrivateFile(path, ServiceUnitText(unit));
    if (err != ERROR_SUCCESS) {
        message = "cannot write " + path;
        return err;
    }
    // Units are read by everyone; only the owner writes them.
    chmod(SysPath(path).c_str(), 0644);
    if ((err = Systemctl({"daemon-reload"}, message)) != ERROR_SUCCESS)
        return err;
    // Enabling arranges the start at boot; it does not start the service now.
    return Systemctl({"enable", unit.Name + ".service"}, message);
}

DWORD UninstallService(const std::string& name, std::string& message)
{
    const std::string path = UnitPath(name);
    // The unit is looked for in SERVICE_UNIT_FOLDER only, so one installed into another
    // unit_folder is not found here.
    if (!FileExists(path)) {
        message = "no unit " + path;
        return ERROR_SERVICE_DOES_NOT_EXIST;
    }
    // Disabling comes before the deletion, while systemctl can still find the unit and remove its
    // start links. Its message is kept apart so that an ignored failure does not reach the caller.
    std::string disable_message;
    Systemctl({"disable", name + ".service"}, disable_message); // a unit systemd never read is no error
    DWORD err = DeleteFile(path);
    if (err != ERROR_SUCCESS) {
        message = "cannot delete " + path;
        return err;
    }
    // Makes systemd forget the deleted unit; if this fails the error is returned although the file
    // is already gone.
    return Systemctl({"daemon-reload"}, message);
}

std::map<std::string, std::string> ParseUnitProperties(std::string_view output)
{
    std::map<std::string, std::string> values;
    ForEachLine(output, [&values](std::string_view line) {
        // Only the first "=" separates, since values such as ExecStart hold more of them. Lines
        // without one are ignored, and a repeated name keeps its last value.
        const std::size_t eq = line.find('=');
        if (eq != std::string_view::npos)
            values[std::string(line.substr(0, eq))] = std::string(line.substr(eq + 1));
    });
    return values;
}

ServiceConfig ServiceConfigFromProperties(const std::map<std::string, std::string>& values)
{
    auto value = [&values](const char* name) {
        auto found = values.find(name);
        return found == values.end() ? std::string() : found->second;
    };
    ServiceConfig config;
    const std::string file_state = value("UnitFileState");
    // What is neither enabled nor masked counts as started on demand; that covers "disabled" and
    // "static", and also a missing property.
    if (file_state == "enabled" || file_state == "enabled-runtime")
        config.StartType = SERVICE_AUTO_START;
    else if (file_state == "masked" || file_state == "masked-runtime")
        config.StartType = SERVICE_DISABLED;
    else
        config.StartType = SERVICE_DEMAND_START;
    config.BinaryPathName = CommandOf(value("ExecStart"));
    // systemd leaves User empty for a system service that names none, and such a service runs as
    // root.
    config.ServiceStartName = value("User").empty() ? "root" : value("User");
    config.DisplayName = value("Description");
    return config;
}

bool MayManageServices()
{
    // AT_EACCESS makes the test use the effective ids, in line with geteuid; by default faccessat
    // checks the real ones.
    return geteuid() == 0 || faccessat(AT_FDCWD, SERVICE_UNIT_FOLDER, W_OK, AT_EACCESS) == 0;
}

DWORD QueryServiceStatus(const std::string& name, DWORD& state)
{
    std::map<std::string, std::string> values;
    if (DWORD err = ShowUnit(name, "LoadState,ActiveState", values))
        return err;
    // StateOf's 0 is no service state, so it can mark an unknown word; state is written only when
    // the word was recognised.
    const DWORD found = StateOf(values["ActiveState"]);
    if (!found)
        return ERROR_INVALID_DATA;
    state = found;
    return ERROR_SUCCESS;
}

DWORD QueryServiceConfig(const std::string& name, ServiceConfig& config)
{
    std::map<std::string, std::string> values;
    if (DWORD err = ShowUnit(name, "LoadState,UnitFileState,ExecStart,User,Description", values))
        return err;
    config = ServiceConfigFromProperties(values);
    return ERROR_SUCCESS;
}

std::vector<std::string> ServiceControlArgv(const std::string& verb, const std::string& name)
{
    // With --no-ask-password a call that lacks the rights fails instead of waiting for a password
    // nobody may be there to type.
    return {"systemctl", "--no-ask-password", verb, name + ".service"};
}

DWORD ServiceControlResult(DWORD exit_code, const std::string& output)
{
    // systemctl's exit codes follow the LSB's: 4 insufficient privileges,
    // 5 not installed; its messages say the same where it exits with 1.
    if (exit_code == 0)
        return ERROR_SUCCESS;
    // The order decides when several signs are present: denied access comes before a missing unit.
    // Exit code 1 with "Unit x.service not found." falls through to the second test and gives
    // ERROR_SERVICE_DOES_NOT_EXIST.
    if (exit_code == 4 || Contains(output, "Access denied") || Contains(output, "authentication required"))
        return ERROR_ACCESS_DENIED;
    if (exit_code == 5 || Contains(output, " not found") || Contains(output, " not loaded"))
        return ERROR_SERVICE_DOES_NOT_EXIST;
    if (NoServiceManager(output))
        return ERROR_DATABASE_DOES_NOT_EXIST;
    // Everything left over is a failure of the service itself or one that the texts above do not
    // name.
    return ERROR_SERVICE_SPECIFIC_ERROR;
}

} // namespace platform
