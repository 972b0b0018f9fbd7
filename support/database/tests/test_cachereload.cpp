// The MySQL cache of a database source, reloaded from a source database
// into a cache database, both on the MariaDB server of the test services;
// and the CSV dialect of the files it goes through.
#include "support/database/cachereload.h"

#include "platform/base/text.h"
#include "support/tests/db_testutil.h"

#include <gmock/gmock.h>

#include <filesystem>

using ::testing::HasSubstr;
using ::testing::Not;
using platform::G;

// Runs cache reloads between two scratch databases and judges them by the return value, by the
// rows that arrive and by the lines in the day log. The Cache fixture builds the source tables in
// Db() and leaves the destination, cache_, empty; Reload hands both connection strings to
// ReloadCache and C reads the outcome back from the destination. The settings, with the directory
// for the intermediate files, are written before Env(). A table of single values first pins down
// how one field is written.
TEST(CacheCsv, FieldsFollowTheLoadersDialect)
{
    struct Case {
        std::string value;
        bool null;
        std::string field;
    };
    // The null flag wins over the value: x with the flag set gives \N. Empty and blank-only values
    // give \N too, so they reach the cache as NULL. A backslash is doubled without needing quotes,
    // while a single blank is enough to bring them, as two words and the date show; a quote inside
    // is doubled.
    const Case cases[] = {
        {"", false, "\\N"},
        {"x", true, "\\N"},
        {"   \t\r\n", false, "\\N"},
        {"plain", false, "plain"},
        {"Doe, John", false, "\"Doe, John\""},
        {"two words", false, "\"two words\""},
        {"say \"hi\"", false, "\"say \"\"hi\"\"\""},
        {"a\\b", false, "a\\\\b"},
        {"a\\b c", false, "\"a\\\\b c\""},
        {"2024-01-31 10:00:00", false, "\"2024-01-31 10:00:00\""},
        {G("Άρτα"), false, G("Άρτα")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CacheCsvField(c.value, c.null), c.field) << c.value;
}

namespace {

class Cache : public DbWorkerTest {
protected:
    void SetUp() override
    {
        DbWorkerTest::SetUp();
        cache_ = std::make_unique<TestDatabase>();
        // A fatal failure here ends SetUp, and googletest then skips the test body, so no reload
        // runs without a destination.
        ASSERT_TRUE(cache_->Ready());
        Db().Run("CREATE TABLE ORVIK_MAIN (STATIONID INT NOT NULL, SEQNO INT NOT NULL, CUSTOMERID VARCHAR(200), "
                 "DOCID VARCHAR(120), CREDAYTIME DATETIME, IMGEXT VARCHAR(10), PDFZIP INT DEFAULT 0, IMGSIZE INT, "
                 "DOCREAD DATETIME, SRC VARCHAR(20), DOCDATE DATETIME, TABID VARCHAR(50), BRANCHID INT, "
                 "PRIMARY KEY (STATIONID, SEQNO))");
        Db().Run("CREATE TABLE ORVIK_PROP (PRID INT NOT NULL AUTO_INCREMENT PRIMARY KEY, STATIONID INT NOT NULL, "
                 "SEQNO INT NOT NULL, PNAME VARCHAR(200) NOT NULL, PVALUE VARCHAR(250))");
        PutSettings("", [&](platform::TRegistry& r) { r.WriteString("RdbmsTempDir", scratch_ / "rdbms"); });
        std::filesystem::create_directories(scratch_ / "rdbms");
        Env();
    }
    void TearDown() override
    {
        cache_.reset();
        DbWorkerTest::TearDown();
    }
    bool Reload(int days) { return ReloadCache(Db().AdoMySql(), cache_->AdoMySql(), days); }
    std::string C(const std::string& sql) { return cache_->Scalar(sql); }
    int LogCount(const std::string& text) const
    {
        return CountOf(DayLog(), text);
    }

    std::unique_ptr<TestDatabase> cache_;
};

} // namespace

TEST_F(Cache, DaysOutsideOneToSixtyLoadNothing)
{
    for (int days : {0, -1})
        EXPECT_FALSE(Reload(days));
    EXPECT_FALSE(Reload(61));
    // 0 and -1 each log the first line, 61 the second; the count of two shows that both low values
    // took the same path.
    EXPECT_EQ(LogCount("No cache days set, can not load cache!"), 2);
    EXPECT_EQ(LogCount("Too much cache days set, can not load cache!"), 1);
    EXPECT_TRUE(cache_->Admin().GetTableNames().empty());
}

TEST_F(Cache, RowsOfTheDayRangeArriveWithTheirNullsAndQuotes)
{
    // Document 1 lies exactly on the limit of 60 days, 2 one day past it and 3 at the present
    // moment. The four backslashes become two in the SQL text and one in the stored DOCID.
    Db().Run("INSERT INTO ORVIK_MAIN (STATIONID, SEQNO, CUSTOMERID, DOCID, CREDAYTIME, DOCREAD, SRC, BRANCHID) VALUES "
             "(1, 1, 'Doe, \"Jo\" John', 'A\\\\1', CURDATE() - INTERVAL 60 DAY, NULL, 'S', 7), "
             "(1, 2, NULL, 'B2', CURDATE() - INTERVAL 61 DAY, NULL, NULL, NULL), "
             "(1, 3, '   ', 'C3', NOW(), '2024-01-02 03:04:05', NULL, NULL)");
    // Property R belongs to document 2 and has to stay behind with it. The blank value of P and
    // the NULL of S should both arrive as NULL.
    Db().Run("INSERT INTO ORVIK_PROP (STATIONID, SEQNO, PNAME, PVALUE) VALUES (1, 1, 'P', '  '), (1, 1, 'Q', 'q v'), "
             "(1, 2, 'R', 'r'), (1, 3, 'S', NULL)");
    platform::TADOQuery greek(&Db().Admin());
    greek.SetSQL("INSERT INTO ORVIK_PROP (STATIONID, SEQNO, PNAME, PVALUE) VALUES (1, 3, :N, :V)");
    greek.Parameters().ParamByName("N").SetString(G("Πόλη"));
    greek.Parameters().ParamByName("V").SetString(G("Άρτα"));
    greek.ExecSQL();

    ASSERT_TRUE(Reload(60));
    EXPECT_EQ(C("SELECT GROUP_CONCAT(SEQNO ORDER BY SEQNO) FROM orvik_main"), "1,3") << "60 days back, today too";
    // CONCAT gives NULL as soon as one argument is NULL, so the empty DOCREAD is shown through
    // ISNULL, which yields 1.
    EXPECT_EQ(C("SELECT CONCAT(CUSTOMERID, '|', DOCID, '|', ISNULL(DOCREAD), '|', SRC, '|', BRANCHID) FROM orvik_main "
                "WHERE SEQNO=1"),
              "Doe, \"Jo\" John|A\\1|1|S|7");
    EXPECT_EQ(C("SELECT CONCAT(ISNULL(CUSTOMERID), '|', DOCREAD) FROM orvik_main WHERE SEQNO=3"),
              "1|2024-01-02 03:04:05");
    EXPECT_EQ(C("SELECT GROUP_CONCAT(CONCAT(PNAME, '=', IFNULL(PVALUE, 'NULL')) ORDER BY PNAME) FROM orvik_prop"),
              "P=NULL,Q=q v,S=NULL," + G("Πόλη") + "=" + G("Άρτα"));
    for (const char* line : {"Query1 elapsed ", "Query2 elapsed ", "Insert PROP elapsed ", "Insert MAIN elapsed "})
        EXPECT_THAT(DayLog(), HasSubstr(line));
    EXPECT_EQ(C("SELECT ENGINE FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_SCHEMA='" + cache_->Name() +
                "' AND TABLE_NAME='orvik_prop'"),
              "MEMORY");
    EXPECT_TRUE(std::filesystem::exists(scratch_ / "rdbms/orvik_main2.csv"));

    // No rows any more: both tables end empty, the files too.
    Db().Run("DELETE FROM ORVIK_MAIN");
    ASSERT_TRUE(Reload(60));
    EXPECT_EQ(C("SELECT COUNT(*) FROM orvik_main"), "0");
    EXPECT_EQ(C("SELECT COUNT(*) FROM orvik_prop"), "0");
    // Zero bytes means that the file has no heading line and that nothing of the first reload is
    // left in it.
    EXPECT_EQ(std::filesystem::file_size(scratch_ / "rdbms/orvik_prop2.csv"), 0u);
}

TEST_F(Cache, FailedPropertyLoadLeavesNoDocumentsWithoutProperties)
{
    Db().Run("INSERT INTO ORVIK_MAIN (STATIONID, SEQNO, CREDAYTIME) VALUES (1, 1, NOW()), (1, 2, NOW())");
    Db().Run("INSERT INTO ORVIK_PROP (STATIONID, SEQNO, PNAME, PVALUE) VALUES (1, 1, 'A', 'a'), (1, 1, 'B', 'b'), "
             "(1, 2, 'C', 'c')");
    // A cache server that refuses one of the property rows.
    cache_->Run("CREATE TABLE orvik_prop (STATIONID int(11) NOT NULL DEFAULT 0, SEQNO int(11) NOT NULL DEFAULT 0, "
                "PNAME varchar(200) NOT NULL DEFAULT '', PVALUE varchar(250) DEFAULT NULL) ENGINE=MEMORY");
    // A and B pass the trigger and C raises an error, so the property load fails on account of a
    // single row.
    cache_->Run("CREATE TRIGGER refuse BEFORE INSERT ON orvik_prop FOR EACH ROW BEGIN IF NEW.PNAME = 'C' THEN "
                "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'; END IF; END");
    cache_->Run("CREATE TABLE orvik_main (STATIONID int(11) NOT NULL DEFAULT 0, SEQNO int(11) NOT NULL DEFAULT 0, "
                "CREDAYTIME datetime, PRIMARY KEY (STATIONID, SEQNO)) ENGINE=MEMORY");
    // A document left from an earlier load; the count of 0 below covers it as well as the two new
    // ones.
    cache_->Run("INSERT INTO orvik_main VALUES (1, 99, NOW())");
    EXPECT_FALSE(Reload(3));
    EXPECT_THAT(DayLog(), HasSubstr("Insert PROP error: "));
    // The documents of today would make the next check at start skip the
    // reload: the cache is left without them.
    EXPECT_EQ(C("SELECT COUNT(*) FROM orvik_main"), "0");
    EXPECT_THAT(DayLog(), Not(HasSubstr("Insert MAIN elapsed ")));
}

TEST_F(Cache, UnreachableSourceOrCacheLeavesTheCacheAlone)
{
    // The cache is reachable and the source is not, because nothing is expected to listen on port
    // 1.
    EXPECT_FALSE(ReloadCache("Driver={MariaDB Unicode};Server=127.0.0.1;Port=1;Database=x;Uid=u;Pwd=p;",
                             cache_->AdoMySql(), 3));
    EXPECT_THAT(DayLog(), HasSubstr("Src connection error: "));
    EXPECT_FALSE(ReloadCache(Db().AdoMySql(), "Driver={MariaDB Unicode};Server=127.0.0.1;Port=1;Database=x;Uid=u;Pwd=p;",
                             3));
    EXPECT_THAT(DayLog(), HasSubstr("Dest. connection error: "));
    // Looks into the cache that the first call could reach: the failed source left it without
    // tables.
    EXPECT_TRUE(cache_->Admin().GetTableNames().empty());
}
