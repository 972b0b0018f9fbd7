// The generic filter and the hand-over of rejected documents to the
// definition that RejectFilterTab names.
#include "processor/folder/procdirthread.h"
#include "processor/tests/processor_fixture.h"

#include <filesystem>

namespace {

class Reject : public ProcessorTest {
protected:
    void TearDown() override
    {
        threads_.clear();
        ProcessorTest::TearDown();
    }

    // Definition 1 filters with text and type and rejects to tab;
    // definition 2 takes what it rejects and has its own escape file.
    void SeedFilter(const std::string& text, int type, int tab)
    {
        Seed({Key("maps\\1"), Sz("EscFile", Spool() + "/none.esc"), Sz("GenericFilter", text),
              Dw("GenFilterType", type), Dw("RejectFilterTab", tab), Key("maps\\1\\Master"), Sz("Printer", "lp"),
              Key("maps\\2"), Sz("EscFile", GenericEsc()), Dw("Encoding", 437), Key("maps\\2\\Master"),
              Sz("Printer", "lp")});
        Env();
        threads_.push_back(std::make_unique<TProcDirThread>(0));
        threads_.push_back(std::make_unique<TProcDirThread>(1));
    }
    TProcDirThread& First() { return *threads_[0]; }
    TProcDirThread& Second() { return *threads_[1]; }

    std::vector<std::unique_ptr<TProcDirThread>> threads_;
};

} // namespace

TEST_F(Reject, RejectedDocumentGoesAsItsRawDataToTheOtherDefinition)
{
    SeedFilter("INVOICE", 0, 2);
    const std::string one = Folder(1), two = Folder(2);
    // The job as captured: printer escapes and Greek in the DOS code page.
    const std::string raw = "\x1b@\x1b" "Ereceipt \x80\x81\x82\r\n";
    WriteFileText(one + "/orvik_0000000007.txt", raw);
    First().ProcessTempDir();                       // prepared file and companion
    ASSERT_TRUE(Exists(one + "/!orvik_0000000007.bin1"));
    EXPECT_EQ(First().ProcessTempDir(), 0);         // rejected: not counted
    EXPECT_EQ(FolderNames(one), std::vector<std::string>{});
    EXPECT_EQ(ReadFileText(two + "/orvik_0000000007.txt"), raw);

    // There it is a captured job like any other, prepared by its own
    // settings: its escapes removed, its Greek converted.
    EXPECT_EQ(Second().ProcessTempDir(), 1);
    EXPECT_EQ(ReadFileText(two + "/!orvik_0000000007.txt"), platform::G("receipt ΑΒΓ\r\n"));
}

TEST_F(Reject, FilterTextIsAnExactByteSequence)
{
    struct Case {
        const char* filter;
        int type;
        const char* document;
        bool accepted;
    } cases[] = {
        {"INVOICE", 0, "INVOICE 1", true},  {"INVOICE", 0, "invoice 1", false}, {"INVOICE", 1, "no", false},
        {"INVOICE", 2, "INVOICE 1", false}, {"INVOICE", 3, "invoice 1", true},  {"INV.*", 3, "INVOICE", true},
        {"INV.*", 3, "INV.*", false},       {"X", 0, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.filter) + " / " + std::to_string(c.type) + " / " + c.document);
        std::filesystem::remove_all(Spool());
        threads_.clear();
        ResetEnv();
        SeedFilter(c.filter, c.type, 2);
        const std::string one = Folder(1);
        WriteFileText(one + "/!doc.txt", c.document);
        WriteFileText(one + "/!doc.bin1", c.document);
        First().ProcessTempDir();
        EXPECT_EQ(Exists(one + "/!doc.tx1"), c.accepted);
        EXPECT_EQ(Exists(Folder(2) + "/doc.txt"), !c.accepted);
    }
}

TEST_F(Reject, CompanionsOfAnyNumberAndNone)
{
    SeedFilter("KEEP", 0, 2);
    const std::string one = Folder(1), two = Folder(2);
    // The lowest companion goes, the others are deleted with the file.
    for (const char* name : {"!a.txt", "!a.bin2", "!a.bin3"})
        WriteFileText(one + "/" + name, name);
    // A definition with more than nine actions: companions above 9 count.
    for (const char* name : {"!b.txt", "!b.bin12", "!b.bin14"})
        WriteFileText(one + "/" + name, name);
    // No companion at all: the document goes over as it is, not lost.
    WriteFileText(one + "/!c.sc1", "!c.sc1");

    First().ProcessTempDir();
    EXPECT_EQ(FolderNames(one), std::vector<std::string>{});
    EXPECT_EQ(ReadFileText(two + "/a.txt"), "!a.bin2");
    EXPECT_EQ(ReadFileText(two + "/b.txt"), "!b.bin12");
    EXPECT_EQ(ReadFileText(two + "/c.sc1"), "!c.sc1");
    EXPECT_EQ(CountLog("binN not found for " + one + "/!c.sc1, moving it as it is"), 1);
}

TEST_F(Reject, NoTargetDropsTheDocumentWithItsCompanions)
{
    struct Case {
        int tab;
        const char* line;
    } cases[] = {{1, "Can not reject to same TAB: "}, {0, "Did not find rejection TAB #0 for "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        std::filesystem::remove_all(Spool());
        threads_.clear();
        ResetEnv();
        SeedFilter("KEEP", 0, c.tab);
        const std::string one = Folder(1);
        for (const char* name : {"!d.txt", "!d.bin1", "!d.bin11", "!other.bin1"})
            WriteFileText(one + "/" + name, name);
        First().ProcessTempDir();
        EXPECT_EQ(FolderNames(one), std::vector<std::string>{"!other.bin1"});
        EXPECT_EQ(CountLog(c.line + one + "/!d.txt"), 1);
    }
}

TEST_F(Reject, TargetThatExistsKeepsEverythingForTheNextPass)
{
    SeedFilter("KEEP", 0, 2);
    const std::string one = Folder(1), two = Folder(2);
    WriteFileText(one + "/!e.txt", "new");
    WriteFileText(one + "/!e.bin1", "new raw");
    WriteFileText(two + "/e.txt", "waiting there");
    First().ProcessTempDir();
    EXPECT_EQ(FolderNames(one), (std::vector<std::string>{"!e.bin1", "!e.txt"}));
    EXPECT_EQ(ReadFileText(two + "/e.txt"), "waiting there");
    EXPECT_EQ(CountLog("Failed to move " + one + "/!e.bin1 to " + two + "/e.txt error 183"), 1);
}
