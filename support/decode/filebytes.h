// Whole files read into memory, through the platform's
// share-mode opens. File names are code page 1253 text.
#pragma once

#include "platform/fs/file.h"

#include <string>

// Reads the whole file into data. share is the share mode granted to others
// while it is read. False (with the last error set) when it cannot be opened
// or read; data is then left as it was.
bool ReadFileBytes(const std::string& name, std::string& data,
                   platform::DWORD share = platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE);

// Reads the whole of a file just opened (its file pointer at the start).
bool ReadOpenFile(platform::FileHandle& file, std::string& data);

