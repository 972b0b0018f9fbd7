/*
 * Computes SHA-1 digests of bytes handed over in pieces, and of whole files. The state lives in
 * the caller's SHA1Context: SHA1Reset must fill it first, SHA1Input gathers bytes into a 64-byte
 * block and hashes each full block into five chaining words, and SHA1Result pads the last block
 * and writes those words out as bytes. An error found while adding input stays in the context and
 * makes later attempts to add bytes or take the digest fail until the next reset. Sha1File runs
 * this sequence over a file.
 */
#include "support/text/sha1.h"

#include "platform/fs/file.h"
#include "platform/base/text.h"

namespace {

std::uint32_t CircularShift(int bits, std::uint32_t word)
{
    // bits must stay within 1 to 31, since a shift by 32 is undefined; the callers pass 1, 5 and
    // 30. Rotating 0x80000001 by 5 gives 0x30.
    return (word << bits) | (word >> (32 - bits));
}

void ProcessMessageBlock(SHA1Context* context)
{
    static const std::uint32_t K[] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};
    std::uint32_t W[80];
    // The bytes are read big-endian whatever the machine's own order: 61 62 63 80 becomes
    // 0x61626380.
    for (int t = 0; t < 16; ++t) {
        W[t] = static_cast<std::uint32_t>(context->Message_Block[t * 4]) << 24;
        W[t] |= static_cast<std::uint32_t>(context->Message_Block[t * 4 + 1]) << 16;
        W[t] |= static_cast<std::uint32_t>(context->Message_Block[t * 4 + 2]) << 8;
        W[t] |= static_cast<std::uint32_t>(context->Message_Block[t * 4 + 3]);
    }
    for (int t = 16; t < 80; ++t)
        W[t] = CircularShift(1, W[t - 3] ^ W[t - 8] ^ W[t - 14] ^ W[t - 16]);

    std::uint32_t A = context->Intermediate_Hash[0];
    std::uint32_t B = context->Intermediate_Hash[1];
    std::uint32_t C = context->Intermediate_Hash[2];
    std::uint32_t D = context->Intermediate_Hash[3];
    std::uint32_t E = context->Intermediate_Hash[4];
    for (int t = 0; t < 80; ++t) {
        std::uint32_t f;
        if (t < 20)
            f = (B & C) | ((~B) & D);
        else if (t < 40)
            f = B ^ C ^ D;
        else if (t < 60)
            f = (B & C) | (B & D) | (C & D);
        else
            f = B ^ C ^ D;
        // t / 20 moves to the next constant at the same rounds where f changes. The sums rely on
        // unsigned wrap-around modulo 2^32.
        std::uint32_t temp = CircularShift(5, A) + f + E + W[t] + K[t / 20];
        E = D;
        D = C;
        C = CircularShift(30, B);
        B = A;
        A = temp;
    }
    // The rounds' result is added to the earlier hash words instead of replacing them, which
    // chains each block to the ones before it.
    context->Intermediate_Hash[0] += A;
    context->Intermediate_Hash[1] += B;
    context->Intermediate_Hash[2] += C;
    context->Intermediate_Hash[3] += D;
    context->Intermediate_Hash[4] += E;
    // Marks the block as empty, which both SHA1Input and PadMessage count on when they go on
    // filling it.
    context->Message_Block_Index = 0;
}

void PadMessage(SHA1Context* context)
{
    // The block gets a 1 bit, zeros, and the 64-bit length at its end; when
    // the length does not fit behind the 1 bit, a further block follows.
    context->Message_Block[context->Message_Block_Index++] = 0x80;
    // A full block never waits here, so there was room for the 0x80. With 55 message bytes the
    // index is now 56 and the length still fits; with 56 bytes it is 57, and a second block is
    // needed.
    if (context->Message_Block_Index > 56) {
        while (context->Message_Block_Index < 64)
            context->Message_Block[context->Message_Block_Index++] = 0;
        ProcessMessageBlock(context);
    }
    while (context->Message_Block_Index < 56)
        context->Message_Block[context->Message_Block_Index++] = 0;
    // The length goes in big-endian, high half first. For the three bytes "abc" it is 24 bits, so
    // only byte 63 is set, to 0x18.
    context->Message_Block[56] = static_cast<std::uint8_t>(context->Length_High >> 24);
    context->Message_Block[57] = static_cast<std::uint8_t>(context->Length_High >> 16);
    context->Message_Block[58] = static_cast<std::uint8_t>(context->Length_High >> 8);
    context->Message_Block[59] = static_cast<std::uint8_t>(context->Length_High);
    context->Message_Block[60] = static_cast<std::uint8_t>(context->Length_Low >> 24);
    context->Message_Block[61] = static_cast<std::uint8_t>(context->Length_Low >> 16);
    context->Message_Block[62] = static_cast<std::uint8_t>(context->Length_Low >> 8);
    context->Message_Block[63] = static_cast<std::uint8_t>(context->Length_Low);
    ProcessMessageBlock(context);
}

} // namespace

int SHA1Reset(SHA1Context* context)
{
    if (!context)
        return shaNull;
    context->Length_Low = 0;
    context->Length_High = 0;
    context->Message_Block_Index = 0;
    context->Intermediate_Hash[0] = 0x67452301;
    context->Intermediate_Hash[1] = 0xEFCDAB89;
    context->Intermediate_Hash[2] = 0x98BADCFE;
    context->Intermediate_Hash[3] = 0x10325476;
    context->Intermediate_Hash[4] = 0xC3D2E1F0;
    context->Computed = 0;
    context->Corrupted = 0;
    return shaSuccess;
}

int SHA1Input(SHA1Context* context, const std::uint8_t* message_array, std::size_t length)
{
    // Tested before the pointers, so adding nothing succeeds even with null arguments or after the
    // result was taken.
    if (length == 0)
        return shaSuccess;
    if (!context || !message_array)
        return shaNull;
    // The late input also spoils the context: SHA1Result then returns this error too, although it
    // gave a digest before.
    if (context->Computed) {
        context->Corrupted = shaStateError;
        return shaStateError;
    }
    if (context->Corrupted)
        return context->Corrupted;
    while (length-- && !context->Corrupted) {
        context->Message_Block[context->Message_Block_Index++] = *message_array;
        context->Length_Low += 8;
        // The length grows in steps of 8, so the low half wraps exactly to 0, after 2^29 bytes,
        // and the carry cannot be missed.
        if (context->Length_Low == 0) {
            ++context->Length_High;
            if (context->Length_High == 0)
                context->Corrupted = shaInputTooLong;
        }
        if (context->Message_Block_Index == 64)
            ProcessMessageBlock(context);
        ++message_array;
    }
    return context->Corrupted;
}

int SHA1Result(SHA1Context* context, std::uint8_t Message_Digest[SHA1HashSize])
{
    if (!context || !Message_Digest)
        return shaNull;
    if (context->Corrupted)
        return context->Corrupted;
    // Padding changes the hash words, so it may run only once. A repeated call skips it and writes
    // the same digest from the words kept.
    if (!context->Computed) {
        PadMessage(context);
        for (int i = 0; i < 64; ++i)
            context->Message_Block[i] = 0; // the message may be sensitive
        context->Length_Low = 0;
        context->Length_High = 0;
        context->Computed = 1;
    }
    // i >> 2 picks the word and the shift picks its byte, highest first: i = 5 takes word 1
    // shifted right by 16.
    for (int i = 0; i < SHA1HashSize; ++i) {
        Message_Digest[i] = static_cast<std::uint8_t>(
            context->Intermediate_Hash[i >> 2] >> (8 * (3 - (i & 0x03))));
    }
    return shaSuccess;
}

// digest is written only by the last step, so it is unchanged after any error. An empty file gives
// the digest of the empty message.
platform::DWORD Sha1File(const std::u16string& file_name, std::uint8_t digest[SHA1HashSize])
{
    SHA1Context context;
    if (SHA1Reset(&context) != shaSuccess)
        return platform::ERROR_INVALID_DATA;

    platform::FileHandle file;
    platform::DWORD err = file.Open(platform::WideTo1253(file_name), platform::GENERIC_READ,
                                    platform::FILE_SHARE_READ, platform::OPEN_EXISTING,
                                    platform::FILE_ATTRIBUTE_NORMAL);
    if (err != 0)
        return err;

    // The buffer size does not affect the digest, because SHA1Input carries a partly filled block
    // over to the next call.
    std::uint8_t block[512];
    for (;;) {
        std::size_t got = 0;
        err = file.Read(block, sizeof block, &got);
        if (err != 0)
            return err;
        if (got == 0)
            break;
        if (SHA1Input(&context, block, got) != shaSuccess)
            return platform::ERROR_INVALID_DATA;
    }
    file.Close();
    if (SHA1Result(&context, digest) != shaSuccess)
        return platform::ERROR_INVALID_DATA;
    return 0;
}
