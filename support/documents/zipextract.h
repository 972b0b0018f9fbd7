// Unpacking a whole archive into a folder, and taking one entry of a
// received archive into memory.
#pragma once

#include "platform/base/memstream.h"
#include "support/documents/unzip.h"

#include <sstream>
#include <string>

// Unpacks every entry of archive into folder. False with error_text
// ("ExtractZipFileTo: " and the reason) when the folder is missing, the
// archive does not open, an entry cannot be listed or written, or an entry
// would lead outside the folder (an absolute name, a ".." part or a
// symbolic link): such an archive is refused before anything is written.
bool ExtractZipFileTo(const std::u16string& archive, const std::u16string& folder, std::string& error_text);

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
