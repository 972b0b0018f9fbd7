// Files that only the system's own account may read: what a program records
// about its surroundings can hold secrets of the machine.
#pragma once

#include "platform/base/winerror.h"

#include <string>
#include <string_view>

namespace platform {

// Makes bytes the whole content of the file name (1253 text), readable and
// writable by the owner alone (mode 0600, whatever the umask). The bytes are
// written under a temporary name in the same folder, flushed and renamed
// over name, so that nobody ever sees a part of them and an older file of
// that name, whatever its mode, is replaced. 0, or the Windows error (the
// temporary file is removed then and an older file stays as it was).
DWORD WritePrivateFile(const std::string& name, std::string_view bytes);

// The same for a file that others may read: a new file gets the usual
// permissions (0666 less the umask). Until the rename the older file stays
// whole, so a failed write never leaves a cut or empty file behind.
DWORD WriteFileReplacing(const std::string& name, std::string_view bytes);

} // namespace platform
