/*
 * Joins the spool root and a definition's number into one path, and creates that folder on
 * request, handing a failure back as text.
 */
#include "control/definitions/spoolfolder.h"

#include "platform/base/winerror.h"
#include "platform/fs/fileops.h"

std::string DefinitionSpoolFolder(const std::string& spool_root, std::int32_t number)
{
    std::string folder = spool_root;
    // The empty test comes first because back() needs a character; "/srv" and "/srv/" both give
    // "/srv/3" for number 3.
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder + std::to_string(number);
}

std::string MakeDefinitionSpoolFolder(const std::string& spool_root, std::int32_t number)
{
    const std::string folder = DefinitionSpoolFolder(spool_root, number);
    if (spool_root.empty() || spool_root.front() != '/')
        return "The spool folder " + folder + " is missing: the spool root (\"Temp. ASCII catalog\") is not a full path";
    const platform::DWORD error = platform::ForceDirectories(folder);
    if (error == platform::ERROR_SUCCESS)
        return {};
    return "The spool folder " + folder + " is missing and could not be made: error " + std::to_string(error) + ", " +
           platform::ErrorText(error);
}
