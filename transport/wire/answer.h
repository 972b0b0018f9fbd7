// Checks and decoding of a server's answer: the header's sizes are bounded
// and the body is decoded completely or refused, never taken in part.
#pragma once

#include "transport/wire/header.h"
#include "transport/wire/stream.h"

#include <cstdint>
#include <string>

namespace encdec {

// 0 when the answer's header can be taken: its wire size is at least 256
// and its body at most max_body bytes; ERR_BAD_ANSWER otherwise.
int CheckAnswerHeader(const TCommHeader& header, std::uint32_t max_body);

// Decodes the received body (the stream, positioned anywhere) as the
// header's transport type says into answer: 0, or ERR_BAD_ANSWER when the
// type is unknown, the frame or the gzip data is not valid or truncated,
// the result would pass max_body bytes, or differs from the header's
// uncompressed size when that is given.
int DecodeAnswerBody(const TCommHeader& header, TMemStream& body, std::uint32_t max_body, std::string& answer);

} // namespace encdec
