// A temporary file's name, owned: the file is deleted when its owner goes,
// on every path out of the code that made it. An empty name owns nothing.
#pragma once

#include "platform/fs/fileops.h"

#include <string>

namespace platform {

struct TTempFile {
    std::string Name;

    TTempFile() = default;
    TTempFile(const TTempFile&) = delete;
    TTempFile& operator=(const TTempFile&) = delete;
    ~TTempFile()
    {
        if (!Name.empty())
            DeleteFile(Name);
    }
};

} // namespace platform
