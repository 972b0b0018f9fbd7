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

// The action codes of a job upload: without a note, and with a note after
// the definition text.
constexpr std::int32_t kSpoolerJobAction = 0;
constexpr std::int32_t kSpoolerNotedJobAction = 1024;

// The listener's status replies to an upload.
enum : std::int32_t {
    SPOOLER_STORED = 0,
    SPOOLER_INCOMPLETE = 1,        // the request did not arrive whole
    SPOOLER_NO_DEFINITION = 2,     // no definition (or database source) of that alias
    SPOOLER_FILE_ERROR = 3,        // the spool folder or the file cannot be written
    SPOOLER_SHORT_PAYLOAD = 4,     // fewer bytes than announced, or too many refused
    SPOOLER_COUNTER_ERROR = 5,     // no document number could be drawn
    SPOOLER_PART_MISSING = 6,      // the text lacks a part of its key
    SPOOLER_UNKNOWN_ACTION = 7,    // the listener does not take the request
    SPOOLER_NOTE_OPEN_ERROR = 8,   // the job's note cannot be made
    SPOOLER_NOTE_WRITE_ERROR = 9,  // the job's note cannot be written
};

// A 32-bit number as its four big-endian bytes, and back.
std::string BigEndian32(std::int32_t value);
std::int32_t ReadBigEndian32(const char* at);

// The request header; a text longer than kSpoolerTextSize loses its end.
std::string SpoolerRequestHeader(std::int32_t action, std::int32_t length, std::string_view text,
                                 std::int32_t timeout, std::int32_t station, std::int32_t request);
