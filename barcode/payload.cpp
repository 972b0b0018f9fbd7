/*
 * Turns a data text into the bytes, and if needed the digits, that symbols carry. PackPayload
 * compresses through GzipBuffer and then scrambles through TeskMemHide; FrameCount must be given
 * the size of that result, not of the text, before MakeFrame cuts it. EncodeDigitGroups is applied
 * last, to a finished frame with its header. The binding to the parser library is shared by the
 * whole process and tried once.
 */
#include "barcode/payload.h"

#include "barcode/barlog.h"

#include "platform/fs/file.h"
#include "platform/fs/fileops.h"
#include "platform/fs/folders.h"
#include "platform/fs/fspath.h"
#include "platform/fs/tempfile.h"
#include "platform/proc/library.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

bool GzipBuffer(const std::string& data, std::string& out)
{
    platform::TTempFile temp;
    if (platform::GetTempFileName(platform::TempFolder(), "BAR", temp.Name) != 0) {
        temp.Name.clear();
        return false;
    }
    {
        gzFile gz = gzopen(platform::SysPath(temp.Name).c_str(), "wb9");
        if (!gz)
            return false;
        // gzwrite also returns 0 for an error, so empty data skips it. Such data fails the size
        // test further down, because even an empty gzip file has a header.
        const int taken = data.empty() ? 0 : gzwrite(gz, data.data(), static_cast<unsigned>(data.size()));
        // Closing writes out the last compressed bytes, so its result counts as much as the
        // write's, and it must come before the file is measured.
        const int closed = gzclose(gz);
        if (taken != static_cast<int>(data.size()) || closed != Z_OK)
            return false;
    }
    platform::FileHandle file;
    if (file.Open(temp.Name, platform::GENERIC_READ, platform::FILE_SHARE_READ, platform::OPEN_EXISTING) != 0)
        return false;
    std::uint64_t size = 0;
    // Equal size is refused too, since packing then gains nothing.
    if (file.GetSize(size) != 0 || size >= data.size())
        return false;
    std::string packed(static_cast<std::size_t>(size), '\0');
    std::size_t read = 0;
    if (file.Read(packed.data(), packed.size(), &read) != 0 || read != packed.size())
        return false;
    out = std::move(packed);
    return true;
}

namespace {

// The parser library's routine: (buffer, size, key) -> a new buffer of the
// same size from malloc, or null.
using TeskMemHideFn = void* (*)(const void* buffer, int size, const char* key);

struct cPARSERLIB {
    platform::Library library;
    TeskMemHideFn hide = nullptr;
    bool tried = false;
};

TeskMemHideFn BindTeskMemHide()
{
    // Static, so the library stays loaded and the returned pointer stays valid after the lock is
    // released.
    static cPARSERLIB lib;
    static std::mutex mutex;
    std::lock_guard<std::mutex> hold(mutex);
    if (!lib.tried) {
        // Set before the attempt, so a failure is final for the process and is logged once instead
        // of with each barcode.
        lib.tried = true;
        if (lib.library.Load("libteskparser.so") != 0) {
            BarLog("Could not load library teskparser: " + lib.library.LoadError() +
                   "; binary payloads are not scrambled");
        } else {
            lib.hide = lib.library.GetProc<TeskMemHideFn>("_TeskMemHide");
            if (!lib.hide)
                BarLog("Could not get proc. address for _TeskMemHide; binary payloads are not scrambled");
        }
    }
    return lib.hide;
}

} // namespace

bool TeskMemHide(const std::string& payload, const std::string& key, std::string& out)
{
    TeskMemHideFn hide = BindTeskMemHide();
    if (!hide || payload.empty())
        return false;
    void* scrambled = hide(payload.data(), static_cast<int>(payload.size()), key.c_str());
    if (!scrambled)
        return false;
    // Copied by length, because scrambled bytes may include zeros.
    out.assign(static_cast<const char*>(scrambled), payload.size());
    std::free(scrambled);
    return true;
}

bool PackPayload(const std::string& text, std::string& payload, bool scramble, const std::string& key)
{
    std::string packed;
    // Any failure to compress falls back to the plain text, so the payload is empty only when the
    // text is.
    payload = GzipBuffer(text, packed) && !packed.empty() ? std::move(packed) : text;
    if (!scramble)
        return false;
    std::string scrambled;
    if (!TeskMemHide(payload, key, scrambled))
        return false;
    // Replaced only on success: after a false result the payload is intact and unscrambled,
    // matching the flag that goes into the frame header.
    payload = std::move(scrambled);
    return true;
}

std::string MakeFrame(const std::string& payload, int k, int n, int frame_size, bool scrambled)
{
    std::string frame;
    // Frame 2 of 3 gives 0x23. Each number has four bits, hence the limit of 15.
    frame += static_cast<char>(((k & 0x0F) << 4) | (n & 0x0F));
    frame += static_cast<char>(scrambled ? 0x80 : 0x00);
    // With 1000 payload bytes and a frame size of 580, frame 2 starts at 580 and takes the
    // remaining 420.
    const std::size_t offset = static_cast<std::size_t>(k - 1) * static_cast<std::size_t>(frame_size);
    if (offset < payload.size())
        frame.append(payload, offset, static_cast<std::size_t>(frame_size));
    return frame;
}

std::string EncodeDigitGroups(const std::string& bytes)
{
    std::string text;
    text.reserve(8 + 16 * ((bytes.size() + 2) / 3));
    char group[24];
    // The byte count comes first so that a reader can drop the zeros that pad the last group of
    // three.
    std::snprintf(group, sizeof group, "~7%06u", static_cast<unsigned>(bytes.size() % 1000000));
    text += group;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const auto byte = [&](std::size_t j) -> std::uint32_t {
            return j < bytes.size() ? static_cast<unsigned char>(bytes[j]) : 0u;
        };
        // The bytes "ABC" give v = 0x434241, so the pair is 577 and 1076 and the whole text
        // "~7000003~7000577~7001076". Bit 12 of v appears in both halves.
        const std::uint32_t v = byte(i) | byte(i + 1) << 8 | byte(i + 2) << 16;
        std::snprintf(group, sizeof group, "~7%06u~7%06u", v & 0x1FFF, (v >> 12) & 0x1FFF);
        text += group;
    }
    return text;
}

int FrameCount(std::size_t payload_size, int frame_size)
{
    if (payload_size == 0 || frame_size < 1)
        return 0;
    const std::size_t f = static_cast<std::size_t>(frame_size);
    // Rounds up: 1161 bytes at 580 give 1740 / 580 = 3 frames.
    const std::size_t n = (payload_size + f - 1) / f;
    return n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(n);
}
