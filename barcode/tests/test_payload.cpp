// Binary payloads: the worked example, the frame headers, the digit groups
// read back as their reader reads them, compression and scrambling.
#include "barcode/payload.h"

#include "barcode/tests/barcode_testutil.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

namespace {

using barcode_test::ScratchMachine;

// The reader's side: the frame bytes back from a digit-group text.
std::string DecodeDigitGroups(const std::string& text)
{
    // Reads one eight-character group at the given offset: the marker ~7 and six decimal digits.
    // std::stoul throws when no digits follow, which gtest reports as a failed test.
    auto number = [&](std::size_t at) {
        EXPECT_EQ(text.compare(at, 2, "~7"), 0) << "at " << at;
        return std::stoul(text.substr(at + 2, 6));
    };
    const std::size_t count = number(0);
    std::string bytes;
    // After the count, two groups (16 characters) carry three bytes. An incomplete pair at the end
    // is not read.
    for (std::size_t at = 8; at + 16 <= text.size(); at += 16) {
        const unsigned long first = number(at), second = number(at + 8);
        EXPECT_LE(first, 0x1FFFu);
        EXPECT_LE(second, 0x1FFFu);
        // The first number gives the low 12 bits and the second the bits above them, lowest byte
        // first. For 17 and 1552: 1552 * 4096 + 17 = 0x610011, which gives the bytes 11, 00, 61.
        const unsigned long v = second * 4096 + (first & 0xFFF);
        bytes += static_cast<char>(v & 0xFF);
        bytes += static_cast<char>((v >> 8) & 0xFF);
        bytes += static_cast<char>((v >> 16) & 0xFF);
    }
    // The last pair always yields three bytes, so the padding is cut here: a five-byte frame comes
    // back as six bytes before this.
    bytes.resize(count);
    return bytes;
}

std::string Gunzip(const std::string& gz)
{
    z_stream z{};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of its own
    // format.
    EXPECT_EQ(inflateInit2(&z, 16 + MAX_WBITS), Z_OK);
    // inflate runs once with Z_FINISH, so the whole result must fit this 1 MiB buffer; a longer
    // one would not end in Z_STREAM_END.
    std::string out(1 << 20, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
    z.avail_in = static_cast<uInt>(gz.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

std::string RandomBytes(std::size_t n, unsigned seed)
{
    // The standard fixes the sequence of mt19937, so a seed gives the same bytes on every
    // platform.
    std::mt19937 gen(seed);
    std::string bytes(n, '\0');
    for (char& c : bytes)
        c = static_cast<char>(gen() & 0xFF);
    return bytes;
}

class Payload : public ScratchMachine {};

TEST_F(Payload, WorkedExampleOfThreeLetters)
{
    std::string payload;
    // The result tells whether the payload was scrambled, not whether packing worked, so false is
    // the normal answer here.
    EXPECT_FALSE(PackPayload("abc", payload, false, "TeskEncoder/Orvk"));
    EXPECT_EQ(payload, "abc"); // gzip would be larger
    const std::string frame = MakeFrame(payload, 1, 1, 580, false);
    // The literal is split because \x00abc would be read as one long hex escape, and the length is
    // given because the text holds a zero byte.
    EXPECT_EQ(frame, std::string("\x11\x00" "abc", 5));
    // The count 5 comes first. Bytes 11 00 61 form 0x610011, split into 0x011 = 17 and 0x610 =
    // 1552; the rest, 62 63, form 0x6362, split into 0x362 = 866 and 6.
    EXPECT_EQ(EncodeDigitGroups(frame), "~7000005~7000017~7001552~7000866~7000006");
}

TEST_F(Payload, FrameHeadersAndSizes)
{
    // frame_size counts payload bytes only; two header bytes come on top. 1161 bytes at 580 leave
    // one byte for the third frame, so that frame has 3 bytes.
    struct Case {
        std::size_t payload;
        int frame_size;
        bool scrambled;
        int frames;
        std::size_t last_frame_bytes;
        std::vector<unsigned char> headers; // byte 0 of each frame
    } cases[] = {
        {10, 580, false, 1, 12, {0x11}},
        {1160, 580, false, 2, 582, {0x12, 0x22}},
        {1161, 580, true, 3, 3, {0x13, 0x23, 0x33}},
        {8700, 580, false, 15, 582, {0x1F, 0x2F, 0x3F, 0x4F, 0x5F, 0x6F, 0x7F, 0x8F, 0x9F, 0xAF, 0xBF, 0xCF, 0xDF, 0xEF, 0xFF}},
        {2, 1, false, 2, 3, {0x12, 0x22}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.payload) + "/" + std::to_string(c.frame_size));
        const std::string payload = RandomBytes(c.payload, 7);
        const int n = FrameCount(payload.size(), c.frame_size);
        ASSERT_EQ(n, c.frames);
        std::string joined;
        for (int k = 1; k <= n; ++k) {
            const std::string frame = MakeFrame(payload, k, n, c.frame_size, c.scrambled);
            // The high half of the byte is the frame's number, counted from 1, and the low half
            // the number of frames: 0x23 is frame 2 of 3. Four bits each allow 15 frames at most,
            // the 8700-byte case.
            EXPECT_EQ(static_cast<unsigned char>(frame[0]), c.headers[k - 1]);
            EXPECT_EQ(static_cast<unsigned char>(frame[1]), c.scrambled ? 0x80 : 0x00);
            if (k == n) {
                EXPECT_EQ(frame.size(), c.last_frame_bytes);
            }
            const std::string text = EncodeDigitGroups(frame);
            // Eight characters for the count and 16 for each started group of three bytes: 582
            // bytes make 194 groups and 3112 characters.
            EXPECT_EQ(text.size(), 8 + 16 * ((frame.size() + 2) / 3));
            EXPECT_EQ(DecodeDigitGroups(text), frame);
            joined += frame.substr(2);
        }
        EXPECT_EQ(joined, payload);
    }
    EXPECT_EQ(FrameCount(0, 580), 0);
    // A frame size of zero must give no frames instead of a division by zero.
    EXPECT_EQ(FrameCount(100, 0), 0);
}

TEST_F(Payload, EveryByteValueSurvivesTheDigitGroups)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    // The lengths cover every remainder of a division by three, so full and partly filled last
    // groups are both read back.
    for (std::size_t n : {1u, 2u, 3u, 4u, 256u}) {
        const std::string bytes = all.substr(0, n);
        EXPECT_EQ(DecodeDigitGroups(EncodeDigitGroups(bytes)), bytes) << n;
    }
    // A frame of four bytes: the second group carries the fourth byte alone.
    EXPECT_EQ(EncodeDigitGroups(std::string("\x01\x02\x03\xFF", 4)).substr(24), "~7000255~7000000");
}

TEST_F(Payload, CompressesThroughATemporaryFileThatNeverStays)
{
    const std::string text(2000, 'A');
    std::string packed;
    ASSERT_TRUE(GzipBuffer(text, packed));
    EXPECT_LT(packed.size(), text.size());
    EXPECT_EQ(Gunzip(packed), text);

    std::string payload;
    // False although the payload was compressed, since nothing was scrambled. The next check needs
    // two gzip runs to give identical bytes, so nothing that varies between runs may enter the
    // output.
    EXPECT_FALSE(PackPayload(text, payload, false, "k"));
    EXPECT_EQ(payload, packed);

    // Data that gzip cannot make smaller stays as it is.
    const std::string noise = RandomBytes(300, 3);
    EXPECT_FALSE(GzipBuffer(noise, packed));
    PackPayload(noise, payload, false, "k");
    EXPECT_EQ(payload, noise);
    // Checked last, so it covers both the kept and the rejected compressions.
    EXPECT_TRUE(FolderNames(Tmp()).empty());
}

TEST_F(Payload, ScramblingTellsWhetherTheParserLibraryAnswered)
{
    // Ten bytes are too few for gzip to gain anything, its header and trailer alone taking 18, so
    // the key is applied to the plain text and the sizes can be compared.
    const std::string text = "0123456789";
    std::string payload;
    // The tests' parser library scrambles with the key...
    EXPECT_TRUE(PackPayload(text, payload, true, "TeskEncoder/Orvk"));
    ASSERT_EQ(payload.size(), text.size());
    EXPECT_NE(payload, text);
    EXPECT_EQ(static_cast<unsigned char>(MakeFrame(payload, 1, 1, 580, true)[1]), 0x80);
    // ... and answers nothing for this one: the payload stays plain.
    EXPECT_FALSE(PackPayload(text, payload, true, "NO-ANSWER-KEY-16"));
    // The same string still held the scrambled bytes of the first call, so this also shows that
    // the output is replaced when the library gives no answer.
    EXPECT_EQ(payload, text);
}

} // namespace
