// SHA-1 and file digests.
#include "support/text/sha1.h"

#include "platform/fs/file.h"
#include "platform/tests/scratch.h"
#include "platform/base/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

namespace {

// Each byte gives two lower-case digits, the form of the expected strings below; buf has room for
// them and the NUL, and %02x keeps a leading zero (5 gives "05").
std::string Hex(const std::uint8_t* digest)
{
    std::string out;
    char buf[3];
    for (int i = 0; i < SHA1HashSize; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", digest[i]);
        out += buf;
    }
    return out;
}

// Hashes message in calls of at most piece bytes, so that different ways of cutting one input can
// be compared. piece must not be 0, or the loop would not advance; an empty message goes from
// reset to result without a SHA1Input call.
std::string Digest(const std::string& message, std::size_t piece)
{
    SHA1Context ctx;
    EXPECT_EQ(SHA1Reset(&ctx), shaSuccess);
    for (std::size_t pos = 0; pos < message.size(); pos += piece) {
        std::size_t n = std::min(piece, message.size() - pos);
        EXPECT_EQ(SHA1Input(&ctx, reinterpret_cast<const std::uint8_t*>(message.data() + pos), n), shaSuccess);
    }
    std::uint8_t digest[SHA1HashSize];
    EXPECT_EQ(SHA1Result(&ctx, digest), shaSuccess);
    return Hex(digest);
}

// Bytes 0, 1, ... 250, 0, 1, ...
std::string Pattern(std::size_t n)
{
    std::string s;
    // The period 251 has no common factor with the 64-byte block of SHA-1, so neighbouring blocks
    // differ and a block skipped or hashed twice would change the digest.
    for (std::size_t i = 0; i < n; ++i)
        s += static_cast<char>(i % 251);
    return s;
}

// A file of the test's scratch folder (its name UTF-8 on disk), as the
// wide name Sha1File takes.
std::u16string WriteFile(const ScratchFolder& dir, const std::string& name, const std::string& content)
{
    WriteFileText(dir / name, content);
    return platform::WideFromUtf8(dir / name);
}

} // namespace

// SHA-1 pads with one marker byte and an 8-byte length, so 55 bytes just fill a 64-byte block (55
// + 1 + 8) while 56 spill into a second. The digest must not depend on the piece size; pieces of 7
// do not divide 64, so some of them straddle a block border.
TEST(Sha1, StandardDigestsWhateverThePiecesTheInputComesIn)
{
    struct Case {
        std::string message;
        const char* digest;
    } cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {Pattern(55), "8ae2d46729cfe68ff927af5eec9c7d1b66d65ac2"}, // padding fits the block
        {Pattern(56), "636e2ec698dac903498e648bd2f3af641d3c88cb"}, // padding needs a second block
        {Pattern(64), "c6138d514ffa2135bfce0ed0b8fac65669917ec7"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const Case& c : cases) {
        for (std::size_t piece : {1u, 7u, 64u, 1000u}) {
            // Only the million-byte message is longer than 1000; it runs with pieces of 64 and
            // 1000 alone, which spares the million calls that pieces of 1 would take.
            if (c.message.size() > 1000 && piece < 64)
                continue;
            EXPECT_EQ(Digest(c.message, piece), c.digest) << c.message.size() << " bytes in pieces of " << piece;
        }
    }
}

TEST(Sha1, ResultCodes)
{
    SHA1Context ctx;
    std::uint8_t digest[SHA1HashSize];
    const std::uint8_t byte = 'x';
    EXPECT_EQ(SHA1Reset(nullptr), shaNull);
    EXPECT_EQ(SHA1Reset(&ctx), shaSuccess);
    // A null pointer is accepted as long as the length is 0. The failed calls after this one leave
    // the context usable, since SHA1Result still succeeds on it.
    EXPECT_EQ(SHA1Input(&ctx, nullptr, 0), shaSuccess);
    EXPECT_EQ(SHA1Input(&ctx, nullptr, 1), shaNull);
    EXPECT_EQ(SHA1Input(nullptr, &byte, 1), shaNull);
    EXPECT_EQ(SHA1Result(&ctx, nullptr), shaNull);
    EXPECT_EQ(SHA1Result(&ctx, digest), shaSuccess);
    std::string first = Hex(digest);
    // The result can be taken again; input after it is a state error.
    EXPECT_EQ(SHA1Result(&ctx, digest), shaSuccess);
    EXPECT_EQ(Hex(digest), first);
    // The refused input also marks the context: the result that could be taken twice before is now
    // refused as well.
    EXPECT_EQ(SHA1Input(&ctx, &byte, 1), shaStateError);
    EXPECT_EQ(SHA1Result(&ctx, digest), shaStateError);
}

// 512 bytes are a whole number of blocks and 513 go one byte past it. The last name begins with a
// Greek letter in UTF-8, which must survive the conversion to a wide name and back to the disk.
TEST(Sha1, FileDigests)
{
    struct Case {
        const char* name;
        std::string content;
        const char* digest;
    } cases[] = {
        {"empty.bin", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"512.bin", Pattern(512), "650c31fb21415cf33eb0ca1159d086e90e17f92f"},
        {"513.bin", Pattern(513), "bd29017c7e402e6914c5272150bd4621684bc440"},
        {"\xce\xb1.bin", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    };
    ScratchFolder scratch;
    for (const Case& c : cases) {
        std::uint8_t digest[SHA1HashSize];
        ASSERT_EQ(Sha1File(WriteFile(scratch, c.name, c.content), digest), 0u) << c.name;
        EXPECT_EQ(Hex(digest), c.digest) << c.name;
    }
}

TEST(Sha1, FilesThatCannotBeReadGiveTheirError)
{
    ScratchFolder scratch;
    std::uint8_t digest[SHA1HashSize];
    EXPECT_EQ(Sha1File(platform::WideFromUtf8(scratch / "missing.bin"), digest), platform::ERROR_FILE_NOT_FOUND);

    // A writer that shares nothing keeps the reader out.
    std::u16string held = WriteFile(scratch, "held.bin", "data");
    platform::FileHandle writer;
    ASSERT_EQ(writer.Open(platform::WideTo1253(held), platform::GENERIC_WRITE, 0, platform::OPEN_EXISTING), 0u);
    EXPECT_EQ(Sha1File(held, digest), platform::ERROR_SHARING_VIOLATION);
    writer.Close();
    // The same file can be read once the writer is closed, so the sharing mode was the only
    // obstacle.
    EXPECT_EQ(Sha1File(held, digest), 0u);

    // A read that fails on the way is an error, never the digest of the
    // bytes read so far (the first page of this process's memory cannot be
    // read).
    platform::FileHandle mem;
    // The open has to succeed here, so that the error expected below can only come from the read.
    ASSERT_EQ(mem.Open("/proc/self/mem", platform::GENERIC_READ, platform::FILE_SHARE_READ, platform::OPEN_EXISTING),
              0u);
    mem.Close();
    EXPECT_EQ(Sha1File(u"/proc/self/mem", digest), platform::WinErrorFromErrno(EIO));
}
