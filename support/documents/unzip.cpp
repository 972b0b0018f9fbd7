/*
 * Reads zip archives through minizip and hands entries out as header records, pieces of memory or
 * files on disk. OpenZipFile builds a TUnzip behind an HZIP. The reader calls on that handle pass
 * CheckReader first, go on to TUnzip and leave their outcome in LastUnzipResult through Result.
 * Inside, Get moves minizip to an entry and caches its headers, and extraction relies on that: Get
 * comes first, then the encryption check, then OpenData and ReadData, and last a close that
 * verifies the data. Only one entry's data can be open at a time, so most other calls on the
 * handle end a memory read in progress.
 */
#include "support/documents/unzip.h"

#include "platform/fs/file.h"
#include "platform/fs/fileops.h"
#include "platform/base/text.h"

#include <unzip.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <vector>

// This is one value for the whole program, not one per handle: a call on another handle or thread
// replaces it. The atomic keeps single reads and writes whole, but does not tie a value to a given
// call.
std::atomic<ZRESULT> LastUnzipResult{ZR_OK};
std::atomic<ZRESULT> LastZipResult{ZR_OK};

namespace {

constexpr unsigned kTransferSize = 16384;

// minizip reads the archive through these, from a handle opened as
// CreateFile would: for reading, others may read too.
voidpf ZCALLBACK ZipOpen(voidpf opaque, const void*, int)
{
    // The opaque pointer is the address of TUnzip's file_, already open, so handing it back makes
    // it the stream that the other callbacks receive. The name minizip passes is not needed.
    return opaque;
}

uLong ZCALLBACK ZipRead(voidpf, voidpf stream, void* buf, uLong size)
{
    std::size_t got = 0;
    // A failed read counts as zero bytes; minizip sees a short read and turns that into its own
    // error.
    if (static_cast<platform::FileHandle*>(stream)->Read(buf, size, &got) != 0)
        return 0;
    return static_cast<uLong>(got);
}

uLong ZCALLBACK ZipWrite(voidpf, voidpf, const void*, uLong)
{
    return 0;
}

ZPOS64_T ZCALLBACK ZipTell(voidpf, voidpf stream)
{
    std::uint64_t pos = 0;
    // Moving by 0 from the current place changes nothing and yields the position.
    if (static_cast<platform::FileHandle*>(stream)->Seek(0, platform::FILE_CURRENT, &pos) != 0)
        return static_cast<ZPOS64_T>(-1);
    return pos;
}

long ZCALLBACK ZipSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    platform::DWORD method = origin == ZLIB_FILEFUNC_SEEK_CUR   ? platform::FILE_CURRENT
                             : origin == ZLIB_FILEFUNC_SEEK_END ? platform::FILE_END
                                                                : platform::FILE_BEGIN;
    // minizip passes an unsigned offset; the cast to a signed one restores a negative distance
    // that was wrapped on the way in.
    return static_cast<platform::FileHandle*>(stream)->Seek(static_cast<std::int64_t>(offset), method) == 0 ? 0 : -1;
}

int ZCALLBACK ZipClose(voidpf, voidpf)
{
    return 0; // the handle belongs to TUnzip
}

int ZCALLBACK ZipError(voidpf, voidpf)
{
    return 0;
}

bool IsSlash(char c)
{
    return c == '/' || c == '\\';
}

bool StartsWith(const std::string& s, const char* prefix)
{
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// Names as archives store them, reduced until no part of them leads out of
// the base folder: drive prefixes, leading slashes and everything up to a
// "..".
std::string CleanName(std::string name)
{
    // Passes repeat until one changes nothing, because a removal can expose another prefix:
    // "a/../C:/x" becomes "C:/x" in the first pass and "x" in the second. A pass can only shorten
    // the name, so the loop ends.
    for (;;) {
        const std::string before = name;
        if (name.size() >= 2 && name[1] == ':')
            name.erase(0, 2);
        if (!name.empty() && IsSlash(name[0]))
            name.erase(0, 1);
        std::size_t cut = std::string::npos;
        for (const char* up : {"\\..\\", "\\../", "/../", "/..\\"}) {
            std::size_t at = name.find(up);
            if (at != std::string::npos && (cut == std::string::npos || at < cut))
                cut = at;
        }
        // The cut is the earliest match of the four patterns, and each is four characters long.
        // "a/../b.txt" has it at 1, so five characters go and "b.txt" is left. Later matches wait
        // for the next pass.
        if (cut != std::string::npos)
            name.erase(0, cut + 4);
        if (StartsWith(name, "../") || StartsWith(name, "..\\"))
            name.erase(0, 3);
        if (name == before)
            return name;
    }
}

// A DOS date and time are local time.
platform::FILETIME FileTimeFromDos(unsigned date, unsigned time)
{
    // The date packs years since 1980, month and day into 7, 4 and 5 bits; the time packs hours,
    // minutes and two-second steps into 5, 6 and 5. Date 0x5821 gives 44, 1, 1, which is 1 January
    // 2024, and time 0x6B2F gives 13, 25, 15, which is 13:25:30.
    std::tm tm{};
    tm.tm_year = static_cast<int>((date >> 9) & 0x7F) + 80;
    tm.tm_mon = static_cast<int>((date >> 5) & 0x0F) - 1;
    tm.tm_mday = static_cast<int>(date & 0x1F);
    tm.tm_hour = static_cast<int>((time >> 11) & 0x1F);
    tm.tm_min = static_cast<int>((time >> 5) & 0x3F);
    tm.tm_sec = static_cast<int>(time & 0x1F) * 2;
    // A negative value makes mktime work out for itself whether summer time applied on that date.
    tm.tm_isdst = -1;
    std::time_t t = std::mktime(&tm);
    // A date that mktime cannot represent gives a zero FILETIME instead of an error, so a bad
    // timestamp does not stop the entry from being read.
    if (t == static_cast<std::time_t>(-1))
        return platform::FILETIME{};
    return platform::FileTimeFromTimeT(t);
}

// Records the outcome and passes it on, so that a function of the handle layer can store and
// return it in one statement.
ZRESULT Result(ZRESULT r)
{
    LastUnzipResult = r;
    return r;
}

} // namespace

// Holds one open archive together with the place minizip stands on, the last headers read and any
// entry being read in pieces. These fields depend on each other from call to call and no lock
// guards them, so one handle must not be used by two threads at once.
class TUnzip {
public:
    // No password is kept: an encrypted entry answers ZR_PASSWORD whatever
    // the caller gave (see Encrypted).
    TUnzip()
    {
        // The error_code form does not throw for a missing current folder. In that case base_
        // stays empty and relative names are used as they are.
        std::error_code ec;
        const std::filesystem::path cwd = std::filesystem::current_path(ec);
        if (!ec)
            SetBase(platform::Utf8ToCp1253(cwd.string()));
    }
    ~TUnzip()
    {
        // The entry is closed before its archive. file_ is a member and outlives this body, so it
        // is still there for the callbacks while unzClose runs.
        CloseEntry();
        if (archive_)
            unzClose(archive_);
    }
    // minizip keeps the address of file_ as its stream, so a copied or moved object would share or
    // lose that link.
    TUnzip(const TUnzip&) = delete;
    TUnzip& operator=(const TUnzip&) = delete;

    ZRESULT Open(const std::string& name)
    {
        if (file_.Open(name, platform::GENERIC_READ, platform::FILE_SHARE_READ, platform::OPEN_EXISTING) != 0)
            return ZR_NOFILE;
        zlib_filefunc64_def io{};
        io.zopen64_file = ZipOpen;
        io.zread_file = ZipRead;
        io.zwrite_file = ZipWrite;
        io.ztell64_file = ZipTell;
        io.zseek64_file = ZipSeek;
        io.zclose_file = ZipClose;
        io.zerror_file = ZipError;
        io.opaque = &file_;
        // minizip copies the callback table, so the local io may go out of scope. If a later step
        // fails, archive_ stays set and the destructor closes it.
        archive_ = unzOpen2_64(name.c_str(), &io);
        if (!archive_)
            return ZR_NOFILE;
        unz_global_info64 info;
        if (unzGetGlobalInfo64(archive_, &info) != UNZ_OK)
            return ZR_NOFILE;
        count_ = static_cast<int>(info.number_entry);
        return ZR_OK;
    }

    void SetBase(const std::string& folder)
    {
        // Target joins by plain concatenation, so base_ has to end in a slash: "out" becomes
        // "out/", while "out/" stays as it is. An empty folder becomes "/".
        base_ = folder;
        if (base_.empty() || !IsSlash(base_.back()))
            base_ += '/';
    }

    ZRESULT Get(int index, sZIPENTRY* ze);
    ZRESULT Unzip(int index, void* target, unsigned length, int kind);
    void CloseEntry()
    {
        // Drops an entry that may be only partly read. The result of the close is ignored because
        // a checksum means nothing before the data has ended.
        if (open_entry_ >= 0) {
            unzCloseCurrentFile(archive_);
            open_entry_ = -1;
        }
    }

private:
    ZRESULT GoTo(int index);
    ZRESULT UnzipToMemory(int index, void* buffer, unsigned size);
    // Folders and files named in entries live under the base folder unless
    // the name is absolute.
    std::string Target(const std::string& name) const
    {
        // With base "out/", the name "docs\a.txt" gives "out/docs/a.txt", while "C:\a.txt" counts
        // as absolute and gives "C:/a.txt". Only the separators of the name are changed, not those
        // of the base.
        std::string path = name;
        for (char& c : path) {
            if (c == '\\')
                c = '/';
        }
        const bool absolute = (!name.empty() && IsSlash(name[0])) || (name.size() >= 2 && name[1] == ':');
        return absolute ? path : base_ + path;
    }
    // Debian's minizip is built without decryption, so an encrypted entry
    // cannot be read with any password: it answers as a wrong password.
    bool Encrypted() const { return (current_flag_ & 1) != 0; }

    // Opens the data of the entry Get fetched last, counting what it gives
    // against what its headers claim.
    bool OpenData()
    {
        // minizip opens whichever entry it stands on, and the claimed size comes from cached_, so
        // Get must have succeeded for the wanted index just before.
        if (unzOpenCurrentFile(archive_) != UNZ_OK)
            return false;
        claimed_ = cached_.UncompressedSize;
        produced_ = 0;
        return true;
    }
    // Reads the next piece of the open entry; -1 on an inflate or read
    // error. minizip never gives more than the headers claim.
    int ReadData(void* buffer, unsigned size)
    {
        const int n = unzReadCurrentFile(archive_, buffer, size);
        if (n > 0)
            produced_ += n;
        return n;
    }
    // The data has ended: it must have given all the headers claim. minizip
    // checks the CRC only then, and would otherwise end a short entry
    // without a word.
    bool DataComplete() const { return produced_ == claimed_; }

    platform::FileHandle file_;
    unzFile archive_ = nullptr;
    int count_ = 0;
    // -1 means the place is unknown, and GoTo then starts again from the first entry.
    int position_ = -1;  // the entry minizip stands on
    // -1 means no entry's data is open. UnzipToMemory compares this with the wanted index to tell
    // a continued read from a new one.
    int open_entry_ = -1;
    std::int64_t claimed_ = 0;  // the open entry's size as its headers claim it
    std::int64_t produced_ = 0; // what its data has given so far
    sZIPENTRY cached_;
    // Tells which entry cached_ and current_flag_ describe; Get sets the three together, and -1
    // means nothing is cached yet.
    int cached_index_ = -1;
    unsigned long current_flag_ = 0;
    std::vector<char> transfer_;
    std::string base_;
};

ZRESULT TUnzip::GoTo(int index)
{
    // minizip can only step forward through the directory, so an earlier entry means starting
    // over: from 5 to 3 takes a jump to the first and three steps. Walking the indexes in rising
    // order costs one step each.
    if (index < position_ || position_ < 0) {
        if (unzGoToFirstFile(archive_) != UNZ_OK)
            return ZR_CORRUPT;
        position_ = 0;
    }
    while (position_ < index) {
        if (unzGoToNextFile(archive_) != UNZ_OK) {
            // After a failed step the place is no longer known; -1 forces the next call to start
            // from the first entry.
            position_ = -1;
            return ZR_CORRUPT;
        }
        ++position_;
    }
    return ZR_OK;
}

ZRESULT TUnzip::Get(int index, sZIPENTRY* ze)
{
    // Reading headers moves minizip and opens the entry for its local header, so data still open
    // has to go first. A caller that asks for an entry halfway through a memory read makes the
    // next read start from the beginning.
    CloseEntry();
    if (index < -1 || index >= count_)
        return ZR_ARGS;
    if (index == cached_index_ && index != -1) {
        *ze = cached_;
        return ZR_OK;
    }
    // Index -1 asks about the archive as a whole: the record comes back empty except for Index,
    // which holds the number of entries. FindZipItem takes its loop limit from here.
    if (index == -1) {
        *ze = sZIPENTRY{};
        ze->Index = count_;
        return ZR_OK;
    }
    if (ZRESULT r = GoTo(index))
        return r;

    unz_file_info64 info;
    // The first call only learns the length of the name; the second fills a buffer of that length
    // plus one for the terminating zero.
    if (unzGetCurrentFileInfo64(archive_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return ZR_CORRUPT;
    std::vector<char> name(info.size_filename + 1);
    if (unzGetCurrentFileInfo64(archive_, &info, name.data(), static_cast<uLong>(name.size()), nullptr, 0, nullptr,
                                0) != UNZ_OK)
        return ZR_CORRUPT;

    // The local header's extra field carries all three Unix times; the
    // central directory keeps only the write time.
    std::vector<unsigned char> extra;
    // The local extra field can be read only while the entry is open. The last argument opens it
    // raw, since the header is wanted here and not the inflated data.
    if (unzOpenCurrentFile2(archive_, nullptr, nullptr, 1) != UNZ_OK)
        return ZR_READ;
    int extra_size = unzGetLocalExtrafield(archive_, nullptr, 0);
    if (extra_size > 0) {
        extra.resize(static_cast<std::size_t>(extra_size));
        if (unzGetLocalExtrafield(archive_, extra.data(), static_cast<unsigned>(extra.size())) != extra_size) {
            unzCloseCurrentFile(archive_);
            return ZR_READ;
        }
    }
    unzCloseCurrentFile(archive_);

    sZIPENTRY e;
    e.Index = index;
    e.StoredName.assign(name.data(), info.size_filename);
    // Bit 11: the name is UTF-8 (as Linux and newer Windows tools write
    // non-ASCII names); the system's names are 1253.
    if (info.flag & 0x800)
        e.StoredName = platform::Utf8ToCp1253(e.StoredName);
    e.Name = CleanName(e.StoredName);

    // The high byte of the version tells which system made the entry, and that decides how the
    // attributes are read. The hosts listed below use the low DOS bits; for others the high 16
    // bits are taken as a Unix mode. Mode 0100444 lacks the owner's write bit 0200 and so becomes
    // read-only, while 0100644 does not.
    const unsigned host = static_cast<unsigned>(info.version >> 8) & 0xFF;
    const unsigned long ext = info.external_fa;
    bool folder = ext & 0x40000000;
    bool readonly = !(ext & 0x00800000);
    bool hidden = false, system = false, archive = true;
    if (host == 0 || host == 7 || host == 11 || host == 14) {
        readonly = ext & 0x01;
        hidden = ext & 0x02;
        system = ext & 0x04;
        folder = ext & 0x10;
        archive = ext & 0x20;
    } else {
        e.SymLink = ((ext >> 16) & 0170000) == 0120000;
    }
    // Many tools mark a folder by the "/" that ends its name alone, with
    // no folder attribute.
    if (!e.StoredName.empty() && IsSlash(e.StoredName.back()))
        folder = true;
    e.Attributes = 0;
    if (folder)
        e.Attributes |= ZIP_ATTR_FOLDER;
    if (archive)
        e.Attributes |= ZIP_ATTR_ARCHIVE;
    if (hidden)
        e.Attributes |= ZIP_ATTR_HIDDEN;
    if (readonly)
        e.Attributes |= ZIP_ATTR_READONLY;
    if (system)
        e.Attributes |= ZIP_ATTR_SYSTEM;

    // The DOS time serves as the default for all three times; the loop below replaces those the
    // extra field supplies.
    const platform::FILETIME dos = FileTimeFromDos(info.dosDate >> 16, info.dosDate & 0xFFFF);
    e.AccessTime = e.CreationTime = e.WriteTime = dos;
    // The extra field is a chain of blocks, each with a two-byte tag and a two-byte size, low byte
    // first, followed by that many bytes. Unknown blocks are stepped over by 4 + size, and the
    // condition makes sure the four header bytes can be read.
    for (std::size_t pos = 0; pos + 4 < extra.size();) {
        const unsigned tag = extra[pos] | (extra[pos + 1] << 8);
        const std::size_t size = extra[pos + 2] | (extra[pos + 3] << 8);
        if (tag == 0x5455) { // "UT"
            // The end is held to the bytes really present, whatever size the block claims. A flags
            // byte comes first, then four bytes for each time in the order write, access,
            // creation. With flags 3 but a size of 5 there is room for one time: the write time is
            // set and the access time keeps the DOS value.
            const std::size_t end = std::min(extra.size(), pos + 4 + size);
            std::size_t p = pos + 5;
            const unsigned flags = pos + 4 < end ? extra[pos + 4] : 0;
            auto next = [&](platform::FILETIME& out) {
                if (p + 4 <= end) {
                    out = platform::FileTimeFromTimeT(static_cast<std::uint32_t>(extra[p]) | (extra[p + 1] << 8) |
                                                      (extra[p + 2] << 16) |
                                                      (static_cast<std::uint32_t>(extra[p + 3]) << 24));
                }
                p += 4;
            };
            if (flags & 1)
                next(e.WriteTime);
            if (flags & 2)
                next(e.AccessTime);
            if (flags & 4)
                next(e.CreationTime);
            break;
        }
        pos += 4 + size;
    }
    e.CompressedSize = static_cast<std::int64_t>(info.compressed_size);
    e.UncompressedSize = static_cast<std::int64_t>(info.uncompressed_size);
    current_flag_ = info.flag;

    // Keeping the record lets an extraction right after a Get or a search go ahead without reading
    // the headers again.
    cached_ = e;
    cached_index_ = index;
    *ze = e;
    return ZR_OK;
}

// Gives an entry in pieces over repeated calls with the same index. With a buffer of 16384, an
// entry of 40000 bytes answers ZR_MORE twice and then ZR_OK with the last 7232. The count of bytes
// is not returned, so the caller works out the last piece from UncompressedSize.
ZRESULT TUnzip::UnzipToMemory(int index, void* buffer, unsigned size)
{
    if (index < 0 || (!buffer && size > 0))
        return ZR_ARGS;
    if (open_entry_ != index) {
        CloseEntry();
        sZIPENTRY ze;
        if (ZRESULT r = Get(index, &ze))
            return r;
        if (Encrypted())
            return ZR_PASSWORD;
        if (!OpenData())
            return ZR_FLATE;
        open_entry_ = index;
    }
    const int n = ReadData(buffer, size);
    if (n < 0) {
        CloseEntry();
        return ZR_FLATE;
    }
    // A full buffer alone does not mean that more follows: an entry of 32768 bytes fills the
    // second buffer of 16384 exactly, and unzeof then lets that call finish with ZR_OK.
    if (static_cast<unsigned>(n) == size && size > 0 && !unzeof(archive_))
        return ZR_MORE;
    // The close reports a CRC mismatch, so its result counts here. open_entry_ is cleared whatever
    // it says, and the next call for this index starts anew.
    const int closed = unzCloseCurrentFile(archive_);
    open_entry_ = -1;
    if (closed != UNZ_OK || !DataComplete())
        return ZR_FLATE; // the data did not match its checksum, or ended early
    return ZR_OK;
}

ZRESULT TUnzip::Unzip(int index, void* target, unsigned length, int kind)
{
    // This must come before CloseEntry, which would end the read that UnzipToMemory is to
    // continue.
    if (kind == ZIP_MEMORY)
        return UnzipToMemory(index, target, length);
    CloseEntry();
    if (index < 0 || index >= count_ || !target || (kind != ZIP_HANDLE && kind != ZIP_FILENAME))
        return ZR_ARGS;
    sZIPENTRY ze;
    if (ZRESULT r = Get(index, &ze))
        return r;

    // A folder has no data: by name it is created, and for a handle nothing is written, yet both
    // answer ZR_OK.
    if (ze.Attributes & ZIP_ATTR_FOLDER) {
        if (kind == ZIP_FILENAME)
            platform::ForceDirectories(Target(static_cast<const char*>(target)));
        return ZR_OK;
    }

    // Checked before the output is opened, because CREATE_ALWAYS would empty a file already there
    // for an entry that cannot be read.
    if (Encrypted())
        return ZR_PASSWORD;

    platform::FileHandle own;
    platform::FileHandle* out = static_cast<platform::FileHandle*>(target);
    std::string path;
    if (kind == ZIP_FILENAME) {
        path = Target(static_cast<const char*>(target));
        const std::size_t slash = path.find_last_of('/');
        // A slash at position 0, as in "/a.txt", leaves only the root as parent, and there is
        // nothing to create.
        if (slash != std::string::npos && slash > 0)
            platform::ForceDirectories(path.substr(0, slash));
        if (own.Open(path, platform::GENERIC_WRITE, 0, platform::CREATE_ALWAYS,
                     (ze.Attributes & ~ZIP_ATTR_FOLDER) | platform::FILE_ATTRIBUTE_NORMAL) != 0)
            return ZR_NOFILE;
        out = &own;
    }

    ZRESULT result = ZR_OK;
    if (OpenData()) {
        open_entry_ = index;
        // The buffer is made on the first extraction and kept for later ones on this handle.
        if (transfer_.empty())
            transfer_.resize(kTransferSize);
        for (;;) {
            const int n = ReadData(transfer_.data(), kTransferSize);
            if (n < 0) {
                result = ZR_FLATE;
                break;
            }
            if (n == 0)
                break;
            if (out->Write(transfer_.data(), static_cast<std::size_t>(n)) != 0) {
                result = ZR_WRITE;
                break;
            }
        }
        const int closed = unzCloseCurrentFile(archive_);
        open_entry_ = -1;
        // An earlier read or write error is kept; the close and the size are judged only when the
        // loop reached the end of the data.
        if (result == ZR_OK && (closed != UNZ_OK || !DataComplete()))
            result = ZR_FLATE; // the data did not match its checksum, or ended early
    } else {
        result = ZR_FLATE;
    }
    if (result == ZR_OK) {
        // Set after the last write, since a write would move the file's time again. This applies
        // to a handle passed in by the caller too; on failure such a handle keeps whatever was
        // already written.
        out->SetFileTime(&ze.CreationTime, &ze.AccessTime, &ze.WriteTime);
    } else if (kind == ZIP_FILENAME) {
        // A file made here holds part of an entry at best: it goes, so that
        // nobody takes it for the whole.
        own.Close();
        platform::DeleteFile(path);
    }
    return result;
}

// --- The handle layer ---------------------------------------------------------

HZIP OpenZipFile(const std::string& name, const char*)
{
    // Until the handle exists the unique_ptr owns the reader, so a failed Open or a throwing new
    // frees it. The caller gets only nullptr and finds the reason in LastUnzipResult.
    auto unzip = std::make_unique<TUnzip>();
    if (ZRESULT r = unzip->Open(name)) {
        Result(r);
        return nullptr;
    }
    auto* hz = new TZipHandle;
    hz->Flag = 1;
    // From here on the handle owns the reader through a plain pointer, and CloseZip must be called
    // to free both.
    hz->Unzip = unzip.release();
    Result(ZR_OK);
    return hz;
}

namespace {

// Flag 1 marks a handle made by OpenZipFile; another value answers ZR_ZMODE, before hz->Unzip is
// touched.
ZRESULT CheckReader(HZIP hz)
{
    if (!hz)
        return ZR_ARGS;
    if (hz->Flag != 1)
        return ZR_ZMODE;
    return ZR_OK;
}

} // namespace

ZRESULT GetZipItem(HZIP hz, int index, sZIPENTRY* ze)
{
    if (ZRESULT r = CheckReader(hz))
        return Result(r);
    if (!ze)
        return Result(ZR_ARGS);
    return Result(hz->Unzip->Get(index, ze));
}

ZRESULT UnzipItemEx(HZIP hz, int index, void* target, unsigned length, int kind)
{
    if (ZRESULT r = CheckReader(hz))
        return Result(r);
    return Result(hz->Unzip->Unzip(index, target, length, kind));
}

ZRESULT UnzipItem(HZIP hz, int index, const std::string& file)
{
    // The cast only fits the shared void* parameter; for ZIP_FILENAME the target is read as a C
    // string and not written to.
    return UnzipItemEx(hz, index, const_cast<char*>(file.c_str()), 0, ZIP_FILENAME);
}

ZRESULT UnzipItem(HZIP hz, int index, void* buffer, unsigned size)
{
    return UnzipItemEx(hz, index, buffer, size, ZIP_MEMORY);
}

ZRESULT FindZipItem(HZIP hz, const char* name, bool ignore_case, int* index, sZIPENTRY* ze)
{
    if (ZRESULT r = CheckReader(hz))
        return Result(r);
    if (!name || !index || !ze || std::strlen(name) > 263)
        return Result(ZR_ARGS);
    sZIPENTRY count;
    if (ZRESULT r = hz->Unzip->Get(-1, &count))
        return Result(r);
    // Entries are read one by one and the first match wins, so of two entries with the same name
    // the lower index is returned. The match is against the cleaned name: an entry stored as
    // "/a.txt" is found as "a.txt". A header that cannot be read ends the search with its error.
    for (int i = 0; i < count.Index; ++i) {
        sZIPENTRY e;
        if (ZRESULT r = hz->Unzip->Get(i, &e))
            return Result(r);
        const bool same = ignore_case ? platform::AnsiCompareText(e.Name, name) == 0 : e.Name == name;
        if (same) {
            *index = i;
            *ze = e;
            return Result(ZR_OK);
        }
    }
    *index = -1;
    *ze = sZIPENTRY{};
    // Not found is told three ways: by the result, by *index and by this Index, all after the
    // record has been emptied.
    ze->Index = -1;
    return Result(ZR_NOTFOUND);
}

ZRESULT SetUnzipBaseDir(HZIP hz, const std::string& folder)
{
    if (ZRESULT r = CheckReader(hz))
        return Result(r);
    // Affects only later extractions with relative names; until then the base is the current
    // folder at the time the archive was opened.
    hz->Unzip->SetBase(folder);
    return Result(ZR_OK);
}

ZRESULT CloseZip(HZIP hz)
{
    if (ZRESULT r = CheckReader(hz))
        return Result(r);
    // The reader goes first because hz holds the only pointer to it. Afterwards hz must not be
    // used again, not even with IsUnzipHandle, which reads Flag.
    delete hz->Unzip;
    delete hz;
    return Result(ZR_OK);
}

bool IsUnzipHandle(HZIP hz)
{
    return hz && hz->Flag == 1;
}

// Returns the full length of the text without its zero, even when the buffer held less. "Success"
// with a size of 5 stores "Succ" and a zero and returns 7. A null buffer or a size of 0 stores
// nothing, which serves to ask for the length.
unsigned ZipResultText(ZRESULT code, char* buffer, unsigned size)
{
    if (code == 1)
        code = LastZipResult;
    const char* text;
    switch (code) {
    case ZR_OK: text = "Success"; break;
    case ZR_NODUPH: text = "Culdn't duplicate handle"; break;
    case ZR_NOFILE: text = "Couldn't create/open file"; break;
    case ZR_NOALLOC: text = "Failed to allocate memory"; break;
    case ZR_WRITE: text = "Error writing to file"; break;
    case ZR_NOTFOUND: text = "File not found in the zipfile"; break;
    case ZR_MORE: text = "Still more data to unzip"; break;
    case ZR_CORRUPT: text = "Zipfile is corrupt or not a zipfile"; break;
    case ZR_READ: text = "Error reading file"; break;
    case ZR_ARGS: text = "Caller: faulty arguments"; break;
    case ZR_NOTMMAP: text = "Caller: can only get memory of a memory zipfile"; break;
    case ZR_MEMSIZE: text = "Caller: not enough space allocated for memory zipfile"; break;
    case ZR_FAILED: text = "Caller: there was a previous error"; break;
    case ZR_ENDED: text = "Caller: additions to the zip have already been ended"; break;
    case ZR_MISSIZE: text = "Zip-bug: the anticipated size turned out wrong"; break;
    case ZR_PARTIALUNZ: text = "Caller: the file had already been partially unzipped"; break;
    case ZR_ZMODE: text = "Caller: mixing creation and opening of zip"; break;
    case ZR_NOTINITED: text = "Zip-bug: internal initialisation not completed"; break;
    case ZR_SEEK: text = "Zip-bug: trying to seek the unseekable"; break;
    case ZR_NOCHANGE: text = "Zip-bug: tried to change mind, but not allowed"; break;
    case ZR_FLATE: text = "Zip-bug: an internal error during flation"; break;
    default: text = "unknown zip result code"; break;
    }
    const unsigned length = static_cast<unsigned>(std::strlen(text));
    if (buffer && size > 0) {
        const unsigned n = length < size ? length : size - 1;
        std::memcpy(buffer, text, n);
        buffer[n] = 0;
    }
    return length;
}

std::string ZipResultText(ZRESULT code)
{
    // Each text in the switch is far shorter than 256 characters, so nothing is cut here.
    char buf[256];
    ZipResultText(code, buf, sizeof buf);
    return buf;
}
