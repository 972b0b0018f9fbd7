// The scrambler of transport bodies. It hides a body from casual reading
// only: the key travels inside every frame, so anyone who sees the bytes on
// the network can undo it. It is kept because the spooler servers speak it;
// protection on the path is TLS (util/settings.h).
//
// Key A is random bytes, key B is derived from it, and a frame of a body of
// n bytes with keys of d bytes is n + d + 2 bytes:
//
//   high byte of d | key B[0, d/2) | scrambled body | key B[d/2, d) | low byte of d
//
// Body byte m is scrambled with k = key A[m mod d] as s = k + (x XOR k)
// (mod 256).
#pragma once

#include "transport/wire/stream.h"

#include <cstdint>
#include <deque>
#include <memory>

namespace encdec {

using TKey = std::deque<unsigned char>;
using TBytes = std::deque<unsigned char>;

// The keys the transport uses.
inline constexpr int TRANSPORT_KEY_LENGTH = 256;

// Fills key A with length random bytes, drawn from a generator of this call
// alone (seeded from the system's secure random source).
void gen_keyA(TKey& keyA, int length);
// Replaces key B with the key derived from key A.
void gen_keyB(const TKey& keyA, TKey& keyB);
// Key A rebuilt from key B.
TKey RebuildKeyA(const TKey& keyB);

// The frame of the body. Empty keys are made first (key A of key_length
// bytes, key B from it). Null when the key length is 0 or above 65535.
std::unique_ptr<TBytes> encrypt_buffer(int length, const unsigned char* body, int key_length, const TKey& keyA,
                                       const TKey& keyB);
// The same for the input stream from position 0 to its end, as a new memory
// stream positioned at 0; null on any failure.
std::unique_ptr<TMemStream> encrypt_buffer(TStream* input, int key_length, const TKey& keyA, const TKey& keyB);
// The body of a frame; null when the frame is shorter than 2 bytes, its key
// length is 0, or it is shorter than its key length + 2.
std::unique_ptr<TBytes> decrypt_buffer(int length, const unsigned char* frame);
std::unique_ptr<TMemStream> decrypt_buffer(TStream* input);

// The streaming forms the job threads use for bodies of any size: the whole
// input (from position 0) scrambled or unscrambled into output at its
// position. False on any failure.
bool ScrambleStream(TStream& input, TStream& output, const TKey& keyA, const TKey& keyB);
bool UnscrambleStream(TStream& input, TStream& output);

} // namespace encdec
