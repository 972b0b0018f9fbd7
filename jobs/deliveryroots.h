// The folders in which output delivery and folder move requests may act.
//
// Destinations of output descriptions and both folders of a move request
// are text that others wrote. The background jobs act on such a path only
// when it lies inside one of these folders and no entry on the way down from
// the folder is a symbolic link. The setting "DeliveryRoots" lists the
// folders (separated by ";"); without it they are the folders the system
// delivers to: the spool root, the database hand-off root, the folder of
// user-query results, and the output folders of the print actions. The
// system's own data and log folder, its settings and its named objects are
// never among the default folders, even where one of these lies above them:
// a description must not be able to overwrite the document counter.
//
// A folder is checked and used in one resolution: OpenFolder opens it
// beneath its allowed folder without following a link, and the caller
// creates and moves files through that open folder (folderhandle.h).
#pragma once

#include "platform/base/winerror.h"
#include "platform/fs/folderhandle.h"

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

    // Opens the folder path beneath the allowed folder that holds it, no
    // entry below that folder followed if it is a link; with create,
    // missing folders on the way are made. 0 with the folder in out;
    // ERROR_ACCESS_DENIED outside the allowed folders,
    // ERROR_CANT_RESOLVE_FILENAME for a link on the way,
    // ERROR_PATH_NOT_FOUND for a missing folder, else the Windows error.
    platform::DWORD OpenFolder(const std::string& path, bool create, platform::FolderHandle& out) const;

    // Why Check refused, for the log: "outside the allowed folders", "a
    // symbolic link on the way", or "not reachable, error N".
    static std::string Reason(platform::DWORD error);

    std::vector<std::string> Folders;
    // Folders beneath which nothing is allowed, whatever folder holds them.
    std::vector<std::string> Excluded;

private:
    // True when path lies at or beneath an excluded folder, or is no plain
    // absolute path.
    bool IsExcluded(const std::string& path) const;
    // The allowed folder that holds path (plain form) and the rest of the
    // path below it; ERROR_ACCESS_DENIED when none does.
    platform::DWORD Locate(const std::string& path, std::string& folder, std::string& relative) const;
};
