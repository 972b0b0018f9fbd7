#include "platform/proc/sysservice.h"

#include "platform/base/text.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "platform/fs/fspath.h"
#include "platform/fs/privatefile.h"
#include "platform/proc/process.h"

#include <sys/stat.h>

namespace platform {

namespace {

// A value as systemd reads it: in double quotes, with backslashes and quotes
// escaped and "%" doubled (systemd's specifiers).
std::string Quoted(const std::string& utf8)
{
    std::string out = "\"";
    for (char c : utf8) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
        if (c == '%')
            out += '%';
    }
    return out + "\"";
}

// Runs systemctl with the arguments to its end (within a minute); 0, or a
// Windows error with message set.
DWORD Systemctl(const std::vector<std::string>& args, std::string& message)
{
    std::vector<std::string> argv{"systemctl"};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessOptions options;
    options.Stdin = StdStream::Null;
    options.Stdout = StdStream::Pipe;
    options.Stderr = StdStream::Stdout;
    Process p;
    DWORD err = p.Start(argv, options);
    if (err != ERROR_SUCCESS) {
        message = "systemctl cannot be started";
        return err;
    }
    std::string out;
    p.ReadToEnd(&out, nullptr, 60000);
    if (p.Wait(60000) != WAIT_OBJECT_0) {
        p.Terminate();
        message = "systemctl did not answer";
        return ERROR_TIMEOUT;
    }
    if (p.ExitCode() != 0) {
        message = "systemctl " + args.front() + " failed: " + Utf8ToCp1253(out);
        return ERROR_SERVICE_DOES_NOT_EXIST;
    }
    return ERROR_SUCCESS;
}

std::string UnitPath(const std::string& name)
{
    return std::string(SERVICE_UNIT_FOLDER) + "/" + name + ".service";
}

} // namespace

std::string ServiceUnitText(const ServiceUnit& unit)
{
    std::string text = "[Unit]\nDescription=" + Cp1253ToUtf8(unit.Description) +
                       "\nAfter=network.target\n\n[Service]\nType=simple\nExecStart=" +
                       Quoted(Cp1253ToUtf8(unit.ExecStart)) + "\n";
    for (const auto& [name, value] : unit.Environment)
        text += "Environment=" + Quoted(Cp1253ToUtf8(name) + "=" + Cp1253ToUtf8(value)) + "\n";
    text += "Restart=on-failure\nRestartSec=3\n\n[Install]\nWantedBy=multi-user.target\n";
    return text;
}

DWORD InstallService(const ServiceUnit& unit, std::string& message)
{
    const std::string path = UnitPath(unit.Name);
    DWORD err = WritePrivateFile(path, ServiceUnitText(unit));
    if (err != ERROR_SUCCESS) {
        message = "cannot write " + path;
        return err;
    }
    // Units are read by everyone; only the owner writes them.
    chmod(SysPath(path).c_str(), 0644);
    if ((err = Systemctl({"daemon-reload"}, message)) != ERROR_SUCCESS)
        return err;
    return Systemctl({"enable", unit.Name + ".service"}, message);
}

DWORD UninstallService(const std::string& name, std::string& message)
{
    const std::string path = UnitPath(name);
    if (!FileExists(path)) {
        message = "no unit " + path;
        return ERROR_SERVICE_DOES_NOT_EXIST;
    }
    std::string disable_message;
    Systemctl({"disable", name + ".service"}, disable_message); // a unit systemd never read is no error
    DWORD err = DeleteFile(path);
    if (err != ERROR_SUCCESS) {
        message = "cannot delete " + path;
        return err;
    }
    return Systemctl({"daemon-reload"}, message);
}

} // namespace platform
