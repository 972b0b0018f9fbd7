// A growable memory buffer with a position, as the class library's memory
// stream: documents, blobs and hand-off files pass through it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class TMemoryStream {
public:
    enum Origin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

    TMemoryStream() = default;

    char* Memory() { return data_.data(); }
    const char* Memory() const { return data_.data(); }
    std::int64_t Size() const { return static_cast<std::int64_t>(data_.size()); }
    std::int64_t Position() const { return pos_; }
    void SetPosition(std::int64_t pos) { pos_ = pos < 0 ? 0 : pos; }
    // Grows with zero bytes or cuts; the position stays inside.
    void SetSize(std::int64_t size);
    void Clear();

    // Write at the position, growing as needed; returns the bytes written.
    std::int64_t Write(const void* buf, std::int64_t count);
    // Read from the position; returns the bytes read (fewer at the end).
    std::int64_t Read(void* buf, std::int64_t count);
    std::int64_t Seek(std::int64_t offset, Origin origin);

    // File names are 1253 text. False (last error set) when the file cannot
    // be read or written whole. SaveToFile never writes through a symbolic
    // link of that name (ERROR_CANT_RESOLVE_FILENAME) nor into anything but
    // a plain file.
    bool LoadFromFile(const std::string& name);
    bool SaveToFile(const std::string& name) const;

    std::string AsString() const { return std::string(data_.begin(), data_.end()); }

private:
    std::vector<char> data_;
    std::int64_t pos_ = 0;
};

} // namespace platform
