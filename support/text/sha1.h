// SHA-1 (FIPS 180-1) with the reset / input / result interface and result
// codes of the RFC 3174 reference code, and the digest of a file.
#pragma once

#include "platform/base/winerror.h"

#include <cstddef>
#include <cstdint>
#include <string>

enum {
    shaSuccess = 0,
    shaNull = 1,         // a null argument
    shaInputTooLong = 2, // the message passed 2^64 bits
    shaStateError = 3,   // input after the result was taken
};

constexpr int SHA1HashSize = 20;

struct SHA1Context {
    std::uint32_t Intermediate_Hash[SHA1HashSize / 4];
    std::uint32_t Length_Low;  // message length in bits, low half
    std::uint32_t Length_High; // and high half
    int Message_Block_Index;
    std::uint8_t Message_Block[64];
    int Computed;
    int Corrupted;
};

int SHA1Reset(SHA1Context* context);
int SHA1Input(SHA1Context* context, const std::uint8_t* message_array, std::size_t length);
// Pads the message the first time, then writes the 20-byte digest.
int SHA1Result(SHA1Context* context, std::uint8_t Message_Digest[SHA1HashSize]);

// 0 and the digest of the file's bytes; the Windows error of opening or of
// reading the file; ERROR_INVALID_DATA (13) when a SHA-1 step fails. A read
// error in the middle of the file is an error: the caller never gets the
// digest of part of a file as if it were the whole.
platform::DWORD Sha1File(const std::u16string& file_name, std::uint8_t digest[SHA1HashSize]);
