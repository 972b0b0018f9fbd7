/*
 * Packs and unpacks the numbers of the spooler protocol and builds its request header. The bytes
 * are placed by shifts, so the byte order of the host does not matter.
 */
#include "support/net/spoolerframe.h"

std::string BigEndian32(std::int32_t value)
{
    // Shifting the unsigned value keeps the bit pattern: -2 gives FF FF FF FE.
    const auto v = static_cast<std::uint32_t>(value);
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
}

std::int32_t ReadBigEndian32(const char* at)
{
    const auto* b = reinterpret_cast<const unsigned char*>(at);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
                                     static_cast<std::uint32_t>(b[2]) << 8 | b[3]);
}

std::string SpoolerRequestHeader(std::int32_t action, std::int32_t length, std::string_view text,
                                 std::int32_t timeout, std::int32_t station, std::int32_t request)
{
    std::string header = BigEndian32(action) + BigEndian32(length);
    header += text.substr(0, kSpoolerTextSize);
    // Pads a short text with NULs, so timeout starts at 8 + 44 = 52 and the header ends at 52 + 12
    // = 64.
    header.resize(kSpoolerTextOffset + kSpoolerTextSize, '\0');
    return header + BigEndian32(timeout) + BigEndian32(station) + BigEndian32(request);
}
