/*
 * Writes small archives with minizip and reads them back in three ways: item by item through a
 * handle, through a reader that finds an entry by name, and by extracting a whole archive into a
 * folder. Some archives are changed after writing, so that false sizes and damaged data are
 * covered. Each fixture test works in a folder named after it, with an empty "out" folder for the
 * results, and under a pinned time zone, because DOS times are local. Failures are mostly checked
 * twice: by the code or text reported, and by what is left in memory or on disk.
 */
#include "support/documents/unzip.h"
#include "support/documents/zipextract.h"

#include "platform/fs/file.h"
#include "platform/tests/scratch.h"
#include "platform/base/text.h"

#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using platform::G;

namespace {

// One entry of an archive the test writes with minizip.
struct Entry {
    // The defaults describe a plain file from a DOS system: host 0 and the archive attribute 0x20,
    // with no extra field, a name in the code page and no encryption.
    Entry(std::string name_, std::string data_, unsigned host_ = 0, unsigned long external_ = 0x20,
          std::string local_extra_ = "", bool utf8_name_ = false, const char* password_ = nullptr)
        : name(std::move(name_)), data(std::move(data_)), host(host_), external(external_),
          local_extra(std::move(local_extra_)), utf8_name(utf8_name_), password(password_)
    {
    }
    std::string name;
    std::string data;
    unsigned host;           // upper byte of "version made by": 0 FAT, 3 Unix
    // The low byte holds DOS attributes: 0x01 read-only, 0x02 hidden, 0x10 folder, 0x20 archive.
    // With a Unix host the upper 16 bits hold the file mode, which is why modes are shifted by 16
    // below.
    unsigned long external;  // external attributes
    std::string local_extra; // the local header's extra field
    bool utf8_name;          // general purpose bit 11
    // Null leaves the entry unencrypted.
    const char* password;
    // DOS date and time of every entry (local time): 2021-03-04 05:06:08.
};

// Returns void because the ASSERT macros need that. They end only this function, so a calling test
// goes on after a failure in here.
void WriteZip(const std::string& path, const std::vector<Entry>& entries)
{
    zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zf, nullptr);
    for (const Entry& e : entries) {
        zip_fileinfo zi{};
        zi.tmz_date.tm_year = 2021;
        // Months count from 0, so 2 is March.
        zi.tmz_date.tm_mon = 2;
        zi.tmz_date.tm_mday = 4;
        zi.tmz_date.tm_hour = 5;
        zi.tmz_date.tm_min = 6;
        zi.tmz_date.tm_sec = 8;
        zi.external_fa = e.external;
        // minizip wants the checksum before the data when an entry is encrypted, so it is worked
        // out for all entries alike.
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size()));
        // The host goes into the upper byte of "version made by": Unix gives (3 << 8) | 20 = 788.
        // Flag 0x800 marks the name as UTF-8. The extra field goes into the local header alone;
        // the central directory gets none, so a reader has to look at the local header to find the
        // times.
        ASSERT_EQ(zipOpenNewFileInZip4_64(zf, e.name.c_str(), &zi, e.local_extra.data(),
                                          static_cast<uInt>(e.local_extra.size()), nullptr, 0, nullptr, Z_DEFLATED,
                                          Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, e.password, crc,
                                          (e.host << 8) | 20, e.utf8_name ? 0x800 : 0, 0),
                  ZIP_OK);
        // An empty entry is opened and closed without a write, which leaves an entry of size 0.
        if (!e.data.empty()) {
            ASSERT_EQ(zipWriteInFileInZip(zf, e.data.data(), static_cast<unsigned>(e.data.size())), ZIP_OK);
        }
        ASSERT_EQ(zipCloseFileInZip(zf), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);
}

// Makes the headers of the archive's only entry claim `claimed` bytes of
// uncompressed data, in the local header and in the central directory alike.
void ClaimSize(const std::string& path, std::uint32_t claimed)
{
    std::string bytes = ReadFileText(path);
    // Writes the number in the archive's little-endian order: 0x7FFF0000 becomes the bytes 00 00
    // FF 7F. Bytes are replaced in place, so the file keeps its length and the offsets stored in
    // it stay valid.
    auto put = [&](std::size_t at) {
        for (int i = 0; i < 4; ++i)
            bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((claimed >> (8 * i)) & 0xFF);
    };
    ASSERT_EQ(bytes.compare(0, 4, "PK\x03\x04"), 0);
    // The uncompressed size stands 22 bytes into a local header and 24 bytes into a central
    // directory record, each counted from the start of its signature.
    put(22);
    const std::size_t central = bytes.find("PK\x01\x02");
    ASSERT_NE(central, std::string::npos);
    put(central + 24);
    WriteFileText(path, bytes);
}

// The largest resident set of this process so far, in kilobytes.
long PeakKilobytes()
{
    // The peak never goes down, so a difference between two readings shows growth past the earlier
    // peak, not the memory in use at that moment.
    struct rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// An "UT" extra field record with the given flags and Unix times.
std::string UtRecord(unsigned flags, std::vector<std::uint32_t> times)
{
    std::string r = "UT";
    // The size counts the flag byte and 4 bytes per time: one time gives 5, three give 13. The
    // caller must match flags and times: 1 goes with the write time alone, 7 with write, access
    // and creation time in that order.
    const unsigned size = 1 + 4 * static_cast<unsigned>(times.size());
    r += static_cast<char>(size & 0xFF);
    r += static_cast<char>(size >> 8);
    r += static_cast<char>(flags);
    for (std::uint32_t t : times) {
        for (int i = 0; i < 4; ++i)
            r += static_cast<char>((t >> (8 * i)) & 0xFF);
    }
    return r;
}

// Makes one number of the two halves of a FILETIME, so that times can be compared and printed by
// the checks.
std::uint64_t Ft(const platform::FILETIME& ft)
{
    return platform::FileTimeToU64(ft);
}

std::uint64_t FtOfUnix(std::uint32_t t)
{
    // A FILETIME counts steps of 100 nanoseconds, ten million to a second. The ULL factor makes
    // the product 64 bits wide; in 32 bits it would overflow for any present-day time.
    return t * 10000000ULL + platform::FILETIME_UNIX_EPOCH;
}

long long UnixWriteTime(const std::string& path)
{
    struct stat st;
    // -1 stands for a file that cannot be looked up, so a missing file fails a time comparison
    // instead of matching by chance.
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_mtime) : -1;
}

// Every file and folder under dir, relative, sorted.
std::vector<std::string> Tree(const std::string& dir)
{
    std::vector<std::string> out;
    // Folders get a "/" at the end, which lets one comparison prove both the names and what kind
    // each one is. The list is sorted because the directory walk has no fixed order.
    for (const auto& e : fs::recursive_directory_iterator(dir))
        out.push_back(fs::relative(e.path(), dir).string() + (e.is_directory() ? "/" : ""));
    std::sort(out.begin(), out.end());
    return out;
}

// Prepares the folder and the time zone for a test and puts the zone back afterwards.
class Unzip : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = (fs::path(TestOutFolder()) / "unzip" /
                ::testing::UnitTest::GetInstance()->current_test_info()->name())
                   .string();
        // What an earlier run left is removed first, since several tests check that "out" stays
        // empty.
        fs::remove_all(root);
        fs::create_directories(root + "/out");
        // DOS times are local: pin the zone so that the expected UTC values hold.
        const char* tz = std::getenv("TZ");
        // The value is copied because the pointer from getenv may no longer hold once setenv
        // changes the variable. had_tz keeps an unset variable apart from an empty one, so
        // TearDown can restore either.
        saved_tz = tz ? tz : "";
        had_tz = tz != nullptr;
        setenv("TZ", "Europe/Athens", 1);
        tzset();
    }
    void TearDown() override
    {
        if (had_tz)
            setenv("TZ", saved_tz.c_str(), 1);
        else
            unsetenv("TZ");
        // The C library keeps its own copy of the zone, so it must be told after the variable
        // changes, here as in SetUp.
        tzset();
    }
    std::string root, saved_tz;
    bool had_tz = false;
};

} // namespace

TEST_F(Unzip, ListsCleanedNamesAttributesAndTimes)
{
    const std::string zip = root + "/list.zip";
    // The three times differ, so one landing in another's field would be noticed.
    const std::uint32_t write = 1700000000, access = 1700000100, create = 1600000000;
    // The names cover what listing must clean: a drive, a leading slash, backslashes and parent
    // steps, so "x/../../up.txt" is listed as "up.txt". The UTF-8 name must come back in code page
    // 1253 like the others. Mode 0444 has no write bit, which makes the Unix entry read-only.
    WriteZip(zip, {
                      Entry{"C:\\data\\..\\a.txt", "a"},
                      Entry{"/b.txt", "bb", 3, 0100444u << 16}, // Unix, read-only
                      Entry{G("Φάκελος/"), "", 0, 0x10},
                      Entry{"sub/\xCE\xB1\xCF\x81\xCF\x87\xCE\xB5\xCE\xAF\xCE\xBF.txt", "utf8", 0, 0x21, "", true},
                      Entry{"ut1.txt", "1", 0, 0x22, UtRecord(1, {write})},
                      Entry{"ut7.txt", "7", 0, 0x20, UtRecord(7, {write, access, create})},
                      Entry{"x/../../up.txt", "up"},
                  });
    HZIP hz = OpenZipFile(zip, nullptr);
    ASSERT_NE(hz, nullptr);
    EXPECT_TRUE(IsUnzipHandle(hz));
    sZIPENTRY ze;
    // Index -1 asks for the archive as a whole, and the entry count comes back in Index. With
    // seven entries, 7 is already one past the last.
    ASSERT_EQ(GetZipItem(hz, -1, &ze), ZR_OK);
    EXPECT_EQ(ze.Index, 7);
    EXPECT_EQ(GetZipItem(hz, 7, &ze), ZR_ARGS);
    EXPECT_EQ(LastUnzipResult.load(), ZR_ARGS);
    EXPECT_EQ(GetZipItem(hz, -2, &ze), ZR_ARGS);

    struct Expect {
        int index;
        std::string name;
        platform::DWORD attributes;
    };
    const Expect expected[] = {
        {0, "a.txt", ZIP_ATTR_ARCHIVE},
        {1, "b.txt", ZIP_ATTR_ARCHIVE | ZIP_ATTR_READONLY},
        {2, G("Φάκελος/"), ZIP_ATTR_FOLDER},
        {3, G("sub/αρχείο.txt"), ZIP_ATTR_ARCHIVE | ZIP_ATTR_READONLY},
        {4, "ut1.txt", ZIP_ATTR_HIDDEN | ZIP_ATTR_ARCHIVE},
        {5, "ut7.txt", ZIP_ATTR_ARCHIVE},
        {6, "up.txt", ZIP_ATTR_ARCHIVE},
    };
    // Backwards too, so that moving to an earlier entry is covered.
    for (int pass = 0; pass < 2; ++pass) {
        for (int k = 0; k < 7; ++k) {
            // The second pass takes 6 - k, so it goes from entry 6 down to entry 0.
            const Expect& x = expected[pass == 0 ? k : 6 - k];
            ASSERT_EQ(GetZipItem(hz, x.index, &ze), ZR_OK);
            EXPECT_EQ(ze.Index, x.index);
            EXPECT_EQ(ze.Name, x.name) << x.index;
            EXPECT_EQ(ze.Attributes, x.attributes) << x.index;
        }
    }

    // 2021-03-04 05:06:08 in Athens (UTC+2 in March) is 03:06:08 UTC.
    std::tm utc{};
    // Years count from 1900, so 121 is 2021. timegm reads the fields as UTC and is not touched by
    // the pinned zone.
    utc.tm_year = 121;
    utc.tm_mon = 2;
    utc.tm_mday = 4;
    utc.tm_hour = 3;
    utc.tm_min = 6;
    utc.tm_sec = 8;
    const std::uint64_t dos = FtOfUnix(static_cast<std::uint32_t>(timegm(&utc)));
    ASSERT_EQ(GetZipItem(hz, 0, &ze), ZR_OK);
    // Without an extra record the DOS time serves as all three times.
    EXPECT_EQ(Ft(ze.WriteTime), dos);
    EXPECT_EQ(Ft(ze.AccessTime), dos);
    EXPECT_EQ(Ft(ze.CreationTime), dos);
    EXPECT_EQ(ze.UncompressedSize, 1);
    ASSERT_EQ(GetZipItem(hz, 4, &ze), ZR_OK);
    EXPECT_EQ(Ft(ze.WriteTime), FtOfUnix(write));
    // The record of entry 4 carries the write time alone, so the other two still come from the DOS
    // time.
    EXPECT_EQ(Ft(ze.AccessTime), dos);
    EXPECT_EQ(Ft(ze.CreationTime), dos);
    ASSERT_EQ(GetZipItem(hz, 5, &ze), ZR_OK);
    EXPECT_EQ(Ft(ze.WriteTime), FtOfUnix(write));
    EXPECT_EQ(Ft(ze.AccessTime), FtOfUnix(access));
    EXPECT_EQ(Ft(ze.CreationTime), FtOfUnix(create));
    EXPECT_EQ(CloseZip(hz), ZR_OK);
}

TEST_F(Unzip, UnzipsIntoMemoryInPiecesAndIntoFilesAndHandles)
{
    std::string big;
    // Stops a few bytes past 40000. With blocks of 16384 that makes two full pieces, 32768 bytes
    // in all, and a rest of a little over 7232.
    for (int i = 0; big.size() < 40000; ++i)
        big += std::to_string(i * 7919) + ",";
    const std::string zip = root + "/mem.zip";
    const std::uint32_t write = 1650000000;
    WriteZip(zip, {Entry{"big.csv", big, 0, 0x20, UtRecord(1, {write})}, Entry{"../x.txt", "outside?"}});
    HZIP hz = OpenZipFile(zip, nullptr);
    ASSERT_NE(hz, nullptr);

    std::string got;
    std::vector<char> block(16384);
    ZRESULT r;
    int calls = 0;
    // ZR_MORE means that the block was filled and more data waits; the next call with the same
    // index goes on from there.
    while ((r = UnzipItem(hz, 0, block.data(), static_cast<unsigned>(block.size()))) == ZR_MORE) {
        got.append(block.data(), block.size());
        ++calls;
    }
    ASSERT_EQ(r, ZR_OK);
    // The last call does not tell how many bytes it wrote, so the length of the rest comes from
    // the known size.
    got.append(block.data(), big.size() - got.size());
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(got, big);

    // Names are taken under the base folder; "../x.txt" stays inside it.
    ASSERT_EQ(SetUnzipBaseDir(hz, root + "/out"), ZR_OK);
    sZIPENTRY ze;
    ASSERT_EQ(GetZipItem(hz, 1, &ze), ZR_OK);
    ASSERT_EQ(UnzipItem(hz, 1, ze.Name), ZR_OK);
    EXPECT_EQ(ReadFileText(root + "/out/x.txt"), "outside?");
    EXPECT_FALSE(fs::exists(root + "/x.txt"));

    // The target name need not be the entry's own, and folders missing on the way are made.
    ASSERT_EQ(UnzipItem(hz, 0, "deep/er/big.csv"), ZR_OK);
    EXPECT_EQ(ReadFileText(root + "/out/deep/er/big.csv"), big);
    // The file gets the write time of the extra record, not the time of the test run.
    EXPECT_EQ(UnixWriteTime(root + "/out/deep/er/big.csv"), write);

    platform::FileHandle handle;
    ASSERT_EQ(handle.Open(root + "/by-handle.csv", platform::GENERIC_WRITE, 0, platform::CREATE_ALWAYS), 0u);
    // With ZIP_HANDLE the target is an open file of the caller's, which the test closes itself
    // before reading the file back.
    ASSERT_EQ(UnzipItemEx(hz, 0, &handle, 0, ZIP_HANDLE), ZR_OK);
    handle.Close();
    EXPECT_EQ(ReadFileText(root + "/by-handle.csv"), big);
    EXPECT_EQ(UnzipItemEx(hz, 0, &handle, 0, 7), ZR_ARGS);
    EXPECT_EQ(CloseZip(hz), ZR_OK);
}

TEST_F(Unzip, HandlesOfNoneOrOfTheWritingKindAreRefused)
{
    sZIPENTRY ze;
    EXPECT_EQ(GetZipItem(nullptr, 0, &ze), ZR_ARGS);
    EXPECT_EQ(CloseZip(nullptr), ZR_ARGS);
    // A handle made by hand is enough, because the kind is checked by Flag: a null handle is a
    // faulty argument, while one of the wrong kind gives ZR_ZMODE from each of the three calls.
    TZipHandle writing;
    writing.Flag = 2;
    EXPECT_FALSE(IsUnzipHandle(&writing));
    EXPECT_EQ(GetZipItem(&writing, 0, &ze), ZR_ZMODE);
    EXPECT_EQ(UnzipItem(&writing, 0, "x"), ZR_ZMODE);
    EXPECT_EQ(SetUnzipBaseDir(&writing, "/tmp"), ZR_ZMODE);
    EXPECT_EQ(LastUnzipResult.load(), ZR_ZMODE);
}

TEST(ZipResultText, TextsLengthsAndShortBuffers)
{
    struct Case {
        ZRESULT code;
        const char* text;
    };
    // The texts are compared whole, so a change of wording shows here. The last two codes have no
    // text of their own and get the common fallback.
    const Case cases[] = {
        {0, "Success"},
        {0x100, "Culdn't duplicate handle"},
        {0x500, "File not found in the zipfile"},
        {0x700, "Zipfile is corrupt or not a zipfile"},
        {0x80000, "Caller: mixing creation and opening of zip"},
        {0x5000000, "Zip-bug: an internal error during flation"},
        {0x1000, "unknown zip result code"},
        {0x1234, "unknown zip result code"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZipResultText(c.code), c.text) << c.code;

    char buf[10];
    // The result is the full length of the text, 35, however short the buffer. Ten bytes hold nine
    // characters and the terminating zero, and a null buffer of size 0 just asks for the length.
    EXPECT_EQ(ZipResultText(0x700, buf, sizeof buf), 35u);
    EXPECT_STREQ(buf, "Zipfile i");
    EXPECT_EQ(ZipResultText(0x700, nullptr, 0), 35u);

    // Code 1 asks for the text of the last result kept in LastZipResult. That variable outlives
    // the test, so it is set back at the end.
    LastZipResult = ZR_ENDED;
    EXPECT_EQ(ZipResultText(1), "Caller: additions to the zip have already been ended");
    LastZipResult = ZR_OK;
}

TEST_F(Unzip, ExtractsFoldersEmptyFilesAndGreekNames)
{
    const std::string zip = root + "/tree.zip";
    const std::uint32_t write = 1690000000;
    // No entry names "new/" or "new/deeper/", nor the Greek folder, so extraction must make them
    // itself for the files inside.
    WriteZip(zip, {
                      Entry{"docs/", "", 0, 0x10},
                      Entry{"docs/empty.txt", ""},
                      Entry{"new/deeper/empty.txt", ""},
                      Entry{"unix-folder/", "", 3, (040755u << 16) | 0x10},
                      Entry{G("Τιμολόγια/Απόδειξη 1.txt"), G("Σύνολο 12,40"), 0, 0x20, UtRecord(1, {write})},
                      Entry{"top.txt", "top"},
                  });
    std::string error = "untouched";
    ASSERT_TRUE(ExtractZipFileTo(platform::WideFrom1253(zip), platform::WideFrom1253(root + "/out"), error))
        << error;
    // Success leaves the caller's error text alone, so only the return value tells whether it went
    // well.
    EXPECT_EQ(error, "untouched");
    // Names in the archive are in code page 1253, but on disk they must be UTF-8. Contents are not
    // converted, as the check of the receipt's text shows.
    const std::vector<std::string> want = {
        "docs/", "docs/empty.txt", "new/", "new/deeper/", "new/deeper/empty.txt", "top.txt", "unix-folder/",
        platform::Cp1253ToUtf8(G("Τιμολόγια/")), platform::Cp1253ToUtf8(G("Τιμολόγια/Απόδειξη 1.txt")),
    };
    std::vector<std::string> sorted_want = want;
    std::sort(sorted_want.begin(), sorted_want.end());
    EXPECT_EQ(Tree(root + "/out"), sorted_want);
    const std::string receipt = root + "/out/" + platform::Cp1253ToUtf8(G("Τιμολόγια/Απόδειξη 1.txt"));
    EXPECT_EQ(ReadFileText(receipt), G("Σύνολο 12,40"));
    EXPECT_EQ(UnixWriteTime(receipt), write);
    EXPECT_EQ(fs::file_size(root + "/out/docs/empty.txt"), 0u);
}

// Many tools write a folder as an entry whose name ends in "/" and which
// carries no folder attribute; it was once taken for an empty file, and
// the extraction failed on it.
TEST_F(Unzip, AFolderEntryNamedWithASlashWithoutTheFolderAttributeIsAFolder)
{
    const std::string zip = root + "/slashes.zip";
    WriteZip(zip, {
                      Entry{"dos/", "", 0, 0x20},
                      Entry{"dos/a.txt", "a"},
                      Entry{"unix/", "", 3, 0100644u << 16},
                      Entry{"unix/b.txt", "b"},
                      Entry{"back\\", "", 0, 0},
                  });
    HZIP hz = OpenZipFile(zip, nullptr);
    ASSERT_NE(hz, nullptr);
    // Entries 0, 2 and 4 are the folders. One of them even carries the Unix mode of a regular file
    // (0100644), and the one ending in a backslash counts as well.
    for (int i : {0, 2, 4}) {
        sZIPENTRY ze;
        ASSERT_EQ(GetZipItem(hz, i, &ze), ZR_OK);
        EXPECT_TRUE(ze.Attributes & ZIP_ATTR_FOLDER) << ze.Name;
    }
    sZIPENTRY file;
    // A counter-check: a file inside such a folder must not be taken for a folder.
    ASSERT_EQ(GetZipItem(hz, 1, &file), ZR_OK);
    EXPECT_FALSE(file.Attributes & ZIP_ATTR_FOLDER);
    CloseZip(hz);

    std::string error;
    ASSERT_TRUE(ExtractZipFileTo(platform::WideFrom1253(zip), platform::WideFrom1253(root + "/out"), error)) << error;
    EXPECT_EQ(Tree(root + "/out"), (std::vector<std::string>{"back/", "dos/", "dos/a.txt", "unix/", "unix/b.txt"}));
    EXPECT_EQ(ReadFileText(root + "/out/unix/b.txt"), "b");
}

// An entry whose headers claim more bytes than its data gives was once
// handed out as its data followed by zeros.
TEST_F(Unzip, AnEntryShorterThanItsHeadersClaimIsAnError)
{
    const std::string data = "Invoice 2024/117: total 37,50";
    const std::string zip = root + "/short.zip";
    WriteZip(zip, {Entry{"short.txt", data}});
    // The text has 29 bytes, so the headers now claim 1029.
    ClaimSize(zip, static_cast<std::uint32_t>(data.size() + 1000));

    cZIP reader(zip);
    ASSERT_TRUE(reader.FindItem("short.txt"));
    platform::TMemoryStream ms;
    EXPECT_FALSE(reader.UnzipTo(ms));
    EXPECT_EQ(reader.LastMessage(), "UnzipItem(0) error: Zip-bug: an internal error during flation");
    // A failed entry leaves the stream empty; the 29 good bytes are not handed out either.
    EXPECT_EQ(ms.Size(), 0);

    HZIP hz = OpenZipFile(zip, nullptr);
    ASSERT_NE(hz, nullptr);
    // The block has room for all that is claimed, so the answer cannot be ZR_MORE and must be the
    // error about the data.
    std::string block(data.size() + 1000, '\0');
    EXPECT_EQ(UnzipItem(hz, 0, block.data(), static_cast<unsigned>(block.size())), ZR_FLATE);
    // Into a file: an error, and no file that holds part of the entry.
    EXPECT_EQ(UnzipItem(hz, 0, root + "/out/direct.txt"), ZR_FLATE);
    EXPECT_FALSE(fs::exists(root + "/out/direct.txt"));
    CloseZip(hz);

    std::string error;
    EXPECT_FALSE(ExtractZipFileTo(platform::WideFrom1253(zip), platform::WideFrom1253(root + "/out"), error));
    EXPECT_EQ(error, "ExtractZipFileTo: UnzipItem error for short.txt: Zip-bug: an internal error during flation");
    // The file was listed as extractable, yet after the failure not even an empty one remains.
    EXPECT_TRUE(Tree(root + "/out").empty());

    // The whole entry, as claimed, still comes out whole.
    const std::string good = root + "/good.zip";
    // 300000 equal bytes pack very small, so a good entry that grows a lot must not be mistaken
    // for a false claim.
    WriteZip(good, {Entry{"big.bin", std::string(300000, 'z')}});
    cZIP whole(good);
    ASSERT_TRUE(whole.FindItem("big.bin"));
    ASSERT_TRUE(whole.UnzipTo(ms)) << whole.LastMessage();
    EXPECT_EQ(ms.AsString(), std::string(300000, 'z'));
}

// The memory an entry takes is bounded by what its data gives, not by the
// size its headers claim: a claim of nearly 2 GB over a few bytes was once
// allocated (and zero-filled) whole.
TEST_F(Unzip, AnEntryClaimingGigabytesTakesOnlyTheMemoryItsDataGives)
{
    const std::string zip = root + "/claims.zip";
    WriteZip(zip, {Entry{"bomb.txt", "a few bytes"}});
    // 0x7FFF0000 is 2147418112, just below the limit of a signed 32-bit number.
    ClaimSize(zip, 0x7FFF0000u);
    // Read after the archive is written and changed, so the memory this took is already part of
    // the peak.
    const long before = PeakKilobytes();
    cZIP reader(zip);
    ASSERT_TRUE(reader.FindItem("bomb.txt"));
    platform::TMemoryStream ms;
    EXPECT_FALSE(reader.UnzipTo(ms));
    EXPECT_EQ(reader.LastMessage(), "UnzipItem(0) error: Zip-bug: an internal error during flation");
    // 64 * 1024 kilobytes are 64 MB, plenty for working buffers and far below the nearly 2 GB
    // claimed.
    EXPECT_LT(PeakKilobytes() - before, 64 * 1024);
}

TEST_F(Unzip, ExtractReportsMissingFolderUnopenableAndDamagedArchives)
{
    std::string error;
    const std::string missing = root + "/nowhere";
    // The output folder is looked at first: the message is about the folder, whatever the state of
    // the archive.
    EXPECT_FALSE(ExtractZipFileTo(u"x.zip", platform::WideFrom1253(missing), error));
    EXPECT_EQ(error, "ExtractZipFileTo: Output folder " + missing + " does not exist!");

    const std::string junk = root + "/junk.zip";
    // The first two letters match an archive's signature, but there is no central directory to
    // find.
    WriteFileText(junk, "PK this is not really an archive");
    EXPECT_FALSE(OpenZipFile(junk, nullptr));
    EXPECT_EQ(LastUnzipResult.load(), ZR_NOFILE);
    EXPECT_FALSE(ExtractZipFileTo(platform::WideFrom1253(junk), platform::WideFrom1253(root + "/out"), error));
    EXPECT_EQ(error, "ExtractZipFileTo: Could not open " + junk);

    // Damage the compressed data of the second entry: the first one is
    // written, the second one fails with its name and the reason.
    std::string noise;
    // The unsigned product wraps around and gives scattered bytes that hardly pack, so the
    // compressed data is long enough to hold the damaged stretch.
    for (int i = 0; i < 5000; ++i)
        noise += static_cast<char>((i * 2654435761u) >> 13);
    const std::string zip = root + "/damaged.zip";
    WriteZip(zip, {Entry{"good.txt", "fine"}, Entry{"bad.bin", noise}});
    std::string bytes = ReadFileText(zip);
    // The first match is the name in the local header. Skipping its 7 letters and 200 more bytes
    // lands inside the compressed data, clear of the headers.
    const std::size_t at = bytes.find("bad.bin") + 7 + 200;
    // An XOR with a value other than zero changes each of the 64 bytes for certain.
    for (std::size_t i = at; i < at + 64; ++i)
        bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    WriteFileText(zip, bytes);
    EXPECT_FALSE(ExtractZipFileTo(platform::WideFrom1253(zip), platform::WideFrom1253(root + "/out"), error));
    EXPECT_EQ(error, "ExtractZipFileTo: UnzipItem error for bad.bin: Zip-bug: an internal error during flation");
    // What was extracted before the failure stays on disk. This differs from the refusals below,
    // which come before the first write.
    EXPECT_EQ(ReadFileText(root + "/out/good.txt"), "fine");
}

TEST_F(Unzip, AHostileArchiveWritesNothingAnywhere)
{
    struct Case {
        const char* what;
        Entry entry;
    };
    // Listing cleans such names, but extracting the whole archive refuses them instead of writing
    // under a cleaned name. The symlink case has a harmless name; its mode 0120777 marks a link,
    // and its data is the target outside the folder.
    const Case cases[] = {
        {"parent", Entry{"../escaped.txt", "x"}},
        {"parent inside", Entry{"a/../../escaped.txt", "x"}},
        {"absolute", Entry{(root + "/escaped.txt").c_str(), "x"}},
        {"drive", Entry{"C:\\escaped.txt", "x"}},
        {"symlink", Entry{"link", root + "/escaped.txt", 3, 0120777u << 16}},
    };
    for (const Case& c : cases) {
        const std::string zip = root + "/hostile.zip";
        fs::remove(zip);
        // A harmless entry first: it must not be written either.
        WriteZip(zip, {Entry{"harmless.txt", "h"}, c.entry});
        std::string error;
        EXPECT_FALSE(ExtractZipFileTo(platform::WideFrom1253(zip), platform::WideFrom1253(root + "/out"), error))
            << c.what;
        EXPECT_NE(error.find("would be written outside"), std::string::npos) << c.what << ": " << error;
        EXPECT_TRUE(Tree(root + "/out").empty()) << c.what;
        // Both places are looked at, beside "out" and at the root of the file system, so a file
        // written to either would be noticed.
        EXPECT_FALSE(fs::exists(root + "/escaped.txt")) << c.what;
        EXPECT_FALSE(fs::exists("/escaped.txt")) << c.what;
    }
}

// A small archive must not fill the disk: the entries' sizes together are
// bounded, in all and against the archive's own size, and an archive past
// either bound is refused before anything is written.
TEST_F(Unzip, AnArchiveThatUnpacksPastItsLimitsWritesNothing)
{
    const std::string zeros(8u << 20, '\0'); // packs to a few kilobytes
    const std::string noise = [] {
        std::string text(3u << 20, ' ');
        // A xorshift generator gives the same noise on each run, and noise does not shrink when
        // packed. The start value must not be zero, or all later values would be zero too.
        std::uint32_t x = 2463534242u;
        for (char& c : text) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            c = static_cast<char>(x);
        }
        return text;
    }();
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        cZIPLIMITS limits;
        const char* refusal; // null: unpacked
    };
    // Each noise entry is 3 MB and fits under 5 MB alone; the two together, 6291456 bytes, do not.
    // So the bound must be on the sum.
    cZIPLIMITS small_total;
    small_total.MaxBytes = 5u << 20;
    // Noise and text unpack to 7 MB from an archive of a little over 3 MB, which is more than
    // twice its size. The 512 KB text alone passes that ratio by far, yet is unpacked, because
    // small totals are exempt.
    cZIPLIMITS ratio_2;
    ratio_2.MaxRatio = 2;
    const Case cases[] = {
        {"zeros, by the default ratio", {Entry{"a.txt", "h"}, Entry{"zeros.bin", zeros}}, {}, "times its size"},
        {"noise, within the defaults", {Entry{"noise.bin", noise}}, {}, nullptr},
        {"noise over a total of 5 MB", {Entry{"n1.bin", noise}, Entry{"n2.bin", noise}}, small_total,
         "unpack to more than 5242880 bytes"},
        {"noise and zeros past a ratio of 2", {Entry{"noise.bin", noise}, Entry{"z.bin", std::string(4u << 20, 'z')}},
         ratio_2, "times its size"},
        {"small text under the floor", {Entry{"z.txt", std::string(512u << 10, 'z')}}, ratio_2, nullptr},
    };
    for (const Case& c : cases) {
        const std::string zip = root + "/bomb.zip";
        fs::remove(zip);
        // A case that unpacks leaves files behind, which would spoil the check for an empty folder
        // in the next one.
        fs::remove_all(root + "/out");
        fs::create_directories(root + "/out");
        WriteZip(zip, c.entries);
        std::string error;
        const bool unpacked =
            ExtractZipFileTo(platform::WideFrom1253(zip), platform::WideFrom1253(root + "/out"), error, c.limits);
        if (!c.refusal) {
            EXPECT_TRUE(unpacked) << c.what << ": " << error;
            continue;
        }
        EXPECT_FALSE(unpacked) << c.what;
        EXPECT_NE(error.find(c.refusal), std::string::npos) << c.what << ": " << error;
        EXPECT_TRUE(Tree(root + "/out").empty()) << c.what;
    }
}

TEST_F(Unzip, EncryptedEntriesAnswerAsAWrongPassword)
{
    // The system's archives carry no passwords, and Debian's minizip reads
    // none: every password is a wrong one, and nothing is written.
    const std::string zip = root + "/secret.zip";
    WriteZip(zip, {Entry{"secret.txt", std::string(3000, 'S'), 0, 0x20, "", false, "right"}});
    char block[4096];
    // The cast gives all three items the type const char*; a bare nullptr has a type of its own
    // and the list would not compile.
    for (const char* password : {"right", "wrong", static_cast<const char*>(nullptr)}) {
        HZIP hz = OpenZipFile(zip, password);
        // Opening works with any password, because the list of entries is not encrypted. The
        // refusal comes when the data is asked for.
        ASSERT_NE(hz, nullptr);
        EXPECT_EQ(UnzipItem(hz, 0, block, sizeof block), ZR_PASSWORD);
        EXPECT_EQ(UnzipItem(hz, 0, root + "/out/secret.txt"), ZR_PASSWORD);
        EXPECT_FALSE(fs::exists(root + "/out/secret.txt"));
        CloseZip(hz);
    }
}

TEST_F(Unzip, FindItemByNameOrSuffixAndUnzipToMemory)
{
    const std::string zip = root + "/received.zip";
    WriteZip(zip, {
                      Entry{"e.txt", "too short a name"},
                      Entry{"doc.PDF", "%PDF-1.4 first"},
                      Entry{"12_e.TXT", G("υπογραφή")},
                      Entry{"empty.xml", ""},
                  });
    struct Case {
        const char* pattern;
        bool found;
        const char* data;
    };
    // A star stands for any beginning, and text before it does not count, so "abc*.pdf" finds
    // "doc.PDF". Without a star the whole name must match, so "oc.pdf" finds nothing. Case is
    // ignored. "e.txt" is shorter than the suffix "_e.txt" and is passed over.
    const Case cases[] = {
        {"*_e.txt", true, nullptr},        // the signature, whatever the case
        {"abc*.pdf", true, "%PDF-1.4 first"},
        {"DOC.pdf", true, "%PDF-1.4 first"},
        {"*.doc", false, nullptr},
        {"oc.pdf", false, nullptr},
    };
    for (const Case& c : cases) {
        cZIP reader(zip);
        EXPECT_EQ(reader.FindItem(c.pattern), c.found) << c.pattern;
        if (c.found && c.data) {
            platform::TMemoryStream ms;
            ASSERT_TRUE(reader.UnzipTo(ms)) << reader.LastMessage();
            EXPECT_EQ(ms.AsString(), c.data);
        }
    }
    cZIP reader(zip);
    ASSERT_TRUE(reader.FindItem("*_e.txt"));
    platform::TMemoryStream ms;
    // The stream starts with old content, to show that unzipping replaces it, even when the entry
    // is empty, as in the second search.
    ms.Write("old", 3);
    ASSERT_TRUE(reader.UnzipTo(ms));
    EXPECT_EQ(ms.AsString(), G("υπογραφή"));
    ASSERT_TRUE(reader.FindItem("EMPTY.XML"));
    ASSERT_TRUE(reader.UnzipTo(ms));
    EXPECT_EQ(ms.Size(), 0);

    cZIP unused(zip);
    // Before any search the selection is -1, which the reader refuses itself, with a text of its
    // own.
    EXPECT_FALSE(unused.UnzipTo(ms));
    EXPECT_EQ(unused.LastMessage(), "GetZipItem(-1) index error");
    cZIP missing(root + "/missing.zip");
    // A file that cannot be opened is reported by the search, not by the constructor.
    EXPECT_FALSE(missing.FindItem("*_e.txt"));
    EXPECT_EQ(missing.LastMessage(), "Could not open received ZIP file");
    // After a search that found nothing the selection is past the end.
    cZIP none(zip);
    EXPECT_FALSE(none.FindItem("nothing"));
    // The archive has entries 0 to 3, so a search that runs through them all stops at 4, and
    // unzipping passes that index on and gets it refused.
    EXPECT_FALSE(none.UnzipTo(ms));
    EXPECT_EQ(none.LastMessage(), "GetZipItem(4) error: Caller: faulty arguments");
}
