// The folders in which output delivery and folder move requests may act.
//
// Destinations of output descriptions and both folders of a move request
// are text that others wrote. The background jobs act on such a path only
// when it lies inside one of these folders and no entry on the way down from
// the folder is a symbolic link. The setting "DeliveryRoots" lists the
// folders (separated by ";"); without it they are the system's own folders:
// the data and log folder, the spool root, the database hand-off root, the
// folder of user-query results, and the output folders of the print actions.
#pragma once

#include "platform/base/winerror.h"

#include <string>
#include <vector>

struct cSETTINGS;

class cDELIVERYROOTS {
public:
    // The folders from the settings, as the heading says; data_dir is the
    // data and log folder. Entries that are not absolute paths are left out.
    static cDELIVERYROOTS FromSettings(const cSETTINGS& settings, const std::string& data_dir);

    // 0 when path may be acted on; ERROR_CANT_RESOLVE_FILENAME when it lies
    // in an allowed folder but a symbolic link is on the way;
    // ERROR_ACCESS_DENIED when it lies in none of them.
    platform::DWORD Check(const std::string& path) const;

    // Why Check refused, for the log: "outside the allowed folders", "a
    // symbolic link on the way", or "not reachable, error N".
    static std::string Reason(platform::DWORD error);

    std::vector<std::string> Folders;
};
