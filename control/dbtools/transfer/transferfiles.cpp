/*
 * Makes the run's temporary file in the constructor and deletes it in the destructor; a failure
 * leaves Made false and its reason in Error.
 */
#include "control/dbtools/transfer/transferfiles.h"

#include "platform/fs/fileops.h"
#include "platform/fs/folders.h"

cTRANSF::cTRANSF()
{
    const std::string folder = platform::TempFolder();
    if (folder.empty()) {
        Error = "GetTempPath() failed! System error " + std::to_string(platform::ERROR_PATH_NOT_FOUND);
        return;
    }
    const platform::DWORD error = platform::GetTempFileName(folder, "otx", Text);
    if (error != 0) {
        // An empty Text tells the destructor that there is nothing to delete.
        Text.clear();
        Error = "GetTempFileName(otx) failed! System error " + std::to_string(error);
        return;
    }
    Made = true;
}

cTRANSF::~cTRANSF()
{
    if (!Text.empty())
        platform::DeleteFile(Text);
}
