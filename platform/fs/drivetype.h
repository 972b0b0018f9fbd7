// What kind of storage holds a folder: the question Windows answers with
// GetDriveType for a path's drive.
#pragma once

#include <string>

namespace platform {

// True when the folder (1253 text, "/" or "\" separated) lies on storage
// of this machine: an absolute path whose nearest existing folder is on a
// local file system (disk, removable, tmpfs). False for network file
// systems (NFS, SMB/CIFS, AFS, 9P, FUSE mounts such as sshfs), optical
// discs, UNC paths ("\\server\share" or "//server/share"), relative paths
// and empty text.
bool IsLocalDrive(const std::string& path);

} // namespace platform
