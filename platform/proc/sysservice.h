// The system's service manager: a service program is a systemd unit that
// runs it in the foreground and starts it again when it fails; installing
// writes and enables the unit, removing disables and deletes it. A
// service's state and configuration are the unit's properties as
// `systemctl show` tells them; starting and stopping is `systemctl start`
// and `systemctl stop`.
#pragma once

#include "platform/base/winerror.h"

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// Service states, as QueryServiceStatus reports them.
enum : DWORD {
    SERVICE_STOPPED = 1,
    SERVICE_START_PENDING = 2,
    SERVICE_STOP_PENDING = 3,
    SERVICE_RUNNING = 4,
    SERVICE_CONTINUE_PENDING = 5,
    SERVICE_PAUSE_PENDING = 6,
    SERVICE_PAUSED = 7,
};

// Start types, as QueryServiceConfig reports them.
enum : DWORD {
    SERVICE_BOOT_START = 0,
    SERVICE_SYSTEM_START = 1,
    SERVICE_AUTO_START = 2,
    SERVICE_DEMAND_START = 3,
    SERVICE_DISABLED = 4,
};

struct ServiceUnit {
    std::string Name;        // the service's name ("orviksrv"): the unit "<Name>.service"
    std::string Description;
    std::string ExecStart;   // the program's full path (1253 text)
    // Variables the program gets (ORVIK_ROOT, TESKLOGD ...), in this order.
    std::vector<std::pair<std::string, std::string>> Environment;
    // The account and group it runs as, and its file mode mask (octal
    // text); empty: systemd's defaults (root, 0022).
    std::string User, Group, UMask;
};

// The folder of the units that the administrator installs.
constexpr const char* SERVICE_UNIT_FOLDER = "/etc/systemd/system";

// The unit file's text (UTF-8): a simple service, restarted 3 seconds after
// it fails, wanted by the multi-user target. Values are quoted as systemd
// reads them.
std::string ServiceUnitText(const ServiceUnit& unit);

// The variables (Environment=) of the unit that InstallService wrote for
// the service name into unit_folder: the configuration the system runs it
// with. Empty when there is no such unit.
std::vector<std::pair<std::string, std::string>> InstalledServiceEnvironment(
    const std::string& name, const std::string& unit_folder = SERVICE_UNIT_FOLDER);

// CreateService: writes the unit into SERVICE_UNIT_FOLDER (replacing an
// older one), has systemd read it again and enables it. 0, or the Windows
// error (ERROR_ACCESS_DENIED without the right to write there;
// ERROR_SERVICE_DOES_NOT_EXIST ... when systemctl failed), with message
// saying what failed.
DWORD InstallService(const ServiceUnit& unit, std::string& message,
                     const std::string& unit_folder = SERVICE_UNIT_FOLDER);
// DeleteService: disables the unit and deletes its file. 0, or the Windows
// error (ERROR_SERVICE_DOES_NOT_EXIST when there is no such unit file).
DWORD UninstallService(const std::string& name, std::string& message);

// --- State and configuration of an installed service -------------------------

// The parts of a service's configuration that the operator is shown.
struct ServiceConfig {
    // Enabled at boot: SERVICE_AUTO_START; masked: SERVICE_DISABLED;
    // otherwise (disabled, static ...) it runs when started:
    // SERVICE_DEMAND_START.
    DWORD StartType = SERVICE_DEMAND_START;
    std::string BinaryPathName;   // the program and its arguments (1253)
    std::string ServiceStartName; // the account it runs under; "root" when the unit names none
    std::string DisplayName;      // the unit's description
};

// Whether this process may install, remove, start and stop services itself
// (it runs as root, or may write SERVICE_UNIT_FOLDER); otherwise those steps
// need an authorisation (elevate.h).
bool MayManageServices();

// The "name=value" lines of `systemctl show` (LF or CR LF ended): a line
// without "=" is passed over, a name given twice keeps its last value.
std::map<std::string, std::string> ParseUnitProperties(std::string_view output);
// The configuration that a unit's properties (UnitFileState, ExecStart,
// User, Description) describe.
ServiceConfig ServiceConfigFromProperties(const std::map<std::string, std::string>& values);

// QueryServiceStatus: the service's state (SERVICE_RUNNING ...). 0;
// ERROR_SERVICE_DOES_NOT_EXIST when the service manager knows no such
// unit; ERROR_DATABASE_DOES_NOT_EXIST when no service manager answers;
// ERROR_INVALID_DATA for an answer that tells no state; the error of
// starting systemctl.
DWORD QueryServiceStatus(const std::string& name, DWORD& state);
// QueryServiceConfig, with the results of QueryServiceStatus.
DWORD QueryServiceConfig(const std::string& name, ServiceConfig& config);

// The systemctl command that applies a verb ("start", "stop") to the
// service's unit; systemctl is told never to ask for a password itself.
std::vector<std::string> ServiceControlArgv(const std::string& verb, const std::string& name);
// What such a command's exit code and output say: 0; ERROR_ACCESS_DENIED
// when this user may not do it; ERROR_SERVICE_DOES_NOT_EXIST when there is
// no such unit; ERROR_DATABASE_DOES_NOT_EXIST when no service manager
// answers; ERROR_SERVICE_SPECIFIC_ERROR for any other failure.
DWORD ServiceControlResult(DWORD exit_code, const std::string& output);

} // namespace platform
