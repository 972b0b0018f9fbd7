// The frames of the spooler protocol, as the network listener reads them
// and the spooler client and the print capture write them: a request opens
// with a 64-byte header (action, payload length, the text at offset 8 in 44
// bytes, NUL-padded, then the client's time limit, station and request
// number), a reply with an 8-byte one (status; the length of the data that
// follows when the status is 0). Every number is a big-endian 32-bit signed
// value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr std::size_t kSpoolerRequestHeaderSize = 64;
constexpr std::size_t kSpoolerReplyHeaderSize = 8;
// The text's place in the request header: at most this many bytes of it
// reach the peer, the numbers follow.
constexpr std::size_t kSpoolerTextOffset = 8;
constexpr std::size_t kSpoolerTextSize = 44;

// A 32-bit number as its four big-endian bytes, and back.
std::string BigEndian32(std::int32_t value);
std::int32_t ReadBigEndian32(const char* at);

// The request header; a text longer than kSpoolerTextSize loses its end.
std::string SpoolerRequestHeader(std::int32_t action, std::int32_t length, std::string_view text,
                                 std::int32_t timeout, std::int32_t station, std::int32_t request);
