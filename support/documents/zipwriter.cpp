// The archive writer over minizip, in a file or in a memory block of fixed
// capacity.
//
// Error texts of AppendFilesToZip (label "AppendFilesToZip"):
//   "CreateFile (ZIP) error: " <error>   the archive cannot be opened to size it
//   "CreateFile (entry) error: " <error> a source file cannot be opened
//   "Open ZIP failed"                    the archive does not open as a ZIP
//   "Create memory ZIP failed"           no memory for the rebuild
//   "GetZipItem(-1) error: " <message>   the entry count cannot be read
//   "GetZipItem(x) error: " <message>    an entry cannot be read
//   "UnzipItem error: " <message>        an old entry cannot be extracted
//   "ZipAdd error: " <message>           an old entry or a new file cannot be added
//   "CloseZip error: " <message>         the reader cannot be closed
//   "ZipGetMemory error: " <message>     the rebuilt archive cannot be finished
//   "CreateFile (write) error: " <error> "<archive>2" cannot be created
//   "WriteFile error: " <error>          "<archive>2" cannot be written whole
//   "MoveFileEx error " <error>          "<archive>2" cannot replace the archive
//   "Could not lock archive, error " <error>  another writer held it too long
#include "support/documents/zipwriter.h"

#include "platform/fs/file.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "platform/base/text.h"
#include "platform/base/time.h"
#include "support/documents/archive.h"
#include "support/documents/unzip.h"

#include <zip.h>
#include <zlib.h>

#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

unsigned ArchiveLockTimeoutMs = 60000;

namespace {

constexpr std::size_t kChunk = 65536;

// Entries whose names end so are compressed already and stored as they are.
bool IsStoredName(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    const std::string ext = platform::AnsiLowerCase(name.substr(dot));
    for (const char* stored : {".z", ".zip", ".zoo", ".arc", ".lzh", ".arj", ".gz", ".tgz"}) {
        if (ext == stored)
            return true;
    }
    return false;
}

// A local date and time as the ZIP headers keep it.
zip_fileinfo InfoAt(const platform::SYSTEMTIME& t)
{
    zip_fileinfo zi{};
    zi.tmz_date.tm_sec = t.wSecond;
    zi.tmz_date.tm_min = t.wMinute;
    zi.tmz_date.tm_hour = t.wHour;
    zi.tmz_date.tm_mday = t.wDay;
    zi.tmz_date.tm_mon = t.wMonth > 0 ? t.wMonth - 1 : 0;
    zi.tmz_date.tm_year = t.wYear;
    return zi;
}

// An archive being written, into a file or into a memory block that never
// grows beyond its capacity.
class cZIPWRITER {
public:
    cZIPWRITER() = default;
    ~cZIPWRITER()
    {
        if (zip_)
            zipClose(zip_, nullptr);
    }
    cZIPWRITER(const cZIPWRITER&) = delete;
    cZIPWRITER& operator=(const cZIPWRITER&) = delete;

    ZRESULT CreateInFile(const std::string& path)
    {
        if (file_.Open(path, platform::GENERIC_WRITE, 0, platform::CREATE_ALWAYS) != 0)
            return ZR_NOFILE;
        return Start(false);
    }

    // False when the memory cannot be had.
    ZRESULT CreateInMemory(std::size_t capacity)
    {
        try {
            memory_.reserve(capacity);
        } catch (const std::bad_alloc&) {
            return ZR_NOALLOC;
        }
        capacity_ = capacity;
        return Start(true);
    }

    ZRESULT AddFile(const std::string& name, const std::string& source)
    {
        platform::FileHandle in;
        if (in.Open(source, platform::GENERIC_READ, platform::FILE_SHARE_READ, platform::OPEN_EXISTING) != 0)
            return ZR_NOFILE;
        platform::FILETIME written, local;
        platform::SYSTEMTIME when = platform::GetLocalTime();
        if (in.GetFileTime(nullptr, nullptr, &written) == 0 && platform::FileTimeToLocalFileTime(written, local))
            platform::FileTimeToSystemTime(local, when);
        std::uint64_t size = 0;
        in.GetSize(size);
        if (ZRESULT r = Open(name, when, size))
            return r;
        std::vector<char> chunk(kChunk);
        for (;;) {
            std::size_t got = 0;
            if (in.Read(chunk.data(), chunk.size(), &got) != 0) {
                zipCloseFileInZip(zip_);
                return ZR_READ;
            }
            if (got == 0)
                break;
            if (int rc = zipWriteInFileInZip(zip_, chunk.data(), static_cast<unsigned>(got)); rc != ZIP_OK)
                return Failed(rc);
        }
        return Close();
    }

    ZRESULT AddMemory(const std::string& name, const char* data, std::size_t size)
    {
        if (ZRESULT r = Open(name, platform::GetLocalTime(), size))
            return r;
        for (std::size_t done = 0; done < size;) {
            const std::size_t n = size - done < kChunk ? size - done : kChunk;
            if (int rc = zipWriteInFileInZip(zip_, data + done, static_cast<unsigned>(n)); rc != ZIP_OK)
                return Failed(rc);
            done += n;
        }
        return Close();
    }

    // Writes the central directory; a memory archive's image is then whole.
    ZRESULT Finish()
    {
        const int rc = zipClose(zip_, nullptr);
        zip_ = nullptr;
        file_.Close();
        return rc == ZIP_OK ? ZR_OK : Code(rc);
    }

    const char* Image() const { return memory_.data(); }
    std::size_t ImageSize() const { return memory_.size(); }

private:
    ZRESULT Start(bool memory)
    {
        in_memory_ = memory;
        zlib_filefunc64_def io{};
        io.zopen64_file = [](voidpf opaque, const void*, int) -> voidpf { return opaque; };
        io.zread_file = [](voidpf, voidpf, void*, uLong) -> uLong { return 0; };
        io.zwrite_file = [](voidpf, voidpf stream, const void* buf, uLong size) -> uLong {
            return static_cast<cZIPWRITER*>(stream)->Write(buf, size);
        };
        io.ztell64_file = [](voidpf, voidpf stream) -> ZPOS64_T { return static_cast<cZIPWRITER*>(stream)->Tell(); };
        io.zseek64_file = [](voidpf, voidpf stream, ZPOS64_T offset, int origin) -> long {
            return static_cast<cZIPWRITER*>(stream)->Seek(offset, origin);
        };
        io.zclose_file = [](voidpf, voidpf) -> int { return 0; };
        io.zerror_file = [](voidpf, voidpf stream) -> int {
            return static_cast<cZIPWRITER*>(stream)->io_error_ != ZR_OK ? 1 : 0;
        };
        io.opaque = this;
        zip_ = zipOpen2_64("", APPEND_STATUS_CREATE, nullptr, &io);
        return zip_ ? ZR_OK : ZR_NOFILE;
    }

    ZRESULT Open(const std::string& name, const platform::SYSTEMTIME& when, std::uint64_t size)
    {
        const zip_fileinfo zi = InfoAt(when);
        const bool stored = IsStoredName(name);
        const int rc = zipOpenNewFileInZip3_64(zip_, name.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr,
                                               stored ? 0 : Z_DEFLATED, stored ? 0 : Z_DEFAULT_COMPRESSION, 0,
                                               -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0,
                                               size >= 0xFFFFFFFFu ? 1 : 0);
        return rc == ZIP_OK ? ZR_OK : Code(rc);
    }

    ZRESULT Close()
    {
        const int rc = zipCloseFileInZip(zip_);
        return rc == ZIP_OK ? ZR_OK : Code(rc);
    }

    ZRESULT Failed(int rc)
    {
        zipCloseFileInZip(zip_);
        return Code(rc);
    }

    // What a minizip result means: a failed write says why itself.
    ZRESULT Code(int rc) const
    {
        if (io_error_ != ZR_OK)
            return io_error_;
        switch (rc) {
        case ZIP_PARAMERROR: return ZR_ARGS;
        case ZIP_BADZIPFILE: return ZR_CORRUPT;
        case ZIP_INTERNALERROR: return ZR_FLATE;
        default: return ZR_WRITE;
        }
    }

    uLong Write(const void* buf, uLong size)
    {
        if (!in_memory_) {
            std::size_t written = 0;
            if (file_.Write(buf, size, &written) != 0) {
                io_error_ = ZR_WRITE;
                return static_cast<uLong>(written);
            }
            return size;
        }
        if (position_ + size > capacity_) {
            io_error_ = ZR_MEMSIZE;
            return 0;
        }
        if (position_ + size > memory_.size())
            memory_.resize(position_ + size);
        std::memcpy(memory_.data() + position_, buf, size);
        position_ += size;
        return size;
    }

    ZPOS64_T Tell()
    {
        if (in_memory_)
            return position_;
        std::uint64_t pos = 0;
        if (file_.Seek(0, platform::FILE_CURRENT, &pos) != 0)
            return static_cast<ZPOS64_T>(-1);
        return pos;
    }

    long Seek(ZPOS64_T offset, int origin)
    {
        if (!in_memory_) {
            const platform::DWORD method = origin == ZLIB_FILEFUNC_SEEK_CUR   ? platform::FILE_CURRENT
                                           : origin == ZLIB_FILEFUNC_SEEK_END ? platform::FILE_END
                                                                              : platform::FILE_BEGIN;
            return file_.Seek(static_cast<std::int64_t>(offset), method) == 0 ? 0 : -1;
        }
        std::uint64_t base = origin == ZLIB_FILEFUNC_SEEK_CUR ? position_
                             : origin == ZLIB_FILEFUNC_SEEK_END ? memory_.size()
                                                                : 0;
        if (base + offset > memory_.size())
            return -1;
        position_ = static_cast<std::size_t>(base + offset);
        return 0;
    }

    zipFile zip_ = nullptr;
    bool in_memory_ = false;
    platform::FileHandle file_;
    std::vector<char> memory_;
    std::size_t capacity_ = 0;
    std::size_t position_ = 0;
    ZRESULT io_error_ = ZR_OK;
};

std::string Narrow(const std::u16string& text)
{
    return platform::WideTo1253(text);
}

// The most one entry of the given name and size can take in an archive: its
// data stored, or deflated at worst a little larger than it is, and its
// local and central headers with their ZIP64 fields and a data descriptor.
constexpr std::uint64_t kEntryHeaders = 30 + 20 + 46 + 28 + 24;
// The archive's end records (ZIP64 ones too) and room to spare.
constexpr std::uint64_t kArchiveEnd = 22 + 56 + 20 + 1024;

std::uint64_t EntryBound(const std::string& name, std::uint64_t size)
{
    const std::uint64_t data =
        IsStoredName(name) ? size : size + (size >> 12) + (size >> 14) + (size >> 25) + 13;
    return data + kEntryHeaders + 2 * name.size();
}

bool Fail(std::string& error, const char* label, const std::string& text)
{
    error = std::string(label) + ": " + text;
    return false;
}

bool CreateUnlocked(const std::u16string& path, const ZipEntryMap& entries, std::string& error)
{
    cZIPWRITER zip;
    if (zip.CreateInFile(Narrow(path)) != ZR_OK)
        return Fail(error, "CreateZipFile", "Failed to create Zip: " + Narrow(path));
    for (const auto& [name, source] : entries) {
        if (ZRESULT r = zip.AddFile(Narrow(name), Narrow(source)))
            return Fail(error, "CreateZipFile", "Failed to add data in Zip: " + ZipResultText(r));
    }
    if (ZRESULT r = zip.Finish())
        return Fail(error, "CreateZipFile", "Failed to add data in Zip: " + ZipResultText(r));
    return true;
}

// The reader of the old archive, closed on every path.
struct cREADER {
    HZIP handle = nullptr;
    ~cREADER()
    {
        if (handle)
            CloseZip(handle);
    }
};

bool AppendUnlocked(const std::u16string& wide_path, const ZipEntryMap& entries, std::string& error)
{
    const char* label = "AppendFilesToZip";
    const std::string path = Narrow(wide_path);

    std::uint64_t old_size = 0;
    {
        platform::FileHandle archive;
        if (platform::DWORD err = archive.Open(path, platform::GENERIC_READ, platform::FILE_SHARE_READ,
                                               platform::OPEN_EXISTING))
            return Fail(error, label, "CreateFile (ZIP) error: " + std::to_string(err));
        archive.GetSize(old_size);
    }
    if (old_size == 0)
        return CreateUnlocked(wide_path, entries, error);

    std::uint64_t capacity = 0;
    for (const auto& [name, source_path] : entries) {
        platform::FileHandle source;
        if (platform::DWORD err = source.Open(Narrow(source_path), platform::GENERIC_READ, platform::FILE_SHARE_READ,
                                              platform::OPEN_EXISTING))
            return Fail(error, label, "CreateFile (entry) error: " + std::to_string(err));
        std::uint64_t size = 0;
        source.GetSize(size);
        capacity += EntryBound(Narrow(name), size);
    }

    cREADER reader;
    reader.handle = OpenZipFile(path, nullptr);
    if (!reader.handle)
        return Fail(error, label, "Open ZIP failed");
    sZIPENTRY count;
    if (ZRESULT r = GetZipItem(reader.handle, -1, &count))
        return Fail(error, label, "GetZipItem(-1) error: " + ZipResultText(r));
    // The old entries that stay, read first: the rebuilt archive is sized
    // from what every entry can take when it is written anew (the old
    // archive's size does not tell: its entries may have been stored, or
    // packed better than deflate packs them again).
    std::vector<std::pair<int, sZIPENTRY>> kept;
    for (int i = 0; i < count.Index; ++i) {
        sZIPENTRY item;
        if (ZRESULT r = GetZipItem(reader.handle, i, &item))
            return Fail(error, label, "GetZipItem(x) error: " + ZipResultText(r));
        if (entries.count(platform::WideFrom1253(item.Name)))
            continue; // replaced by a new file
        capacity += EntryBound(item.Name, static_cast<std::uint64_t>(item.UncompressedSize));
        kept.emplace_back(i, item);
    }
    capacity += kArchiveEnd;
    cZIPWRITER rebuilt;
    if (capacity > std::numeric_limits<std::size_t>::max() ||
        rebuilt.CreateInMemory(static_cast<std::size_t>(capacity)) != ZR_OK)
        return Fail(error, label, "Create memory ZIP failed");

    std::vector<char> buffer;
    for (const auto& [i, item] : kept) {
        const std::size_t size = static_cast<std::size_t>(item.UncompressedSize);
        try {
            if (buffer.size() < size)
                buffer.resize(size);
        } catch (const std::bad_alloc&) {
            return Fail(error, label, "UnzipItem error: " + ZipResultText(ZR_NOALLOC));
        }
        if (ZRESULT r = UnzipItem(reader.handle, i, buffer.data(), static_cast<unsigned>(size)))
            return Fail(error, label, "UnzipItem error: " + ZipResultText(r));
        if (ZRESULT r = rebuilt.AddMemory(item.Name, buffer.data(), size))
            return Fail(error, label, "ZipAdd error: " + ZipResultText(r));
    }
    const ZRESULT closed = CloseZip(reader.handle);
    reader.handle = nullptr;
    if (closed != ZR_OK)
        return Fail(error, label, "CloseZip error: " + ZipResultText(closed));
    std::vector<char>().swap(buffer);

    for (const auto& [name, source] : entries) {
        if (ZRESULT r = rebuilt.AddFile(Narrow(name), Narrow(source)))
            return Fail(error, label, "ZipAdd error: " + ZipResultText(r));
    }
    if (ZRESULT r = rebuilt.Finish())
        return Fail(error, label, "ZipGetMemory error: " + ZipResultText(r));

    // The whole new archive reaches the disk before it replaces the old one.
    const std::string temp = path + "2";
    {
        platform::FileHandle out;
        if (platform::DWORD err = out.Open(temp, platform::GENERIC_WRITE, 0, platform::CREATE_ALWAYS,
                                           platform::FILE_ATTRIBUTE_NORMAL | platform::FILE_FLAG_WRITE_THROUGH))
            return Fail(error, label, "CreateFile (write) error: " + std::to_string(err));
        platform::DWORD err = out.Write(rebuilt.Image(), rebuilt.ImageSize());
        if (err == 0)
            err = out.Flush();
        if (err != 0)
            return Fail(error, label, "WriteFile error: " + std::to_string(err));
    }
    if (platform::DWORD err = platform::MoveFileEx(temp, path,
                                                   platform::MOVEFILE_REPLACE_EXISTING |
                                                       platform::MOVEFILE_WRITE_THROUGH))
        return Fail(error, label, "MoveFileEx error " + std::to_string(err));
    return true;
}

bool LockFailed(std::string& error, const char* label, const cARCHIVELOCK& lock)
{
    return Fail(error, label, "Could not lock archive, error " + std::to_string(lock.Error()));
}

} // namespace

bool CreateZipFile(const std::u16string& path, const ZipEntryMap& entries, std::string& error)
{
    return CreateUnlocked(path, entries, error);
}

bool AddFilesToZip(const std::u16string& path, const ZipEntryMap& entries, std::string& error)
{
    const cARCHIVELOCK lock(Narrow(path), ArchiveLockTimeoutMs);
    return AddFilesToZip(lock, path, entries, error);
}

bool AddFilesToZip(const cARCHIVELOCK& held, const std::u16string& path, const ZipEntryMap& entries,
                   std::string& error)
{
    if (!held.Locked())
        return LockFailed(error, "AddFilesToZip", held);
    platform::FileInfo info;
    if (platform::GetFileAttributesEx(Narrow(path), info) != 0)
        return CreateUnlocked(path, entries, error);
    if (info.IsFolder())
        return Fail(error, "AddFilesToZip", "File is a directory: " + Narrow(path));
    return AppendUnlocked(path, entries, error);
}

bool AppendFilesToZip(const std::u16string& path, const ZipEntryMap& entries, std::string& error)
{
    const cARCHIVELOCK lock(Narrow(path), ArchiveLockTimeoutMs);
    return AppendFilesToZip(lock, path, entries, error);
}

bool AppendFilesToZip(const cARCHIVELOCK& held, const std::u16string& path, const ZipEntryMap& entries,
                      std::string& error)
{
    if (!held.Locked())
        return LockFailed(error, "AppendFilesToZip", held);
    return AppendUnlocked(path, entries, error);
}
