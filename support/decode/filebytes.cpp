#include "support/decode/filebytes.h"

bool ReadFileBytes(const std::string& name, std::string& data, platform::DWORD share)
{
    platform::FileHandle file;
    if (file.Open(name, platform::GENERIC_READ, share, platform::OPEN_EXISTING) != 0)
        return false;
    return ReadOpenFile(file, data);
}

bool ReadOpenFile(platform::FileHandle& file, std::string& data)
{
    std::uint64_t size = 0;
    if (file.GetSize(size) != 0)
        return false;
    std::string buffer;
    buffer.resize(static_cast<std::size_t>(size));
    std::size_t got = 0;
    while (got < buffer.size()) {
        std::size_t n = 0;
        if (file.Read(buffer.data() + got, buffer.size() - got, &n) != 0)
            return false;
        if (n == 0)
            break;
        got += n;
    }
    // A file that grew while it was read is taken as far as its size said;
    // one that shrank, as far as it reached.
    buffer.resize(got);
    data.swap(buffer);
    return true;
}


bool cFILEBYTES::Read(platform::FileHandle& file)
{
    data_.reset();
    size_ = 0;
    std::uint64_t size = 0;
    if (file.GetSize(size) != 0)
        return false;
    std::unique_ptr<char[]> buffer(new char[size > 0 ? size : 1]);
    std::size_t got = 0;
    while (got < size) {
        std::size_t n = 0;
        if (file.Read(buffer.get() + got, static_cast<std::size_t>(size) - got, &n) != 0)
            return false;
        if (n == 0)
            break;
        got += n;
    }
    // A file that grew while it was read is taken as far as its size said;
    // one that shrank, as far as it reached.
    data_ = std::move(buffer);
    size_ = got;
    return true;
}
