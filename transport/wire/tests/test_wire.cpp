// The wire header, the scrambler and the encoding jobs, pinned by golden
// bytes and by the edge cases of the format.
#include "transport/wire/answer.h"
#include "transport/wire/codec.h"
#include "transport/wire/header.h"
#include "transport/wire/scramble.h"

#include "platform/tests/scratch.h"
#include "transport/tests/transport_server.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <random>

using namespace encdec;

namespace {

// Takes ints so that values above 127 can be written without narrowing, and keeps zero bytes, at
// which a string built from a literal would end.
std::string Bytes(std::initializer_list<int> list)
{
    std::string s;
    for (int b : list)
        s += static_cast<char>(b);
    return s;
}

std::string Str(const TBytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// A fixed seed gives the same bytes on each run, so a failure can be repeated. Such data hardly
// compresses, which keeps the packed forms large.
std::string RandomBytes(std::size_t n, unsigned seed)
{
    std::mt19937 g(seed);
    std::string s(n, '\0');
    for (auto& c : s)
        c = static_cast<char>(g() & 0xFF);
    return s;
}

TMemStream MemOf(const std::string& bytes)
{
    // Writing leaves the position at the end; without the rewind a reader starting at the position
    // would get nothing.
    TMemStream m;
    m.WriteAll(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    m.SetPosition(0);
    return m;
}

std::string Gzip(const std::string& data)
{
    return wiretest::GzipBytes(data);
}

} // namespace

TEST(Header, GoldenBytesOfARequest)
{
    TCommHeader h;
    h.SetCommand("SENDFILE");
    h.SetSize(10);
    h.SetUncSize(0);
    h.SetTime(0x01020304);
    h.SetSession(7);
    h.SetAckError(0);
    h.SetEnccmp(ttCompressedScrambled);
    h.SetVersion(256);
    h.SetAckErrMsg("");
    // The 256 bytes are a 32-byte command, 24 bytes of numbers and a 200-byte message, both texts
    // padded with spaces and closed by a zero byte. Numbers go high byte first. The size on the
    // wire counts the header too: 10 + 256 = 266, written 0, 0, 1, 10. The last four bytes are two
    // 16-bit fields, the transport type 3 and the version 256.
    std::string expected = "SENDFILE" + std::string(23, ' ') + '\0';
    expected += Bytes({0, 0, 1, 10, 0, 0, 0, 0, 1, 2, 3, 4, 0, 0, 0, 7, 0, 0, 0, 0, 0, 3, 1, 0});
    expected += std::string(199, ' ') + '\0';
    ASSERT_EQ(expected.size(), 256u);
    EXPECT_EQ(std::string(h.GetData(), 256), expected);
}

TEST(Header, ParsesEveryFieldBack)
{
    TCommHeader h;
    h.SetCommand("PRFILE");
    h.SetSize(1000);
    h.SetUncSize(4000);
    // A negative session checks that the sign survives the four wire bytes. The message below ends
    // in a tab and a space, and both are gone when it is read back.
    h.SetSession(-5);
    h.SetAckError(17);
    h.SetAckErrMsg("Queue is paused\t ");
    h.SetEnccmp(ttPrecompressedScrambled);
    h.SetVersion(256);
    const TCommHeader back(h.GetData(), 256);
    EXPECT_EQ(back.Command(), "PRFILE");
    EXPECT_EQ(back.Size(), 1000);
    EXPECT_EQ(back.WireSize(), 1256);
    EXPECT_EQ(back.UncSize(), 4000);
    EXPECT_EQ(back.Session(), -5);
    EXPECT_EQ(back.AckError(), 17);
    EXPECT_EQ(back.AckErrMsg(), "Queue is paused");
    EXPECT_EQ(back.Enccmp(), ttPrecompressedScrambled);
    EXPECT_EQ(back.Version(), 256);
}

TEST(Header, NullInputIsZeroBytesAndSmallSizeIsNoBody)
{
    TCommHeader zero;
    EXPECT_EQ(std::string(zero.GetData(), 256), std::string(256, '\0'));
    std::string raw(256, '\0');
    raw[35] = 100; // a wire size of 100, below the header's own length
    const TCommHeader small(raw.data(), 256);
    // The body size is held at 0 rather than becoming 100 - 256 = -156. The answer check must
    // still refuse such a header, so a size of 0 alone does not prove that a header is good.
    EXPECT_EQ(small.Size(), 0);
    EXPECT_EQ(CheckAnswerHeader(small, 1000), ERR_BAD_ANSWER);
}

// The last byte of each text field is kept for the zero, so a 32-byte command field holds 31
// characters and a 200-byte message field holds 199. Offsets 31 and 255 are those closing bytes; a
// longer text must not run into the field after it.
TEST(Header, LongTextsAreCutToTheirFields)
{
    TCommHeader h;
    h.SetCommand(std::string(40, 'C'));
    h.SetAckErrMsg(std::string(300, 'm'));
    EXPECT_EQ(h.Command(), std::string(31, 'C'));
    EXPECT_EQ(h.GetData()[31], '\0');
    EXPECT_EQ(h.GetData()[255], '\0');
    EXPECT_EQ(TCommHeader(h.GetData(), 256).AckErrMsg(), std::string(199, 'm'));
}

TEST(Scramble, GoldenFrameWithAFixedKey)
{
    const TKey a = {1, 2, 3, 4};
    TKey b;
    gen_keyB(a, b);
    EXPECT_EQ(b, (TKey{0x04, 0xFD, 0x00, 0xFD}));
    EXPECT_EQ(RebuildKeyA(b), a);
    const unsigned char body[] = {0x00, 0xFF, 0x10};
    const auto frame = encrypt_buffer(3, body, 4, a, b);
    ASSERT_TRUE(frame);
    // The first and last bytes are the high and low halves of the key length, 0x0004. Half of key
    // B stands before the body and half after it. Each body byte x becomes k + (x ^ k) with k from
    // key A: 0x10 with k = 3 gives 3 + 0x13 = 0x16. Key A itself is not in the frame, so the
    // reader has to rebuild it from key B.
    EXPECT_EQ(Str(*frame), Bytes({0x00, 0x04, 0xFD, 0x02, 0xFF, 0x16, 0x00, 0xFD, 0x04}));
    const std::string f = Str(*frame);
    const auto back = decrypt_buffer(static_cast<int>(f.size()), reinterpret_cast<const unsigned char*>(f.data()));
    ASSERT_TRUE(back);
    EXPECT_EQ(Str(*back), Bytes({0x00, 0xFF, 0x10}));
}

TEST(Scramble, EmptyBodyWithTransportKeys)
{
    const auto frame = encrypt_buffer(0, nullptr, TRANSPORT_KEY_LENGTH, {}, {});
    ASSERT_TRUE(frame);
    // No body, 256 key bytes and two length bytes make 258. The length 256 is 0x0100, hence 1 at
    // the front and 0 at the end.
    ASSERT_EQ(frame->size(), 258u);
    EXPECT_EQ((*frame)[0], 1);
    EXPECT_EQ((*frame)[257], 0);
    const std::string f = Str(*frame);
    const auto back = decrypt_buffer(258, reinterpret_cast<const unsigned char*>(f.data()));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->empty());
}

TEST(Scramble, BodyBytesUseKeyBytesModuloTheKeyLength)
{
    TKey a, b;
    gen_keyA(a, 256);
    gen_keyB(a, b);
    const std::string body(300, '\x5A');
    const auto frame = encrypt_buffer(300, reinterpret_cast<const unsigned char*>(body.data()), 256, a, b);
    ASSERT_TRUE(frame);
    for (int m = 0; m < 300; ++m) {
        const unsigned char k = a[static_cast<std::size_t>(m % 256)];
        // The body starts after one length byte and the first 128 bytes of key B. Body bytes 256
        // to 299 use key bytes 0 to 43 again. The cast drops the carry: for k = 0xF0 the sum 0xF0
        // + 0xAA = 0x19A is stored as 0x9A.
        EXPECT_EQ((*frame)[static_cast<std::size_t>(1 + 128 + m)], static_cast<unsigned char>(k + (0x5A ^ k))) << m;
    }
}

TEST(Scramble, OddKeyLengthSplitsKeyBOneBeforeTwoAfter)
{
    const TKey a = {9, 8, 7};
    TKey b;
    gen_keyB(a, b);
    const unsigned char body[] = {'x', 'y'};
    const auto frame = encrypt_buffer(2, body, 3, a, b);
    ASSERT_TRUE(frame);
    // Half of 3 rounds down, so one byte of key B comes before the two body bytes, at offsets 2
    // and 3, and two come after. Writer and reader must round alike, or the body would be read one
    // byte off.
    ASSERT_EQ(frame->size(), 2u + 3 + 2);
    EXPECT_EQ((*frame)[1], b[0]);
    EXPECT_EQ((*frame)[4], b[1]);
    EXPECT_EQ((*frame)[5], b[2]);
    EXPECT_EQ((*frame)[6], 3);
}

TEST(Scramble, InvalidFramesAndKeyLengthsGiveNull)
{
    // One byte cannot hold both halves of the key length. The next frame has both halves zero,
    // which declares a key of no bytes.
    const unsigned char one[] = {1};
    EXPECT_FALSE(decrypt_buffer(1, one));
    const unsigned char zero_d[] = {0, 5, 5, 0};
    EXPECT_FALSE(decrypt_buffer(4, zero_d));
    const unsigned char too_short[] = {1, 0, 0, 0};
    EXPECT_FALSE(decrypt_buffer(4, too_short)); // d = 256 > 4 - 2
    EXPECT_FALSE(encrypt_buffer(0, nullptr, 0, {}, {}));
    // The key length travels in two bytes, so 70000 is above the 65535 they can express.
    EXPECT_FALSE(encrypt_buffer(0, nullptr, 70000, {}, {}));
}

TEST(Scramble, KeysOfOneSecondDiffer)
{
    // Each call draws from a generator of its own: two keys made at once
    // are not the same.
    TKey a1, a2;
    gen_keyA(a1, 256);
    gen_keyA(a2, 256);
    EXPECT_NE(a1, a2);
}

TEST(Scramble, StreamFormsMatchTheBufferForms)
{
    const std::string body = RandomBytes(1000, 3);
    TMemStream in = MemOf(body);
    TKey a, b;
    gen_keyA(a, 256);
    gen_keyB(a, b);
    const auto framed = encrypt_buffer(&in, 256, a, b);
    ASSERT_TRUE(framed);
    // Both forms get the same key pair; with keys of their own the two frames could not be
    // compared.
    const auto buffer = encrypt_buffer(1000, reinterpret_cast<const unsigned char*>(body.data()), 256, a, b);
    EXPECT_EQ(framed->AsString(), Str(*buffer));
    const auto back = decrypt_buffer(framed.get());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->AsString(), body);
}

TEST(Gunzip, TruncatedOrCorruptDataIsAnError)
{
    const std::string data = RandomBytes(5000, 1) + std::string(5000, 'a');
    const std::string gz = Gzip(data);
    {
        TMemStream in = MemOf(gz), out;
        // A bound of 0 sets no limit here: all 10000 bytes come out.
        EXPECT_EQ(GunzipStream(in, out, 0), static_cast<std::int64_t>(data.size()));
        EXPECT_EQ(out.AsString(), data);
    }
    {
        // The last 8 bytes of gzip data are its checksum and length, so cutting 12 also removes
        // the end of the compressed data.
        TMemStream in = MemOf(gz.substr(0, gz.size() - 12)), out;
        EXPECT_EQ(GunzipStream(in, out, 0), -1);
    }
    {
        std::string bad = gz;
        // The middle falls in the part packed from random bytes. Even where the damaged data still
        // inflates, the checksum at the end no longer matches.
        bad[bad.size() / 2] ^= 0x55;
        TMemStream in = MemOf(bad), out;
        EXPECT_EQ(GunzipStream(in, out, 0), -1);
    }
    {
        TMemStream in = MemOf("plain text, no gzip"), out;
        EXPECT_EQ(GunzipStream(in, out, 0), -1);
    }
    {
        TMemStream in = MemOf(gz), out;
        EXPECT_EQ(GunzipStream(in, out, 1000), -1) << "stops past the bound";
    }
}

// Every transport type, encoded and decoded again, at the sizes around the
// memory limit.
class CodecRoundTrip : public ::testing::TestWithParam<std::tuple<int, std::size_t>> {};

TEST_P(CodecRoundTrip, DecodesToTheBody)
{
    const auto [type, size] = GetParam();
    std::string body = RandomBytes(size / 2, static_cast<unsigned>(size)) + std::string(size - size / 2, 'q');
    std::string wire = body;
    TransportType send_type = static_cast<TransportType>(type);
    // The precompressed types expect a body that is already gzip, since their encoder does not
    // compress it. The decoder still gives back the plain body, so the checks below hold for all
    // six types.
    if (type == ttPrecompressed || type == ttPrecompressedScrambled)
        wire = Gzip(body);
    TMemStream in = MemOf(wire), encoded;
    EncCmpThread enc(false, send_type, &in, &encoded);
    // The job works on the streams through pointers, so they must outlive it, and its results are
    // read only after WaitFor.
    enc.WaitFor();
    ASSERT_TRUE(enc.IsSuccessful());
    EXPECT_EQ(enc.GetOutputSize(), encoded.Size());
    TMemStream decoded;
    DecUncmpThread dec(false, send_type, &encoded, &decoded);
    dec.WaitFor();
    ASSERT_TRUE(dec.IsSuccessful());
    EXPECT_EQ(dec.GetOutputSize(), static_cast<std::int64_t>(body.size()));
    EXPECT_EQ(decoded.AsString().substr(0, body.size()), body);
}

INSTANTIATE_TEST_SUITE_P(AllTypes, CodecRoundTrip,
                         ::testing::Combine(::testing::Values(0, 1, 2, 3, 4, 5),
                                            ::testing::Values(std::size_t{0}, std::size_t{300000},
                                                              std::size_t{300001})));

TEST(Codec, TypeFourEncodesUnchangedAndDecodesByGunzip)
{
    const std::string gz = Gzip("hello precompressed");
    TMemStream in = MemOf(gz), out;
    EncCmpThread enc(false, ttPrecompressed, &in, &out);
    enc.WaitFor();
    ASSERT_TRUE(enc.IsSuccessful());
    // The encoder passes the gzip bytes through as they are, so only the decoding side does any
    // work for this type.
    EXPECT_EQ(out.AsString(), gz);
    TMemStream back;
    DecUncmpThread dec(false, ttPrecompressed, &out, &back);
    dec.WaitFor();
    ASSERT_TRUE(dec.IsSuccessful());
    EXPECT_EQ(back.AsString(), "hello precompressed");
}

TEST(Codec, InPlaceDecodingOfTypeOneLeavesTheStreamLonger)
{
    const std::string body = "in place body";
    TMemStream plain = MemOf(body);
    const auto framed = encrypt_buffer(&plain, 256, {}, {});
    ASSERT_TRUE(framed);
    TMemStream& s = *framed;
    DecUncmpThread dec(false, ttScrambled, &s, &s);
    dec.WaitFor();
    ASSERT_TRUE(dec.IsSuccessful());
    // The frame is 13 + 258 = 271 bytes, and decoding puts the 13 body bytes at its start without
    // cutting the rest. Whoever decodes this type in place must take the length from
    // GetOutputSize, not from the stream.
    EXPECT_EQ(dec.GetOutputSize(), static_cast<std::int64_t>(body.size()));
    EXPECT_GT(s.Size(), dec.GetOutputSize());
    EXPECT_EQ(s.AsString().substr(0, body.size()), body);
}

TEST(Codec, FileToFileAndInPlaceFile)
{
    ScratchFolder dir;
    const std::string body = RandomBytes(400000, 9);
    WriteFileText(dir / "in.bin", body);
    {
        EncCmpThread enc(false, ttCompressedScrambled, dir / "in.bin", dir / "enc.bin");
        enc.WaitFor();
        ASSERT_TRUE(enc.IsSuccessful());
    }
    {
        // Input and output are the same path, so the job has to finish reading the encoded bytes
        // before the decoded ones replace them.
        DecUncmpThread dec(false, ttCompressedScrambled, dir / "enc.bin", dir / "enc.bin");
        dec.WaitFor();
        ASSERT_TRUE(dec.IsSuccessful());
    }
    EXPECT_EQ(ReadFileText(dir / "enc.bin"), body);
    // No temporary file of the jobs is left behind.
    EXPECT_EQ(FolderNames(dir.Path()).size(), 2u);
}

TEST(Codec, EncryptAndDecryptStreamRefuseAFilledOutput)
{
    // The output already holds one byte. Both calls want an empty stream and return false instead
    // of appending or overwriting.
    TMemStream in = MemOf("abc"), out = MemOf("x");
    EXPECT_FALSE(EncCmpThread::EncryptStream(&in, &out));
    EXPECT_FALSE(DecUncmpThread::DecryptStream(&in, &out));
    EXPECT_FALSE(EncCmpThread::EncryptStream(nullptr, &out));
}

TEST(Answer, DecodingIsBoundedAndCheckedAgainstTheHeader)
{
    const std::string data(10000, 'z');
    TCommHeader h;
    h.SetEnccmp(ttCompressed);
    h.SetUncSize(10000);
    {
        TMemStream body = MemOf(Gzip(data));
        std::string answer;
        EXPECT_EQ(DecodeAnswerBody(h, body, 1 << 20, answer), 0);
        EXPECT_EQ(answer, data);
    }
    {
        TMemStream body = MemOf(Gzip(data));
        std::string answer;
        // The header's size is right here, so it is the cap of 5000 alone that refuses the 10000
        // bytes.
        EXPECT_EQ(DecodeAnswerBody(h, body, 5000, answer), ERR_BAD_ANSWER) << "past the cap";
    }
    {
        // The header is shared by the blocks and keeps this change. The cap is wide enough now,
        // and one byte more than declared is enough for a refusal.
        h.SetUncSize(9999);
        TMemStream body = MemOf(Gzip(data));
        std::string answer;
        EXPECT_EQ(DecodeAnswerBody(h, body, 1 << 20, answer), ERR_BAD_ANSWER) << "size differs from the header";
    }
    {
        h.SetEnccmp(static_cast<TransportType>(9));
        TMemStream body = MemOf("x");
        std::string answer;
        EXPECT_EQ(DecodeAnswerBody(h, body, 1 << 20, answer), ERR_BAD_ANSWER) << "unknown type";
    }
}

TEST(Answer, GzipBombStopsAtTheDeclaredSize)
{
    // 8 MiB of zeros pack into a few kilobytes; the header says 16 bytes.
    // Inflating stops at the declared size, not at the far larger cap.
    for (const auto type : {ttCompressed, ttCompressedScrambled}) {
        TCommHeader h;
        h.SetEnccmp(type);
        h.SetUncSize(16);
        std::string packed = Gzip(std::string(8 << 20, '\0'));
        if (type == ttCompressedScrambled)
            packed = wiretest::Scramble(packed);
        TMemStream body = MemOf(packed);
        std::string answer;
        EXPECT_EQ(DecodeAnswerBody(h, body, 256u << 20, answer), ERR_BAD_ANSWER) << type;
        // The body is decoded in place: what was inflated is what it holds.
        EXPECT_LE(body.Size(), 16) << type;
        EXPECT_TRUE(answer.empty());
    }
}

TEST(Scramble, FramesReadByTheServersOwnCode)
{
    // The test server's unscrambler is written from the protocol alone.
    for (int round = 0; round < 50; ++round) {
        const std::string body = RandomBytes(3001, static_cast<unsigned>(round)) + std::string(500, 'r');
        // A fresh output is needed in each round, because EncryptStream refuses one that holds
        // data. The body of 3501 bytes is longer than the 256-byte key, so key bytes are used
        // repeatedly.
        TMemStream in = MemOf(body), out;
        ASSERT_TRUE(EncCmpThread::EncryptStream(&in, &out));
        std::string back;
        ASSERT_TRUE(wiretest::Unscramble(out.AsString(), back));
        ASSERT_EQ(back, body) << round;
    }
}
