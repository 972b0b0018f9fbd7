// The database hand-off of a document's database copy: ".txx" into ".dbt"
// and ".dbi" byte for byte, PCL text runs without printer job language,
// and the copies that must stay for a later pass.
#include "platform/fs/file.h"
#include "processor/folder/procdirthread.h"
#include "processor/tests/processor_fixture.h"

#include <cstdlib>
#include <filesystem>

namespace {

std::string TestData(const std::string& name)
{
    const char* data = std::getenv("ORVIK_TEST_DATA");
    EXPECT_NE(data, nullptr) << "ORVIK_TEST_DATA is not set";
    return std::string(data ? data : ".") + "/" + name;
}

class DatabaseCopy : public ProcessorTest {
protected:
    void TearDown() override
    {
        thread_.reset();
        ProcessorTest::TearDown();
    }
    TProcDirThread& Thread()
    {
        if (!thread_) {
            Env();
            thread_ = std::make_unique<TProcDirThread>(0);
        }
        return *thread_;
    }
    // The folder thread's hand-off of the copy, through to its end: the
    // files put in place (or not) and the copy dealt with.
    void HandOff(const std::string& copy)
    {
        Thread().ProcessFileTXX(copy);
        Thread().DrainHandOffs();
    }
    // The database copy "!orvik_0000000042.txx" of definition 1 with the
    // bytes.
    std::string Copy(const std::string& bytes)
    {
        const std::string path = Folder(1) + "/!orvik_0000000042.txx";
        WriteFileText(path, bytes);
        return path;
    }

    std::unique_ptr<TProcDirThread> thread_;
};

} // namespace

TEST_F(DatabaseCopy, TextCopyBecomesTheTextAndTheFieldsOfTheFirstFormWithObjects)
{
    // Action 1 has no form, action 2 a form without objects, action 3 the
    // invoice form: the fields are those of action 3's form.
    WriteFileText(TempDir() + "/empty.xml", "<?xml version=\"1.0\"?><orvik></orvik>");
    Seed({Key("maps\\1"), Key("maps\\1\\Master"), Sz("Printer", "lp"), Key("maps\\1\\Copy"), Sz("Printer", "lp"),
          Sz("XmlFile", TempDir() + "/empty.xml"), Key("maps\\1\\Copy #3"), Sz("Printer", "lp"),
          Sz("XmlFile", TestData("invoice.xml"))});
    const std::string copy = Copy(ReadFileText(TestData("invoice.txx")));
    HandOff(copy);

    const std::string folder = Folder(1);
    EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"!orvik_0000000042.dbi", "!orvik_0000000042.dbt"}));
    EXPECT_EQ(ReadFileText(folder + "/!orvik_0000000042.dbt"), ReadFileText(TestData("invoice.dbt")));
    EXPECT_EQ(ReadFileText(folder + "/!orvik_0000000042.dbi"), ReadFileText(TestData("invoice.dbi")));
    EXPECT_TRUE(LogHasInOrder({"X-Processing " + copy, "Created 4 entries for DBI.", "X-Processed " + copy}));
}

TEST_F(DatabaseCopy, PclCopyGivesItsTextRunsWithoutJobLanguage)
{
    Seed({Key("maps\\1"), Dw("Encoding", 2002), Key("maps\\1\\Master"), Sz("Printer", "lp")});
    const std::string E = "\x1b";
    const std::string copy = Copy(E + "%-12345X@PJL JOB NAME=\"x\"\r\n" + E + "E" + E + "&l0OLine one" + E +
                                  "*p100YLine two" + E + "&a5R" + E + "%-12345X@pjl eoj\r\n" + "\x0c");
    HandOff(copy);
    EXPECT_EQ(FolderNames(Folder(1)), (std::vector<std::string>{"!orvik_0000000042.dbt"}));
    EXPECT_EQ(ReadFileText(Folder(1) + "/!orvik_0000000042.dbt"), "Line one\r\nLine two\r\n");
    EXPECT_TRUE(LogHasInOrder({"X-Processing PCL " + copy, "X-Processed PCL " + copy}));
}

// The hand-off files were written through a link planted under the name
// they are written under before they take their own.
TEST_F(DatabaseCopy, ALinkPlantedUnderAHandOffNameIsNotWrittenThrough)
{
    Seed({Key("maps\\1"), Dw("Encoding", 2002), Key("maps\\1\\Master"), Sz("Printer", "lp")});
    const std::string victim = TempDir() + "/victim";
    WriteFileText(victim, "keep");
    std::filesystem::create_directories(Folder(1));
    std::filesystem::create_symlink(victim, Folder(1) + "/!orvik_0000000042.dbt.tmp");
    const std::string copy = Copy("\x1b" "ELine one\x0c");
    HandOff(copy);
    EXPECT_EQ(ReadFileText(victim), "keep");
    EXPECT_FALSE(std::filesystem::exists(Folder(1) + "/!orvik_0000000042.dbt"));
    EXPECT_TRUE(std::filesystem::exists(copy)) << "the copy waits for a later pass";
    EXPECT_TRUE(LogHasInOrder({"X-Processing PCL " + copy, "Failed to save DBT, error: "}));
}

TEST_F(DatabaseCopy, NoFormWithObjectsKeepsTheCopyInsteadOfDeletingItUnfiled)
{
    Seed({Key("maps\\1"), Key("maps\\1\\Master"), Sz("Printer", "lp")});
    const std::string copy = Copy("INVOICE\r\n");
    HandOff(copy);
    HandOff(copy);
    EXPECT_EQ(FolderNames(Folder(1)), (std::vector<std::string>{"!orvik_0000000042.txx"}));
    EXPECT_EQ(CountLog("TProcDirThread::ProcessFileTXX: no print action of definition 1 has a form with objects; " +
                       copy + " is kept for the database"),
              1);
}

// A copy kept for want of a form is told once a day, with what the
// operator can do about it.
TEST_F(DatabaseCopy, ACopyKeptForWantOfAFormIsToldOnceADayWithWhatToDo)
{
    Seed({Key("maps\\1"), Key("maps\\1\\Master"), Sz("Printer", "lp")});
    const std::string copy = Copy("INVOICE\r\n");
    HandOff(copy);
    HandOff(copy);
    EXPECT_EQ(CountLog(copy + " is kept for the database: give one of its print actions a form with objects to "
                              "file it, or remove the file"),
              1);
}

TEST_F(DatabaseCopy, ACopyThatCannotBeReadStaysForTheNextPass)
{
    Seed({Key("maps\\1"), Key("maps\\1\\Master"), Sz("Printer", "lp"), Sz("XmlFile", TestData("invoice.xml"))});
    const std::string copy = Copy(ReadFileText(TestData("invoice.txx")));
    {
        platform::FileHandle held;
        ASSERT_EQ(held.Open(copy, platform::GENERIC_WRITE, 0, platform::OPEN_EXISTING), 0u);
        HandOff(copy);
        EXPECT_EQ(FolderNames(Folder(1)), (std::vector<std::string>{"!orvik_0000000042.txx"}));
        EXPECT_EQ(CountLog("Failed to load " + copy + " error: "), 1);
    }
    HandOff(copy);
    EXPECT_EQ(FolderNames(Folder(1)), (std::vector<std::string>{"!orvik_0000000042.dbi", "!orvik_0000000042.dbt"}));
    EXPECT_EQ(ReadFileText(Folder(1) + "/!orvik_0000000042.dbi"), ReadFileText(TestData("invoice.dbi")));
}

TEST_F(DatabaseCopy, TheTextAndItsFieldsAreHandedOffTogetherOrNotAtAll)
{
    Seed({Key("maps\\1"), Key("maps\\1\\Master"), Sz("Printer", "lp"), Sz("XmlFile", TestData("invoice.xml"))});
    const std::string copy = Copy(ReadFileText(TestData("invoice.txx")));
    // The text cannot be put in place: a folder holds its name.
    std::filesystem::create_directory(Folder(1) + "/!orvik_0000000042.dbt");
    HandOff(copy);
    EXPECT_TRUE(Exists(copy)) << "the copy went without its text being handed off";
    EXPECT_FALSE(Exists(Folder(1) + "/!orvik_0000000042.dbi")) << "fields without their text are never filed";
    EXPECT_TRUE(LogHasInOrder({"X-Processing " + copy}));
    EXPECT_EQ(CountLog("TProcDirThread::XProcessFile"), 0) << "the copy was not where the failure is";
    EXPECT_EQ(CountLog("XProcessFile: SaveToFile() failed for " + Folder(1) + "/!orvik_0000000042.dbi: "), 1);

    std::filesystem::remove(Folder(1) + "/!orvik_0000000042.dbt");
    HandOff(copy);
    EXPECT_EQ(FolderNames(Folder(1)), (std::vector<std::string>{"!orvik_0000000042.dbi", "!orvik_0000000042.dbt"}));
}

// The hand-off's files are put in place by the thread's queue, after which
// the copy goes: a pass that meets the copy meanwhile leaves it alone, so
// it is handed off once, and its pass still counts as work done.
TEST_F(DatabaseCopy, ACopyWhoseHandOffIsUnderWayIsHandedOffOnce)
{
    Seed({Key("maps\\1"), Key("maps\\1\\Master"), Sz("Printer", "lp"), Sz("XmlFile", TestData("invoice.xml"))});
    const std::vector<std::string> copies = {Folder(1) + "/!orvik_0000000042.txx", Folder(1) + "/!orvik_0000000043.txx",
                                             Folder(1) + "/!orvik_0000000044.txx"};
    for (const std::string& copy : copies)
        WriteFileText(copy, ReadFileText(TestData("invoice.txx")));
    EXPECT_EQ(Thread().ProcessTempDir(), 3);
    for (int pass = 0; pass < 50 && Thread().HandOffPending(copies.back()); ++pass)
        Thread().ProcessTempDir();
    Thread().DrainHandOffs();
    for (const std::string& copy : copies)
        EXPECT_EQ(CountLog("X-Processing " + copy), 1) << copy;
    EXPECT_EQ(FolderNames(Folder(1)),
              (std::vector<std::string>{"!orvik_0000000042.dbi", "!orvik_0000000042.dbt", "!orvik_0000000043.dbi",
                                        "!orvik_0000000043.dbt", "!orvik_0000000044.dbi", "!orvik_0000000044.dbt"}));
    EXPECT_EQ(CountLog("SaveToFile() failed"), 0);
}
