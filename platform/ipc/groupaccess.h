// Sharing a folder tree with the system's group.
//
// The programs of the system run under one account and group (the group
// that owns $ORVIK_ROOT). A folder that every program writes is handed to
// that group: the folder and everything in it get the group, read and write
// for the group (and search for folders, whose set-group-id bit makes new
// entries inherit the group). The owner's bits stay, and others are given
// nothing. Symbolic links are neither followed nor changed.
#pragma once

#include "platform/base/winerror.h"

#include <string>
#include <sys/types.h>

namespace platform {

// The group that owns $ORVIK_ROOT, or this process's group when the root
// cannot be read.
gid_t SystemGroup();

// Applies the rule above to folder (1253 text) and its whole tree. Entries
// that cannot be changed (not ours) are passed over, as icacls /c goes on.
// Returns 0, or the Windows error of reaching the folder itself.
DWORD GrantSystemGroupAccess(const std::string& folder);

// Hands a folder and its whole tree to the service's account: owner and
// group become owner and group, the folder gets mode (with the
// set-group-id bit, new entries keep the group), and everything in it
// keeps its mode less what others had. The folder is relative below base
// (1253 text; empty for base itself): base is taken as it is named (made
// with its parents when it is the folder and missing), each part below it
// is reached without following a link and made when missing (mode 0777
// less the umask), so that whoever may write a folder on the way cannot
// lead the hand-over elsewhere. In the tree, symbolic links are neither
// followed nor changed, and neither is a file with more than one name
// (its other name may lie anywhere). 0, or the Windows error of reaching,
// making or changing the folder itself (ERROR_CANT_RESOLVE_FILENAME for a
// link on the way, ERROR_INVALID_PARAMETER for a "." or ".." part).
DWORD HandFolderToAccount(const std::string& base, const std::string& relative, uid_t owner, gid_t group,
                          mode_t mode);

} // namespace platform
