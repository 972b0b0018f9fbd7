// Files written whole or not at all. Private ones only the system's own
// account may read: what a program records about its surroundings can hold
// secrets of the machine.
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

// Makes bytes the whole content of the file name in the same way (a
// temporary file renamed over it: a reader sees the old content or the new,
// never a part), keeping the mode of the file it replaces (a new file gets
// the usual mode). 0, or the Windows error (the old file stays as it was).
DWORD ReplaceFileBytes(const std::string& name, std::string_view bytes);

} // namespace platform
