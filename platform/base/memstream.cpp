/*
 * Keeps a byte vector and one position that reading and writing share, and moves whole files in
 * and out of the vector through plain descriptors. Write and Read both start at the position and
 * advance it by the count they return, so a caller has to seek back before reading what it wrote.
 * Loading replaces the bytes and rewinds, while saving writes the whole vector wherever the
 * position stands.
 */
#include "platform/base/memstream.h"

#include "platform/base/text.h"
#include "platform/base/winerror.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Closes the descriptor on whichever return leaves the scope. Build it only once the open has
// succeeded, since it closes the number it holds without a check.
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
    // With 10 bytes and the position at 8, a cut to 5 bytes moves the position to 5.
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
    // The position may lie past the end, as SetPosition bounds it only below. With 3 bytes and
    // position 5, writing 2 bytes gives size 7, with zeros at 3 and 4.
    std::size_t end = static_cast<std::size_t>(pos_ + count);
    if (end > data_.size())
        data_.resize(end);
    std::memcpy(data_.data() + pos_, buf, static_cast<std::size_t>(count));
    pos_ += count;
    return count;
}

std::int64_t TMemoryStream::Read(void* buf, std::int64_t count)
{
    // Negative when the position is past the end; count then goes negative too, and the test below
    // returns 0.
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
    // Plain open and read: the hand-off files are small and read by the
    // thousand, and a stdio stream would add a buffer, a stat and a copy
    // to each.
    const int fd = ::open(Cp1253ToUtf8(name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    FdOwner owner{fd};
    std::vector<char> buf(4096);
    std::size_t got = 0;
    for (;;) {
        // A full buffer has to grow before the next read: a request for 0 bytes returns 0, which
        // would pass for the end of the file.
        if (got == buf.size())
            buf.resize(buf.size() * 2);
        const ssize_t n = ::read(fd, buf.data() + got, buf.size() - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            SetLastErrorFromErrno(errno);
            return false;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    buf.resize(got);
    // Replaced only now, so a load that fails halfway leaves the old bytes and position.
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
    // Cut only after the check for a plain file, which is why the open does not ask for O_TRUNC.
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
