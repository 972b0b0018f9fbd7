// The tools of a source's page: the connection test against the MariaDB
// of the test services (right, wrong password, nothing listening), the
// cache days of "Update" and a reload on MariaDB, and the folders.
#include "control/sources/ado/sourcetools.h"

#include "platform/db/dbrecord.h"
#include "platform/fs/filefind.h"
#include "platform/tests/dbtest.h"
#include "platform/tests/loopback.h"
#include "support/database/cachereload.h"
#include "support/tests/db_testutil.h"
#include "support/tests/message_catcher.h"

#include <gmock/gmock.h>

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

// The catcher is a member, so it is in place for the whole test and collects the message texts
// that the code under test shows; a test reads them from Texts and clears them between steps.
class SourceTools : public DbWorkerTest {
protected:
    MessageCatcher catcher_;
};

// Only the first occurrence is replaced, and a string without it comes back unchanged; the refusal
// test would then log in with the right password and fail at its first check.
std::string WithPassword(std::string connection, const std::string& from, const std::string& to)
{
    const std::size_t at = connection.find(from);
    if (at != std::string::npos)
        connection.replace(at, from.size(), to);
    return connection;
}

} // namespace

TEST_F(SourceTools, TestConnectionTellsTheDriversAnswerAndNeverThePassword)
{
    Env();
    EXPECT_EQ(TestConnection("   "), "Empty connection string!");
    EXPECT_EQ(TestConnection(db_->AdoMySql()), "Connection succeded in 0 seconds");
    EXPECT_EQ(TestConnection("  " + db_->Odbc()), "Connection succeded in 0 seconds") << "tested as typed";

    const std::string wrong = "Wr0ngPassw0rd";
    const std::string refused = TestConnection(WithPassword(db_->Odbc(), db_->Password(), wrong));
    EXPECT_THAT(refused, StartsWith("Connection failed: "));
    EXPECT_THAT(refused, HasSubstr("Access denied"));
    EXPECT_THAT(refused, Not(HasSubstr(wrong)));

    // No server there (as one that was stopped).
    const std::string closed = "Driver={MariaDB Unicode};Server=127.0.0.1;Port=" + std::to_string(FreeLoopbackPort()) +
                               ";Database=x;Uid=u;Pwd=" + wrong + ";";
    const std::string gone = TestConnection(closed);
    EXPECT_THAT(gone, StartsWith("Connection failed: "));
    EXPECT_THAT(gone, Not(HasSubstr(wrong)));
    EXPECT_THAT(DayLog(), Not(HasSubstr(wrong)));
}

TEST_F(SourceTools, CacheDaysOfUpdate)
{
    Env();
    struct Case {
        const char* text;
        int days;
        const char* warning;
    } cases[] = {
        {"", 0, "No cache days set, can not load cache!"},   {"0", 0, "No cache days set, can not load cache!"},
        {"-3", 0, "No cache days set, can not load cache!"}, {"12x", 0, "No cache days set, can not load cache!"},
        {"61", 0, "Too much cache days set, can not load cache!"},
        {" 60 ", 60, nullptr},                                  {"1", 1, nullptr},
    };
    // The rows bracket the limits: 1 and 60 pass, while 0, -3 and 61 do not. Blanks around a
    // number are dropped, so " 60 " gives 60, but a tail as in "12x" makes the whole text invalid.
    // A refusal is 0 days plus a warning; an accepted value shows none.
    for (const Case& c : cases) {
        // Without this a case would also see the warnings of the cases before it.
        catcher_.Texts.clear();
        EXPECT_EQ(CacheReloadDays(c.text), c.days) << c.text;
        EXPECT_EQ(catcher_.Texts, c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{})
            << c.text;
    }
}

TEST_F(SourceTools, UpdateReloadsTheCacheFromTheTypedConnections)
{
    MakeDocumentTables();
    // The old document lies 90 days back, beyond the 60 days that are the most Update accepts, so
    // it has to stay out.
    db_->Run("INSERT INTO ORVIK_MAIN (STATIONID, SEQNO, DOCID, CREDAYTIME) VALUES (1, 1, 'TODAY', NOW()), "
             "(1, 2, 'OLD', NOW() - INTERVAL 90 DAY)");
    // The Greek name and value show whether text outside ASCII survives the way through both
    // databases. The pair 1, 1 ties the property to the document of today.
    db_->Run("INSERT INTO ORVIK_PROP (STATIONID, SEQNO, PNAME, PVALUE) VALUES (1, 1, 'ΠΕΛΑΤΗΣ', 'Άλφα')");
    TestDatabase cache;
    ASSERT_TRUE(cache.Ready());
    {
        // The connection lives only in this block, so it is gone before the reload begins. The
        // tables are prepared first because the count after the refused reload needs orvik_main to
        // exist.
        platform::TADOConnection c;
        c.SetConnectionString(cache.Odbc());
        c.Open();
        ASSERT_TRUE(CheckCashTables(c));
    }
    PutSettings("", [&](platform::TRegistry& reg) { reg.WriteString("RdbmsTempDir", scratch_ / "rdbms"); });
    std::filesystem::create_directories(scratch_ / "rdbms");
    Env();
    // 61 days is refused, and the count of 0 shows that no row was loaded before the refusal.
    EXPECT_FALSE(UpdateCache("61", db_->AdoMySql(), cache.AdoMySql()));
    EXPECT_EQ(cache.Scalar("SELECT COUNT(*) FROM orvik_main"), "0");
    ASSERT_TRUE(UpdateCache("60", db_->AdoMySql(), cache.AdoMySql())) << DayLog();
    // GROUP_CONCAT joins the ids of all rows, so a second loaded row would show up in the same
    // comparison.
    EXPECT_EQ(cache.Scalar("SELECT GROUP_CONCAT(DOCID) FROM orvik_main"), "TODAY");
    EXPECT_EQ(cache.Scalar("SELECT PVALUE FROM orvik_prop WHERE PNAME = 'ΠΕΛΑΤΗΣ'"), "Άλφα");
}

TEST_F(SourceTools, FoldersAreMadeBeforeTheyAreOpened)
{
    Env();
    EXPECT_FALSE(OpenFolder("")) << "an empty field does nothing";
    EXPECT_TRUE(catcher_.Texts.empty());
    const std::string missing = scratch_ / "made/for/opening";
    OpenFolder(missing); // the desktop may have no opener here; the folder is made first
    EXPECT_TRUE(platform::DirectoryExists(missing));
    // A plain file in the place of a parent directory makes the creation fail whatever rights the
    // user has.
    const std::string blocked = scratch_ / "file";
    WriteFileText(blocked, "x");
    catcher_.Texts.clear();
    EXPECT_FALSE(OpenFolder(blocked + "/sub"));
    EXPECT_EQ(catcher_.Texts,
              std::vector<std::string>{"Directory " + blocked + "/sub does not exist and could not be created!"});

}

TEST_F(SourceTools, AnMsSqlSourceIsAskedInItsOwnStatementsAndFillsTheMariaDbCache)
{
    TestDatabase cache;
    ASSERT_TRUE(cache.Ready());
    PutSettings("", [&](platform::TRegistry& reg) { reg.WriteString("RdbmsTempDir", scratch_ / "rdbms"); });
    std::filesystem::create_directories(scratch_ / "rdbms");
    Env();

    auto recorder = std::make_shared<platform::TDbRecorder>(platform::TDbEngine::MsSql);
    // Plays the server: it gives rows to Open calls only and leaves the result of other calls as
    // it is.
    recorder->respond = [](const platform::TRecordedCall& call, platform::TDbResult& result) {
        if (call.kind != platform::TRecordedCall::Open)
            return;
        // Tells the two queries apart: the property query also names ORVIK_MAIN, but in a join and
        // followed by its alias, so this text is not found there.
        if (call.text.find("FROM ORVIK_MAIN WHERE") != std::string::npos)
            platform::SetTextRows(result,
                                  {"STATIONID", "SEQNO", "CUSTOMERID", "DOCID", "CREDAYTIME", "IMGEXT", "PDFZIP",
                                   "IMGSIZE", "DOCREAD", "SRC", "DOCDATE", "TABID", "BRANCHID"},
                                  {{"7", "1", "C1", "INV-1", "2026-12-17 10:00:00", "pdf", "0", "100",
                                    "2026-12-17 10:01:00", "S", "2026-12-17 00:00:00", "T", "3"}});
        else
            platform::SetTextRows(result, {"STATIONID", "SEQNO", "PNAME", "PVALUE"}, {{"7", "1", "NAME", "Value"}});
    };
    // The recording driver answers the calls, so the string names no server that has to exist.
    platform::TADOConnection source(platform::MakeRecordingDriver(recorder));
    source.SetConnectionString("Provider=SQLOLEDB.1;Data Source=mssql;Initial Catalog=docs;User ID=sa;Password=x");
    source.Open();
    ASSERT_TRUE(ReloadCache(source, cache.AdoMySql(), 5)) << DayLog();

    // The range stays in parameters, so the texts are the same every day. CONVERT style 120 gives
    // year-month-day and time in 19 characters: 10 for the date, a blank and 8 for the time.
    EXPECT_EQ(recorder->Texts(),
              (std::vector<std::string>{
                  "SELECT STATIONID, SEQNO, CUSTOMERID, DOCID, CONVERT(VARCHAR(19), CREDAYTIME, 120) AS CREDAYTIME, "
                  "IMGEXT, PDFZIP, IMGSIZE, CONVERT(VARCHAR(19), DOCREAD, 120) AS DOCREAD, SRC, "
                  "CONVERT(VARCHAR(19), DOCDATE, 120) AS DOCDATE, TABID, BRANCHID FROM ORVIK_MAIN "
                  "WHERE CAST(CREDAYTIME AS DATE) BETWEEN :FROMDATE AND :TODATE",
                  "SELECT P.STATIONID, P.SEQNO, P.PNAME, P.PVALUE FROM ORVIK_PROP P INNER JOIN ORVIK_MAIN M ON "
                  "M.STATIONID = P.STATIONID AND M.SEQNO = P.SEQNO "
                  "WHERE CAST(M.CREDAYTIME AS DATE) BETWEEN :FROMDATE AND :TODATE"}));
    EXPECT_EQ(cache.Scalar("SELECT CONCAT(DOCID, '/', BRANCHID, '/', CREDAYTIME) FROM orvik_main"),
              "INV-1/3/2026-12-17 10:00:00");
    EXPECT_EQ(cache.Scalar("SELECT PVALUE FROM orvik_prop"), "Value");
}
