// Binary payloads in barcodes: the data text compressed with gzip when
// that makes it smaller, optionally scrambled by the maker's parser library,
// cut into frames of at most the frame size, each frame behind a two-byte
// header. Symbologies that hold bytes carry the frame as it is; the others
// carry it written as a text of "~7" digit groups, which any symbology able
// to carry digits and the tilde can hold.
//
// Frame header: byte 0 holds the frame number (1..15) in its high nibble
// and the frame count (1..15) in its low nibble; bit 7 of byte 1 is set
// when the payload was scrambled. Digit groups: "~7%06d" with the frame's
// byte count, then for every three bytes b0 b1 b2 (missing ones 0) with
// v = b0 + 256 b1 + 65536 b2 the pair "~7%06d~7%06d" of v & 0x1FFF and
// (v >> 12) & 0x1FFF.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The most frames one payload may take.
inline constexpr int kMaxFrames = 15;

// The gzip form of data, through a temporary file "BAR*.tmp" in the
// temporary folder at the best compression. True only when it is smaller
// than the data; out then holds it. The temporary file never stays.
bool GzipBuffer(const std::string& data, std::string& out);

// The maker's scrambling routine, bound from its parser library when the
// library is there. Scrambles size bytes with the key into a new buffer of
// the same size; false (out untouched) when the library or its routine is
// missing or it answers with nothing. Reasons are logged once per cause.
bool TeskMemHide(const std::string& payload, const std::string& key, std::string& out);

// The payload of a data text: its gzip form when smaller, else the text's
// bytes; then, with scramble, the scrambled bytes when the parser library
// gave them. Returns true when the payload is scrambled.
bool PackPayload(const std::string& text, std::string& payload, bool scramble, const std::string& key);

// Frame k (1-based) of n of the payload: the two header bytes and the
// payload bytes from (k - 1) * frame_size, frame_size of them or the rest.
// k, n in 1..15 and frame_size >= 1 are the caller's to ensure.
std::string MakeFrame(const std::string& payload, int k, int n, int frame_size, bool scrambled);

// The digit-group text of frame bytes: 8 + 16 * ceil(size / 3) characters.
std::string EncodeDigitGroups(const std::string& bytes);

// The number of frames a payload needs: ceil(size / frame_size); 0 for an
// empty payload or a frame size below 1.
int FrameCount(std::size_t payload_size, int frame_size);
