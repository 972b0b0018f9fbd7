// The system's service manager: a service program is a systemd unit that
// runs it in the foreground and starts it again when it fails; installing
// writes and enables the unit, removing disables and deletes it.
#pragma once

#include "platform/base/winerror.h"

#include <string>
#include <utility>
#include <vector>

namespace platform {

struct ServiceUnit {
    std::string Name;        // the service's name ("orviksrv"): the unit "<Name>.service"
    std::string Description;
    std::string ExecStart;   // the program's full path (1253 text)
    // Variables the program gets (ORVIK_ROOT, TESKLOGD ...), in this order.
    std::vector<std::pair<std::string, std::string>> Environment;
};

// The folder of the units that the administrator installs.
constexpr const char* SERVICE_UNIT_FOLDER = "/etc/systemd/system";

// The unit file's text (UTF-8): a simple service, restarted 3 seconds after
// it fails, wanted by the multi-user target. Values are quoted as systemd
// reads them.
std::string ServiceUnitText(const ServiceUnit& unit);

// CreateService: writes the unit into SERVICE_UNIT_FOLDER (replacing an
// older one), has systemd read it again and enables it. 0, or the Windows
// error (ERROR_ACCESS_DENIED without the right to write there;
// ERROR_SERVICE_DOES_NOT_EXIST ... when systemctl failed), with message
// saying what failed.
DWORD InstallService(const ServiceUnit& unit, std::string& message);
// DeleteService: disables the unit and deletes its file. 0, or the Windows
// error (ERROR_SERVICE_DOES_NOT_EXIST when there is no such unit file).
DWORD UninstallService(const std::string& name, std::string& message);

} // namespace platform
