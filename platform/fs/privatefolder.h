// A folder of the temporary folder that belongs to the calling user alone,
// for work files that nobody else may read, replace or plant: temporary
// pages, exports, files made for a moment and handed to another program of
// the same user.
#pragma once

#include "platform/base/winerror.h"

#include <string>

namespace platform {

// The folder "<temporary folder>/<name>-<uid>" (1253 text, without a
// trailing "/"), made with mode 0700 when it is missing. An existing folder
// is used only when it is a real folder (not a symbolic link) owned by the
// calling user that nobody else may enter or write (no group or other
// permission bits); anything else is ERROR_ACCESS_DENIED (5), since another
// user could then read or swap the files made there. name is one file-name
// component. 0, or the Windows error.
DWORD PrivateTempFolder(const std::string& name, std::string& folder);

} // namespace platform

namespace platform {

// A new folder of one window's work files, "<temporary folder>/<name>.XXXXXX"
// with mode 0700, made by the constructor and removed with everything in
// it by the destructor. Path() is empty when it could not be made.
class PrivateWorkFolder {
public:
    explicit PrivateWorkFolder(const std::string& name);
    ~PrivateWorkFolder();
    PrivateWorkFolder(const PrivateWorkFolder&) = delete;
    PrivateWorkFolder& operator=(const PrivateWorkFolder&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

} // namespace platform
