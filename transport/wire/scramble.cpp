/*
 * Builds and opens frames that carry their own key, in two forms with the same layout: one over
 * whole buffers, one over streams in chunks. Going out, a key pair is taken or made, key B is
 * split around the body, and the body is mixed with key A. Coming in, the key length is read from
 * the two ends of the frame, the halves of key B are joined, and key A is rebuilt from them before
 * the body is worked.
 */
#include "transport/wire/scramble.h"

#include "platform/base/random.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <random>
#include <vector>

namespace encdec {

namespace {

constexpr int MAX_KEY_LENGTH = 65535;
constexpr std::int64_t CHUNK = 65536;

std::mt19937 CallGenerator()
{
    std::array<std::uint32_t, 8> seed{};
    if (!platform::SecureRandomBytes(seed.data(), sizeof seed)) {
        // Fallback when the secure source fails: the random device mixed with the clock, so that
        // key making still goes on.
        std::random_device device;
        for (auto& s : seed)
            s = device() ^ static_cast<std::uint32_t>(
                                std::chrono::steady_clock::now().time_since_epoch().count());
    }
    std::seed_seq sequence(seed.begin(), seed.end());
    return std::mt19937(sequence);
}

unsigned char Scramble(unsigned char x, unsigned char k)
{
    // The sum is cut to its low byte. With x = 0x41 and k = 0xF0, the XOR gives 0xB1 and the sum
    // 0x1A1, so the result is 0xA1.
    return static_cast<unsigned char>(k + (x ^ k));
}

unsigned char Unscramble(unsigned char s, unsigned char k)
{
    // The steps of Scramble in reverse order: 0xA1 - 0xF0 is 0xB1 mod 256, and 0xB1 XOR 0xF0 is
    // 0x41 again.
    return static_cast<unsigned char>(static_cast<unsigned char>(s - k) ^ k);
}

// Keys made for a call that was given empty ones.
bool EnsureKeys(int key_length, const TKey& keyA, const TKey& keyB, TKey& useA, TKey& useB)
{
    // One empty key is enough to have both made anew, which keeps them a pair. Keys that are given
    // must be of equal length, with B derived from A by gen_keyB: the frame carries only B, and
    // the receiver works with the A rebuilt from it.
    if (!keyA.empty() && !keyB.empty()) {
        useA = keyA;
        useB = keyB;
    } else {
        if (key_length <= 0 || key_length > MAX_KEY_LENGTH)
            return false;
        gen_keyA(useA, key_length);
        gen_keyB(useA, useB);
    }
    const std::size_t d = std::min(useA.size(), useB.size());
    // The frame has two bytes for the key length, so 255 * 256 + 255 = 65535 is the most it can
    // tell.
    return d > 0 && d <= MAX_KEY_LENGTH;
}

} // namespace

void gen_keyA(TKey& keyA, int length)
{
    keyA.clear();
    if (length <= 0)
        return;
    std::mt19937 generator = CallGenerator();
    keyA.resize(static_cast<std::size_t>(length));
    for (auto& b : keyA)
        b = static_cast<unsigned char>(generator() & 0xFF);
    // Shuffles the bytes: position p swaps with a random one from 0 to p, itself included.
    for (std::size_t p = 1; p < keyA.size(); ++p)
        std::swap(keyA[p], keyA[generator() % (p + 1)]);
}

void gen_keyB(const TKey& keyA, TKey& keyB)
{
    // Key A reversed, then XORed with the low byte of the position, odd positions being
    // complemented too. A = {0x10, 0x20} turns into {0x20, 0x10} and then B = {0x20, 0xEE}. The
    // two arguments must be different objects, since assign may not read from its own container.
    keyB.assign(keyA.rbegin(), keyA.rend());
    for (std::size_t q = 0; q < keyB.size(); ++q) {
        const auto c = static_cast<unsigned char>(q & 0xFF);
        keyB[q] = static_cast<unsigned char>(q % 2 == 0 ? c ^ keyB[q] : c ^ static_cast<unsigned char>(~keyB[q]));
    }
}

TKey RebuildKeyA(const TKey& keyB)
{
    TKey a = keyB;
    for (std::size_t q = 0; q < a.size(); ++q) {
        const auto c = static_cast<unsigned char>(q & 0xFF);
        a[q] = static_cast<unsigned char>(q % 2 == 0 ? c ^ a[q] : ~(c ^ a[q]));
    }
    // Reversed last, because the XOR above goes by positions in key B: {0x20, 0xEE} becomes {0x20,
    // 0x10}, then {0x10, 0x20}.
    std::reverse(a.begin(), a.end());
    return a;
}

std::unique_ptr<TBytes> encrypt_buffer(int length, const unsigned char* body, int key_length, const TKey& keyA,
                                       const TKey& keyB)
{
    if (length < 0 || (length > 0 && !body))
        return nullptr;
    TKey a, b;
    if (!EnsureKeys(key_length, keyA, keyB, a, b))
        return nullptr;
    const std::size_t d = std::min(a.size(), b.size());
    auto frame = std::make_unique<TBytes>();
    frame->push_back(static_cast<unsigned char>(d >> 8));
    // An odd key length puts the smaller half in front: 5 bytes split into 2 and 3. The decoders
    // must split the same way.
    frame->insert(frame->end(), b.begin(), b.begin() + static_cast<std::ptrdiff_t>(d / 2));
    for (int m = 0; m < length; ++m)
        frame->push_back(Scramble(body[m], a[static_cast<std::size_t>(m) % d]));
    frame->insert(frame->end(), b.begin() + static_cast<std::ptrdiff_t>(d / 2), b.begin() + static_cast<std::ptrdiff_t>(d));
    frame->push_back(static_cast<unsigned char>(d & 0xFF));
    return frame;
}

bool ScrambleStream(TStream& input, TStream& output, const TKey& keyA, const TKey& keyB)
{
    const std::size_t d = std::min(keyA.size(), keyB.size());
    if (d == 0 || d > MAX_KEY_LENGTH)
        return false;
    std::vector<unsigned char> head;
    head.push_back(static_cast<unsigned char>(d >> 8));
    head.insert(head.end(), keyB.begin(), keyB.begin() + static_cast<std::ptrdiff_t>(d / 2));
    // The head goes out before the input is read, so input and output must be separate streams. A
    // later failure leaves a partial frame in the output.
    if (!output.WriteAll(head.data(), static_cast<std::int64_t>(head.size())))
        return false;
    input.SetPosition(0);
    // The key in a flat array: the body's bytes index it by turns.
    const std::vector<unsigned char> key(keyA.begin(), keyA.begin() + static_cast<std::ptrdiff_t>(d));
    std::vector<unsigned char> buffer(static_cast<std::size_t>(CHUNK));
    // The key index runs on across reads, which may be of any length: after a first read of 100
    // bytes with a 256-byte key, the next byte uses key[100].
    std::size_t k = 0;
    for (;;) {
        const std::int64_t got = input.Read(buffer.data(), CHUNK);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        for (std::int64_t i = 0; i < got; ++i) {
            buffer[static_cast<std::size_t>(i)] = Scramble(buffer[static_cast<std::size_t>(i)], key[k]);
            if (++k == d)
                k = 0;
        }
        if (!output.WriteAll(buffer.data(), got))
            return false;
    }
    std::vector<unsigned char> tail(keyB.begin() + static_cast<std::ptrdiff_t>(d / 2), keyB.begin() + static_cast<std::ptrdiff_t>(d));
    tail.push_back(static_cast<unsigned char>(d & 0xFF));
    return output.WriteAll(tail.data(), static_cast<std::int64_t>(tail.size()));
}

std::unique_ptr<TMemStream> encrypt_buffer(TStream* input, int key_length, const TKey& keyA, const TKey& keyB)
{
    if (!input)
        return nullptr;
    TKey a, b;
    if (!EnsureKeys(key_length, keyA, keyB, a, b))
        return nullptr;
    auto out = std::make_unique<TMemStream>();
    // The exact frame size: a body of 1000 bytes with 256-byte keys takes 1258.
    out->SetSize(input->Size() + static_cast<std::int64_t>(std::min(a.size(), b.size())) + 2);
    out->SetPosition(0);
    if (!ScrambleStream(*input, *out, a, b))
        return nullptr;
    out->SetPosition(0);
    return out;
}

std::unique_ptr<TBytes> decrypt_buffer(int length, const unsigned char* frame)
{
    if (length < 2 || !frame)
        return nullptr;
    const std::size_t L = static_cast<std::size_t>(length);
    const std::size_t d = std::size_t{frame[0]} * 256 + frame[L - 1];
    // A length of exactly d + 2 is a valid frame of an empty body and gives an empty result, not
    // null.
    if (d == 0 || L < d + 2)
        return nullptr;
    TKey b(frame + 1, frame + 1 + d / 2);
    // The second half ends just before the last byte. For a 12-byte frame with d = 5, key B lies
    // at 1-2 and 8-10, and the body at 3-7.
    b.insert(b.end(), frame + L - 1 - (d - d / 2), frame + L - 1);
    const TKey a = RebuildKeyA(b);
    const std::size_t n = L - d - 2;
    auto body = std::make_unique<TBytes>();
    const unsigned char* s = frame + 1 + d / 2;
    for (std::size_t m = 0; m < n; ++m)
        body->push_back(Unscramble(s[m], a[m % d]));
    return body;
}

bool UnscrambleStream(TStream& input, TStream& output)
{
    const std::int64_t L = input.Size();
    if (L < 2)
        return false;
    unsigned char first = 0, last = 0;
    input.SetPosition(0);
    if (!input.ReadAll(&first, 1))
        return false;
    input.SetPosition(L - 1);
    if (!input.ReadAll(&last, 1))
        return false;
    // Checked before anything is written, so a frame refused here leaves the output untouched.
    const std::int64_t d = std::int64_t{first} * 256 + last;
    if (d == 0 || L < d + 2)
        return false;
    std::vector<unsigned char> keyB(static_cast<std::size_t>(d));
    input.SetPosition(1);
    if (!input.ReadAll(keyB.data(), d / 2))
        return false;
    input.SetPosition(L - 1 - (d - d / 2));
    if (!input.ReadAll(keyB.data() + d / 2, d - d / 2))
        return false;
    const TKey rebuilt = RebuildKeyA(TKey(keyB.begin(), keyB.end()));
    const std::vector<unsigned char> a(rebuilt.begin(), rebuilt.end());
    std::int64_t n = L - d - 2;
    input.SetPosition(1 + d / 2);
    std::vector<unsigned char> buffer(static_cast<std::size_t>(CHUNK));
    std::size_t k = 0;
    while (n > 0) {
        // Counted down from the body's length rather than read to the end of the input, because
        // the rest of key B follows the body.
        const std::int64_t want = std::min(n, CHUNK);
        if (!input.ReadAll(buffer.data(), want))
            return false;
        for (std::int64_t i = 0; i < want; ++i) {
            buffer[static_cast<std::size_t>(i)] = Unscramble(buffer[static_cast<std::size_t>(i)], a[k]);
            if (++k == a.size())
                k = 0;
        }
        if (!output.WriteAll(buffer.data(), want))
            return false;
        n -= want;
    }
    return true;
}

std::unique_ptr<TMemStream> decrypt_buffer(TStream* input)
{
    if (!input)
        return nullptr;
    auto out = std::make_unique<TMemStream>();
    if (!UnscrambleStream(*input, *out))
        return nullptr;
    out->SetPosition(0);
    return out;
}

} // namespace encdec
