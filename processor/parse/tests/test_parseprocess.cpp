// The parse-folder thread in the running processor: started from the
// build tree on a scratch root with its settings seeded by orvikreg, fed
// by files dropped into the parse folder, read back from the folders and
// the day log.
#include "platform/base/text.h"
#include "processor/tests/processor_fixture.h"
#include "support/parse/tests/parse_testutil.h"
#include "support/tests/zip_testutil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace {

const char kName[] = "Orvikex.Exe";

std::string Today()
{
    const platform::SYSTEMTIME now = platform::GetLocalTime();
    char text[16];
    std::snprintf(text, sizeof text, "%04u%02u%02u", unsigned(now.wYear), unsigned(now.wMonth), unsigned(now.wDay));
    return text;
}

class ParseProcess : public ProcessorTest {
protected:
    std::string Parse() const { return scratch_ / "parse"; }
    std::string Dated() const { return Parse() + "/" + Today(); }
    std::string HandOff() const { return scratch_ / "rdbms/3"; }

    // A file dropped into the parse folder, written two hours ago.
    void Drop(const std::string& name, const std::string& bytes = {})
    {
        const std::string path = Parse() + "/" + name;
        if (!bytes.empty() || !Exists(path))
            WriteFileText(path, bytes);
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(2));
    }
};

} // namespace

TEST_F(ParseProcess, DroppedFilesRestInTheirDateFolderThenGoTheirWays)
{
    fs::create_directories(Parse());
    // Definition 5 reads the parse folder; definition 6 has none.
    Seed({Sz("RdbmsTempDir", scratch_ / "rdbms"), Dw("ScanWaitTime", 4), Key("ADO\\3"), Key("maps\\5"),
          Sz("ScanFolder", Parse()), Dw("TxtDbPref", 3), Key("maps\\6")});
    MakeLinesPdf(Parse() + "/ST02-time.pdf", {{"10:30:15", "CUSTOMER"}});
    const std::string pdf = ReadFileText(Parse() + "/ST02-time.pdf");
    Drop("ST02-time.pdf");
    Drop("dev_a.txt", "signature");
    Drop("3_240501_x.lia", "receipts");
    Drop("notes.txt", "stays");
    Drop("README", "no dot");
    WriteZip(Parse() + "/pack.zip", {{"z_b.txt", "zipped"}});
    Drop("pack.zip");
    Drop("broken.zip", "PK not really");

    StartProgram("orvikex");
    ASSERT_TRUE(WaitLog("Did start 3 threads")) << DayLog();

    // Moved at once into today's folder and stamped there: though written
    // two hours ago, nothing is handed on before it has rested there.
    ASSERT_TRUE(WaitUntil([&] {
        return FolderNames(Parse()) == std::vector<std::string>{Today(), "README"};
    })) << DayLog();
    ASSERT_TRUE(Exists(Dated() + "/ST02-time.pdf"));
    EXPECT_TRUE(FolderNames(HandOff()).empty());
    EXPECT_FALSE(Exists(Spool() + "/5/tax/dev_a.txt"));
    const auto age = fs::file_time_type::clock::now() - fs::last_write_time(Dated() + "/ST02-time.pdf");
    EXPECT_LT(std::chrono::duration<double>(age).count(), 60.0);
    EXPECT_EQ(FolderNames(Parse()), (std::vector<std::string>{Today(), "README"}));

    // Then each goes its way.
    ASSERT_TRUE(WaitUntil([&] { return FolderNames(HandOff()).size() == 3 && !Exists(Dated() + "/ST02-time.pdf"); }))
        << DayLog();
    ASSERT_TRUE(WaitUntil([&] { return Exists(Dated() + "/error/broken.zip"); })) << DayLog();
    // The archives go one after the other: the good one follows the broken one.
    ASSERT_TRUE(WaitUntil([&] { return Exists(Spool() + "/5/tax/z_b.txt") && !Exists(Dated() + "/pack.zip"); }))
        << DayLog();
    const std::vector<std::string> set = FolderNames(HandOff());
    EXPECT_EQ(ReadFileText(HandOff() + "/" + set[2]), pdf);
    EXPECT_EQ(ReadFileText(Spool() + "/5/tax/dev_a.txt"), "signature");
    EXPECT_EQ(ReadFileText(Spool() + "/5/tax/z_b.txt"), "zipped");
    EXPECT_EQ(ReadFileText(Parse() + "/lianiki/3_240501_x.lia"), "receipts");
    EXPECT_EQ(FolderNames(Dated()), (std::vector<std::string>{"error", "notes.txt"}));
    EXPECT_TRUE(Exists(Parse() + "/README"));
    EXPECT_TRUE(LogHasInOrder({"About to process " + Dated() + "/ST02-time.pdf, (1/1)",
                               "About to process " + Dated() + "/broken.zip, (1/2)",
                               "TParseDirThread::ProcessZipFile: ExtractZipFileTo(" + Dated() +
                                   "/broken.zip) error ExtractZipFileTo: Could not open ",
                               "About to process " + Dated() + "/pack.zip, (2/2)"}));
    // Only the definition with a parse folder has a parse-folder thread.
    EXPECT_FALSE(Exists(Spool() + "/6/tax"));

    EXPECT_EQ(CloseProgram(kName), 0);
    EXPECT_TRUE(LogHasInOrder({"Stopping threads...", "StopAllThreads: about to stop TParseDirThread",
                               "All threads stopped"}));
    EXPECT_EQ(CountLog("StopAllThreads: about to stop TParseDirThread"), 1);
}

TEST_F(ParseProcess, AReloadRestartsTheParseThreadWithTheNewSettings)
{
    fs::create_directories(Parse());
    Seed({Dw("ScanWaitTime", 0), Key("maps\\5")});
    StartProgram("orvikex");
    ASSERT_TRUE(WaitLog("Did start 2 threads")) << DayLog();
    Drop("dev_a.txt", "signature");

    // The parse folder named by a reload is served from then on.
    Seed({Key("maps\\5"), Sz("ScanFolder", Parse())});
    ASSERT_TRUE(PostToProgram(kName, 0x8001));
    ASSERT_TRUE(WaitLog("Did start 2 threads", 20000, 2)) << DayLog();
    EXPECT_TRUE(WaitUntil([&] { return Exists(Spool() + "/5/tax/dev_a.txt"); })) << DayLog();
    EXPECT_EQ(CloseProgram(kName), 0);
}
