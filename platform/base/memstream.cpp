#include "platform/base/memstream.h"

#include "platform/base/text.h"
#include "platform/base/winerror.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

struct FdOwner {
    int fd;
    ~FdOwner() { ::close(fd); }
};

} // namespace

void TMemoryStream::SetSize(std::int64_t size)
{
    if (size < 0)
        size = 0;
    data_.resize(static_cast<std::size_t>(size));
    if (pos_ > size)
        pos_ = size;
}

void TMemoryStream::Clear()
{
    data_.clear();
    data_.shrink_to_fit();
    pos_ = 0;
}

std::int64_t TMemoryStream::Write(const void* buf, std::int64_t count)
{
    if (count <= 0)
        return 0;
    std::size_t end = static_cast<std::size_t>(pos_ + count);
    if (end > data_.size())
        data_.resize(end);
    std::memcpy(data_.data() + pos_, buf, static_cast<std::size_t>(count));
    pos_ += count;
    return count;
}

std::int64_t TMemoryStream::Read(void* buf, std::int64_t count)
{
    std::int64_t left = Size() - pos_;
    if (count > left)
        count = left;
    if (count <= 0)
        return 0;
    std::memcpy(buf, data_.data() + pos_, static_cast<std::size_t>(count));
    pos_ += count;
    return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, Origin origin)
{
    std::int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? pos_ : Size();
    SetPosition(base + offset);
    return pos_;
}

bool TMemoryStream::LoadFromFile(const std::string& name)
{
    FilePtr f(std::fopen(Cp1253ToUtf8(name).c_str(), "rb"));
    if (!f) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    std::vector<char> buf;
    char chunk[65536];
    for (;;) {
        std::size_t n = std::fread(chunk, 1, sizeof chunk, f.get());
        buf.insert(buf.end(), chunk, chunk + n);
        if (n < sizeof chunk) {
            if (std::ferror(f.get())) {
                SetLastErrorFromErrno(errno ? errno : EIO);
                return false;
            }
            break;
        }
    }
    data_ = std::move(buf);
    pos_ = 0;
    return true;
}

bool TMemoryStream::SaveToFile(const std::string& name) const
{
    // The file is the caller's own: a link planted under its name is never
    // written through, nor a pipe opened (it would hang the caller).
    const int fd = ::open(Cp1253ToUtf8(name).c_str(),
                          O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int err = errno;
        if (err == ELOOP)
            SetLastError(ERROR_CANT_RESOLVE_FILENAME);
        else
            SetLastErrorFromErrno(err == ENXIO ? EACCES : err); // ENXIO: a pipe without a reader
        return false;
    }
    const FdOwner owner{fd};
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        SetLastErrorFromErrno(EACCES);
        return false;
    }
    if (ftruncate(fd, 0) != 0) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    for (std::size_t done = 0; done < data_.size();) {
        const ssize_t n = ::write(fd, data_.data() + done, data_.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            SetLastErrorFromErrno(errno);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace platform
