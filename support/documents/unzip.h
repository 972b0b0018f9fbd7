// Reading ZIP archives: a small handle-based layer over minizip's unzip
// functions, and the texts of the ZIP result codes that the reading and the
// writing side share.
#pragma once

#include "platform/base/time.h"
#include "platform/base/winerror.h"

#include <atomic>
#include <cstdint>
#include <string>

using ZRESULT = platform::DWORD;

enum : ZRESULT {
    ZR_OK = 0,
    ZR_NODUPH = 0x100,        // "Culdn't duplicate handle"
    ZR_NOFILE = 0x200,        // "Couldn't create/open file"
    ZR_NOALLOC = 0x300,       // "Failed to allocate memory"
    ZR_WRITE = 0x400,         // "Error writing to file"
    ZR_NOTFOUND = 0x500,      // "File not found in the zipfile"
    ZR_MORE = 0x600,          // "Still more data to unzip"
    ZR_CORRUPT = 0x700,       // "Zipfile is corrupt or not a zipfile"
    ZR_READ = 0x800,          // "Error reading file"
    ZR_PASSWORD = 0x1000,     // wrong password (no text of its own)
    ZR_ARGS = 0x10000,        // "Caller: faulty arguments"
    ZR_NOTMMAP = 0x20000,
    ZR_MEMSIZE = 0x30000,
    ZR_FAILED = 0x40000,
    ZR_ENDED = 0x50000,
    ZR_MISSIZE = 0x60000,
    ZR_PARTIALUNZ = 0x70000,
    ZR_ZMODE = 0x80000,       // "Caller: mixing creation and opening of zip"
    ZR_NOTINITED = 0x1000000,
    ZR_SEEK = 0x2000000,
    ZR_NOCHANGE = 0x4000000,
    ZR_FLATE = 0x5000000,     // "Zip-bug: an internal error during flation"
};

// Windows file attributes of an entry.
enum : platform::DWORD {
    ZIP_ATTR_READONLY = 0x01,
    ZIP_ATTR_HIDDEN = 0x02,
    ZIP_ATTR_SYSTEM = 0x04,
    ZIP_ATTR_FOLDER = 0x10,
    ZIP_ATTR_ARCHIVE = 0x20,
};

// One entry of an archive, as GetZipItem fills it.
struct sZIPENTRY {
    int Index = 0;    // the entry's index; for index -1 the number of entries
    std::string Name; // the stored name, cleaned so that it stays inside the base folder
    platform::DWORD Attributes = 0;
    platform::FILETIME AccessTime, CreationTime, WriteTime; // UTC
    std::int64_t CompressedSize = 0;
    std::int64_t UncompressedSize = 0;
    // Beside what the programs read, for the checks of ExtractZipFileTo: the
    // name as the archive stores it, and whether the entry is a symbolic
    // link (Unix mode bits).
    std::string StoredName;
    bool SymLink = false;
};

class TUnzip;

// A ZIP handle: kind 1 an archive opened for reading (the writing side uses
// kind 2).
struct TZipHandle {
    int Flag = 0;
    TUnzip* Unzip = nullptr;
};
using HZIP = TZipHandle*;

// Unzip targets of UnzipItemEx.
enum : int {
    ZIP_HANDLE = 1,   // target is a platform::FileHandle*, length unused
    ZIP_FILENAME = 2, // target is a zero-terminated 1253 file name
    ZIP_MEMORY = 3,   // target is a memory block of the given length
};

// The last results of the reading and of the writing operations, one value
// each for the whole process; informative only.
extern std::atomic<ZRESULT> LastUnzipResult;
extern std::atomic<ZRESULT> LastZipResult;

// Opens an archive (1253 file name) for reading; none when the file cannot
// be opened as an archive (LastUnzipResult says why). password may be null.
HZIP OpenZipFile(const std::string& name, const char* password);
// Fills ze for entry index, or with index -1 puts the number of entries into
// ze->Index.
ZRESULT GetZipItem(HZIP hz, int index, sZIPENTRY* ze);
// An entry whose name ends in "/" (or "\") is a folder, whatever its
// attributes say. An entry's data must give exactly the size its headers
// claim: data that ends early, fails its checksum or cannot be inflated is
// ZR_FLATE, never data padded with zeros.
ZRESULT UnzipItemEx(HZIP hz, int index, void* target, unsigned length, int kind);
// Into a file named under the base folder (or an absolute name), replacing
// it; on failure the file made for it is removed again.
ZRESULT UnzipItem(HZIP hz, int index, const std::string& file);
// Into a memory block: ZR_MORE when the block is full and data remains; the
// next call goes on where this one stopped.
ZRESULT UnzipItem(HZIP hz, int index, void* buffer, unsigned size);
ZRESULT SetUnzipBaseDir(HZIP hz, const std::string& folder);
// Positions the archive on the entry of that name (at most 263
// characters; compared without regard to case when ignore_case is set):
// ZR_OK with its index and ze filled; ZR_NOTFOUND with index -1 and ze
// cleared but for its Index -1; ZR_ARGS for a null handle or name,
// ZR_ZMODE for a handle that is not a reader. An entry open for reading is
// closed first.
ZRESULT FindZipItem(HZIP hz, const char* name, bool ignore_case, int* index, sZIPENTRY* ze);
// Closes the archive and frees the handle.
ZRESULT CloseZip(HZIP hz);
bool IsUnzipHandle(HZIP hz);

// The text of a result code (code 1: of the writing side's last result);
// copies what fits with a terminating zero and returns the full length.
unsigned ZipResultText(ZRESULT code, char* buffer, unsigned size);
// The same as a string.
std::string ZipResultText(ZRESULT code);
