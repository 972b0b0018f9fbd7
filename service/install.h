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
// $ORVIK_ROOT and the data folder are the administrator's (this process's
// environment, run as root, or else the unit installed before: the
// system's own configuration, never what a caller's session says). The
// other folders come from the settings, which the operators' group may
// write, as it may write the folders of the root's settings, named objects
// and data: such a folder is taken only when it lies inside $ORVIK_ROOT or
// the data folder, by its plain path (absolute, no ".."), and is reached
// from there part by part without following a link. Any other folder, made
// or not, is left as it is and named in the report (the administrator
// decides), as is one behind a link and any that is a system folder ("/",
// one level below it, or one with the sticky bit, such as /tmp). A spool
// root that is not set becomes the folder "spool" of the data folder,
// written into the settings.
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
    std::string Path; // 1253, as the environment or the settings name it
    mode_t Mode = 02750;
    // The folder, $ORVIK_ROOT or the data folder, that the path lies in and
    // is reached from; empty when it lies in neither.
    std::string Within;
    // The path below Within ("" for Within itself).
    std::string Relative;
};

// The folders of the heading, in that order, from the machine settings.
std::vector<cSERVICEFOLDER> ServiceFolders();

struct cSERVICEINSTALL {
    std::string ProgramPath;     // the service program (1253)
    std::string Account = kServiceAccount;
    std::string UnitFolder = platform::SERVICE_UNIT_FOLDER;
};

// "orviksv /INSTALL": the account, the folders, then the unit written and
// enabled. ORVIK_ROOT, TESKLOGD and TAXEXEWAIT that this process was not
// given are taken from the unit in install.UnitFolder when there is one
// (into this process's environment). 0, or the Windows error with message
// saying what failed; report receives a line for each folder left as it
// was.
platform::DWORD InstallOrviksrv(const cSERVICEINSTALL& install, std::string& message, std::string& report);
