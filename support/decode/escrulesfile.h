// The rules of an escape definition file kept for the files that are
// stripped with it one after the other (a folder thread's jobs): the file
// is read and its rules indexed when they are first asked for, and again
// whenever the file has changed since (its size, its last write or its
// making: an edited file and one put in its place alike), so a change
// counts from the next file on, as when the file was read for every one.
// A holder belongs to one thread.
#pragma once

#include "platform/base/time.h"
#include "support/decode/escremoval.h"

#include <cstdint>
#include <memory>
#include <string>

class cESCFILE {
public:
    // The rules of the file at path (1253 text) as it is now; null when it
    // yields none (an empty path, a missing or unreadable file, no usable
    // line), which StripFile takes for "copy the data as it is".
    std::shared_ptr<const cESCRULES> Rules(const std::string& path);

    // How many times a file's rules were read and indexed.
    int Loads() const { return loads_; }

private:
    struct cSTAMP {
        bool Known = false;
        std::uint64_t Size = 0;
        std::uint64_t LastWrite = 0;
        std::uint64_t Made = 0;
        bool operator==(const cSTAMP&) const = default;
    };
    static cSTAMP StampOf(const std::string& path);

    std::string path_;
    cSTAMP stamp_;
    std::shared_ptr<const cESCRULES> rules_;
    int loads_ = 0;
};
