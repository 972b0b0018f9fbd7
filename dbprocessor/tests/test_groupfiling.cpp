// Hand-off files filed by the passes in groups of one transaction, against
// the MariaDB server of the test services: the same folder of documents
// filed one file at a time and in groups gives the same rows, words,
// sources and leftover files; a row refused in the middle of a group
// leaves every other document filed once and the refused one waiting.
#include "dbprocessor/docfiler.h"
#include "dbprocessor/scancycle.h"

#include "platform/base/text.h"
#include "support/tests/db_testutil.h"

#include <gmock/gmock.h>

#include <atomic>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

// The filer's routines without its groups: every file on its own, as the
// passes file on MS SQL Server.
class cONEBYONE : public cFILINGROUTINES {
public:
    // The overrides hand single files to the same filer. Whatever else the interface offers keeps
    // the base class's behaviour, so the two kinds of pass run the same filing code and differ in
    // the grouping.
    explicit cONEBYONE(cDOCFILER& filer) : filer_(filer) {}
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
    // Not owned. The filer must outlive this object, which the declaration order in Pass() sees
    // to.
    cDOCFILER& filer_;
};

// Fixture that builds a station with one MariaDB database and a hand-off folder under the scratch
// directory. A test puts files there with File() or Documents(), runs Pass(), then reads the
// tables and the remaining files back.
class GroupFiling : public DbWorkerTest {
protected:
    void SetUp() override
    {
        DbWorkerTest::SetUp();
        Load("tables.sql");
        root_ = scratch_.Path();
        PutSettings("", [&](platform::TRegistry& r) {
            r.WriteInteger("StationId", 1);
            r.WriteString("TempAscii", root_ + "/spool");
            r.WriteString("RdbmsTempDir", root_ + "/rdbms");
        });
        PutSettings("ADO\\1", [&](platform::TRegistry& r) {
            r.WriteString("AdoAlias", "Main");
            r.WriteString("dbType", "mysql");
            r.WriteString("AdoCoStr", Db().AdoMySql());
        });
        // Has to follow the loading of the tables and come before any test inserts rows, since
        // Documents() writes to ORVIK_MAIN directly, without the filer.
        CheckFilesMy(Db().Admin());
    }

    std::string Handoff() const { return root_ + "/rdbms/1"; }
    void File(const std::string& name, const std::string& bytes)
    {
        // Repeated for each file because Documents() removes the whole folder first. Creating a
        // folder that exists does nothing.
        fs::create_directories(Handoff());
        WriteFileText(Handoff() + "/" + name, bytes);
    }

    // One normal pass over the folders with the routines, on a filer with
    // connections and a source cache of its own.
    void Pass(bool groups)
    {
        // Order matters: the filer is given the connections and the sources, and the cycle is
        // given the routines. Locals are destroyed in reverse, so each goes before what it was
        // built on. New objects per pass also mean that the second run cannot profit from sources
        // cached by the first.
        cSRCCACHE sources;
        cCONNECTIONS connections;
        cDOCFILER filer(Env(), connections, sources);
        cONEBYONE one_by_one(filer);
        std::atomic<bool> stop{false};
        // The cast gives both branches of the conditional one type, the common base. cDOCFILER and
        // cONEBYONE are not related to each other, so it would not compile without it.
        cSCANCYCLE cycle(Env(), groups ? static_cast<cFILINGROUTINES&>(filer) : one_by_one, stop, {});
        cycle.processTimerEvent(false);
    }

    // More than one group of documents: with and without properties, with
    // sources, with the DOCID of an older row (its files take that row's
    // number), two with one DOCID (the second takes the first's row), one
    // whose row is there already, a scanned one.
    void Documents()
    {
        // Both passes must start from the same state, or comparing their outcomes would mean
        // nothing. The word table is emptied too, because Outcome() counts its rows.
        Db().Run("DELETE FROM ORVIK_MAIN");
        for (const char* table : {"ORVIK_PROP", "ORVIK_SOURCE", "ORVIK_WORD", "ORVIK_LEX", "ORVIK_SCANPATH"})
            Db().Run(std::string("DELETE FROM ") + table);
        // Row 7000 is found through its DOCID by a file with another number. Row 7001 is met by a
        // file that carries its own number.
        Db().Run("INSERT INTO ORVIK_MAIN (STATIONID, SEQNO, DOCID, TEXTIN) VALUES (1, 7000, 'OLD-1', 'old text'), "
                 "(1, 7001, 'HERE', 'here')");
        // Also clears what the previous pass left, which Outcome() would otherwise list again.
        fs::remove_all(Handoff());
        for (int n = 1; n <= 130; ++n) {
            const std::string stem = "!orvik_" + std::to_string(n) + "_0";
            // The remainders make words recur across documents, so one group holds both new words
            // and words already met. For n = 8 the customer number is 1, the same as for n = 1.
            File(stem + ".dbt", "INVOICE " + std::to_string(n) + "\r\nCUSTOMER ALPHA " + std::to_string(n % 7) +
                                    "\r\nTOTAL " + std::to_string(n % 13) + ",00\r\n");
            // The 13 multiples of ten get a text file but no properties file.
            if (n % 10 == 0)
                continue;
            // Chosen by n % 4, so 1 gives "HR" and 2 gives "hr": one source in two spellings,
            // close enough to meet in one group.
            static const char* const sources[] = {"Sales", "HR", "hr", "A source of thirty characters."};
            // A scan path is added for multiples of nine. n = 90 has none, as it was skipped
            // above.
            File(stem + ".dbi", std::string("Source=") + sources[n % 4] + "\r\nDOCID=D-" + std::to_string(n) +
                                    "\r\nDOCDATE=2024-02-01\r\nCUSTOMER= ALPHA \r\nTOTAL=" + std::to_string(n % 13) +
                                    "\r\n" + (n % 9 == 0 ? "SCANPATHNAME=/scan/" + std::to_string(n) + ".tif\r\n" : ""));
        }
        File("!orvik_0000000200_0.dbt", "moved text");
        File("!orvik_0000000200_0.dbi", "DOCID=OLD-1\r\nEXTRA=1\r\n");
        // Both twins are new, so the second can find the first's row only if the first is already
        // visible to it, even when they are filed in one group.
        File("!orvik_300_0.dbt", "twin one");
        File("!orvik_300_0.dbi", "DOCID=TWIN\r\nSIDE=one\r\n");
        File("!orvik_301_0.dbt", "twin two");
        File("!orvik_301_0.dbi", "DOCID=TWIN\r\nSIDE=two\r\n");
        File("!orvik_7001_0.dbt", "not written again");
        File("!orvik_7001_0.dbi", "LATE=1\r\n");
    }

    // What filing left: rows, properties, sources, words and files.
    std::string Outcome()
    {
        std::string all;
        // Each list has a fixed order, so the order of filing does not show. CONCAT_WS skips a
        // NULL column rather than turning the whole line into NULL. Words are compared by their
        // text through the join, because WID values may differ between two runs.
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
        // Directory iteration has no defined order; the set sorts the relative paths so that the
        // strings can be compared.
        std::set<std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(Handoff()))
            if (e.is_regular_file())
                files.insert(fs::relative(e.path(), Handoff()).string());
        for (const std::string& f : files)
            all += f + "\n";
        return all;
    }

    std::string root_;
};

} // namespace

TEST_F(GroupFiling, GroupsGiveWhatFilingOneByOneGives)
{
    Documents();
    Pass(false);
    const std::string one_by_one = Outcome();
    // Checking the baseline first keeps two equally wrong passes from agreeing. TEXTIN is shown in
    // hex: this value is "moved text", filed under 7000 and not under 200.
    ASSERT_THAT(one_by_one, HasSubstr("1|7000|" + std::string("6D6F7665642074657874") + "|OLD-1|"))
        << "the text with an older row's DOCID went into that row";
    // The hex is "twin two": the row keeps number 300 but holds the text of file 301.
    ASSERT_THAT(one_by_one, HasSubstr("1|300|7477696E2074776F|TWIN|")) << "the second twin took the first's row";
    ASSERT_THAT(one_by_one, HasSubstr("1|7001|68657265|HERE|")) << "a row that is there is not written again";
    ASSERT_THAT(one_by_one, HasSubstr("1|HR|Human Resources"));

    Documents();
    Pass(true);
    EXPECT_EQ(Outcome(), one_by_one);
}

TEST_F(GroupFiling, RowRefusedInTheMiddleOfAGroupLeavesTheOthersFiledOnce)
{
    // The trigger makes the server refuse exactly one insert, number 5 of 9, so documents already
    // written in the same transaction and documents still to come are both affected by the
    // failure.
    Db().Run("CREATE TRIGGER refuse_five BEFORE INSERT ON ORVIK_MAIN FOR EACH ROW BEGIN IF NEW.SEQNO = 5 THEN "
             "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'row refused'; END IF; END");
    for (int n = 1; n <= 9; ++n) {
        const std::string stem = "x_" + std::to_string(n) + "_0";
        File(stem + ".dbt", "word" + std::to_string(n) + " common");
        File(stem + ".dbi", "Source=S" + std::to_string(n) + "\r\nA=" + std::to_string(n) + "\r\nB=b\r\n");
    }
    Pass(true);

    // The total and the distinct count must agree. If the first four documents were filed again
    // after the failure without their first attempt being undone, the total would be larger.
    EXPECT_EQ(Db().Scalar("SELECT CONCAT(COUNT(*), '/', COUNT(DISTINCT SEQNO)) FROM ORVIK_MAIN"), "8/8");
    EXPECT_EQ(Db().Scalar("SELECT COUNT(*) FROM ORVIK_MAIN WHERE SEQNO = 5"), "0");
    // Eight documents with A and B make 16, so the Source line is not filed as a property. The
    // words also make 16: "common" and one of its own for each document.
    EXPECT_EQ(Db().Scalar("SELECT CONCAT(COUNT(*), '/', COUNT(DISTINCT SEQNO, PNAME)) FROM ORVIK_PROP"), "16/16");
    EXPECT_EQ(Db().Scalar("SELECT CONCAT(COUNT(*), '/', COUNT(DISTINCT SEQNO, WID)) FROM ORVIK_LEX"), "16/16");
    EXPECT_EQ(Db().Scalar("SELECT CONCAT(COUNT(*), '/', COUNT(DISTINCT SRC)) FROM ORVIK_SOURCE"), "8/8");
    // The refused document must not leave its source behind either.
    EXPECT_EQ(Db().Scalar("SELECT COUNT(*) FROM ORVIK_SOURCE WHERE SRC = 'S5'"), "0");
    std::set<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(Handoff()))
        if (e.is_regular_file())
            left.insert(fs::relative(e.path(), Handoff()).string());
    // Both files of the refused document wait together in the delay folder, and the files of the
    // other eight are gone.
    EXPECT_EQ(left, (std::set<std::string>{"delay/x_5_0.dbi", "delay/x_5_0.dbt"}));
    EXPECT_THAT(DayLog(), HasSubstr("row refused"));
}
