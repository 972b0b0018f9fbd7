// Byte streams with a position, as the class library's streams: a body, its
// encoded form and the answer pass through them, in memory for small bodies
// and through a file for large ones.
#pragma once

#include "platform/base/memstream.h"
#include "platform/fs/file.h"

#include <cstdint>
#include <string>

namespace encdec {

class TStream {
public:
    virtual ~TStream() = default;
    virtual std::int64_t Size() = 0;
    virtual std::int64_t Position() = 0;
    virtual void SetPosition(std::int64_t position) = 0;
    // Grows or cuts the stream.
    virtual bool SetSize(std::int64_t size) = 0;
    // The bytes read or written; fewer than asked at the end (read) or on
    // failure (write).
    virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
    virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;

    // Reads or writes exactly count bytes; false otherwise.
    bool ReadAll(void* buffer, std::int64_t count) { return Read(buffer, count) == count; }
    bool WriteAll(const void* buffer, std::int64_t count) { return Write(buffer, count) == count; }
    // Copies count bytes (all from the position when count < 0) from source
    // at its position to this stream at its position; false when fewer went.
    bool CopyFrom(TStream& source, std::int64_t count = -1);
};

class TMemStream : public TStream {
public:
    std::int64_t Size() override { return mem_.Size(); }
    std::int64_t Position() override { return mem_.Position(); }
    void SetPosition(std::int64_t position) override { mem_.SetPosition(position); }
    bool SetSize(std::int64_t size) override;
    std::int64_t Read(void* buffer, std::int64_t count) override { return mem_.Read(buffer, count); }
    std::int64_t Write(const void* buffer, std::int64_t count) override { return mem_.Write(buffer, count); }

    char* Memory() { return mem_.Memory(); }
    std::string AsString() const { return mem_.AsString(); }

private:
    platform::TMemoryStream mem_;
};

class TFileStream : public TStream {
public:
    // Opens or creates the file with the platform's CreateFile terms (a
    // created file gets the process's usual permissions, or the owner's
    // alone with owner_only); 0 or the Windows error.
    platform::DWORD Open(const std::string& name, platform::DWORD access, platform::DWORD share,
                         platform::DWORD disposition, bool owner_only = false);
    // Opens for reading with writing denied to others.
    platform::DWORD OpenRead(const std::string& name);
    // Creates (empties) a work file of the library for reading and
    // writing, readable by its owner alone.
    platform::DWORD Create(const std::string& name);
    bool IsOpen() const { return file_.IsOpen(); }
    void Close() { file_.Close(); }
    const std::string& Name() const { return name_; }

    std::int64_t Size() override;
    std::int64_t Position() override;
    void SetPosition(std::int64_t position) override;
    bool SetSize(std::int64_t size) override;
    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;

private:
    platform::FileHandle file_;
    std::string name_;
};

// A temporary file of the library (the component package's private temporary
// folder), deleted when the owner goes unless released.
class TTempFile {
public:
    TTempFile() = default;
    ~TTempFile() { Remove(); }
    TTempFile(const TTempFile&) = delete;
    TTempFile& operator=(const TTempFile&) = delete;

    // Makes a new empty file with the extension; false when none could be
    // made.
    bool Make(const std::string& ext);
    const std::string& Name() const { return name_; }
    void Remove();

private:
    std::string name_;
};

} // namespace encdec
