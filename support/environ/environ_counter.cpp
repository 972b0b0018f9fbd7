// The sequence counter: "counter.dat" in the data folder, shared by every
// program of the machine, holds the last number drawn as 4 bytes,
// little-endian. A draw locks those 4 bytes, so that reading, adding and
// writing are one step across all threads of all programs.
#include "support/environ/environ.h"

#include "platform/fs/file.h"

std::int32_t cENVIRON::GetCounter(bool increment)
{
    using namespace platform;
    const std::string path = DataDir + "/counter.dat";

    FileHandle file;
    DWORD error = file.Open(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS);
    if (error != ERROR_SUCCESS) {
        LogFileError(error, " while opening file ", path);
        return -1;
    }
    error = file.Lock(0, 4, LOCKFILE_EXCLUSIVE_LOCK);
    if (error != ERROR_SUCCESS) {
        LogFileError(error, " while locking file ", path);
        return -1;
    }

    // After a failed step nothing more is done: above all, nothing is written
    // from a number that was not read, so no number is handed out twice.
    std::int32_t result = -1;
    std::uint64_t size = 0;
    unsigned char bytes[4] = {0, 0, 0, 0};
    std::size_t got = 0;
    if ((error = file.GetSize(size)) != ERROR_SUCCESS) {
        LogFileError(error, " while sizing file ", path);
    } else if (size != 0 && (error = file.Read(bytes, sizeof bytes, &got)) != ERROR_SUCCESS) {
        LogFileError(error, " while reading file ", path);
    } else {
        // A file shorter than 4 bytes fills only the low-order bytes.
        std::uint32_t number = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
                               static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
        if (!increment) {
            result = static_cast<std::int32_t>(number);
        } else if (number >= 0x7FFFFFFFu) {
            // One more would store a negative number, and every later draw
            // would fail on it: the counter stays where it is.
            LogMessage("Counter " + std::to_string(static_cast<std::int32_t>(number)) + " of file " + path +
                       " cannot grow past 2147483647, no number drawn");
        } else {
            number += 1;
            const unsigned char out[4] = {static_cast<unsigned char>(number), static_cast<unsigned char>(number >> 8),
                                          static_cast<unsigned char>(number >> 16),
                                          static_cast<unsigned char>(number >> 24)};
            if ((error = file.Seek(0, FILE_BEGIN)) != ERROR_SUCCESS)
                LogFileError(error, " on SetFilePointer() for file ", path);
            else if ((error = file.Write(out, sizeof out)) != ERROR_SUCCESS)
                LogFileError(error, " while writing file ", path);
            else
                result = static_cast<std::int32_t>(number);
        }
    }
    file.Unlock(0, 4);
    return result;
}
