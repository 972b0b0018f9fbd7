// File versions of program files.
//
// Every program of the system carries its four-part version as a marked
// text in its binary (see fileversion.cpp); reading another program file's
// version finds that text, so it works on files that are not running.
#pragma once

#include "platform/base/winerror.h"

#include <string>

namespace platform {

struct FileVersion {
    int part[4] = {0, 0, 0, 0};
};

// The build's own version.
FileVersion BuildVersion();

// 0 and the version; ERROR_RESOURCE_TYPE_NOT_FOUND (1813) when the file has
// no version text; another Windows error when it cannot be read. The file
// name is 1253 text.
DWORD ReadFileVersion(const std::string& file, FileVersion& version);

} // namespace platform
