#include "support/decode/escrulesfile.h"

#include "platform/fs/filefind.h"
#include "support/decode/transinfo.h"

cESCFILE::cSTAMP cESCFILE::StampOf(const std::string& path)
{
    cSTAMP stamp;
    platform::FileInfo info;
    if (path.empty() || platform::GetFileAttributesEx(path, info) != platform::ERROR_SUCCESS || info.IsFolder())
        return stamp;
    stamp.Known = true;
    stamp.Size = info.Size;
    stamp.LastWrite = platform::FileTimeToU64(info.LastWriteTime);
    stamp.Made = platform::FileTimeToU64(info.CreationTime);
    return stamp;
}

std::shared_ptr<const cESCRULES> cESCFILE::Rules(const std::string& path)
{
    // Looked at before the file is read: a change while it is read shows
    // as a change at the next look. Only rules are kept: a file that
    // yields none is read again next time.
    const cSTAMP now = StampOf(path);
    if (now.Known && path == path_ && now == stamp_)
        return rules_;
    path_.clear();
    rules_.reset();
    std::vector<std::string> plain;
    std::vector<EscPrm> fixed, variable;
    if (!now.Known || !ReadEscFile(path, plain, fixed, variable))
        return nullptr; // looked at again next time: it may be mended by then
    ++loads_;
    rules_ = std::make_shared<const cESCRULES>(std::move(plain), std::move(fixed), std::move(variable));
    path_ = path;
    stamp_ = now;
    return rules_;
}
