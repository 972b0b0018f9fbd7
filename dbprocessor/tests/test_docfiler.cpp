// The filing routines against the MariaDB server of the test services, on
// a database made by the table maker's MySQL scripts: rows, words, sources,
// properties, signatures, fiscal sets, archives and export copies, each
// read back from the server and the archive files; and the passes' groups
// of files, which give what filing one file at a time gives.
#include "dbprocessor/filing/docfiler.h"

#include "dbprocessor/filing/docdate.h"
#include "dbprocessor/scan/scancycle.h"
#include "dbprocessor/update/updatedocthread.h"
#include "platform/base/text.h"
#include "platform/fs/file.h"
#include "support/documents/zipwriter.h"
#include "support/tests/db_testutil.h"
#include "support/tests/zip_testutil.h"

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <regex>
#include <set>

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;
using platform::G;

namespace {

// The filer's routines without its groups: every file on its own, as the
// passes file on MS SQL Server.
class cONEBYONE : public cFILINGROUTINES {
public:
    // Holds a reference only, so the filer must outlive this wrapper; Pass declares the filer
    // first for that reason.
    explicit cONEBYONE(cDOCFILER& filer) : filer_(filer) {}
    // The path goes on by reference, so when the filer renames the file to another document
    // number, the caller sees the new name and can index the words under it.
    bool processDbTFile(std::string& path, std::int32_t db) override { return filer_.processDbTFile(path, db); }
    bool processDbTLex(const std::string& path, std::int32_t db) override { return filer_.processDbTLex(path, db); }
    bool processDbIdxFile(const std::string& path, std::int32_t db) override
    {
        return filer_.processDbIdxFile(path, db);
    }
    bool processDbeFile(const std::string& path, std::int32_t db) override { return filer_.processDbeFile(path, db); }
    bool dbSaveABEtaxFile(const std::string& path, std::int32_t db) override
    {
        return filer_.dbSaveABEtaxFile(path, db);
    }
    bool dbSaveZtaxFile(const std::string& path, std::int32_t db) override { return filer_.dbSaveZtaxFile(path, db); }
    bool processPdfFile(const std::string& path, std::int32_t db) override { return filer_.processPdfFile(path, db); }

private:
    // Not owned. The connections, caches and settings are those of the wrapped filer, so both ways
    // of filing differ only in how the files are grouped.
    cDOCFILER& filer_;
};

// The filer whose every group commit is watched: before it commits, every
// row and every property that the day log already reports written must be
// there for another connection (watch answers what is missing, "" when
// nothing).
class cWATCHEDFILER : public cDOCFILER {
public:
    using cDOCFILER::cDOCFILER;
    // Checks first and commits second. While the group is still open its rows are invisible to
    // other connections, so a log line written too early shows up as a missing row. The result of
    // the real commit is handed back unchanged, and the filing goes on as it would without the
    // watch.
    bool CommitGroup() override
    {
        // Findings add up over all the commits of a pass, so a fault in an early group is not
        // covered by a later group that is in order.
        missing += watch();
        return cDOCFILER::CommitGroup();
    }
    // Must be set before the first commit: calling an empty std::function throws
    // std::bad_function_call.
    std::function<std::string()> watch;
    // Stays empty as long as each commit found the reported rows in the database.
    std::string missing;
};

// Fixture with document tables in the test database, registry settings for station 1 and database
// source 1, and a hand-off folder in the scratch folder. A test first adds its settings with
// Source or PutSettings, then drops files with File or HandOff, then files them one at a time
// through Filer() or in a whole run through Pass, and reads the outcome back with Q, DayLog and
// FilesLeft.
class Filing : public DbWorkerTest {
protected:
    // The order counts: the base fixture comes first because the scratch folder and the database
    // are used right after it, and the tables must exist before CheckFilesMy adds columns to them.
    void SetUp() override
    {
        DbWorkerTest::SetUp();
        MakeDocumentTables();
        root_ = scratch_.Path();
        PutSettings("", [&](platform::TRegistry& r) {
            r.WriteInteger("StationId", 1);
            r.WriteString("TempAscii", root_ + "/spool");
            r.WriteString("RdbmsTempDir", root_ + "/rdbms");
        });
        // Source 1 with nothing beyond the connection. It has no PdfDbCatalog, so a test that
        // needs an archive folder calls Source again before it first uses the filer.
        Source([](platform::TRegistry&) {});
        // The columns filing writes, as the upkeep adds them at the first
        // connection, for the rows the tests put in first.
        CheckFilesMy(Db().Admin());
    }
    void TearDown() override
    {
        // The filer was built on *connections_, so it has to go before them, and both go before
        // the base fixture is taken down.
        filer_.reset();
        connections_.reset();
        DbWorkerTest::TearDown();
    }

    // Database source 1 on the test database, with more values.
    void Source(const std::function<void(platform::TRegistry&)>& more)
    {
        PutSettings("ADO\\1", [&](platform::TRegistry& r) {
            r.WriteString("AdoAlias", "Main");
            r.WriteString("dbType", "mysql");
            r.WriteString("AdoCoStr", Db().AdoMySql());
            // Runs last, so a caller can replace a value set above as well as add one; the wrong
            // password test overwrites AdoCoStr this way.
            more(r);
        });
    }

    // Built at the first call, not in SetUp, so that a test can still change the registry before
    // the settings are read. Later calls return the same filer with its open connections and its
    // source cache.
    cDOCFILER& Filer()
    {
        if (!filer_) {
            // Called for its effect: env_ is dereferenced two lines below and has to be there by
            // then.
            Env();
            connections_ = std::make_unique<cCONNECTIONS>();
            filer_ = std::make_unique<cDOCFILER>(*env_, *connections_, sources_);
        }
        return *filer_;
    }

    // The last part, "1", is the database number that the tests pass as db to the filing routines.
    std::string Handoff() const { return root_ + "/rdbms/1"; }
    // Writes a file below the hand-off folder and returns its full path. The name may hold a
    // subfolder: "delay/a.pdf" also creates "delay", since the parent is taken from the joined
    // path and not from Handoff().
    std::string File(const std::string& name, const std::string& bytes)
    {
        const std::string path = Handoff() + "/" + name;
        fs::create_directories(fs::path(path).parent_path());
        WriteFileText(path, bytes);
        return path;
    }
    std::string Q(const std::string& sql) { return Db().Scalar(sql); }
    // The local day as "yyyy-mm-dd": the first 10 characters of a time such as "2024-01-31
    // 10:20:30". It is compared with the first 10 characters of date columns.
    std::string Today() const
    {
        const platform::SYSTEMTIME t = platform::GetLocalTime();
        return platform::FormatSystemTime(t).substr(0, 10);
    }

    // Files a ".dbt" as the pass does: text, then words.
    bool FileText(std::string& path)
    {
        // Without a filed text there is no row for the words to belong to, so the word step is
        // skipped. The path may have changed during the call, and the word step below must get the
        // changed one.
        if (!Filer().processDbTFile(path, 1))
            return false;
        // The result is dropped on purpose of the return value: true from FileText means that the
        // text was filed, and says nothing about the index. Tests that care count the rows of
        // ORVIK_LEX.
        Filer().processDbTLex(path, 1);
        return true;
    }

    // One normal pass over the folders with the routines, on a filer with
    // connections and a source cache of its own.
    void Pass(bool groups)
    {
        // Cache and connections are declared before the filer that uses them, and so are destroyed
        // after it. Being local, they carry nothing over from one Pass to the next, which lets a
        // test compare two passes.
        cSRCCACHE sources;
        cCONNECTIONS connections;
        cDOCFILER filer(Env(), connections, sources);
        cONEBYONE one_by_one(filer);
        std::atomic<bool> stop{false};
        // The cast is needed because the two branches are different classes: with one side named
        // as the common base, the other converts to it and no copy is made. Both ways therefore
        // run through the same cycle code.
        cSCANCYCLE cycle(Env(), groups ? static_cast<cFILINGROUTINES&>(filer) : one_by_one, stop, {});
        // With false the cycle takes the hand-off folder; the spool folder is taken by the call
        // with true, as the test of reprinted documents shows.
        cycle.processTimerEvent(false);
    }

    // More than one group of documents: with and without properties, with
    // sources, with the DOCID of an older row (its files take that row's
    // number), two with one DOCID (the second takes the first's row), one
    // whose row is there already, a scanned one.
    void Documents()
    {
        // Starts from empty tables and an empty hand-off folder, because the comparison test calls
        // this twice and the second pass must not meet rows or files left by the first.
        Db().Run("DELETE FROM ORVIK_MAIN");
        for (const char* table : {"ORVIK_PROP", "ORVIK_SOURCE", "ORVIK_WORD", "ORVIK_LEX", "ORVIK_SCANPATH"})
            Db().Run(std::string("DELETE FROM ") + table);
        // Row 7000 is found through its DOCID, row 7001 is met by a text with its own number, and
        // row 7002 gets properties without a text.
        Db().Run("INSERT INTO ORVIK_MAIN (STATIONID, SEQNO, DOCID, TEXTIN) VALUES (1, 7000, 'OLD-1', 'old text'), "
                 "(1, 7001, 'HERE', 'here'), (1, 7002, 'KEPT', 'kept')");
        // Stored properties: a document keeps their values (the name is
        // matched without its spaces and letter case) and gets the new ones.
        Db().Run("INSERT INTO ORVIK_PROP (STATIONID, SEQNO, PNAME, PVALUE) VALUES (1, 7002, ' late ', 'stored'), "
                 "(1, 7002, 'OTHER', 'x')");
        // Takes the "delay" folder along with the rest, so that nothing kept by an earlier pass is
        // retried in this one.
        fs::remove_all(Handoff());
        // The remainders mix the cases. Document 20 has no ".dbi" because 20 % 10 is 0. Document
        // 18 gets sources[2], "hr", the total 5 and a scan path because 18 % 9 is 0. Document 90
        // is a multiple of 9 too, but gets no scan path, as it leaves the loop before its
        // properties are written.
        for (int n = 1; n <= 530; ++n) {
            const std::string stem = "!orvik_" + std::to_string(n) + "_0";
            File(stem + ".dbt", "INVOICE " + std::to_string(n) + "\r\nCUSTOMER ALPHA " + std::to_string(n % 7) +
                                    "\r\nTOTAL " + std::to_string(n % 13) + ",00\r\n");
            if (n % 10 == 0)
                continue;
            // "HR" and "hr" must end as one source, and the last name, 30 characters long, is over
            // the 20 that are kept in SRC.
            static const char* const sources[] = {"Sales", "HR", "hr", "A source of thirty characters."};
            File(stem + ".dbi", std::string("Source=") + sources[n % 4] + "\r\nDOCID=D-" + std::to_string(n) +
                                    "\r\nDOCDATE=2024-02-01\r\nCUSTOMER= ALPHA \r\nTOTAL=" + std::to_string(n % 13) +
                                    "\r\n" + (n % 9 == 0 ? "SCANPATHNAME=/scan/" + std::to_string(n) + ".tif\r\n" : ""));
        }
        // The number 2000 is written with leading zeros, and no row 2000 may come of it: DOCID
        // OLD-1 belongs to row 7000, so text and properties go there.
        File("!orvik_0000002000_0.dbt", "moved text");
        File("!orvik_0000002000_0.dbi", "DOCID=OLD-1\r\nEXTRA=1\r\n");
        // Neither twin is in the table beforehand, so the second can find the first's row only if
        // rows of the same pass are seen, in a group as well as one by one.
        File("!orvik_3000_0.dbt", "twin one");
        File("!orvik_3000_0.dbi", "DOCID=TWIN\r\nSIDE=one\r\n");
        File("!orvik_3001_0.dbt", "twin two");
        File("!orvik_3001_0.dbi", "DOCID=TWIN\r\nSIDE=two\r\n");
        // Row 7001 exists, so this text must not replace 'here'. Its properties are a separate
        // file.
        File("!orvik_7001_0.dbt", "not written again");
        File("!orvik_7001_0.dbi", "LATE=1\r\n");
        // LATE meets the stored name ' late ' and must leave the value 'stored' alone, while NEW
        // has no match and is added.
        File("!orvik_7002_0.dbi", "LATE=2\r\nNEW=3\r\n");
    }

    // What filing left: rows, properties, sources, words and files.
    std::string Outcome()
    {
        // Builds one string from the tables and the file names, so that two runs can be compared
        // with a single test and a difference shows in the failure message. Each query has an
        // ORDER BY, which makes the result independent of the order in which the rows were
        // written.
        std::string all;
        // CONCAT_WS leaves out NULL arguments, so a missing source is written as '-' to stay
        // visible. Words are compared by their text and not by their id, because ids may be given
        // out in another order when files are grouped.
        for (const char* sql :
             {"SELECT GROUP_CONCAT(CONCAT_WS('|', STATIONID, SEQNO, HEX(TEXTIN), DOCID, DOCDATE, IFNULL(SRC, '-')) "
              "ORDER BY STATIONID, SEQNO SEPARATOR '\\n') FROM ORVIK_MAIN",
              "SELECT GROUP_CONCAT(CONCAT_WS('|', STATIONID, SEQNO, PNAME, PVALUE) ORDER BY STATIONID, SEQNO, PNAME "
              "SEPARATOR '\\n') FROM ORVIK_PROP",
              "SELECT GROUP_CONCAT(CONCAT_WS('|', STATIONID, SRC, FULLNAME) ORDER BY SRC SEPARATOR '\\n') FROM "
              "ORVIK_SOURCE",
              "SELECT GROUP_CONCAT(CONCAT_WS('|', L.STATIONID, L.SEQNO, W.WSTR) ORDER BY L.STATIONID, L.SEQNO, W.WSTR "
              "SEPARATOR '\\n') FROM ORVIK_LEX L JOIN ORVIK_WORD W ON W.WID = L.WID",
              "SELECT CONCAT(COUNT(*), ' words') FROM ORVIK_WORD",
              "SELECT GROUP_CONCAT(CONCAT_WS('|', STATIONID, SEQNO, FILENAME) ORDER BY SEQNO SEPARATOR '\\n') FROM "
              "ORVIK_SCANPATH"})
            all += Db().Scalar(sql) + "\n--\n";
        // A file that stays behind in one way of filing and not in the other is a difference too,
        // even when the tables agree.
        for (const std::string& f : FilesLeft())
            all += f + "\n";
        return all;
    }

    // Files the hand-off folder in groups, with the group commits watched:
    // the rows the day log reports (filed, properties written) that
    // another connection could not see at a commit.
    std::string PassWatchingTheLog()
    {
        cSRCCACHE sources;
        cCONNECTIONS connections;
        cWATCHEDFILER filer(Env(), connections, sources);
        // The lambda captures by reference and is called from within the cycle below, while the
        // filer and the fixture are still alive.
        filer.watch = [&] {
            std::string missing;
            const std::string log = DayLog();
            // The two messages spell the station differently, "stationid" and "StationId", hence
            // the letter pairs. Group 1 tells which message it is, group 2 holds the document
            // number.
            static const std::regex reported(
                "(Insert OK into ORVIK_MAIN|Update ORVIK_PROP done) for [Ss]tation[Ii]d=1, seqno=([0-9]+)");
            // The whole day log is read again at each commit, so rows reported before an earlier
            // commit are checked once more.
            for (std::sregex_iterator it(log.begin(), log.end(), reported), end; it != end; ++it) {
                const bool row = (*it)[1] == "Insert OK into ORVIK_MAIN";
                const std::string seq_no = (*it)[2];
                // Asked over the fixture's own connection, not the filer's: a row that the filer
                // has inserted but not committed counts as 0 here.
                if (Db().Scalar(std::string("SELECT COUNT(*) FROM ") + (row ? "ORVIK_MAIN" : "ORVIK_PROP") +
                                " WHERE STATIONID=1 AND SEQNO=" + seq_no) == "0")
                    missing += (*it)[0].str() + " (not there)\n";
            }
            return missing;
        };
        std::atomic<bool> stop{false};
        // The cycle gets the watched filer itself, not the one-by-one wrapper, since only filing
        // in groups reaches CommitGroup as an override.
        cSCANCYCLE cycle(Env(), filer, stop, {});
        cycle.processTimerEvent(false);
        return filer.missing;
    }

    // The files in the hand-off folder and below it, by their names there.
    std::set<std::string> FilesLeft()
    {
        // A set sorts the names, so the result does not depend on the order in which the folder is
        // listed.
        std::set<std::string> files;
        // This form of the iterator throws when the folder is missing, so at least one file must
        // have been written through File before.
        for (const auto& e : fs::recursive_directory_iterator(Handoff()))
            if (e.is_regular_file())
                files.insert(fs::relative(e.path(), Handoff()).string());
        // Names are relative to the hand-off folder, so a file that waits reads "delay/x_5_0.dbt"
        // and can be told from one that was not touched.
        return files;
    }

    // Document n's text and properties, as the processor hands them over.
    void HandOff(int n, const std::string& text, const std::string& properties)
    {
        // Document 5 becomes "x_5_0". The name holds no station of its own, so the station of the
        // settings, 1, applies.
        const std::string stem = "x_" + std::to_string(n) + "_0";
        File(stem + ".dbt", text);
        File(stem + ".dbi", properties);
    }

    // The scratch folder, below which the spool, hand-off, archive and export folders of the tests
    // lie.
    std::string root_;
    // Lives as long as the fixture, so sources recorded by one call are known to the next, which
    // the test of recorded sources relies on.
    cSRCCACHE sources_;
    std::unique_ptr<cCONNECTIONS> connections_;
    // Declared after connections_, so it is destroyed first even if TearDown does not get to reset
    // it.
    std::unique_ptr<cDOCFILER> filer_;
};

} // namespace

// Follows one document from its two files to the row, the source, the words and the log, then
// files it a second time to show that a repeat adds nothing.
TEST_F(Filing, TextMakesTheRowWithItsWordsAndSource)
{
    const std::string text = G("Τιμολόγιο αρ. 77\r\nΠΕΛΑΤΗΣ Παπαδόπουλος\r\nΣύνολο 12,40\r\n");
    // The number 0000000123 becomes SEQNO 123 without its zeros, and the station is the StationId
    // of the settings.
    std::string path = File("!orvik_0000000123_0.dbt", text);
    File("!orvik_0000000123_0.dbi", "Source=Sales\r\nDOCID=INV-77\r\nDOCDATE=2024-01-31\r\n");
    ASSERT_TRUE(FileText(path));

    EXPECT_EQ(Q("SELECT COUNT(*) FROM ORVIK_MAIN"), "1");
    // Both sides go through HEX, so the comparison is one of bytes and no character set conversion
    // on the way to the client can hide a change. The lambda writes the text as hex digits for an
    // X'...' literal.
    EXPECT_EQ(Q("SELECT HEX(TEXTIN) FROM ORVIK_MAIN WHERE STATIONID=1 AND SEQNO=123"),
              Q("SELECT HEX(" + std::string("X'") + [&] {
                  std::string hex;
                  // Two digits and the closing zero.
                  char b[3];
                  // The bytes are taken as unsigned: a Greek letter above 127 would otherwise be
                  // extended with its sign and no longer print as two digits.
                  for (unsigned char c : text) {
                      std::snprintf(b, sizeof b, "%02X", c);
                      hex += b;
                  }
                  return hex;
              }() + "')"))
        << "the file's bytes as they are";
    EXPECT_EQ(Q("SELECT DOCID FROM ORVIK_MAIN"), "INV-77");
    EXPECT_EQ(Q("SELECT DOCDATE FROM ORVIK_MAIN"), "2024-01-31 00:00:00");
    EXPECT_EQ(Q("SELECT SRC FROM ORVIK_MAIN"), "Sales");
    EXPECT_EQ(Q("SELECT LEFT(CREDAYTIME, 10) FROM ORVIK_MAIN"), Today());
    EXPECT_EQ(Q("SELECT CONCAT(STATIONID, '|', SRC, '|', FULLNAME) FROM ORVIK_SOURCE"), "1|Sales|Sales");
    // With a single document in an empty database, each word has exactly one link, so the two
    // counts agree. A word linked twice would break this.
    EXPECT_EQ(Q("SELECT COUNT(*) FROM ORVIK_LEX WHERE STATIONID=1 AND SEQNO=123"),
              Q("SELECT COUNT(*) FROM ORVIK_WORD"));
    // Normalised: runs of one character collapse ("77" is "7").
    EXPECT_EQ(Q("SELECT COUNT(*) FROM ORVIK_WORD WHERE WSTR='7'"), "1");
    EXPECT_THAT(DayLog(), HasSubstr("Got DOCID: INV-77"));
    EXPECT_THAT(DayLog(), HasSubstr("Insert OK into ORVIK_MAIN for stationid=1, seqno=123, on 1=Main"));

    // The same text again: nothing written, its words linked once.
    const std::string lex = Q("SELECT COUNT(*) FROM ORVIK_LEX");
    // The row is there already, so the call succeeds without an insert; the counts below and the
    // "Already in" line tell that from a second filing.
    ASSERT_TRUE(FileText(path));
    EXPECT_EQ(Q("SELECT COUNT(*) FROM ORVIK_MAIN"), "1");
    EXPECT_EQ(Q("SELECT COUNT(*) FROM ORVIK_LEX"), lex);
    EXPECT_THAT(DayLog(), HasSubstr("Already in ORVIK_MAIN (123 for !orvik_0000000123_0.dbt on Main) on 1"));
}

// A missing ".dbi" is no failure: the text is filed with an empty DOCID, the current day and no
// source.
TEST_F(Filing, TextWithoutPropertiesGetsTheFilingDay)
{
    // "5-9" in a name is station 5 and number 9, which overrides the station of the settings.
    std::string path = File("x_5-9_0.dbt", "plain");
    ASSERT_TRUE(FileText(path));
    // The source is read as ISNULL(SRC) because CONCAT gives NULL as soon as one argument is NULL.
    EXPECT_EQ(Q("SELECT CONCAT(STATIONID, '|', SEQNO, '|', DOCID, '|', LEFT(DOCDATE, 10), '|', ISNULL(SRC)) FROM "
                "ORVIK_MAIN"),
              "5|9||" + Today() + "|1");
    EXPECT_THAT(DayLog(), HasSubstr("TMainForm::GetDocId: File does not exist: " + Handoff() + "/x_5-9_0.dbi"));
}

// A refused file returns false, so it is kept. The three names have no digits, an empty part after
// the underscore, and letters where the number should be.
TEST_F(Filing, NamesWithoutADocumentNumberAreNotFiled)
{
    for (const char* name : {"garbage.dbt", "junk_.dbt", "x_abc_0.dbt"}) {
        std::string path = File(name, "text that must not be lost");
        EXPECT_FALSE(Filer().processDbTFile(path, 1)) << name;
        EXPECT_THAT(DayLog(), HasSubstr("No document number in the name of " + path));
    }
    // Zero counts as no number, so "x_0_0" is refused for properties and signatures; the PDF name
    // below has no digits at all.
    EXPECT_FALSE(Filer().processDbIdxFile(File("x_0_0.dbi", "A=1\r\n"), 1));
    EXPECT_FALSE(Filer().processDbeFile(File("x_0_0.dbe", "SIGNATURE=s\r\n"), 1));
    EXPECT_FALSE(Filer().processPdfFile(File("kvell_.pdf", "%PDF"), 1));
    EXPECT_EQ(Q("SELECT COUNT(*) FROM ORVIK_MAIN"), "0");
}

TEST_F(Filing, NumbersBeyond32BitsAreRefusedNotFiledUnderTheClampedNumber)
{
    // Two names whose numbers do not fit 32 bits were both filed as
    // 2147483647: the second was taken for the first. Both are refused, on
    // the group road of the pass and on their own, and said once a day.
    for (const char* stem : {"!orvik_99999999999_0", "!orvik_88888888888_0", "x_99999999999-5_0"}) {
        // The largest signed 32-bit number is 2147483647. The first two names exceed it in the
        // document number, the third in the station before the hyphen.
        File(std::string(stem) + ".dbt", std::string("text of ") + stem);
        File(std::string(stem) + ".dbi", "DOCID=" + std::string(stem) + "\r\nA=1\r\n");
    }
    Pass(true);
    Pass(false);
    // Neither way of filing may leave a row, not even one under a shortened number; the texts must
    // turn up in "delay" instead.
    EXPECT_EQ(Q("SELECT COUNT(*) FROM ORVIK_MAIN"), "0");
    EXPECT_EQ(Q("SELECT COUNT(*) FROM ORVIK_PROP"), "0");
    for (const char* stem : {"!orvik_99999999999_0", "!orvik_88888888888_0", "x_99999999999-5_0"}) {
        EXPECT_TRUE(fs::exists(Handoff() + "/delay/" + stem + ".dbt")) << stem << " is kept";
        const std::string line = "The number in the name of " + Handoff() + "/" + stem +
                                 ".dbt does not fit 32 bits: the file is not filed";
        EXPECT_THAT(DayLog(), HasSubstr(line));
    }
    // Met again in the delay folder the same day: nothing more said.
    const std::string before = DayLog();
    std::string path = Handoff() + "/delay/!orvik_99999999999_0.dbt";
    // Two calls for the same path add one line between them, counted below after cutting off what
    // the log held before.
    EXPECT_FALSE(Filer().processDbTFile(path, 1));
    EXPECT_FALSE(Filer().processDbTFile(path, 1));
    const std::string again = DayLog().substr(before.size());
    EXPECT_EQ(std::count(again.begin(), again.end(), '\n'), 1) << again;
    // The check holds for document files as well, whose names carry further numbers after the
    // document number.
    EXPECT_FALSE(Filer().processPdfFile(File("!orvik_99999999999_0_1_1.pdf", "%PDF"), 1));
}

TEST_F(Filing, AWrongPasswordIsLoggedOncePerCycleNotOncePerWaitingFile)
{
    // The right connection string with its password exchanged. The password has to occur in the
    // string, as replace throws when find returns npos.
    std::string wrong = Db().AdoMySql();
    wrong.replace(wrong.find(Db().Password()), Db().Password().size(), "not-the-password");
    Source([&](platform::TRegistry& r) { r.WriteString("AdoCoStr", wrong); });
    // Six documents of three files each, 18 files that all need the same connection. Without a
    // limit per cycle the log would get a line for each attempt.
    for (int n = 1; n <= 6; ++n) {
        File("!orvik_" + std::to_string(n) + "_0.dbt", "text");
        File("!orvik_" + std::to_string(n) + "_0.dbi", "A=1\r\n");
        File("!orvik_" + std::to_string(n) + "_0_1_1.pdf", "%PDF-1.4");
    }
    std::atomic<bool> stop{false};
    // The first call of Filer(), so the settings are read here, after the wrong password was
    // written.
    cSCANCYCLE cycle(Env(), Filer(), stop, {});
    cycle.doOnTimer1();
    EXPECT_EQ(CountOf(DayLog(), "Connection failed for Main"), 1) << DayLog();
    // The next cycle retries the files of "delay" as well: once again.
    cycle.RetryIntervalMs = 0;
    // The count goes from 1 to 2: the failure is remembered for one cycle only, and the next one
    // tries the server again.
    cycle.doOnTimer1();
    EXPECT_EQ(CountOf(DayLog(), "Connection failed for Main"), 2) << DayLog();
    // Every file waits; nothing is lost.
    for (int n = 1; n <= 6; ++n)
        EXPECT_TRUE(fs::exists(Handoff() + "/delay/!orvik_" + std::to_string(n) + "_0.dbt")) << n;

    // The password put right: the next cycle files them.
    Source([](platform::TRegistry&) {});
    // The running filer still works with the sources read earlier, so the registry change alone is
    // not enough; this reads them again.
    Env().RegReadAdo();
    cycle.doOnTimer1();
    EXPECT_EQ(Q("SELECT COUNT(*) FROM ORVIK_MAIN"), "6");
}

// Calls ReadDocDate directly, without a database. The table shows what is accepted: day first or
// year first, with one kind of separator, spaces around the value and a time with at least hours
// and minutes.
TEST(DocDate, DayFirstAndIsoDatesAndWhatIsNoDate)
{
    struct Case {
        const char* value;
        const char* read; // "yyyy-mm-dd hh:nn:ss", null: no date
    };
    // Worth noting among the cases: the year 26 is read as 2026 but 202 is refused, 29 February
    // depends on the year, 24:00 is no time, and one character too many at the end refuses the
    // whole value.
    const Case cases[] = {
        {"05/12/2026", "2026-12-05 00:00:00"},  {"5/12/2026", "2026-12-05 00:00:00"},
        {"05-12-2026", "2026-12-05 00:00:00"},  {"5.12.26", "2026-12-05 00:00:00"},
        {" 05/12/2026 ", "2026-12-05 00:00:00"}, {"2026-12-05", "2026-12-05 00:00:00"},
        {"2026/12/5", "2026-12-05 00:00:00"},    {"2024-01-31 10:20:30", "2024-01-31 10:20:30"},
        {"2024-01-31T10:20:30", "2024-01-31 10:20:30"}, {"31/01/2024 8:05", "2024-01-31 08:05:00"},
        {"29/02/2024", "2024-02-29 00:00:00"},
        {"29/02/2026", nullptr},   {"31/04/2026", nullptr},  {"13/13/2026", nullptr}, {"00/12/2026", nullptr},
        {"12/2026", nullptr},      {"05/12/202", nullptr},   {"05/12-2026", nullptr}, {"05122026", nullptr},
        {"2026-12-05 24:00", nullptr}, {"2026-12-05 10", nullptr}, {"2026-12-05x", nullptr},
        {"INV-77", nullptr},       {"", nullptr},            {"soon", nullptr},      {"01/01/1700", nullptr},
        {"123/12/2026", nullptr},  {"05/12/20261", nullptr},
    };
    for (const Case& c : cases) {
        // No valid case gives -1, so after a refusal it proves that the caller's variable was left
        // as it was.
        platform::TDateTime date = -1;
        const bool read = ReadDocDate(c.value, date);
        EXPECT_EQ(read, c.read != nullptr) << c.value;
        // Both conditions are needed: if a value that should be refused were accepted, c.read
        // would be null and could not be compared as text.
        if (read && c.read) {
            platform::SYSTEMTIME st;
            ASSERT_TRUE(platform::DateTimeToSystemTime(date, st));
            EXPECT_EQ(platform::FormatSystemTime(st), c.read) << c.value;
        }
        if (!read) {
            EXPECT_EQ(date, -1) << c.value;
        }
    }
}

// Covers both ways of filing: documents 1 to 3 go through a grouped pass, 4 and 5 are filed
// singly. A date that can't be read falls back to the filing day and is logged, and the row is
// made all the same.
TEST_F(Filing, DocDateAsDocumentsPrintItIsFiledAndOneThatIsNoDateDoesNotHoldTheRowBack)
{
    // "05/12/2026" went to the server as text, which refused it (Incorrect
    // datetime value) at every retry: the document was never filed.
    File("!orvik_1_0.dbt", "first");
    File("!orvik_1_0.dbi", "DOCDATE=05/12/2026\r\nA=1\r\n");
    File("!orvik_2_0.dbt", "second");
    File("!orvik_2_0.dbi", "DOCDATE=2026-12-06\r\n");
    File("!orvik_3_0.dbt", "third");
    File("!orvik_3_0.dbi", "DOCDATE=next week\r\n");
    Pass(true);
    std::string alone = File("!orvik_4_0.dbt", "fourth");
    File("!orvik_4_0.dbi", "DOCDATE=7.1.27\r\n");
    ASSERT_TRUE(FileText(alone));
    std::string bad_alone = File("!orvik_5_0.dbt", "fifth");
    File("!orvik_5_0.dbi", "DOCDATE=31/02/2026\r\n");
    ASSERT_TRUE(FileText(bad_alone));

    // "05/12/2026" is 5 December and "7.1.27" is 7 January 2027, so the day comes first also where
    // both readings would be possible.
    EXPECT_EQ(Q("SELECT GROUP_CONCAT(CONCAT(SEQNO, '=', DOCDATE) ORDER BY SEQNO) FROM ORVIK_MAIN WHERE SEQNO IN (1, 2, 4)"),
              "1=2026-12-05 00:00:00,2=2026-12-06 00:00:00,4=2027-01-07 00:00:00");
    // For the two unreadable dates only the day is compared, since it is the day of the run.
    EXPECT_EQ(Q("SELECT GROUP_CONCAT(CONCAT(SEQNO, '=', LEFT(DOCDATE, 10)) ORDER BY SEQNO) FROM ORVIK_MAIN WHERE SEQNO IN (3, 5)"),
              "3=" + Today() + ",5=" + Today());
    EXPECT_EQ(CountOf(DayLog(), "DOCDATE \"next week\" of " + Handoff() + "/!orvik_3_0.dbt is no date"), 1) << DayLog();
    EXPECT_EQ(CountOf(DayLog(), "DOCDATE \"31/02/2026\" of " + Handoff() + "/!orvik_5_0.dbt is no date"), 1);
    // The "delay" folder is made when a file has to wait, so its absence shows that none of the
    // five did.
    EXPECT_FALSE(fs::exists(Handoff() + "/delay"));
}

// The DOCID outweighs the number in the name: file 123 updates row 77, and the document's other
// files are renamed so that they find the same row later.
TEST_F(Filing, KnownDocumentIdMovesTheFilesToItsRow)
{
    Db().Run("INSERT INTO ORVIK_MAIN (STATIONID, SEQNO, DOCID, TEXTIN) VALUES (1, 77, 'INV-9', 'old')");
    std::string path = File("!orvik_0000000123_0.dbt", "new text");
    File("!orvik_0000000123_0.dbi", "DOCID=INV-9\r\nTOTAL=5\r\n");
    // A PDF that is already waiting must follow too. Its new name keeps the ten digits,
    // "0000000077", while text and properties get the plain "77".
    File("delay/!orvik_0000000123_0.pdf", "%PDF");
    ASSERT_TRUE(FileText(path));
    // The caller's path was changed along with the file; the word step in FileText depends on it.
    EXPECT_EQ(path, Handoff() + "/!orvik_77_0.dbt");
    EXPECT_TRUE(fs::exists(Handoff() + "/!orvik_77_0.dbt"));
    EXPECT_TRUE(fs::exists(Handoff() + "/!orvik_77_0.dbi"));
    EXPECT_TRUE(fs::exists(Handoff() + "/delay/!orvik_0000000077_0.pdf"));
    EXPECT_FALSE(fs::exists(Handoff() + "/!orvik_0000000123_0.dbi"));
    EXPECT_EQ(Q("SELECT TEXTIN FROM ORVIK_MAIN WHERE SEQNO=77"), "new text");
    EXPECT_EQ(Q("SELECT COUNT(*) FROM ORVIK_MAIN"), "1");
    // The log names 123, the number the file came with, although the row written is 77.
    EXPECT_THAT(DayLog(), HasSubstr("Insert(update) OK into ORVIK_MAIN for stationid=1, seqno=123 on 1=Main"));
    // Its words belong to row 77.
    EXPECT_EQ(Q("SELECT COUNT(DISTINCT SEQNO) FROM ORVIK_LEX"), "1");
    EXPECT_EQ(Q("SELECT MAX(SEQNO) FROM ORVIK_LEX"), "77");
}

// A document printed again with the same document number updated only the
// row's text: its properties stayed old, and its PDF, which the processor
// names after the definition and the print action, waited in "delay" for
// ever, logged at every retry. The latest print now updates the row's
// text, properties and archived PDF, whichever of its files comes first,
// and nothing stays behind.
TEST_F(Filing, ADocumentPrintedAgainUpdatesItsRowsTextPropertiesAndArchivedPdf)
{
    Source([&](platform::TRegistry& r) { r.WriteString("PdfDbCatalog", root_ + "/archive"); });
    // Document definition 1 files into database 1; this is what takes a text from the spool folder
    // "1" to the hand-off folder of that database.
    PutSettings("maps\\1", [](platform::TRegistry& r) { r.WriteInteger("TxtDbPref", 1); });
    const std::string spool = root_ + "/spool/1";
    // Writes the two files of a print into the spool, named with ten digits: 77 gives
    // "!orvik_0000000077". These names have no "_0" part, unlike most others in these tests.
    auto text = [&](int seq, const std::string& body, const std::string& properties) {
        char stem[32];
        std::snprintf(stem, sizeof stem, "!orvik_%010d", seq);
        WriteFileText(spool + "/" + stem + ".dbi", "DOCID=INV-9\r\n" + properties);
        WriteFileText(spool + "/" + stem + ".dbt", body);
    };
    // A PDF goes straight to the hand-off folder and has two more numbers in its name, so it can't
    // be matched with its text by the plain stem.
    auto pdf = [&](int seq, const std::string& bytes) {
        char name[48];
        std::snprintf(name, sizeof name, "!orvik_%010d_1_1.pdf", seq);
        return File(name, bytes);
    };
    std::atomic<bool> stop{false};
    cSCANCYCLE cycle(Env(), Filer(), stop, {});
    // A round takes both folders, the spool first, so that a text moved from there can be filed in
    // the same round.
    auto passes = [&] {
        cycle.processTimerEvent(true);
        cycle.processTimerEvent(false);
    };
    // One string of all archive entries, such as "20240131/1_77_0.zip:1_77_0.pdf=%PDF first;". A
    // second archive or a second entry would lengthen it, so comparing it whole also rules out
    // leftovers. The archive folder must exist, as the iterator throws otherwise.
    auto archived = [&] {
        std::string all;
        for (const auto& e : fs::recursive_directory_iterator(root_ + "/archive"))
            if (e.is_regular_file())
                for (const ZipItem& item : ReadZip(e.path().string()))
                    all += fs::relative(e.path(), root_ + "/archive").string() + ":" + item.name + "=" + item.data + ";";
        return all;
    };
    // Names whatever still lies in the spool or hand-off folder, "delay" included. Notes with the
    // extension ".reprint" are not counted, as they are no document files.
    auto left = [&] {
        std::string all;
        for (const std::string& folder : {spool, Handoff()})
            for (const auto& e : fs::recursive_directory_iterator(folder))
                if (e.is_regular_file() && e.path().extension() != ".reprint")
                    all += e.path().filename().string() + " ";
        return all;
    };
    fs::create_directories(spool);

    // The first print.
    fs::create_directories(Handoff());
    text(77, "first", "TOTAL=10,00\r\nCUSTOMER=Alpha\r\n");
    pdf(77, "%PDF first");
    passes();
    // The archive folder is named after the day in the row, so the day is read from the row and
    // not from the clock.
    const std::string day = Q("SELECT DATE_FORMAT(CREDAYTIME, '%Y%m%d') FROM ORVIK_MAIN WHERE SEQNO=77");
    ASSERT_EQ(archived(), day + "/1_77_0.zip:1_77_0.pdf=%PDF first;");

    // Printed again: its text and properties first, its PDF a moment later.
    text(123, "second", "TOTAL=12,40\r\nPAID=yes\r\n");
    passes();
    EXPECT_EQ(Q("SELECT CONCAT(COUNT(*), '|', MAX(SEQNO), '|', MAX(TEXTIN)) FROM ORVIK_MAIN"), "1|77|second");
    // The new print wins where names meet (TOTAL), adds what is new (PAID), and leaves alone what
    // it does not mention (CUSTOMER).
    EXPECT_EQ(Q("SELECT GROUP_CONCAT(CONCAT(PNAME, '=', PVALUE) ORDER BY PNAME) FROM ORVIK_PROP WHERE SEQNO=77"),
              "CUSTOMER=Alpha,PAID=yes,TOTAL=12,40");
    pdf(123, "%PDF second, longer");
    // The signature file also carries number 123, for which there is no row, and has to reach row
    // 77 like the PDF.
    WriteFileText(spool + "/!orvik_0000000123.dbe", "SIGNATURE=sig\r\nEMAIL=a@example.com\r\n");
    passes();
    EXPECT_EQ(archived(), day + "/1_77_0.zip:1_77_0.pdf=%PDF second, longer;");
    // 19 is the length of "%PDF second, longer": the size belongs to the new file and not to the
    // first one.
    EXPECT_EQ(Q("SELECT CONCAT(IMGSIZE, '|', SIGNATURE, '|', EMAILS) FROM ORVIK_MAIN WHERE SEQNO=77"),
              "19|sig|a@example.com");
    EXPECT_THAT(DayLog(), HasSubstr(Handoff() + "/!orvik_0000000123_1_1.pdf is of document 1/123, printed again: it "
                                                "goes to the row of its DOCID, 1/77"));
    EXPECT_EQ(left(), "");

    // Printed a third time, the PDF before the text: it waits in "delay"
    // and takes the row's number with the text.
    pdf(124, "%PDF third");
    // No text with number 124 has been filed yet, so nothing ties this PDF to row 77 and it has to
    // wait.
    passes();
    text(124, "third", "TOTAL=15,00\r\n");
    passes();
    passes();
    EXPECT_EQ(Q("SELECT CONCAT(COUNT(*), '|', MAX(TEXTIN)) FROM ORVIK_MAIN"), "1|third");
    EXPECT_EQ(Q("SELECT PVALUE FROM ORVIK_PROP WHERE SEQNO=77 AND PNAME='TOTAL'"), "15,00");
    EXPECT_EQ(archived(), day + "/1_77_0.zip:1_77_0.pdf=%PDF third;");
    EXPECT_EQ(left(), "");

    // The notes that sent the later files to the row are kept beside the
    // hand-off folder, not among the files on their way, and go once a day
    // has passed and no file of theirs waits.
    const std::string notes = root_ + "/rdbms/reprint/1";
    // The note's name holds the station and the number the files came with, "1-123", and its
    // content is the number of the row they go to.
    EXPECT_EQ(ReadFileText(notes + "/!orvik_1-123.reprint"), "77");
    EXPECT_EQ(ReadFileText(notes + "/!orvik_1-124.reprint"), "77");
    // (One whose row is not there, as when the database is away.)
    pdf(125, "%PDF waits for its row");
    fs::create_directories(Handoff() + "/delay");
    // Put into "delay" by hand, as if an earlier pass had failed on it.
    fs::rename(Handoff() + "/!orvik_0000000125_1_1.pdf", Handoff() + "/delay/!orvik_0000000125_1_1.pdf");
    // There is no row 999, so the PDF can't be filed and keeps waiting, which is the one thing
    // that must save this note from removal.
    WriteFileText(notes + "/!orvik_1-125.reprint", "999");
    // Dated back 25 hours, just over the day that a note is kept, so that age alone would let all
    // three go.
    for (const char* note : {"/!orvik_1-123.reprint", "/!orvik_1-124.reprint", "/!orvik_1-125.reprint"})
        fs::last_write_time(notes + note, fs::file_time_type::clock::now() - std::chrono::hours(25));
    cycle.processTimerEvent(false);
    EXPECT_TRUE(fs::exists(notes + "/!orvik_1-123.reprint")) << "the normal passes leave them";
    // The call with true does the clearing. Note 125 is as old as the others and stays because its
    // PDF is still in "delay".
    cycle.processTimerEvent(true);
    EXPECT_FALSE(fs::exists(notes + "/!orvik_1-123.reprint"));
    EXPECT_FALSE(fs::exists(notes + "/!orvik_1-124.reprint"));
    EXPECT_TRUE(fs::exists(notes + "/!orvik_1-125.reprint")) << "a file of its document still waits";
}

// After the rename a failed update left the text under the row's number,
// where the retry took it for filed already: the latest text was lost.
TEST_F(Filing, AFailedUpdateOfADocumentPrintedAgainSendsItsFilesBackForTheRetry)
{
    Db().Run("INSERT INTO ORVIK_MAIN (STATIONID, SEQNO, DOCID, TEXTIN) VALUES (1, 77, 'INV-9', 'old')");
    std::string path = File("!orvik_0000000123.dbt", "new text");
    File("!orvik_0000000123.dbi", "DOCID=INV-9\r\nTOTAL=5\r\n");
    // With the table out of the way, writing the properties fails after the row of INV-9 was
    // found, the point at which the files already bear its number.
    Db().Run("RENAME TABLE ORVIK_PROP TO ORVIK_PROP_AWAY");
    EXPECT_FALSE(Filer().processDbTFile(path, 1));
    // The old name is back on disk and in the caller's variable, so the retry starts from the same
    // state as the first attempt.
    EXPECT_EQ(path, Handoff() + "/!orvik_0000000123.dbt");
    EXPECT_TRUE(fs::exists(Handoff() + "/!orvik_0000000123.dbt"));
    EXPECT_TRUE(fs::exists(Handoff() + "/!orvik_0000000123.dbi"));
    // The text is not kept without its properties: the row still shows the state before the call.
    EXPECT_EQ(Q("SELECT TEXTIN FROM ORVIK_MAIN WHERE SEQNO=77"), "old") << "the text and properties go together";

    Db().Run("RENAME TABLE ORVIK_PROP_AWAY TO ORVIK_PROP");
    ASSERT_TRUE(FileText(path));
    // A name without the "_0" part gets none added: "!orvik_0000000123" becomes "!orvik_77".
    EXPECT_EQ(path, Handoff() + "/!orvik_77.dbt");
    EXPECT_EQ(Q("SELECT TEXTIN FROM ORVIK_MAIN WHERE SEQNO=77"), "new text");
    EXPECT_EQ(Q("SELECT PVALUE FROM ORVIK_PROP WHERE SEQNO=77 AND PNAME='TOTAL'"), "5");
}

// Of the rows of station 1 with this DOCID, 50 and 40, the lower number is taken although it was
// inserted second. Row 10 is lower still but belongs to station 2 and is not considered.
TEST_F(Filing, DocumentIdOfSeveralRowsPicksTheOldest)
{
    Db().Run("INSERT INTO ORVIK_MAIN (STATIONID, SEQNO, DOCID) VALUES (1, 50, 'DUP'), (1, 40, 'DUP'), (2, 10, 'DUP')");
    std::string path = File("!orvik_0000000123_0.dbt", "t");
    File("!orvik_0000000123_0.dbi", "DOCID=DUP\r\n");
    ASSERT_TRUE(Filer().processDbTFile(path, 1));
    EXPECT_EQ(path, Handoff() + "/!orvik_40_0.dbt");
    EXPECT_EQ(Q("SELECT TEXTIN FROM ORVIK_MAIN WHERE SEQNO=40"), "t");
}

// File and row have the same number, so there is nothing to move, and the zeros in the name stay.
TEST_F(Filing, DocumentIdOnItsOwnRowKeepsTheNames)
{
    Db().Run("INSERT INTO ORVIK_MAIN (STATIONID, SEQNO, DOCID) VALUES (1, 123, 'X')");
    std::string path = File("!orvik_0000000123_0.dbt", "again");
    File("!orvik_0000000123_0.dbi", "DOCID=X\r\n");
    // The row exists: the presence check takes it first.
    ASSERT_TRUE(Filer().processDbTFile(path, 1));
    EXPECT_EQ(path, Handoff() + "/!orvik_0000000123_0.dbt");
}

// A file that already has the target name is not overwritten. The call fails, the new text stays
// under its old name, and the row is not touched.
TEST_F(Filing, RenameToATakenNameFailsAndTheTextWaits)
{
    Db().Run("INSERT INTO ORVIK_MAIN (STATIONID, SEQNO, DOCID) VALUES (1, 77, 'INV-9')");
    std::string path = File("!orvik_0000000123_0.dbt", "new");
    File("!orvik_0000000123_0.dbi", "DOCID=INV-9\r\n");
    File("!orvik_77_0.dbt", "already there");
    EXPECT_FALSE(Filer().processDbTFile(path, 1));
    // Error 183 is the Windows code ERROR_ALREADY_EXISTS.
    EXPECT_THAT(DayLog(), HasSubstr("TMainForm::renameDBT: Could not move " + Handoff() +
                                    "/!orvik_0000000123_0.dbt into " + Handoff() + "/!orvik_77_0.dbt, error 183"));
    EXPECT_THAT(DayLog(), HasSubstr("Could not rename (new seqno2) " + path));
    EXPECT_EQ(Q("SELECT ISNULL(TEXTIN) FROM ORVIK_MAIN"), "1");
}

// Calls renameDBT alone, with the new number 456. Only the document number changes: the station in
// "12-345" and the tail "_0" stay. Two hyphens leave it unclear which part is the number, and a
// name without a dot has no extension to keep; both are refused.
TEST_F(Filing, RenamesOfNamesThatCannotTakeAnotherNumber)
{
    struct Case {
        const char* name;
        const char* renamed; // null: refused
    };
    const Case cases[] = {
        {"!orvik_0000000123_0.dbt", "!orvik_456_0.dbt"},
        {"x_12-345_0.dbt", "x_12-456_0.dbt"},
        {"x_1-2-3_0.dbt", nullptr},
        {"x_5.dbt", "x_456.dbt"},
        {"nodot", nullptr},
    };
    for (const Case& c : cases) {
        std::string path = File(c.name, "t");
        EXPECT_EQ(Filer().renameDBT(path, 456, Handoff()), c.renamed != nullptr) << c.name;
        if (c.renamed) {
            EXPECT_EQ(path, Handoff() + "/" + c.renamed);
        }
    }
}

TEST_F(Filing, SourcesAreRecordedOnceWithTheirFullName)
{
    // 26 letters and 4 digits. The first 20, up to "T", go into SRC, and the whole name into
    // FULLNAME.
    const std::string thirty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234";
    int n = 0;
    // Each source comes twice, the first time in another letter case, so the second document must
    // find the record of the first instead of adding its own.
    for (const std::string& source : {std::string("HR"), std::string("hr"), thirty, thirty}) {
        std::string path = File("d_" + std::to_string(++n) + ".dbt", "t");
        File("d_" + std::to_string(n) + ".dbi", "Source=" + source + "\r\n");
        ASSERT_TRUE(Filer().processDbTFile(path, 1));
    }
    EXPECT_EQ(Q("SELECT GROUP_CONCAT(CONCAT(SRC, '=', FULLNAME) ORDER BY FULLNAME SEPARATOR '|') FROM ORVIK_SOURCE"),
              thirty.substr(0, 20) + "=" + thirty + "|HR=Human Resources")
        << "\"hr\" is the same source as \"HR\" for the cache and the key";
    // The document's row holds the same shortened name as the source table, so the two can still
    // be joined.
    EXPECT_EQ(Q("SELECT SRC FROM ORVIK_MAIN WHERE SEQNO=3"), thirty.substr(0, 20));
    // A second insert of the same key would be refused by the server and logged under this name;
    // its absence shows that none was tried or that none failed.
    EXPECT_THAT(DayLog(), Not(HasSubstr("TMainForm::UpdateOrvikSrc")));
}

TEST_F(Filing, DatabaseWithoutWordIndexOrDefinition)
{
    // Turns the word index off for this source: the text is still filed, and ORVIK_WORD stays
    // empty.
    Source([](platform::TRegistry& r) { r.WriteInteger("AdoUseFullTextSearch", 0); });
    std::string path = File("d_1.dbt", "some words here");
    ASSERT_TRUE(FileText(path));
    EXPECT_EQ(Q("SELECT COUNT(*) FROM ORVIK_WORD"), "0");
    std::string other = File("d_2.dbt", "t");
    // For a number without a source this routine returns true, after a line in the log. The fiscal
    // routine answers false in the same case.
    EXPECT_TRUE(Filer().processDbTFile(other, 9));
    EXPECT_THAT(DayLog(), HasSubstr("9 pref. not in DB list!"));
}

// Sends one ".dbi" with many special lines through the settings that leave out or replace
// properties, then files it again to show that stored properties are not doubled.
TEST_F(Filing, PropertiesFollowNeglectAndSubstitution)
{
    PutSettings("NEGLECT", [](platform::TRegistry& r) { r.WriteString("1", "SECRET"); });
    PutSettings("SUBSTITUTE\\1", [](platform::TRegistry& r) {
        r.WriteString("pname", "pay");
        r.WriteString("origin", "CASH");
        r.WriteString("newval", G("Μετρητά"));
    });
    // The row has to be there first; properties without a row are made to wait.
    Db().Run("INSERT INTO ORVIK_MAIN (STATIONID, SEQNO) VALUES (1, 8)");
    const std::string name250(250, 'N');
    const std::string value300(300, 'v');
    // Of these lines five properties remain. Source and DOCID are left out, but "docid" in small
    // letters counts as an ordinary name; SECRET is neglected; CASH is replaced once the spaces
    // around it are gone; "PAY " adds nothing beside PAY; of the two TOTAL lines the first is
    // kept; the line without an equals sign is skipped.
    const std::string path = File("x_8_0.dbi", "Source=S\r\nDOCID=D\r\ndocid=small\r\nSECRET=s\r\nPAY=  CASH  \r\n"
                                               "PAY =CASH\r\nTOTAL=1\r\nTOTAL=2\r\n" +
                                                   name250 + "=n\r\nLONG=" + value300 + "\r\nno equals sign\r\n");
    ASSERT_TRUE(Filer().processDbIdxFile(path, 1));
    const std::string props = Q("SELECT GROUP_CONCAT(CONCAT(PNAME, '=', LEFT(PVALUE, 12)) ORDER BY PNAME SEPARATOR "
                                "'|') FROM ORVIK_PROP WHERE STATIONID=1 AND SEQNO=8");
    // The name of 250 characters is cut to 200; LEFT in the query shortens LONG to 12 for this
    // comparison, and its real length, 250 of 300, is checked on its own below.
    EXPECT_EQ(props, "docid=small|LONG=vvvvvvvvvvvv|" + name250.substr(0, 200) + "=n|PAY=" + G("Μετρητά") + "|TOTAL=1");
    EXPECT_EQ(Q("SELECT LENGTH(PVALUE) FROM ORVIK_PROP WHERE PNAME='LONG'"), "250");
    EXPECT_THAT(DayLog(), HasSubstr("TMainForm::processDbIdxFile: Update ORVIK_PROP done for StationId=1, seqno=8"));

    // Filed again: nothing added, nothing changed.
    ASSERT_TRUE(Filer().processDbIdxFile(path, 1));
    EXPECT_EQ(Q("SELECT COUNT(*) FROM ORVIK_PROP"), "5");
}

// Checks the reading of a ".dbi" before anything reaches the database, where names that differ in
// case or spaces would fall together.
TEST_F(Filing, IndexFileLinesAsNamesAndValues)
{
    PutSettings("SUBSTITUTE\\1", [](platform::TRegistry& r) {
        r.WriteString("pname", "PAY");
        r.WriteString("origin", "CASH");
        r.WriteString("newval", "CARD");
    });
    // LoadIndexFile is a free function that gets no settings passed, so they have to be read
    // before it is called.
    Env();
    cPROPERTYMAP map;
    ASSERT_TRUE(LoadIndexFile(File("x.dbi", "pay=\tCASH \r\nPAY =CASH\r\n=lead\r\nA= b = c \r\nA=second\r\nPAY2=cash"),
                              map));
    // A line is split at its first equals sign, so "A= b = c" gives "b = c". Values lose spaces
    // and tabs at both ends, names do not: "PAY " keeps its space and therefore misses the
    // substitution that "pay" gets. An empty name is kept, and the first of two equal names wins.
    EXPECT_EQ(map, (cPROPERTYMAP{{"", "lead"}, {"A", "b = c"}, {"PAY ", "CASH"}, {"PAY2", "cash"}, {"pay", "CARD"}}));
    EXPECT_FALSE(LoadIndexFile(Handoff() + "/missing.dbi", map));
    EXPECT_THAT(DayLog(), HasSubstr("Failed to load " + Handoff() + "/missing.dbi Error: "));
}

// The two results steer what happens to the file: false keeps it until its row exists, true lets
// it go because no line in it holds a property.
TEST_F(Filing, PropertiesWaitForTheirRowAndEmptyOnesAreDropped)
{
    const std::string path = File("x_9_0.dbi", "A=1\r\n");
    EXPECT_FALSE(Filer().processDbIdxFile(path, 1));
    EXPECT_THAT(DayLog(), HasSubstr("DBI: did not find master record for sequence 9"));
    EXPECT_TRUE(Filer().processDbIdxFile(File("x_10_0.dbi", "nothing here\r\n"), 1));
    EXPECT_THAT(DayLog(), HasSubstr("No index data for " + Handoff() + "/x_10_0.dbi"));
}

// A signature file needs its row as properties do. In it the last SIGNATURE counts, while the
// EMAIL lines are collected in their order and joined with semicolons.
TEST_F(Filing, SignatureAndRecipients)
{
    const std::string early = File("x_11_0.dbe", "SIGNATURE=first\r\n");
    EXPECT_FALSE(Filer().processDbeFile(early, 1));
    EXPECT_THAT(DayLog(), HasSubstr("Not yet in main table"));

    Db().Run("INSERT INTO ORVIK_MAIN (STATIONID, SEQNO) VALUES (1, 11)");
    // The second signature has an equals sign at its end, so it survives only if the line is split
    // at the first one.
    const std::string path = File("x_11_0.dbe", "SIGNATURE=first\r\nEMAIL=a@x.gr\r\nOTHER=1\r\nEMAIL=b@x.gr\r\n"
                                                "SIGNATURE=QUJD+/9=\r\nEMAIL=c@x.gr\r\n");
    ASSERT_TRUE(Filer().processDbeFile(path, 1));
    EXPECT_EQ(Q("SELECT SIGNATURE FROM ORVIK_MAIN WHERE SEQNO=11"), "QUJD+/9=") << "a signature holding \"=\" whole";
    EXPECT_EQ(Q("SELECT EMAILS FROM ORVIK_MAIN WHERE SEQNO=11"), "a@x.gr;b@x.gr;c@x.gr");

    // An empty file is done with, although row 12 does not exist: nothing is in it that could
    // wait.
    EXPECT_TRUE(Filer().processDbeFile(File("x_12_0.dbe", ""), 1));
    EXPECT_THAT(DayLog(), HasSubstr("No E-Invoice data for " + Handoff() + "/x_12_0.dbe"));
}

namespace {

// A fiscal signature set in the tax folder: serial ABC12345678, 31 January
// 2024, Z 0001, daily number 0020.
struct cTAXSET {
    std::string b, a, e;
};

} // namespace

// The "_b" file is passed in, and the "_a" and "_e" files are found beside it by the same stem.
// Together they give a single row, the fiscal properties and one archive that holds all three.
TEST_F(Filing, FiscalSetMakesOneRowWithPropertiesAndAnArchive)
{
    Source([&](platform::TRegistry& r) { r.WriteString("PdfDbCatalog", root_ + "/archive"); });
    const std::string tax = root_ + "/spool/1/tax";
    fs::create_directories(tax);
    // The stem is read by position: ABC12345678 is the serial, 240131 the date, 0001 the ZNR and
    // 0020 the daily number. These are 25 characters, and "_b.txt" makes the 31 that the filing
    // expects.
    const std::string stem = tax + "/ABC1234567824013100010020";
    // Five fields divided by spaces. The third, 00000042, becomes the property Progressive and the
    // end of the DOCID.
    WriteFileText(stem + "_b.txt", "ABC12345678 0001 00000042 20240131 SIGN");
    WriteFileText(stem + "_a.txt", "document text");
    WriteFileText(stem + "_e.txt", "099999999;088888888;;CARD9;31/01/2024 10:00;;;;173;A;42;10,00;0;0;0;0;2,40;0;0;0;"
                                   "12,40;EUR");
    ASSERT_TRUE(Filer().dbSaveABEtaxFile(stem + "_b.txt", 1)) << DayLog();
    EXPECT_EQ(Q("SELECT CONCAT(STATIONID, '|', DOCID, '|', LEFT(DOCDATE, 10)) FROM ORVIK_MAIN"),
              "1|EAFDSS.ABC12345678.00000042|2024-01-31");
    const std::string seq = Q("SELECT SEQNO FROM ORVIK_MAIN");
    // The query also asks for Source and DOCID, and the expected string has neither: they are not
    // stored as properties. DateTime is the date from the name followed by 0000.
    EXPECT_EQ(Q("SELECT GROUP_CONCAT(CONCAT(PNAME, '=', PVALUE) ORDER BY PNAME SEPARATOR '|') FROM ORVIK_PROP WHERE "
                "PNAME IN ('DateTime', 'ZNR', 'DailyNo', 'EAFDSS', 'Progressive', 'Source', 'DOCID')"),
              "DailyNo=0020|DateTime=2401310000|EAFDSS=ABC12345678|Progressive=00000042|ZNR=0001");
    // A fiscal field under its Greek name.
    platform::TADOQuery q(&Db().Admin());
    q.SetSQL("SELECT PVALUE FROM ORVIK_PROP WHERE PNAME=:N");
    q.Parameters().ParamByName("N").SetString(G("Γενικό Σύνολο Παρ/κού"));
    q.Open();
    // Asserted, not expected, because reading a field needs a current record.
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.Fields(0).AsString(), "12,40");

    const std::string day = Q("SELECT DATE_FORMAT(CREDAYTIME, '%Y%m%d') FROM ORVIK_MAIN");
    const std::string archive = root_ + "/archive/" + day + "/1_" + seq + "_0.zip";
    EXPECT_THAT(ZipNames(archive), ElementsAre("ABC1234567824013100010020_a.txt", "ABC1234567824013100010020_b.txt",
                                               "ABC1234567824013100010020_e.txt"));
    EXPECT_TRUE(UnzipTestOk(archive));

    // Filed again (after a failed archive step, say): the same row.
    ASSERT_TRUE(Filer().dbSaveABEtaxFile(stem + "_b.txt", 1));
    EXPECT_EQ(Q("SELECT COUNT(*) FROM ORVIK_MAIN"), "1");
    EXPECT_EQ(ZipNames(archive).size(), 3u);
}

// A Z report is a single file with a DOCID of its own form. The rest goes through sets that must
// be refused, and shows that a refusal names the file in the log.
TEST_F(Filing, ZReportAndFiscalFilesThatCannotBeFiled)
{
    Source([&](platform::TRegistry& r) { r.WriteString("PdfDbCatalog", root_ + "/archive"); });
    const std::string tax = root_ + "/spool/1/tax";
    fs::create_directories(tax);
    // In a Z name the time follows the date: 240131, 2359, then the number 0050. This gives the
    // DateTime 2401312359 and the end of the DOCID.
    const std::string z = tax + "/ABC1234567824013123590050_c.txt";
    WriteFileText(z, "Z report");
    ASSERT_TRUE(Filer().dbSaveZtaxFile(z, 1));
    EXPECT_EQ(Q("SELECT CONCAT(DOCID, '|', LEFT(DOCDATE, 10)) FROM ORVIK_MAIN"), "EAFDSS.Z.ABC12345678.0050|2024-01-31");
    EXPECT_EQ(Q("SELECT PVALUE FROM ORVIK_PROP WHERE PNAME='DateTime'"), "2401312359");

    struct Case {
        const char* name;
        const char* content;
        const char* log;
    };
    // The first two names are one character short of 31 and one over. The next two have the right
    // length but four and six fields where five are needed, and the last file is empty.
    const Case cases[] = {
        {"ABC123456782401310001002_b.txt", "a b c d e", "Name of 30 characters (31 expected), not filed: "},
        {"ABC12345678240131000100200_b.txt", "a b c d e", "Name of 32 characters (31 expected), not filed: "},
        {"ABC1234567824013100010021_b.txt", "a b c d", "Contents error for "},
        {"ABC1234567824013100010022_b.txt", "a b c d e f", "Contents error for "},
        {"ABC1234567824013100010023_b.txt", "", "No contents in file "},
    };
    for (const Case& c : cases) {
        WriteFileText(tax + "/" + c.name, c.content);
        EXPECT_FALSE(Filer().dbSaveABEtaxFile(tax + "/" + c.name, 1)) << c.name;
        EXPECT_THAT(DayLog(), HasSubstr(std::string(c.log) + tax + "/" + c.name));
    }

    // A set without its E file is filed without the fiscal fields.
    WriteFileText(tax + "/ABC1234567824013100010024_b.txt", "a b 77 d e");
    // The missing file is logged and the set is filed nonetheless, since serial, date and numbers
    // come from the name and the "_b" file.
    ASSERT_TRUE(Filer().dbSaveABEtaxFile(tax + "/ABC1234567824013100010024_b.txt", 1));
    EXPECT_THAT(DayLog(), HasSubstr("LoadFromFile(" + tax + "/ABC1234567824013100010024_e.txt) error: "));

    // A database number without a source: the set is kept, not deleted.
    WriteFileText(tax + "/ABC1234567824013100010025_b.txt", "a b 78 d e");
    EXPECT_FALSE(Filer().dbSaveABEtaxFile(tax + "/ABC1234567824013100010025_b.txt", 9));
    EXPECT_THAT(DayLog(), HasSubstr("9 pref. not in DB list!"));
}

// Source 1 has no PdfDbCatalog here. The routine returns false and leaves the report in place, so
// it can be filed once a folder is set.
TEST_F(Filing, FiscalFilesOfASourceWithoutArchiveWait)
{
    const std::string tax = root_ + "/spool/1/tax";
    fs::create_directories(tax);
    const std::string z = tax + "/ABC1234567824013123590050_s.txt";
    WriteFileText(z, "Z");
    EXPECT_FALSE(Filer().dbSaveZtaxFile(z, 1));
    EXPECT_THAT(DayLog(), HasSubstr("TMainForm::dbSaveZtaxFile: No archive folder (PdfDbCatalog) for Main, kept: " + z));
    EXPECT_TRUE(fs::exists(z));
    // An empty archive folder joined with the day would give a path at the top of the file system,
    // such as "/20240131". The row is there to ask for its day, although the call failed.
    EXPECT_FALSE(fs::exists("/" + Q("SELECT DATE_FORMAT(CREDAYTIME, '%Y%m%d') FROM ORVIK_MAIN")));
}

TEST_F(Filing, DocumentFileGoesIntoTheArchiveOfItsCreationDay)
{
    Source([&](platform::TRegistry& r) { r.WriteString("PdfDbCatalog", root_ + "/archive"); });
    // A day in the past, so the expected folder 20240131 can come only from the row and not from
    // the clock.
    Db().Run("INSERT INTO ORVIK_MAIN (STATIONID, SEQNO, CREDAYTIME, PDFZIP) VALUES (1, 123, '2024-01-31 23:59:00', 0)");
    const std::string pdf = File("kvell_0000000123.pdf", "%PDF-1.4 document");
    ASSERT_TRUE(Filer().processPdfFile(pdf, 1));
    const std::string archive = root_ + "/archive/20240131/1_123_0.zip";
    const std::vector<ZipItem> items = ReadZip(archive);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].name, "1_123_0.pdf");
    EXPECT_EQ(items[0].data, "%PDF-1.4 document");
    // 17 is the length of the bytes written above. PDFOUT stays NULL because the document lies in
    // the archive and not in the row.
    EXPECT_EQ(Q("SELECT CONCAT(IMGSIZE, '|', PDFZIP, '|', ISNULL(PDFOUT)) FROM ORVIK_MAIN"), "17|0|1");
    EXPECT_THAT(DayLog(), HasSubstr("Update OK ORVIK_MAIN for 1/123 (pdfzip 100) on 1 pref., out of DB"));

    // A compressed copy of the same document replaces nothing but its own
    // entry, and is stored as it is.
    const std::string gz = File("kvell_0000000123.pdf.gz", "gzipped bytes");
    ASSERT_TRUE(Filer().processPdfFile(gz, 1));
    const std::vector<ZipItem> both = ReadZip(archive);
    // The entry for the ".gz" is named apart from the PDF, so both are in the archive. Method 0
    // below means stored without compression.
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[1].name, "1_123_0.gz");
    EXPECT_EQ(both[1].method, 0);
    EXPECT_EQ(Q("SELECT IMGSIZE FROM ORVIK_MAIN"), "13");
    EXPECT_TRUE(UnzipTestOk(archive));

    // Without a row the creation day is not known and there is no place to record the size, so the
    // file is kept.
    EXPECT_FALSE(Filer().processPdfFile(File("kvell_0000000124.pdf", "%PDF"), 1));
    EXPECT_THAT(DayLog(), HasSubstr("processPdfFile(" + Handoff() + "/kvell_0000000124.pdf) returning FALSE because "
                                    "RecordCount=0"));
    // A gzipped zip has no document type code, so it is refused although row 123 exists.
    EXPECT_FALSE(Filer().processPdfFile(File("kvell_0000000123.zip.gz", "x"), 1));
}

// Links planted under the names the filing writes (the day's archive and
// the names it is rebuilt under) are never written through.
TEST_F(Filing, LinksPlantedInTheArchiveFolderAreNotWrittenThrough)
{
    Source([&](platform::TRegistry& r) { r.WriteString("PdfDbCatalog", root_ + "/archive"); });
    Db().Run("INSERT INTO ORVIK_MAIN (STATIONID, SEQNO, CREDAYTIME, PDFZIP) VALUES (1, 123, '2024-01-31 23:59:00', 0)");
    const std::string victim = root_ + "/victim";
    WriteFileText(victim, "keep");
    const std::string day = root_ + "/archive/20240131";
    fs::create_directories(day);
    // The second name is the one under which a new archive is built before it takes the place of
    // the old one.
    for (const char* name : {"1_123_0.zip", "1_123_0.zip2"})
        fs::create_symlink(victim, day + "/" + name);
    // The result is not checked: refusing the document and replacing the link are both acceptable,
    // as long as the file behind the links is unchanged.
    Filer().processPdfFile(File("kvell_0000000123.pdf", "%PDF-1.4 document"), 1);
    EXPECT_EQ(ReadFileText(victim), "keep");
    for (const auto& e : fs::directory_iterator(day)) {
        // symlink_status looks at the entry itself and does not follow it, so the planted links
        // are passed over and only real files are judged.
        if (!fs::is_symlink(e.symlink_status())) {
            EXPECT_EQ(e.path().filename().string(), "1_123_0.zip") << "only the archive itself is made";
        }
    }
}

// With no archive folder set, the bytes go into PDFOUT and the type code into PDFZIP. A later file
// for the same row replaces both: first XPS with code 2, then gzipped CSV with code 9.
TEST_F(Filing, DocumentFileInTheRowWhenTheSourceHasNoArchive)
{
    Db().Run("INSERT INTO ORVIK_MAIN (STATIONID, SEQNO, CREDAYTIME) VALUES (1, 5, NOW())");
    ASSERT_TRUE(Filer().processPdfFile(File("kvell_5.XPS", "xps one"), 1));
    EXPECT_EQ(Q("SELECT CONCAT(PDFOUT, '|', PDFZIP) FROM ORVIK_MAIN"), "xps one|2");
    ASSERT_TRUE(Filer().processPdfFile(File("kvell_5.csv.gz", "csv two"), 1));
    EXPECT_EQ(Q("SELECT CONCAT(PDFOUT, '|', PDFZIP) FROM ORVIK_MAIN"), "csv two|9");
    EXPECT_THAT(DayLog(), HasSubstr("Update OK ORVIK_MAIN for 1/5 (pdfzip 9) on 1 pref."));
}

// The code of a gzipped file is one above that of the plain type: 0 and 1 for PDF, 2 and 3 for
// XPS, 8 and 9 for CSV. For zip only the plain form, 4, is known. Letter case does not matter, and
// -1 stands for a name that is refused.
TEST_F(Filing, DocumentTypeCodesByName)
{
    const std::pair<const char*, int> cases[] = {
        {"a.pdf", 0}, {"a.PDF", 0}, {"a.pdf.gz", 1}, {"a.xps", 2}, {"a.XPS.GZ", 3}, {"a.zip", 4},
        {"a.csv", 8}, {"a.csv.gz", 9}, {"a.zip.gz", -1}, {"a.gz", -1}, {"a.ps", -1}, {"pdf", -1},
    };
    for (const auto& [name, code] : cases)
        EXPECT_EQ(DocumentTypeCode(name), code) << name;
}

TEST_F(Filing, ExportCopyIsNamedByPropertiesAndStaysInItsFolder)
{
    const std::string exports = root_ + "/export";
    // The copy is made because the source of the row, Sales, matches the filter entry " sales "
    // without regard to spaces and letter case.
    Source([&](platform::TRegistry& r) {
        r.WriteString("PdfDbCatalog", root_ + "/archive");
        r.WriteString("DexExportDir", exports);
        r.WriteString("DexSrcFilter", " OTHER ; sales ");
        r.WriteString("FnExFields", "CUSTOMER;;MISSING;EMPTY;NUMBER");
    });
    Db().Run("INSERT INTO ORVIK_MAIN (STATIONID, SEQNO, CREDAYTIME, SRC) VALUES (1, 123, NOW(), 'Sales')");
    Db().Run("INSERT INTO ORVIK_PROP (STATIONID, SEQNO, PNAME, PVALUE) VALUES (1, 123, 'CUSTOMER', '../A/B:C*D?'), "
             "(1, 123, 'EMPTY', ''), (1, 123, 'NUMBER', '7')");
    const std::string pdf = File("kvell_0000000123.pdf", "%PDF");
    ASSERT_TRUE(Filer().processPdfFile(pdf, 1));
    EXPECT_THAT(DayLog(), HasSubstr("Check vfilter for Sales and OTHER # sales "));
    std::vector<std::string> copies;
    for (const auto& e : fs::directory_iterator(exports))
        copies.push_back(e.path().filename().string());
    // In the CUSTOMER value the two dots become one and the characters / : * ? become underscores,
    // so "../A/B:C*D?" turns into "._A_B_C_D_" and can't lead out of the folder. The empty,
    // missing and unnamed fields add nothing, not even a separator, and "_7" follows directly.
    EXPECT_THAT(copies, ElementsAre("1_123_._A_B_C_D__7.pdf"));

    // Never over an existing copy.
    ASSERT_TRUE(Filer().processPdfFile(pdf, 1));
    // Error 80 is the Windows code ERROR_FILE_EXISTS. The call above still succeeds, because the
    // document itself was filed.
    EXPECT_THAT(DayLog(), HasSubstr("Could not copy " + pdf + " into " + exports + "/1_123_._A_B_C_D__7.pdf, error 80"));

    // A gzipped file looks for its document under the name without ".gz".
    ASSERT_TRUE(Filer().processPdfFile(File("kvell_0000000123.xps.gz", "x"), 1));
    EXPECT_THAT(DayLog(), HasSubstr("Did not find doc. for " + Handoff() + "/kvell_0000000123.xps.gz"));
}

// Archives left in the "update" folder replace those in the catalogue. The test covers a good one,
// names that must not be taken apart into a path, content that is no archive, and a file still
// being written.
TEST_F(Filing, ArchiveUpdatesReplaceOnlyWithSoundArchives)
{
    const std::string catalog = root_ + "/archive";
    Source([&](platform::TRegistry& r) { r.WriteString("PdfDbCatalog", catalog); });
    // The thread is created below without arguments, so the settings must have been read by then.
    Env();
    const std::string update = Handoff() + "/update";
    fs::create_directories(update);
    fs::create_directories(catalog + "/20240131");
    std::string error;
    // The update "20240131_12_345.zip" is made of day, station and number, and goes to
    // "20240131/12_345_0.zip".
    const std::string target = catalog + "/20240131/12_345_0.zip";
    WriteFileText(root_ + "/old.txt", "old");
    ASSERT_TRUE(CreateZipFile(platform::WideFrom1253(target), {{u"old.txt", platform::WideFrom1253(root_ + "/old.txt")}},
                              error));
    WriteFileText(root_ + "/new.txt", "new");
    ASSERT_TRUE(CreateZipFile(platform::WideFrom1253(update + "/20240131_12_345.zip"),
                              {{u"new.txt", platform::WideFrom1253(root_ + "/new.txt")}}, error));
    // All are copies of a good archive, so only the name can be the reason for leaving them: a day
    // of 7 or 9 digits or of letters, and a station of 0 or below. The name with "../../" puts its
    // copy outside the update folder, where it must have no effect.
    for (const char* bad : {"2024013_12_345.zip", "202401311_12_345.zip", "20240131_0_345.zip",
                            "20240131_-1_345.zip", "../../x_1_2.zip", "abcdefgh_1_2.zip"})
        fs::copy_file(update + "/20240131_12_345.zip", update + "/" + bad);
    WriteFileText(update + "/20240131_12_346.zip", "PK half written");
    // A folder whose name would pass for an update.
    fs::create_directories(update + "/20240131_12_347.zip");

    TUpdateDocThread thread;
    thread.UpdateDbDoc();
    // The old entry is gone: the archive is replaced as a whole and not merged with the update.
    EXPECT_THAT(ZipNames(target), ElementsAre("new.txt"));
    EXPECT_FALSE(fs::exists(update + "/20240131_12_345.zip"));
    for (const char* bad : {"2024013_12_345.zip", "202401311_12_345.zip", "20240131_0_345.zip",
                            "20240131_-1_345.zip", "abcdefgh_1_2.zip"}) {
        EXPECT_TRUE(fs::exists(update + "/" + bad)) << bad;
        EXPECT_THAT(DayLog(), HasSubstr(std::string("TUpdateDocThread::UpdateDbDoc: Incorrect filename: ") + bad));
    }
    EXPECT_THAT(DayLog(), HasSubstr("TUpdateDocThread::UpdateDbDoc: Not a ZIP archive: " + update +
                                    "/20240131_12_346.zip"));
    EXPECT_FALSE(fs::exists(catalog + "/20240131/12_346_0.zip"));
    // No half-made archive stays behind under the name used for rebuilding.
    EXPECT_FALSE(fs::exists(target + "2"));

    // Held open by the program writing it: passed over until it is done.
    fs::copy_file(target, update + "/20240131_12_348.zip");
    {
        platform::FileHandle writer;
        // The sharing mode 0 shuts out other openers, which then get error 32,
        // ERROR_SHARING_VIOLATION. The block ends the hold, and the next run takes the file.
        ASSERT_EQ(writer.Open(update + "/20240131_12_348.zip", platform::GENERIC_WRITE, 0, platform::OPEN_EXISTING), 0u);
        thread.UpdateDbDoc();
        EXPECT_THAT(DayLog(), HasSubstr("TUpdateDocThread::CollectZipFiles: Could not open-lock " + update +
                                        "/20240131_12_348.zip, error 32"));
        EXPECT_FALSE(fs::exists(catalog + "/20240131/12_348_0.zip"));
    }
    thread.UpdateDbDoc();
    EXPECT_TRUE(fs::exists(catalog + "/20240131/12_348_0.zip"));
}

// The one-by-one result is the yardstick. It is checked for the awkward cases first, so that two
// equal but wrong outcomes can't pass.
TEST_F(Filing, GroupsOfFilesGiveWhatFilingOneByOneGives)
{
    Documents();
    Pass(false);
    const std::string one_by_one = Outcome();
    // The hex digits are "moved text", now in row 7000.
    ASSERT_THAT(one_by_one, HasSubstr("1|7000|" + std::string("6D6F7665642074657874") + "|OLD-1|"))
        << "the text with an older row's DOCID went into that row";
    ASSERT_THAT(one_by_one, HasSubstr("1|3000|7477696E2074776F|TWIN|")) << "the second twin took the first's row";
    ASSERT_THAT(one_by_one, HasSubstr("1|7001|68657265|HERE|")) << "a row that is there is not written again";
    ASSERT_THAT(one_by_one, HasSubstr("1|HR|Human Resources"));
    // PNAME sorts the lines, so the three properties of row 7002 stand together: the stored value,
    // the new one and the one not mentioned.
    ASSERT_THAT(one_by_one, HasSubstr("1|7002| late |stored\n1|7002|NEW|3\n1|7002|OTHER|x"))
        << "a stored property keeps its value";

    // Puts the same rows and files back for the second run, which has to start exactly as the
    // first did.
    Documents();
    Pass(true);
    EXPECT_EQ(Outcome(), one_by_one);
}

TEST_F(Filing, LargeTextsFileInGroupsTheServerTakes)
{
    // Together over what the server takes in one statement (16 MB here),
    // each well under it: no statement is refused, and each text is
    // filed whole.
    const std::string max = Db().Scalar("SELECT @@max_allowed_packet");
    ASSERT_EQ(max, "16777216") << "the test's sizes are made for the server's default";
    // Seven texts of 3 MB make 21 MB, more than one statement may carry. Each is 3145728 letters
    // and " word1", 3145734 bytes in all, and starts with its own letter, from b to h, so a
    // mixed-up or cut text would show.
    for (int n = 1; n <= 7; ++n)
        HandOff(n, std::string(3u << 20, static_cast<char>('a' + n)) + " word" + std::to_string(n),
                "Source=S\r\nA=" + std::to_string(n) + "\r\n");
    Pass(true);

    EXPECT_EQ(Db().Scalar("SELECT GROUP_CONCAT(CONCAT(SEQNO, ':', LENGTH(TEXTIN), ':', LEFT(TEXTIN, 1)) ORDER BY "
                          "SEQNO) FROM ORVIK_MAIN"),
              "1:3145734:b,2:3145734:c,3:3145734:d,4:3145734:e,5:3145734:f,6:3145734:g,7:3145734:h");
    EXPECT_EQ(Db().Scalar("SELECT COUNT(*) FROM ORVIK_PROP"), "7");
    EXPECT_THAT(FilesLeft(), ::testing::IsEmpty());
    EXPECT_THAT(DayLog(), Not(HasSubstr("max_allowed_packet")));
    // Without its first letter the word matches both "Error" and "error".
    EXPECT_THAT(DayLog(), Not(HasSubstr("rror")));
}

// A trigger refuses one row of nine. The other eight must be filed completely and once, with
// nothing left of the fifth in the tables and both its files waiting.
TEST_F(Filing, RowRefusedInTheMiddleOfAGroupLeavesTheOthersFiledOnce)
{
    Db().Run("CREATE TRIGGER refuse_five BEFORE INSERT ON ORVIK_MAIN FOR EACH ROW BEGIN IF NEW.SEQNO = 5 THEN "
             "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'row refused'; END IF; END");
    for (int n = 1; n <= 9; ++n)
        HandOff(n, "word" + std::to_string(n) + " common",
                "Source=S" + std::to_string(n) + "\r\nA=" + std::to_string(n) + "\r\nB=b\r\n");
    Pass(true);

    // Total and distinct count side by side reveal rows that were written twice when the group was
    // filed anew. Eight documents with two properties and two words each give the 16/16 below.
    EXPECT_EQ(Db().Scalar("SELECT CONCAT(COUNT(*), '/', COUNT(DISTINCT SEQNO)) FROM ORVIK_MAIN"), "8/8");
    EXPECT_EQ(Db().Scalar("SELECT COUNT(*) FROM ORVIK_MAIN WHERE SEQNO = 5"), "0");
    EXPECT_EQ(Db().Scalar("SELECT CONCAT(COUNT(*), '/', COUNT(DISTINCT SEQNO, PNAME)) FROM ORVIK_PROP"), "16/16");
    EXPECT_EQ(Db().Scalar("SELECT CONCAT(COUNT(*), '/', COUNT(DISTINCT SEQNO, WID)) FROM ORVIK_LEX"), "16/16");
    EXPECT_EQ(Db().Scalar("SELECT CONCAT(COUNT(*), '/', COUNT(DISTINCT SRC)) FROM ORVIK_SOURCE"), "8/8");
    // Each document has a source of its own, so a source left over from the refused row can be
    // seen.
    EXPECT_EQ(Db().Scalar("SELECT COUNT(*) FROM ORVIK_SOURCE WHERE SRC = 'S5'"), "0");
    EXPECT_EQ(FilesLeft(), (std::set<std::string>{"delay/x_5_0.dbi", "delay/x_5_0.dbt"}));
    EXPECT_THAT(DayLog(), HasSubstr("row refused"));
}

TEST_F(Filing, GroupLogsItsRowsOnlyOnceTheyAreThereForOthers)
{
    // A group that commits, and one that goes back (a document's words
    // are refused) and whose texts are then filed one by one: the log
    // reports each row and its properties once, and never before another
    // connection can read them.
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "word index refused" : "group commits");
        // The second round uses the numbers 1 to 9 again and would otherwise find its rows filed
        // already.
        Db().Run("DELETE FROM ORVIK_LEX");
        Db().Run("DELETE FROM ORVIK_PROP");
        Db().Run("DELETE FROM ORVIK_MAIN");
        std::error_code none;
        // The old logs go as well, because lines of the first round would be counted in the
        // second. With the error code given, a missing folder ends the loop instead of throwing.
        for (const auto& e : fs::directory_iterator(DataDir(), none))
            if (e.path().extension() == ".log")
                fs::remove(e.path());
        if (refused)
            Db().Run("CREATE TRIGGER refuse_lex_five BEFORE INSERT ON ORVIK_LEX FOR EACH ROW BEGIN IF NEW.SEQNO = 5 "
                     "THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'link refused'; END IF; END");
        for (int n = 1; n <= 9; ++n)
            HandOff(n, "word" + std::to_string(n) + " alpha", "Source=S\r\nA=" + std::to_string(n) + "\r\n");
        // An empty answer means that at no commit the log was ahead of the database.
        EXPECT_EQ(PassWatchingTheLog(), "");
        if (refused)
            Db().Run("DROP TRIGGER refuse_lex_five");

        EXPECT_EQ(Db().Scalar("SELECT COUNT(*) FROM ORVIK_MAIN"), "9");
        const std::string log = DayLog();
        for (int n = 1; n <= 9; ++n)
            for (const char* line : {"Insert OK into ORVIK_MAIN for stationid=1, seqno=",
                                     "Update ORVIK_PROP done for StationId=1, seqno="}) {
                // The lookahead keeps number 1 from matching a longer number that begins with 1.
                const std::regex once(line + std::to_string(n) + "(?![0-9])");
                EXPECT_EQ(std::distance(std::sregex_iterator(log.begin(), log.end(), once), std::sregex_iterator()),
                          1)
                    << line << n;
            }
    }
}

TEST_F(Filing, WordIndexRefusedInAGroupSendsItsRowsBackToBeFiledOneByOne)
{
    // The rows and their words are lasting together: the group's index
    // statement fails for one document, the whole group goes back, and
    // each text is filed and indexed on its own, where only that
    // document's words stay out.
    Db().Run("CREATE TRIGGER refuse_lex_five BEFORE INSERT ON ORVIK_LEX FOR EACH ROW BEGIN IF NEW.SEQNO = 5 THEN "
             "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'link refused'; END IF; END");
    // Every text has a word of its own and the shared "alpha", so a completely indexed document
    // has two links.
    for (int n = 1; n <= 9; ++n)
        HandOff(n, "word" + std::to_string(n) + " alpha", "Source=S\r\nA=" + std::to_string(n) + "\r\n");
    Pass(true);
    Db().Run("DROP TRIGGER refuse_lex_five");

    EXPECT_EQ(Db().Scalar("SELECT CONCAT(COUNT(*), '/', COUNT(DISTINCT SEQNO)) FROM ORVIK_MAIN"), "9/9");
    EXPECT_EQ(Db().Scalar("SELECT CONCAT(COUNT(*), '/', COUNT(DISTINCT SEQNO)) FROM ORVIK_PROP"), "9/9");
    // Eight documents with two links each; the ninth, number 5, has its row and its property but
    // no words.
    EXPECT_EQ(Db().Scalar("SELECT CONCAT(COUNT(*), '/', COUNT(DISTINCT SEQNO, WID)) FROM ORVIK_LEX"), "16/16");
    EXPECT_EQ(Db().Scalar("SELECT COUNT(*) FROM ORVIK_LEX WHERE SEQNO = 5"), "0");
    EXPECT_EQ(Db().Scalar("SELECT COUNT(*) FROM ORVIK_LEX WHERE SEQNO = 7"), "2");
    // Document 5 does not wait in "delay" either: once its text is in the row, a failed index no
    // longer holds the file back.
    EXPECT_THAT(FilesLeft(), ::testing::IsEmpty());
    EXPECT_THAT(DayLog(), HasSubstr("link refused"));
}
