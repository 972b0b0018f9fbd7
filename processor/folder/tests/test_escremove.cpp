// Escape removal: what becomes of a captured file for each encoding and
// kind of print action, its raw companions, and the failures that must
// leave exactly one of the captured and the prepared file.
#include "processor/folder/procdirthread.h"
#include "processor/tests/processor_fixture.h"
#include "support/decode/escstrip.h"

#include <filesystem>

namespace {

using platform::G;

const std::string ESC = "\x1b";

class EscRemove : public ProcessorTest {
protected:
    void TearDown() override
    {
        thread_.reset();
        ProcessorTest::TearDown();
    }

    // Definition 1 with an encoding, the shipped escape file (or esc) and
    // the print actions given as lists of value lines.
    TProcDirThread& Define(int encoding, const std::vector<std::vector<std::string>>& actions,
                           const std::string& esc = "")
    {
        std::vector<std::string> lines = {Key("maps\\1"), Dw("Encoding", encoding),
                                          Sz("EscFile", esc.empty() ? GenericEsc() : esc)};
        const char* names[] = {"Master", "Copy", "cp3", "cp4"};
        for (std::size_t i = 0; i < actions.size(); ++i) {
            lines.push_back(Key(std::string("maps\\1\\") + names[i]));
            lines.insert(lines.end(), actions[i].begin(), actions[i].end());
        }
        Seed(lines);
        Env();
        thread_ = std::make_unique<TProcDirThread>(0);
        return *thread_;
    }
    void Redefine()
    {
        thread_.reset();
        ResetEnv();
        std::filesystem::remove_all(Spool());
        std::filesystem::remove_all(scratch_ / "root/registry");
    }

    // The temporary copies that UTF-8 decoding makes ("ifo...").
    int DecodedCopies() const
    {
        int n = 0;
        for (const std::string& name : FolderNames(TempDir()))
            n += name.rfind("ifo", 0) == 0;
        return n;
    }

    std::unique_ptr<TProcDirThread> thread_;
};

// The captured job: dot-matrix escapes around Greek capitals in the code
// of the print data and a plain word, ended by a line feed.
std::string Job(const std::string& greek)
{
    return ESC + "@" + ESC + "E" + greek + ESC + "F" + " INV\n";
}

} // namespace

TEST_F(EscRemove, EachEncodingAndKindOfActionGivesItsPreparedFile)
{
    const std::vector<std::string> printer = {Sz("Printer", "lp")};
    const std::vector<std::string> raw = {Sz("Printer", "lp"), Sz("RawTextInfo", "RAW")};
    const std::vector<std::string> pcl = {Sz("ServerIp", "10.0.0.9"), Sz("RawTextInfo", "PCL;1;x")};
    const std::vector<std::string> nowhere = {Sz("Aname", "Master")};
    struct Case {
        const char* what;
        int encoding;
        std::vector<std::vector<std::string>> actions;
        std::string captured;
        std::string prepared;
        std::vector<std::string> companions;
    } cases[] = {
        // Stripped, converted from the code of the print data, bytes that
        // are no text dropped, line ends made CR LF.
        {"none", 0, {printer}, Job("\x80\x81\x82"), "\x80 INV\r\n", {"!job.bin1"}},
        {"437", 437, {printer}, Job("\x80\x81\x82"), G("ΑΒΓ INV\r\n"), {"!job.bin1"}},
        {"869", 869, {printer}, Job("\xa4\xa5\xa6"), G("ΑΒΓ INV\r\n"), {"!job.bin1"}},
        {"UTF-8", 1800, {printer}, Job("ΑΒΓ"), G("ΑΒΓ INV\r\n"), {"!job.bin1"}},
        {"an unknown number", 4711, {printer}, Job("x"), "x INV\r\n", {"!job.bin1"}},
        // PCL print data is never stripped.
        {"PCL 437", 2001, {printer}, Job("\x80"), Job("\x80"), {"!job.bin1"}},
        {"PCL 928", 2002, {printer}, Job("\x80"), Job("\x80"), {"!job.bin1"}},
        // No action needs clean text: moved unchanged.
        {"raw only", 437, {raw, pcl}, Job("\x80"), Job("\x80"), {"!job.bin1", "!job.bin2"}},
        {"no destination", 437, {nowhere}, Job("\x80"), Job("\x80"), {}},
        // One action takes raw data, one a form: stripped; the raw action
        // prints from its companion.
        {"raw and form", 437, {raw, printer}, Job("\x80"), G("Α INV\r\n"), {"!job.bin1", "!job.bin2"}},
        {"form, nowhere, form", 437, {printer, nowhere, printer}, Job("\x80"), G("Α INV\r\n"),
         {"!job.bin1", "!job.bin3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Redefine();
        TProcDirThread& thread = Define(c.encoding, c.actions);
        const std::string folder = Folder(1);
        WriteFileText(folder + "/job.txt", c.captured);
        thread.RemoveEscapes(folder + "/job.txt", true);

        EXPECT_FALSE(Exists(folder + "/job.txt"));
        EXPECT_EQ(ReadFileText(folder + "/!job.txt"), c.prepared);
        std::vector<std::string> expected = c.companions;
        expected.push_back("!job.txt");
        EXPECT_EQ(FolderNames(folder), expected);
        for (const std::string& companion : c.companions)
            EXPECT_EQ(ReadFileText(folder + "/" + companion), c.captured) << companion;
    }
    EXPECT_EQ(DecodedCopies(), 0); // the UTF-8 decoded copy is gone
}

TEST_F(EscRemove, AJobForOneActionGetsOnlyThatActionsCompanion)
{
    TProcDirThread& thread = Define(0, {{Sz("Printer", "a")}, {Sz("Printer", "b")}, {Sz("ServerIp", "h")}});
    const std::string folder = Folder(1);
    WriteFileText(folder + "/j.sc2", Job("x"));
    thread.RemoveEscapes(folder + "/j.sc2", false);
    EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"!j.bin2", "!j.sc2"}));
    EXPECT_EQ(ReadFileText(folder + "/!j.sc2"), "x INV\r\n");
}

TEST_F(EscRemove, WithoutUsableEscapeDefinitionsTheBytesPassUnchanged)
{
    for (const std::string& esc : {scratch_ / "missing.esc", scratch_ / "comments.esc"}) {
        SCOPED_TRACE(esc);
        Redefine();
        WriteFileText(scratch_ / "comments.esc", "Only words here\r\n");
        TProcDirThread& thread = Define(437, {{Sz("Printer", "lp")}}, esc);
        const std::string folder = Folder(1);
        WriteFileText(folder + "/job.txt", Job("\x80") + "\r\r\n");
        WriteFileText(folder + "/!job.txt", "an older prepared file");
        thread.RemoveEscapes(folder + "/job.txt", true);
        EXPECT_EQ(ReadFileText(folder + "/!job.txt"), Job("\x80") + "\r\r\n");
        EXPECT_FALSE(Exists(folder + "/job.txt"));
    }
}

// The folder thread reads its definition's escape file once and keeps the
// rules for the jobs that follow, but an edited or removed file counts from
// the next job on, as when the file was read for every job.
TEST_F(EscRemove, TheEscapeFileCountsAsItIsWhenEachJobIsStripped)
{
    const std::string esc = scratch_ / "site.esc";
    WriteFileText(esc, "27 64\r\n");
    TProcDirThread& thread = Define(0, {{Sz("Printer", "lp")}}, esc);
    const std::string folder = Folder(1);
    const std::string job = ESC + "@x" + ESC + "Ey\n";
    struct Step {
        const char* what;
        std::string rules; // the file's new text; "-" removes it
        std::string prepared;
    } steps[] = {
        {"as first read", "", "xEy\r\n"},
        {"unchanged", "", "xEy\r\n"},
        {"edited", "27 64\r\n27 69\r\n", "xy\r\n"},
        {"removed", "-", job},
        {"back", "27 69\r\n", "@xy\r\n"},
    };
    int n = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.rules == "-")
            std::filesystem::remove(esc);
        else if (!step.rules.empty())
            WriteFileText(esc, step.rules);
        const std::string name = "job" + std::to_string(++n) + ".txt";
        WriteFileText(folder + "/" + name, job);
        thread.RemoveEscapes(folder + "/" + name, true);
        EXPECT_EQ(ReadFileText(folder + "/!" + name), step.prepared);
    }
}

TEST_F(EscRemove, TheShippedEscapesCleanDotMatrixReceiptAndLaserData)
{
    // Each printer language's sequences as their drivers write them; what
    // is left is the text.
    const std::string E = ESC;
    struct Case {
        const char* what;
        std::string data;
        std::string text;
    } cases[] = {
        {"ESC/P", E + "@" + E + "x1" + E + "k\x01" + E + "t\x0e" + E + std::string("R\x00", 2) + E + "l\x05" + E + "Q\x50" + E + "C" +
                      std::string("\x00\x0b", 2) + E + "3\x18" + E + "W1" + E + "-1" + "A" + E + "$" +
                      std::string("\x10\x00", 2) + "B" + E + "(C" + std::string("\x02\x00\x10\x0e", 4) + "C\x0f" +
                      E + "M" + E + "g" + E + "0\n",
         "ABC\r\n"},
        {"ESC/POS", E + "@" + E + "a1" + "\x1d!\x11" + "Total" + E + "d\x03" + "\x1dV\x42\x10" + E + "p" +
                        std::string("\x00", 1) + "\n",
         "Total\r\n"},
        {"PCL", E + "E" + E + "&l26A" + E + "&l1O" + E + "&l8D" + E + "(19U" + E + "(s0p10h12v0s0b3T" + "page" + E +
                    "&k2G" + E + "(s3B" + " one" + E + "(s0B\r\n\x0c" + E + "E",
         "page one\r\n\x0c"},
        {"PJL", E + "%-12345X@PJL JOB NAME=\"inv\"\r\n@PJL ENTER LANGUAGE=PCL\r\n" + E + "E" + "text\r\n" + E +
                    "%-12345X@PJL EOJ\r\n" + E + "%-12345X",
         "\r\n\r\ntext\r\n\r\n"},
        // Jobs that end inside a sequence: a parameter that is missing goes
        // with its command; a line that waits for its end stays text.
        {"cut after a command", "total\r\n" + E + "3", "total\r\n"},
        {"cut inside a PJL line", "x\r\n@PJL EOJ", "x\r\n@PJL EOJ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cTRANSINFO tables;
        const std::string in = scratch_ / "in.prn";
        WriteFileText(in, c.data);
        std::string out;
        bool ff = false;
        ASSERT_TRUE(StripFile(tables, in, out, GenericEsc(), ff, 1, false));
        EXPECT_FALSE(tables.Plain.empty());
        EXPECT_EQ(ReadFileText(out), c.text);
    }
}

TEST_F(EscRemove, MalformedUtf8StandsAsQuestionMarksAndIsReported)
{
    TProcDirThread& thread = Define(1800, {{Sz("Printer", "lp")}});
    const std::string folder = Folder(1);
    // A byte-order mark, a Greek line, a line with a stray byte and a line
    // cut inside a sequence, without line end.
    WriteFileText(folder + "/u.txt", "\xEF\xBB\xBF" + std::string("Τιμή\r\nbad\xFF byte\rcut \xCE"));
    thread.RemoveEscapes(folder + "/u.txt", true);
    EXPECT_EQ(ReadFileText(folder + "/!u.txt"), G("Τιμή\r\nbad? byte\r\ncut ?\r\n"));
    EXPECT_EQ(CountLog("Invalid UTF-8 in " + folder + "/u.txt"), 1);
    EXPECT_EQ(DecodedCopies(), 0);
}

TEST_F(EscRemove, ACapturedFileThatCannotBeDeletedIsNotHandedOnTwice)
{
    for (int encoding : {437, 1800}) {
        SCOPED_TRACE(encoding);
        Redefine();
        TProcDirThread& thread = Define(encoding, {{Sz("Printer", "lp")}});
        const std::string folder = Folder(1);
        const std::string stem = "stuck" + std::to_string(encoding);
        const std::string job = folder + "/" + stem + ".txt";
        WriteFileText(job, Job("x"));
        {
            ImmutableFile stuck(job);
            thread.RemoveEscapes(job, true);
            EXPECT_TRUE(Exists(job));
            EXPECT_FALSE(Exists(folder + "/!" + stem + ".txt"));
        }
        EXPECT_EQ(CountLog("Error 5, while deleting " + job), 1);
        // Once it can go, the next attempt hands it on.
        thread.RemoveEscapes(job, true);
        EXPECT_FALSE(Exists(job));
        EXPECT_EQ(ReadFileText(folder + "/!" + stem + ".txt"), "x INV\r\n");
        EXPECT_EQ(DecodedCopies(), 0);
    }
}

TEST_F(EscRemove, AStripThatFailsPartWayLeavesNoPreparedFile)
{
    TProcDirThread& thread = Define(437, {{Sz("Printer", "lp")}});
    const std::string folder = Folder(1);
    const std::string job = folder + "/big.txt";
    std::string data;
    for (int i = 0; i < 400; ++i)
        data += "line of an invoice that goes on " + std::to_string(i) + "\n";
    WriteFileText(job, data);
    {
        FileSizeLimit full(static_cast<rlim_t>(data.size() + 100)); // the companion fits, CR LF does not
        thread.RemoveEscapes(job, true);
    }
    EXPECT_EQ(CountLog("Could not remove escapes from " + job), 1);
    EXPECT_EQ(ReadFileText(job), data);
    EXPECT_FALSE(Exists(folder + "/!big.txt"));
}
