/*
 * Moves bytes between memory and file streams and looks after a temporary file's name. The copy
 * loop uses the virtual Read and Write, so it joins either kind of stream and advances both
 * positions. File streams reduce the platform's error codes to counts, zeros and flags, except
 * when opening, which returns the code. The temporary file object holds only a name and deletes by
 * it.
 */
#include "transport/wire/stream.h"

#include "package/function/teskfunction.h"

#include "platform/fs/fileops.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace encdec {

bool TStream::CopyFrom(TStream& source, std::int64_t count)
{
    if (count < 0)
        count = std::max<std::int64_t>(0, source.Size() - source.Position());
    // Works in blocks: 150000 bytes go as 65536, 65536 and 18928. On failure, the blocks already
    // written stay in this stream.
    std::vector<char> buffer(65536);
    while (count > 0) {
        const std::int64_t want = std::min<std::int64_t>(count, static_cast<std::int64_t>(buffer.size()));
        const std::int64_t got = source.Read(buffer.data(), want);
        if (got <= 0)
            return false;
        if (!WriteAll(buffer.data(), got))
            return false;
        count -= got;
    }
    return true;
}

bool TMemStream::SetSize(std::int64_t size)
{
    mem_.SetSize(size);
    return true;
}

platform::DWORD TFileStream::Open(const std::string& name, platform::DWORD access, platform::DWORD share,
                                  platform::DWORD disposition, bool owner_only)
{
    name_ = name;
    return file_.Open(name, access, share, disposition,
                      platform::FILE_ATTRIBUTE_NORMAL | (owner_only ? platform::FILE_FLAG_OWNER_ONLY : 0u));
}

platform::DWORD TFileStream::OpenRead(const std::string& name)
{
    return Open(name, platform::GENERIC_READ, platform::FILE_SHARE_READ, platform::OPEN_EXISTING);
}

platform::DWORD TFileStream::Create(const std::string& name)
{
    return Open(name, platform::GENERIC_READ | platform::GENERIC_WRITE, 0, platform::CREATE_ALWAYS, true);
}

std::int64_t TFileStream::Size()
{
    std::uint64_t size = 0;
    return file_.GetSize(size) == 0 ? static_cast<std::int64_t>(size) : 0;
}

std::int64_t TFileStream::Position()
{
    std::uint64_t pos = 0;
    return file_.Seek(0, platform::FILE_CURRENT, &pos) == 0 ? static_cast<std::int64_t>(pos) : 0;
}

void TFileStream::SetPosition(std::int64_t position)
{
    file_.Seek(std::max<std::int64_t>(0, position), platform::FILE_BEGIN);
}

bool TFileStream::SetSize(std::int64_t size)
{
    // SetEndOfFile cuts or grows at the file pointer, so the pointer moves to size first and then
    // returns. With position 100 and size 40 it ends at 40.
    const std::int64_t pos = Position();
    file_.Seek(size, platform::FILE_BEGIN);
    const bool ok = file_.SetEndOfFile() == 0;
    SetPosition(std::min(pos, size));
    return ok;
}

std::int64_t TFileStream::Read(void* buffer, std::int64_t count)
{
    std::size_t done = 0;
    if (count <= 0)
        return 0;
    // The error code is dropped; a failed read shows only as a short count.
    file_.Read(buffer, static_cast<std::size_t>(count), &done);
    return static_cast<std::int64_t>(done);
}

std::int64_t TFileStream::Write(const void* buffer, std::int64_t count)
{
    std::size_t done = 0;
    if (count <= 0)
        return 0;
    file_.Write(buffer, static_cast<std::size_t>(count), &done);
    return static_cast<std::int64_t>(done);
}

bool TTempFile::Make(const std::string& ext)
{
    Remove();
    name_ = TTeskFunction::AnsiTempFileName(ext);
    return !name_.empty();
}

void TTempFile::Remove()
{
    if (!name_.empty())
        platform::DeleteFile(name_);
    // An empty name means no file is owned, so a second Remove, such as the destructor's, does
    // nothing.
    name_.clear();
}

} // namespace encdec
