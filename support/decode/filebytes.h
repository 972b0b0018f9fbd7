// Whole files read into memory, through the platform's
// share-mode opens. File names are code page 1253 text.
#pragma once

#include "platform/fs/file.h"

#include <memory>
#include <string>
#include <string_view>

// Reads the whole file into data. share is the share mode granted to others
// while it is read. False (with the last error set) when it cannot be opened
// or read; data is then left as it was.
bool ReadFileBytes(const std::string& name, std::string& data,
                   platform::DWORD share = platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE);

// Reads the whole of a file just opened (its file pointer at the start).
bool ReadOpenFile(platform::FileHandle& file, std::string& data);

// A whole file in memory, for print files of many megabytes: the memory
// is not cleared before the file is read into it.
class cFILEBYTES {
public:
    // Reads the whole of a file just opened (its file pointer at the
    // start); false when it cannot be read (the bytes held are then gone).
    bool Read(platform::FileHandle& file);
    std::string_view View() const { return std::string_view(data_.get(), size_); }

private:
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
};

