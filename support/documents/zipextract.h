// Unpacking a whole archive into a folder, and taking one entry of a
// received archive into memory.
#pragma once

#include "platform/base/memstream.h"
#include "support/documents/unzip.h"

#include <cstdint>
#include <sstream>
#include <string>

// How much an archive may unpack to: at most MaxBytes in all, and, past
// RatioFloorBytes, at most MaxRatio times the archive's own size (a small
// archive of text may well pack tighter than that).
struct cZIPLIMITS {
    std::int64_t MaxBytes = std::int64_t{2048} << 20;
    std::int64_t MaxRatio = 100;
    std::int64_t RatioFloorBytes = std::int64_t{1} << 20;
};

// Unpacks every entry of archive into folder. False with error_text
// ("ExtractZipFileTo: " and the reason) when the folder is missing, the
// archive does not open, an entry cannot be listed or written, an entry
// would lead outside the folder (an absolute name, a ".." part or a
// symbolic link), or the entries' sizes together pass the limits: such an
// archive is refused before anything is written. (No entry gives more than
// its headers claim, so the claimed sizes bound what is written.)
bool ExtractZipFileTo(const std::u16string& archive, const std::u16string& folder, std::string& error_text,
                      const cZIPLIMITS& limits = {});

// Reader of one received archive (1253 file name); nothing is opened until
// the first FindItem.
class cZIP {
public:
    explicit cZIP(const std::string& file_name);
    ~cZIP();
    cZIP(const cZIP&) = delete;
    cZIP& operator=(const cZIP&) = delete;

    // Selects the first entry whose name is `name`, or with a "*" in it,
    // whose name ends with what follows the first "*"; case is ignored.
    bool FindItem(const std::string& name);
    // The selected entry's data, replacing the stream's content. The stream
    // grows with what the data gives, never to a size the headers merely
    // claim; on failure it is left empty.
    bool UnzipTo(platform::TMemoryStream& stream);
    // The last message (each one replaces the one before).
    std::string LastMessage() const { return message_.str(); }
    std::string GetErrorText() const { return LastMessage(); }

private:
    void Close();
    void Message(const std::string& text);

    std::string file_name_;
    HZIP handle_ = nullptr;
    int index_ = -1;
    std::ostringstream message_;
};
