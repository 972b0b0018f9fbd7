#include "support/decode/gzipfile.h"

#include "support/text/charconv.h"

#include "decode_testutil.h"

#include "platform/base/text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

std::u16string W(const std::string& path_1253)
{
    return WideFromAnsi(path_1253);
}

// Some hundred kilobytes that compress, with every byte value in them.
std::string Document()
{
    std::string data;
    for (int i = 0; i < 4000; ++i)
        data += platform::G("Τιμολόγιο ") + std::to_string(i) + "\r\n";
    for (int b = 0; b < 256; ++b)
        data += static_cast<char>(b);
    return data;
}

TEST(Gzip, RoundTrip)
{
    decodetest::Scratch scratch;
    const std::string data = Document();
    WriteFileText(scratch / "doc.txt", data);
    ASSERT_TRUE(GzipFile(W(scratch / "doc.txt"), W(scratch / "doc.txt.gz")));
    const std::string packed = ReadFileText(scratch / "doc.txt.gz");
    ASSERT_GT(packed.size(), 10u);
    EXPECT_EQ(static_cast<unsigned char>(packed[0]), 0x1F);
    EXPECT_EQ(static_cast<unsigned char>(packed[1]), 0x8B);
    EXPECT_LT(packed.size(), data.size() / 4);

    WriteFileText(scratch / "old.txt", "something longer than what replaces it, to show truncation");
    ASSERT_TRUE(GunzipFile(W(scratch / "doc.txt.gz"), W(scratch / "old.txt")));
    EXPECT_EQ(ReadFileText(scratch / "old.txt"), data);
}

TEST(Gzip, GreekFileNames)
{
    decodetest::Scratch scratch;
    const std::string name = scratch / platform::G("παραστατικό.txt");
    const std::string gz = name + ".gz";
    // On disk the names are UTF-8.
    WriteFileText(platform::Cp1253ToUtf8(name), "data");
    ASSERT_TRUE(GzipFile(W(name), W(gz)));
    EXPECT_TRUE(std::filesystem::exists(platform::Cp1253ToUtf8(gz)));
    ASSERT_TRUE(GunzipFile(W(gz), W(name + ".back")));
    EXPECT_EQ(ReadFileText(platform::Cp1253ToUtf8(name + ".back")), "data");
}

TEST(Gzip, EmptyFile)
{
    decodetest::Scratch scratch;
    WriteFileText(scratch / "empty", "");
    ASSERT_TRUE(GzipFile(W(scratch / "empty"), W(scratch / "empty.gz")));
    ASSERT_TRUE(GunzipFile(W(scratch / "empty.gz"), W(scratch / "empty.out")));
    EXPECT_EQ(ReadFileText(scratch / "empty.out"), "");
}

TEST(Gzip, PlainDataPassesThrough)
{
    decodetest::Scratch scratch;
    WriteFileText(scratch / "plain.txt", "not gzip data\r\n");
    ASSERT_TRUE(GunzipFile(W(scratch / "plain.txt"), W(scratch / "plain.out")));
    EXPECT_EQ(ReadFileText(scratch / "plain.out"), "not gzip data\r\n");
}

TEST(Gzip, DamagedGzipFails)
{
    decodetest::Scratch scratch;
    WriteFileText(scratch / "doc.txt", Document());
    ASSERT_TRUE(GzipFile(W(scratch / "doc.txt"), W(scratch / "doc.gz")));
    const std::string packed = ReadFileText(scratch / "doc.gz");

    // Cut short.
    WriteFileText(scratch / "short.gz", packed.substr(0, packed.size() / 2));
    EXPECT_FALSE(GunzipFile(W(scratch / "short.gz"), W(scratch / "short.out")));

    // A damaged byte in the compressed stream.
    std::string broken = packed;
    broken[broken.size() / 2] = static_cast<char>(broken[broken.size() / 2] ^ 0x5A);
    WriteFileText(scratch / "broken.gz", broken);
    EXPECT_FALSE(GunzipFile(W(scratch / "broken.gz"), W(scratch / "broken.out")));

    // A wrong checksum in the trailer.
    std::string crc = packed;
    crc[crc.size() - 8] = static_cast<char>(crc[crc.size() - 8] ^ 1);
    WriteFileText(scratch / "crc.gz", crc);
    EXPECT_FALSE(GunzipFile(W(scratch / "crc.gz"), W(scratch / "crc.out")));
}

TEST(Gzip, GunzipMissingInputOrTarget)
{
    decodetest::Scratch scratch;
    EXPECT_FALSE(GunzipFile(W(scratch / "missing.gz"), W(scratch / "out")));
    EXPECT_FALSE(std::filesystem::exists(scratch / "out"));
    WriteFileText(scratch / "doc.txt", "abc");
    ASSERT_TRUE(GzipFile(W(scratch / "doc.txt"), W(scratch / "doc.gz")));
    EXPECT_FALSE(GunzipFile(W(scratch / "doc.gz"), W(scratch / "no/folder/out")));
}

// The source cannot be opened: three attempts a second apart, then false.
TEST(Gzip, MissingSource)
{
    decodetest::Scratch scratch;
    EXPECT_FALSE(GzipFile(W(scratch / "missing.txt"), W(scratch / "missing.gz")));
    EXPECT_FALSE(std::filesystem::exists(scratch / "missing.gz"));
}

TEST(Gzip, GzipTargetInMissingFolder)
{
    decodetest::Scratch scratch;
    WriteFileText(scratch / "doc.txt", "abc");
    EXPECT_FALSE(GzipFile(W(scratch / "doc.txt"), W(scratch / "no/folder/doc.gz")));
}

// A source that opens but cannot be read must not give a gzip file that
// passes for the document: its caller deletes the original on success.
TEST(Gzip, UnreadableSourceLeavesNoGzipFile)
{
    decodetest::Scratch scratch;
    // Reading this process's memory from offset 0 fails (nothing is mapped
    // there), although the file opens.
    EXPECT_FALSE(GzipFile(u"/proc/self/mem", W(scratch / "mem.gz")));
    EXPECT_FALSE(std::filesystem::exists(scratch / "mem.gz"));
}

} // namespace
