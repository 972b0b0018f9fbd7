// The fan-out of a prepared document into one working file per print
// action, with the header word substituted, the database copy, and the
// failures after which nothing may be lost or handed on twice.
#include "processor/folder/procdirthread.h"
#include "processor/tests/processor_fixture.h"

#include <filesystem>

namespace {

class FanOut : public ProcessorTest {
protected:
    void TearDown() override
    {
        thread_.reset();
        ProcessorTest::TearDown();
    }

    // Definition 1 with INVOICE as its header word, a database copy, and
    // the print actions given as lists of value lines.
    TProcDirThread& Define(const std::vector<std::vector<std::string>>& actions, bool save_image = true)
    {
        std::vector<std::string> lines = {Key("maps\\1"), Sz("InitialWord", "INVOICE"),
                                          Dw("SaveImage", save_image ? 1 : 0)};
        const char* names[] = {"Master", "Copy", "cp3", "cp4"};
        for (std::size_t i = 0; i < actions.size(); ++i) {
            lines.push_back(Key(std::string("maps\\1\\") + names[i]));
            lines.insert(lines.end(), actions[i].begin(), actions[i].end());
        }
        Seed(lines);
        ResetEnv();
        Env();
        thread_ = std::make_unique<TProcDirThread>(0);
        return *thread_;
    }

    // Four actions that print or send, each with its own substitution word.
    static std::vector<std::vector<std::string>> FourActions()
    {
        return {{Sz("Printer", "lp")},
                {Sz("Printer", "lp"), Sz("SubstitutionWord", "RECEIPT COPY")},
                {Sz("ServerIp", "10.0.0.2"), Sz("SubstitutionWord", "NOTE")},
                {Sz("Printer", "lp"), Sz("SubstitutionWord", "INVOICE")}};
    }

    std::unique_ptr<TProcDirThread> thread_;
};

const std::string kDocument = "INVOICE 0042 of invoice and INVOICE\r\n";

} // namespace

TEST_F(FanOut, OneDocumentFourActionsWithTheirHeaderWordsAndTheDatabaseCopy)
{
    TProcDirThread& thread = Define(FourActions());
    const std::string folder = Folder(1);
    WriteFileText(folder + "/!d.txt", kDocument);
    thread.ProcessFileT(folder + "/!d.txt");
    EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"!d.tx1", "!d.tx2", "!d.tx3", "!d.tx4", "!d.txx"}));
    EXPECT_EQ(ReadFileText(folder + "/!d.tx1"), kDocument);
    // Cut to the length of the word, filled with blanks; only the first
    // occurrence, case counting; the file keeps its length.
    EXPECT_EQ(ReadFileText(folder + "/!d.tx2"), "RECEIPT 0042 of invoice and INVOICE\r\n");
    EXPECT_EQ(ReadFileText(folder + "/!d.tx3"), "NOTE    0042 of invoice and INVOICE\r\n");
    EXPECT_EQ(ReadFileText(folder + "/!d.tx4"), kDocument);
    EXPECT_EQ(ReadFileText(folder + "/!d.txx"), kDocument);
}

TEST_F(FanOut, AFailedActionTakesBackTheCopiesAndKeepsTheDocument)
{
    // The working file of action 2 cannot be made (a folder is in its
    // place): as a plain copy, and as a substituted one.
    for (bool substituted : {false, true}) {
        SCOPED_TRACE(substituted);
        std::filesystem::remove_all(Spool());
        std::filesystem::remove_all(scratch_ / "root/registry");
        auto actions = FourActions();
        if (!substituted)
            actions[1].pop_back();
        TProcDirThread& thread = Define(actions);
        const std::string folder = Folder(1);
        WriteFileText(folder + "/!d.txt", kDocument);
        std::filesystem::create_directories(folder + "/!d.tx2");
        thread.ProcessFileT(folder + "/!d.txt");
        EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"!d.tx2", "!d.txt"}));
        const std::string line = substituted ? "TProcDirThread::ProcessFileT: SaveToFile(" + folder + "/!d.txt) error: "
                                             : "TProcDirThread::ProcessFileT: Failed to make copy (2) for " + folder +
                                                   "/!d.txt, error 5";
        EXPECT_EQ(CountLog(line), 1) << DayLog();

        // Once the way is free, the next pass makes them all.
        std::filesystem::remove(folder + "/!d.tx2");
        thread.ProcessFileT(folder + "/!d.txt");
        EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"!d.tx1", "!d.tx2", "!d.tx3", "!d.tx4", "!d.txx"}));
    }
}

TEST_F(FanOut, AFailedDatabaseCopyKeepsTheDocumentInsteadOfLeavingItUnfiled)
{
    // The database copy cannot be made (a folder is in its place): the
    // document was printed but never filed. It stays, with none of its
    // working files, until the copy can be made.
    TProcDirThread& thread = Define(FourActions());
    const std::string folder = Folder(1);
    WriteFileText(folder + "/!d.txt", kDocument);
    std::filesystem::create_directories(folder + "/!d.txx");
    thread.ProcessFileT(folder + "/!d.txt");
    EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"!d.txt", "!d.txx"}));
    EXPECT_TRUE(LogHasInOrder({"Failed to make TXX copy for " + folder + "/!d.txt, error 5",
                               "TProcDirThread::ProcessFileT: " + folder +
                                   "/!d.txt stays for a later pass, the copies made are removed again"}));

    std::filesystem::remove(folder + "/!d.txx");
    thread.ProcessFileT(folder + "/!d.txt");
    EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"!d.tx1", "!d.tx2", "!d.tx3", "!d.tx4", "!d.txx"}));
    EXPECT_EQ(ReadFileText(folder + "/!d.txx"), kDocument);
}

TEST_F(FanOut, WhichActionsGetWorkingFiles)
{
    const std::vector<std::string> printer = {Sz("Printer", "lp")};
    const std::vector<std::string> nowhere = {Sz("Aname", "Copy")};
    const std::vector<std::string> rdbms = {Sz("ServerIp", "\\\\rdbms")};
    struct Case {
        const char* prepared;
        std::vector<std::vector<std::string>> actions;
        std::vector<std::string> files;
    } cases[] = {
        {"!a.txt", {printer, nowhere, printer}, {"!a.tx1", "!a.tx3", "!a.txx"}},
        {"!a.sc2", {printer, printer, printer}, {"!a.tx2"}},
        {"!a.SC2", {printer, printer, printer}, {"!a.tx2"}},
        {"!a.sc5", {printer, printer, printer}, {}},
        {"!a.sc2", {printer, nowhere}, {}},
        // A job for one action gets a database copy only when that action
        // files into the database.
        {"!a.sc1", {rdbms}, {"!a.tx1", "!a.txx"}},
        {"!a.sc2", {rdbms, printer}, {"!a.tx2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prepared);
        std::filesystem::remove_all(Spool());
        std::filesystem::remove_all(scratch_ / "root/registry");
        TProcDirThread& thread = Define(c.actions);
        const std::string folder = Folder(1);
        WriteFileText(folder + "/" + c.prepared, "doc");
        thread.ProcessFileT(folder + "/" + c.prepared);
        EXPECT_EQ(FolderNames(folder), c.files);
    }
}

TEST_F(FanOut, NoDatabaseCopyWithoutSaveImage)
{
    TProcDirThread& thread = Define({{Sz("Printer", "lp")}}, false);
    const std::string folder = Folder(1);
    WriteFileText(folder + "/!n.txt", "doc");
    thread.ProcessFileT(folder + "/!n.txt");
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"!n.tx1"});
}

TEST_F(FanOut, ADocumentThatCannotBeDeletedIsNotHandedOnTwice)
{
    TProcDirThread& thread = Define(FourActions());
    const std::string folder = Folder(1);
    WriteFileText(folder + "/!k.txt", kDocument);
    {
        ImmutableFile stuck(folder + "/!k.txt");
        thread.ProcessFileT(folder + "/!k.txt");
        EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"!k.txt"});
    }
    EXPECT_EQ(CountLog("Error 5, while deleting " + folder + "/!k.txt"), 1);
}

TEST_F(FanOut, RawCompanionsFollowTheSameSelection)
{
    TProcDirThread& thread =
        Define({{Sz("Printer", "lp")}, {Sz("Aname", "Copy")}, {Sz("ServerIp", "h")}, {Sz("Printer", "p")}});
    const std::string folder = Folder(1);
    WriteFileText(folder + "/j.txt", "raw");
    WriteFileText(folder + "/j.sc3", "raw3");
    thread.make2bincopies(folder + "/j.txt", folder + "/!j.txt", true);
    thread.make2bincopies(folder + "/j.sc3", folder + "/!j.sc3", false);
    EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"!j.bin1", "!j.bin3", "!j.bin4", "j.sc3", "j.txt"}));
    EXPECT_EQ(ReadFileText(folder + "/!j.bin3"), "raw3");
    EXPECT_EQ(ReadFileText(folder + "/!j.bin1"), "raw");
}
