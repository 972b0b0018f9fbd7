// A file handle that can lock a range at the start of its file with a
// bounded number of non-blocking attempts, and releases lock and handle
// when it goes out of scope. The day log appends through it.
#pragma once

#include "platform/fs/file.h"
#include "platform/base/winerror.h"

#include <cstdint>
#include <string>

class cFILEEX {
public:
    // Opens name (1253) with the five CreateFile values; LastError is the
    // error of the open, or 0.
    cFILEEX(const std::string& name, platform::DWORD desired_access, platform::DWORD share_mode,
            platform::DWORD creation_disposition, platform::DWORD flags_and_attributes);
    // Unlocks LockedBytes from offset 0 when any, then closes.
    ~cFILEEX();
    cFILEEX(const cFILEEX&) = delete;
    cFILEEX& operator=(const cFILEEX&) = delete;

    bool IsInvalid() const { return !Handle.IsOpen(); }
    // Moves the file pointer by distance from FILE_BEGIN, FILE_CURRENT or
    // FILE_END. False without touching LastError when the file is not open.
    bool Seek(std::int32_t distance, platform::DWORD method);
    // Writes the text's bytes up to its first NUL at the file pointer.
    bool Write(const std::string& text);
    // Exclusive lock of bytes 0 .. count-1: with retries > 0 at most
    // retries + 1 non-blocking attempts, 1 ms apart; with retries 0 one
    // attempt that waits until the range is free.
    bool Lock(platform::DWORD count, platform::DWORD retries);

    platform::FileHandle Handle;
    platform::DWORD LockedBytes = 0;
    platform::DWORD LastError = 0;
};
