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
    struct {
        const char* prefix;
        std::string* name;
    } files[] = {{"otx", &Text}, {"opd", &File}, {"ocp", &Out}};
    for (auto& f : files) {
        const platform::DWORD error = platform::GetTempFileName(folder, f.prefix, *f.name);
        if (error != 0) {
            f.name->clear();
            Error = std::string("GetTempFileName(") + f.prefix + ") failed! System error " + std::to_string(error);
            return;
        }
    }
    Made = true;
}

cTRANSF::~cTRANSF()
{
    for (const std::string* name : {&Text, &File, &Out}) {
        if (!name->empty())
            platform::DeleteFile(*name);
    }
}
