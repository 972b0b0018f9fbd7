#include "support/decode/gzipfile.h"

#include "support/text/charconv.h"

#include "platform/fs/file.h"
#include "platform/fs/fileops.h"
#include "platform/fs/fspath.h"
#include "platform/base/text.h"
#include "platform/proc/thread.h"

#include <zlib.h>

#include <vector>

namespace {

constexpr unsigned kBlock = 32768;
constexpr int kOpenAttempts = 3;
constexpr platform::DWORD kOpenPauseMs = 1000;

// The gzip reader or writer of one file, closed once.
class GzFile {
public:
    GzFile(const std::string& name, const char* mode) : file_(gzopen(platform::SysPath(name).c_str(), mode)) {}
    ~GzFile() { Close(); }
    GzFile(const GzFile&) = delete;
    GzFile& operator=(const GzFile&) = delete;

    gzFile Get() const { return file_; }
    // Z_OK when everything written reached the file.
    int Close()
    {
        int rc = Z_OK;
        if (file_)
            rc = gzclose(file_);
        file_ = nullptr;
        return rc;
    }

private:
    gzFile file_;
};

} // namespace

bool GunzipFile(const std::u16string& gzip_name, const std::u16string& target)
{
    std::string name;
    if (!WideToCodePage(gzip_name, platform::CP_GREEK, name))
        return false;
    GzFile gz(name, "rb");
    if (!gz.Get())
        return false;
    platform::FileHandle out;
    if (out.Open(WideToAnsi(target), platform::GENERIC_WRITE, platform::FILE_SHARE_READ, platform::CREATE_ALWAYS) != 0)
        return false;

    std::vector<char> buffer(kBlock);
    bool ok = true;
    for (;;) {
        const int n = gzread(gz.Get(), buffer.data(), kBlock);
        if (n == 0)
            break;
        if (n < 0) {
            ok = false;
            break;
        }
        std::size_t written = 0;
        if (out.Write(buffer.data(), static_cast<std::size_t>(n), &written) != 0 || written == 0) {
            ok = false;
            break;
        }
    }
    // The reader takes a gzip file that ends in the middle of its stream
    // for one still being written and reports it only here: such a file is
    // damaged, and what was unpacked of it is not the whole content.
    int state = Z_OK;
    gzerror(gz.Get(), &state);
    if (state != Z_OK)
        ok = false;
    out.Close();
    if (gz.Close() != Z_OK)
        ok = false;
    return ok;
}

bool GzipFile(const std::u16string& source, const std::u16string& gzip_name)
{
    std::string name;
    if (!WideToCodePage(gzip_name, platform::CP_GREEK, name))
        return false;

    platform::FileHandle in;
    const std::string source_name = WideToAnsi(source);
    bool opened = false;
    for (int attempt = 0; attempt < kOpenAttempts && !opened; ++attempt) {
        opened = in.Open(source_name, platform::GENERIC_READ, platform::FILE_SHARE_READ, platform::OPEN_EXISTING) == 0;
        if (!opened)
            platform::Sleep(kOpenPauseMs);
    }
    if (!opened)
        return false;

    bool ok;
    {
        GzFile gz(name, "wb9");
        if (!gz.Get())
            return false;
        std::vector<char> buffer(kBlock);
        ok = true;
        for (;;) {
            std::size_t n = 0;
            // A source that cannot be read to its end gives no gzip file:
            // a shortened one would pass for the whole document.
            if (in.Read(buffer.data(), kBlock, &n) != 0) {
                ok = false;
                break;
            }
            if (n == 0)
                break;
            if (gzwrite(gz.Get(), buffer.data(), static_cast<unsigned>(n)) == 0) {
                ok = false;
                break;
            }
        }
        // Closing writes the last compressed block and the trailer.
        if (gz.Close() != Z_OK)
            ok = false;
    }
    in.Close();
    if (!ok)
        platform::DeleteFile(name);
    return ok;
}
