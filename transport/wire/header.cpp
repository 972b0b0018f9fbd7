/*
 * Keeps two views of one message header in step: the raw 256-byte image that goes on the wire and
 * the parsed fields the getters return. SetData fills the image and parses it, while a setter
 * stores its field and at once writes the same value into the image, so GetData needs no separate
 * build step.
 */
#include "transport/wire/header.h"

#include "transport/util/split.h"

#include <algorithm>
#include <cstring>

namespace encdec {

namespace {

std::int32_t GetInt(const char* raw, int offset)
{
    // Read through unsigned char, since a plain char may be signed and a byte such as 0xFF would
    // then spread ones over the higher bytes. Bytes 00 00 01 2C give 300.
    const auto* p = reinterpret_cast<const unsigned char*>(raw + offset);
    return static_cast<std::int32_t>((std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                                     (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]});
}

std::uint16_t GetShort(const char* raw, int offset)
{
    const auto* p = reinterpret_cast<const unsigned char*>(raw + offset);
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

std::string GetText(const char* raw, int offset, int width)
{
    const char* b = raw + offset;
    // The search ends at the field's width, so a text without a zero byte cannot run into the next
    // field.
    const char* e = std::find(b, b + width, '\0');
    return TrimControlsRight(std::string(b, e));
}

} // namespace

TCommHeader::TCommHeader(const char* raw, int length)
{
    SetData(raw, length);
}

void TCommHeader::SetData(const char* raw, int length)
{
    if (raw && length > 0)
        std::memcpy(raw_, raw, static_cast<std::size_t>(std::min(length, HEADER_SIZE)));
    command_ = GetText(raw_, 0, 31);
    // Subtracted in 64 bits, because the lowest 32-bit values less 256 would overflow. A wire size
    // of 300 gives 44; 100 gives -156, held as 0, while the raw field keeps 100 for WireSize.
    size_ = std::max<std::int32_t>(0, static_cast<std::int32_t>(static_cast<std::int64_t>(GetInt(raw_, 32)) - HEADER_SIZE));
    unc_size_ = GetInt(raw_, 36);
    time_ = GetInt(raw_, 40);
    session_ = GetInt(raw_, 44);
    ack_error_ = GetInt(raw_, 48);
    enccmp_ = static_cast<std::uint8_t>(GetShort(raw_, 52) & 0xFF);
    version_ = static_cast<short>(GetShort(raw_, 54));
    ack_msg_ = GetText(raw_, 56, 199);
}

std::int32_t TCommHeader::WireSize() const
{
    return GetInt(raw_, 32);
}

void TCommHeader::PutInt(int offset, std::int32_t value)
{
    const auto v = static_cast<std::uint32_t>(value);
    raw_[offset] = static_cast<char>(v >> 24);
    raw_[offset + 1] = static_cast<char>(v >> 16);
    raw_[offset + 2] = static_cast<char>(v >> 8);
    raw_[offset + 3] = static_cast<char>(v);
}

void TCommHeader::PutText(int offset, int width, const std::string& text)
{
    // Blanks first, then the text over them, then a zero in the byte after the field: widths 31
    // and 199 put it at offsets 31 and 255.
    std::memset(raw_ + offset, ' ', static_cast<std::size_t>(width));
    std::memcpy(raw_ + offset, text.data(), std::min<std::size_t>(text.size(), static_cast<std::size_t>(width)));
    raw_[offset + width] = 0;
}

void TCommHeader::SetEnccmp(TransportType type)
{
    enccmp_ = type;
    raw_[52] = 0;
    raw_[53] = static_cast<char>(type);
}

void TCommHeader::SetVersion(short version)
{
    version_ = version;
    raw_[54] = static_cast<char>((static_cast<std::uint16_t>(version) >> 8) & 0xFF);
    raw_[55] = static_cast<char>(static_cast<std::uint16_t>(version) & 0xFF);
}

void TCommHeader::SetSize(long body_length)
{
    size_ = static_cast<std::int32_t>(body_length);
    // The field leaves the header out, the wire counts it: a body of 44 bytes stores 44 and writes
    // 300.
    PutInt(32, static_cast<std::int32_t>(body_length + HEADER_SIZE));
}

void TCommHeader::SetUncSize(long size)
{
    unc_size_ = static_cast<std::int32_t>(size);
    PutInt(36, unc_size_);
}

void TCommHeader::SetTime(long time)
{
    time_ = static_cast<std::int32_t>(time);
    PutInt(40, time_);
}

void TCommHeader::SetSession(long session)
{
    session_ = static_cast<std::int32_t>(session);
    PutInt(44, session_);
}

void TCommHeader::SetAckError(long error)
{
    ack_error_ = static_cast<std::int32_t>(error);
    PutInt(48, ack_error_);
}

void TCommHeader::SetCommand(const std::string& command)
{
    command_ = TrimControlsRight(command).substr(0, 31);
    PutText(0, 31, command_);
}

void TCommHeader::SetAckErrMsg(const std::string& message)
{
    ack_msg_ = TrimControlsRight(message).substr(0, 199);
    PutText(56, 199, ack_msg_);
}

void TCommResult::Clear()
{
    ReturnValue = 0;
    ErrorCode = 0;
    ErrorMsg.assign(1, '0');
}

} // namespace encdec
