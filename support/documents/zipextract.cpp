/*
 * Unpacks archives in two ways: a whole archive into an existing folder, or one chosen entry into
 * a memory stream. The folder route walks the entries twice through one handle, first judging
 * names and adding up claimed sizes, then writing. The stream route keeps its archive handle open
 * between calls: a search leaves its position in index_, and the unpacking step reads that index,
 * so it may follow only a search that returned true. Failures come back as false with a text, in
 * error_text or through Message.
 */
#include "support/documents/zipextract.h"

#include "platform/fs/file.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "platform/base/text.h"
#include "support/text/charconv.h"

#include <algorithm>

namespace {

bool IsSlash(char c)
{
    return c == '/' || c == '\\';
}

// An archive entry that could put a file anywhere but under the target
// folder: an absolute name, a ".." part, or a symbolic link (writing
// through it later would leave the folder).
bool LeavesFolder(const sZIPENTRY& ze)
{
    // The stored name is tested because Name is already cleaned, so a ".." part would no longer
    // show in it.
    const std::string& name = ze.StoredName;
    if (ze.SymLink)
        return true;
    if (!name.empty() && IsSlash(name[0]))
        return true;
    // Catches drive forms such as "C:x" and "C:\x"; whatever the first character is, a colon in
    // second place is refused.
    if (name.size() >= 2 && name[1] == ':')
        return true;
    // Compares each part between slashes as a whole: "a/../b" gives "a", then ".." at 2 to 4 and
    // is refused, while "a..b" and "..." pass. After the last part start becomes size + 1, which
    // ends the loop before compare could throw for a position past the end.
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = start;
        while (end < name.size() && !IsSlash(name[end]))
            ++end;
        if (name.compare(start, end - start, "..") == 0 && end - start == 2)
            return true;
        start = end + 1;
    }
    return false;
}

// Handles closed on every path out of ExtractZipFileTo.
struct ZipCloser {
    HZIP hz;
    ~ZipCloser()
    {
        if (hz)
            CloseZip(hz);
    }
};

} // namespace

bool ExtractZipFileTo(const std::u16string& archive, const std::u16string& folder, std::string& error_text,
                      const cZIPLIMITS& limits)
{
    const std::string folder_name = WideToAnsi(folder);
    const std::string archive_name = WideToAnsi(archive);
    auto fail = [&](const std::string& message) {
        error_text = "ExtractZipFileTo: " + message;
        return false;
    };
    if (!platform::DirectoryExists(folder_name))
        return fail("Output folder " + folder_name + " does not exist!");
    ZipCloser zip{OpenZipFile(archive_name, nullptr)};
    if (!zip.hz)
        return fail("Could not open " + archive_name);
    if (ZRESULT r = SetUnzipBaseDir(zip.hz, folder_name))
        return fail("SetUnzipBaseDir error: " + ZipResultText(r));
    sZIPENTRY ze;
    if (ZRESULT r = GetZipItem(zip.hz, -1, &ze))
        return fail("GetZipItem error: " + ZipResultText(r));
    // Saved now because ze is filled again for each entry, which overwrites Index.
    const int count = ze.Index;

    // Every entry is checked before the first one is written, so that a
    // hostile archive leaves nothing behind.
    std::int64_t unpacked = 0;
    for (int i = 0; i < count; ++i) {
        if (ZRESULT r = GetZipItem(zip.hz, i, &ze))
            return fail("GetZipItem error: " + ZipResultText(r));
        if (LeavesFolder(ze))
            return fail("Entry " + ze.StoredName + " would be written outside " + folder_name);
        // Compares with what is left instead of adding first, so a huge claimed size cannot
        // overflow the sum. With MaxBytes 2147483648 and 2147483000 already counted, an entry of
        // 649 bytes is refused and one of 648 is accepted.
        if (ze.UncompressedSize < 0 || ze.UncompressedSize > limits.MaxBytes - unpacked)
            return fail("The entries of " + archive_name + " unpack to more than " +
                        std::to_string(limits.MaxBytes) + " bytes");
        unpacked += ze.UncompressedSize;
    }
    std::uint64_t packed = 0;
    platform::FileHandle packed_file;
    // The archive is opened for its size only once the total passes the floor, and failing to open
    // or measure it refuses the archive too. 3000000 bytes out of a 20000 byte archive is a ratio
    // of 150, over the default 100. The max with 1 prevents a division by zero.
    if (unpacked > limits.RatioFloorBytes &&
        (packed_file.Open(archive_name, platform::GENERIC_READ, platform::FILE_SHARE_READ,
                          platform::OPEN_EXISTING) != 0 ||
         packed_file.GetSize(packed) != 0 ||
         unpacked / static_cast<std::int64_t>(std::max<std::uint64_t>(packed, 1)) >= limits.MaxRatio))
        return fail("The entries of " + archive_name + " unpack to " + std::to_string(unpacked) +
                    " bytes, more than " + std::to_string(limits.MaxRatio) + " times its size of " +
                    std::to_string(packed) + " bytes");

    std::string base = folder_name;
    if (base.empty() || !IsSlash(base.back()))
        base += '/';
    for (int i = 0; i < count; ++i) {
        if (ZRESULT r = GetZipItem(zip.hz, i, &ze))
            return fail("GetZipItem error: " + ZipResultText(r));
        // Folders are made by UnzipItem; an empty file is created directly,
        // with the folders it sits in.
        if (ze.UncompressedSize != 0 || (ze.Attributes & ZIP_ATTR_FOLDER)) {
            if (ZRESULT r = UnzipItem(zip.hz, i, ze.Name))
                return fail("UnzipItem error for " + ze.Name + ": " + ZipResultText(r));
            continue;
        }
        std::string path = base + ze.Name;
        // One character replaces another, so base.size() still marks where the entry's own name
        // begins.
        for (char& c : path) {
            if (c == '\\')
                c = '/';
        }
        const std::size_t slash = path.find_last_of('/');
        // Only a slash within the entry's name calls for folders. With base "out/", "a.txt" has
        // its last slash at 3, below 4, and needs none; "sub/a.txt" has it at 7 and makes
        // "out/sub".
        if (slash != std::string::npos && slash >= base.size())
            platform::ForceDirectories(path.substr(0, slash));
        platform::FileHandle empty;
        if (platform::DWORD err = empty.Open(path, platform::GENERIC_WRITE, 0, platform::CREATE_ALWAYS))
            return fail("CreateFile(UnzipItem) error: " + std::to_string(err));
    }
    return true;
}

// --- cZIP ---------------------------------------------------------------------

cZIP::cZIP(const std::string& file_name) : file_name_(file_name) {}

cZIP::~cZIP()
{
    Close();
}

// Clearing the handle makes a second call harmless and lets the next FindItem open the archive
// again.
void cZIP::Close()
{
    if (handle_) {
        CloseZip(handle_);
        handle_ = nullptr;
    }
}

void cZIP::Message(const std::string& text)
{
    message_.str(text);
    // str() leaves the write position at the start, so it is moved to the end for anything
    // streamed in later to append instead of overwriting.
    message_.seekp(0, std::ios::end);
}

// Reuses a handle left open by an earlier search, but drops it when an entry cannot be read.
// Without a match it returns false, sets no message and leaves index_ equal to the entry count.
bool cZIP::FindItem(const std::string& name)
{
    if (!handle_) {
        handle_ = OpenZipFile(file_name_, nullptr);
        if (!handle_) {
            Message("Could not open received ZIP file");
            return false;
        }
    }
    sZIPENTRY ze;
    if (ZRESULT r = GetZipItem(handle_, -1, &ze)) {
        Message("GetZipItem(-1) error: " + ZipResultText(r));
        Close();
        return false;
    }
    const int count = ze.Index;
    // Text before the star is ignored: "*.xml" and "a*.xml" both look for the ending ".XML". A
    // lone "*" leaves an empty ending, which the first entry matches.
    const std::size_t star = name.find('*');
    const std::string wanted = platform::AnsiUpperCase(star == std::string::npos ? name : name.substr(star + 1));
    for (index_ = 0; index_ < count; ++index_) {
        if (ZRESULT r = GetZipItem(handle_, index_, &ze)) {
            Message("GetZipItem(" + std::to_string(index_) + ") error: " + ZipResultText(r));
            Close();
            return false;
        }
        const std::string entry = platform::AnsiUpperCase(ze.Name);
        // The length test must come first, since the unsigned subtraction would wrap for an entry
        // shorter than the ending.
        const bool match = star == std::string::npos
                               ? entry == wanted
                               : entry.size() >= wanted.size() &&
                                     entry.compare(entry.size() - wanted.size(), wanted.size(), wanted) == 0;
        if (match)
            return true;
    }
    return false;
}

bool cZIP::UnzipTo(platform::TMemoryStream& stream)
{
    const std::string at = "(" + std::to_string(index_) + ")";
    if (index_ < 0) {
        Message("GetZipItem" + at + " index error");
        return false;
    }
    sZIPENTRY ze;
    if (ZRESULT r = GetZipItem(handle_, index_, &ze)) {
        Message("GetZipItem" + at + " error: " + ZipResultText(r));
        return false;
    }
    if (ze.UncompressedSize < 0) {
        Message("GetZipItem" + at + " error: unknown item size");
        return false;
    }
    if (ze.UncompressedSize == 0) {
        stream.Clear();
        return true;
    }
    // This bound also keeps the cast of piece to unsigned below from losing bits.
    if (ze.UncompressedSize > 0x7FFFFFFF) {
        Message("ms->SetSize(" + std::to_string(ze.UncompressedSize) +
                ") error: the entry does not fit into a memory stream");
        return false;
    }
    // The headers only claim the size: the stream grows with what the data
    // gives, so an entry that claims gigabytes over a few bytes of data
    // takes no more memory than those give. The last piece ends at the
    // claimed size, where the data must end too.
    const std::int64_t claimed = ze.UncompressedSize;
    std::int64_t have = 0;
    stream.Clear();
    for (;;) {
        // Starts at 64 KB and then doubles what is there, up to the claim: 200000 bytes are read
        // as 65536, 65536 and 68928.
        const std::int64_t piece = std::min(claimed - have, std::max<std::int64_t>(have, 65536));
        try {
            stream.SetSize(have + piece);
        } catch (const std::exception& e) {
            stream.Clear();
            Message("ms->SetSize(" + std::to_string(have + piece) + ") error: " + e.what());
            return false;
        }
        // Each call goes on where the last one stopped, so the pieces must be requested in order
        // and placed end to end. Memory() is asked for anew after each SetSize.
        const ZRESULT r = UnzipItem(handle_, index_, stream.Memory() + have, static_cast<unsigned>(piece));
        have += piece;
        // ZR_MORE means the block was filled, which is why have can grow by the whole piece.
        if (r == ZR_MORE && have < claimed)
            continue;
        if (r != ZR_OK) {
            // ZR_MORE at the claimed size: the data holds more than claimed.
            stream.Clear();
            Message("UnzipItem" + at + " error: " + ZipResultText(r == ZR_MORE ? ZR_FLATE : r));
            return false;
        }
        return true;
    }
}
