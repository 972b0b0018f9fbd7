// Replacing a file's content as a whole: readers that open the file at any
// moment see either its old content or its new one, never a part.
#pragma once

#include "platform/base/winerror.h"

#include <string>
#include <string_view>

namespace platform {

// Makes bytes the whole content of the file name (1253 text). The bytes are
// written under a temporary name in the same folder, flushed and renamed
// over name. The new file gets the permission bits mode; with mode -1 those
// of the file it replaces, or 0666 less the umask for a new file. 0, or the
// Windows error: the temporary file is removed then and an older file stays
// as it was.
DWORD WriteFileReplacing(const std::string& name, std::string_view bytes, int mode = -1);

} // namespace platform
