// Installing the service: its systemd unit, run as the system's own
// account, and the system's folders handed to that account.
//
// The account ("orvik", with a group of its name) is made when missing. The
// unit names it as User= and Group= and gives the workers UMask=0027: what
// they make is never writable, nor readable, by others. The install step
// hands these folders to the account (made when missing), others left
// without access:
//
//   $ORVIK_ROOT                            2750
//   settings (registry), named objects     2770  the operators' group
//   common data, data and log folder       2770  (members of the account's
//                                                 group) write there too
//   spool root, database hand-off root,    2750
//   each database's archive
//
// A folder that exists already outside $ORVIK_ROOT and the data folder is
// left as it is and named in the report (the administrator decides), as is
// any folder that is a system folder ("/", one level below it, or one with
// the sticky bit, such as /tmp). A spool root that is not set becomes the
// folder "spool" of the data folder, written into the settings.
#pragma once

#include "platform/base/winerror.h"
#include "platform/proc/sysservice.h"

#include <string>
#include <sys/types.h>
#include <vector>

// The service's account.
inline constexpr const char kServiceAccount[] = "orvik";

// The unit of the service program at program_path (1253) run as account.
platform::ServiceUnit OrviksrvUnit(const std::string& program_path, const std::string& account = kServiceAccount);

struct cSERVICEFOLDER {
    std::string Path; // 1253
    mode_t Mode = 02750;
    bool Owned = false; // the system's own (under $ORVIK_ROOT or the data folder)
};

// The folders of the heading, in that order, from the machine settings.
std::vector<cSERVICEFOLDER> ServiceFolders();

struct cSERVICEINSTALL {
    std::string ProgramPath;     // the service program (1253)
    std::string Account = kServiceAccount;
    std::string UnitFolder = platform::SERVICE_UNIT_FOLDER;
};

// "orviksv /INSTALL": the account, the folders, then the unit written and
// enabled. 0, or the Windows error with message saying what failed; report
// receives a line for each folder left as it was.
platform::DWORD InstallOrviksrv(const cSERVICEINSTALL& install, std::string& message, std::string& report);
