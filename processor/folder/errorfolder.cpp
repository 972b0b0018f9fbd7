/*
 * Sets a working file and its raw companion aside, each with its own result, so that a failure
 * with one does not keep the other from being tried.
 */
#include "processor/folder/errorfolder.h"

#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "processor/folder/spoolnames.h"

std::string ErrorFolderOf(const std::string& working)
{
    return ExtractFilePath(working) + "error";
}

std::vector<cERRORMOVE> MoveIntoErrorFolder(const std::string& working)
{
    std::vector<cERRORMOVE> moves;
    const std::string folder = ErrorFolderOf(working);
    const platform::DWORD made = platform::ForceDirectories(folder);
    for (const std::string& file : {working, RawCompanionPath(working)}) {
        if (!platform::FileExists(file))
            continue;
        // When the folder could not be made, its error is reported for each file found and no move
        // is tried.
        platform::DWORD error = made;
        if (error == platform::ERROR_SUCCESS)
            error = platform::MoveFileEx(file, folder + "/" + ExtractFileName(file),
                                         platform::MOVEFILE_REPLACE_EXISTING | platform::MOVEFILE_WRITE_THROUGH);
        moves.push_back({file, error});
    }
    return moves;
}
