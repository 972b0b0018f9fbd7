// orvikdb as a process against the MariaDB server of the test services:
// its start on a database of the table maker's older layout, the second
// instance it refuses, a settings reload, the close, the cache it makes on
// an empty cache database, and documents dropped into its folders ending
// up in the five tables and the archive.
#include "dbprocessor/tests/orvikdb_testutil.h"

#include "platform/proc/process.h"
#include "support/environ/handles.h"
#include "support/tests/zip_testutil.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsSupersetOf;
using platform::G;

TEST_F(OrvikdbTest, StartsRefusesASecondInstanceReloadsAndClosesInOrder)
{
    Settings();
    Start();

    platform::Process second;
    ASSERT_EQ(second.Start({ProgramFile("orvikdb")}), 0u);
    ASSERT_EQ(second.Wait(20000), platform::WAIT_OBJECT_0);
    EXPECT_EQ(second.ExitCode(), 1u);
    EXPECT_THAT(DayLog(), HasSubstr("CreateMutex FAILURE for Global\\Orvikdb.Exe: error 183"));
    EXPECT_THAT(DayLog(), HasSubstr("Failed to initialize handles"));
    EXPECT_EQ(CountLog(" initialized as "), 1) << "the second ends before it says it runs";

    // The first is untouched: it files, and the older layout it meets at
    // its first connection is brought up to date.
    Drop(Handoff(), "x_10_0.dbt", "first document");
    ASSERT_TRUE(WaitLog("Insert OK into ORVIK_MAIN for stationid=1, seqno=10, on 1=Main")) << DayLog();
    EXPECT_THAT(DayLog(), HasSubstr("Connection reinitialized for Main"));
    EXPECT_EQ(Q("SELECT COUNT(*) FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA='" + db_->Name() +
                "' AND TABLE_NAME='ORVIK_MAIN' AND COLUMN_NAME IN ('SRC', 'CREDAYTIME', 'DOCDATE', 'IMGSIZE')"),
              "4");

    // A second source appears in the settings: a reload takes it in while
    // everything runs on.
    ImportRegistry("REGEDIT4\n\n" + Key("ADO\\2") + "\"AdoAlias\"=\"Second\"\n\"dbType\"=\"mysql\"\n\"AdoCoStr\"=" +
                   Reg(db_->AdoMySql()) + "\n");
    ASSERT_TRUE(PostToProgram("Orvikdb.Exe", WM_RELOAD_SETTINGS));
    ASSERT_TRUE(WaitUntil([&] { return fs::is_directory(root_ + "/rdbms/2"); }));
    Drop(root_ + "/rdbms/2", "x_2-20_0.dbt", "second source");
    ASSERT_TRUE(WaitLog("Insert OK into ORVIK_MAIN for stationid=2, seqno=20, on 2=Second")) << DayLog();

    Stop();
    EXPECT_TRUE(LogHasInOrder({"Waiting for CheckThread...", "Waiting for UpdDocThread...", "All threads stopped",
                               "Orvikdb.Exe quit!"}));
}

TEST_F(OrvikdbTest, DroppedDocumentsEndUpInTheTablesAndTheArchive)
{
    Settings(Key("NEGLECT") + "\"1\"=\"SECRET\"\n\n" + Key("SUBSTITUTE\\1") +
             "\"pname\"=\"PAY\"\n\"origin\"=\"CASH\"\n\"newval\"=\"CARD\"\n");
    Start();
    const std::string spool = Spool() + "/1";
    Drop(spool, "!orvik_0000000100_0.dbe", "SIGNATURE=AB==\r\nEMAIL=a@x.gr\r\n");
    Drop(spool, "!orvik_0000000100_0.dbi",
         "Source=Sales\r\nDOCID=INV-100\r\nDOCDATE=2024-02-01\r\nTOTAL=12,40\r\nSECRET=x\r\nPAY=CASH\r\n");
    Drop(spool, "!orvik_0000000100_0.dbt", G("Τιμολόγιο 100 πελάτης Αθήνα\r\n"));
    Drop(Handoff(), "!orvik_0000000100_0.pdf", "%PDF-1.4 invoice 100");
    ASSERT_TRUE(WaitLog("Update OK ORVIK_MAIN for 1/100 (pdfzip 100) on 1 pref., out of DB")) << DayLog();

    EXPECT_EQ(Q("SELECT CONCAT(DOCID, '|', LEFT(DOCDATE, 10), '|', SRC, '|', SIGNATURE, '|', EMAILS, '|', IMGSIZE) "
                "FROM ORVIK_MAIN WHERE SEQNO=100"),
              "INV-100|2024-02-01|Sales|AB==|a@x.gr|20");
    EXPECT_EQ(Q("SELECT GROUP_CONCAT(CONCAT(PNAME, '=', PVALUE) ORDER BY PNAME SEPARATOR '|') FROM ORVIK_PROP"),
              "PAY=CARD|TOTAL=12,40");
    EXPECT_EQ(Q("SELECT COUNT(*) FROM ORVIK_WORD"), "4");
    EXPECT_EQ(Q("SELECT COUNT(*) FROM ORVIK_LEX WHERE SEQNO=100"), "4");
    EXPECT_EQ(Q("SELECT FULLNAME FROM ORVIK_SOURCE WHERE SRC='Sales'"), "Sales");
    const std::string day = Q("SELECT DATE_FORMAT(CREDAYTIME, '%Y%m%d') FROM ORVIK_MAIN WHERE SEQNO=100");
    const std::string archive = Archive() + "/" + day + "/1_100_0.zip";
    EXPECT_THAT(ZipNames(archive), ElementsAre("1_100_0.pdf"));
    ASSERT_TRUE(WaitUntil([&] { return fs::is_empty(spool) || !fs::exists(spool + "/!orvik_0000000100_0.dbe"); }));
    for (const char* gone : {"!orvik_0000000100_0.dbt", "!orvik_0000000100_0.dbi", "!orvik_0000000100_0.dbe"})
        EXPECT_FALSE(fs::exists(spool + "/" + gone)) << gone;

    // The same set again: one row, no property more.
    Drop(spool, "!orvik_0000000100_0.dbi", "DOCID=INV-100\r\nTOTAL=99\r\n");
    Drop(spool, "!orvik_0000000100_0.dbt", "again");
    ASSERT_TRUE(WaitLog("Already in ORVIK_MAIN (100 for !orvik_0000000100_0.dbt on Main) on 1")) << DayLog();
    ASSERT_TRUE(WaitLog("Update ORVIK_PROP done for StationId=1, seqno=100", 20000, 2));
    EXPECT_EQ(Q("SELECT COUNT(*) FROM ORVIK_MAIN"), "1");
    EXPECT_EQ(Q("SELECT PVALUE FROM ORVIK_PROP WHERE PNAME='TOTAL'"), "12,40");

    // A ".dbe" before its text waits in "delay" until the row is there.
    Drop(spool, "!orvik_0000000101_0.dbe", "SIGNATURE=late\r\n");
    ASSERT_TRUE(WaitLog("Not yet in main table")) << DayLog();
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(spool + "/delay/!orvik_0000000101_0.dbe"); }));
    Drop(spool, "!orvik_0000000101_0.dbt", "the text");
    ASSERT_TRUE(WaitUntil([&] { return Q("SELECT SIGNATURE FROM ORVIK_MAIN WHERE SEQNO=101") == "late"; }));
    ASSERT_TRUE(WaitUntil([&] { return !fs::exists(spool + "/delay/!orvik_0000000101_0.dbe"); }));

    // A text whose DOCID has a row already goes to that row, its ".dbi"
    // and its PDF with it.
    Drop(spool, "!orvik_0000000102_0.dbi", "DOCID=INV-100\r\nEXTRA=1\r\n");
    Drop(Handoff(), "!orvik_0000000102_0.pdf", "%PDF-1.4 invoice 100 again");
    Drop(spool, "!orvik_0000000102_0.dbt", "moved text");
    ASSERT_TRUE(WaitUntil([&] { return Q("SELECT TEXTIN FROM ORVIK_MAIN WHERE SEQNO=100") == "moved text"; }));
    ASSERT_TRUE(WaitUntil([&] { return Q("SELECT COUNT(*) FROM ORVIK_PROP WHERE PNAME='EXTRA'") == "1"; }));
    EXPECT_EQ(Q("SELECT SEQNO FROM ORVIK_PROP WHERE PNAME='EXTRA'"), "100");
    ASSERT_TRUE(WaitUntil([&] { return ReadZip(archive).size() == 1 && ReadZip(archive)[0].data.size() == 26; }));
    EXPECT_EQ(Q("SELECT COUNT(*) FROM ORVIK_MAIN WHERE SEQNO=102"), "0");
    Stop();
}

TEST_F(OrvikdbTest, ArchiveWritersInTwoProgramsKeepEveryEntry)
{
    Settings();
    Start();
    Drop(Handoff(), "x_200_0.dbt", "doc");
    ASSERT_TRUE(WaitLog("Insert OK into ORVIK_MAIN for stationid=1, seqno=200")) << DayLog();
    const std::string day = Q("SELECT DATE_FORMAT(CREDAYTIME, '%Y%m%d') FROM ORVIK_MAIN WHERE SEQNO=200");
    const std::string archive = Archive() + "/" + day + "/1_200_0.zip";
    fs::create_directories(Archive() + "/" + day);

    // Another program adds its entries to the document's archive while the
    // processor files the document's files into it.
    platform::Process other;
    ASSERT_EQ(other.Start({TestHelperProgram("support_helper_zipwriter"), archive, "signed", "25"}), 0u);
    Drop(Handoff(), "kvell_200.pdf", "%PDF-1.4 two hundred");
    Drop(Handoff(), "kvell_200.csv", "a;b;c");
    Drop(Handoff(), "kvell_200.xps", "xps");
    ASSERT_EQ(other.Wait(60000), platform::WAIT_OBJECT_0);
    EXPECT_EQ(other.ExitCode(), 0u);
    ASSERT_TRUE(WaitLog("(pdfzip 102) on 1 pref., out of DB")) << DayLog();
    ASSERT_TRUE(WaitLog("(pdfzip 108) on 1 pref., out of DB")) << DayLog();
    ASSERT_TRUE(WaitLog("(pdfzip 100) on 1 pref., out of DB")) << DayLog();
    const std::vector<std::string> names = ZipNames(archive);
    EXPECT_EQ(names.size(), 28u);
    EXPECT_THAT(names, IsSupersetOf({"1_200_0.pdf", "1_200_0.csv", "1_200_0.xps", "signed0.txt", "signed24.txt"}));
    EXPECT_TRUE(UnzipTestOk(archive));
    Stop();
}

TEST_F(OrvikdbTest, CacheIsMadeOnAnEmptyCacheDatabaseAndReloadedOnlyWhenOld)
{
    TestDatabase cache;
    ASSERT_TRUE(cache.Ready());
    // The source has the system's layout, with every column the cache
    // copies.
    db_->Run("INSERT INTO ORVIK_MAIN (STATIONID, SEQNO, CREDAYTIME, DOCID, CUSTOMERID) VALUES "
             "(1, 1, NOW() - INTERVAL 1 DAY, 'D1', 'Doe, John'), (1, 2, NOW(), 'D2', NULL), "
             "(1, 3, NOW() - INTERVAL 40 DAY, 'D3', NULL)");
    db_->Run("INSERT INTO ORVIK_PROP (STATIONID, SEQNO, PNAME, PVALUE) VALUES (1, 1, 'A', 'x'), (1, 3, 'B', 'y')");
    Settings("", "\"AdoCoStrCache\"=" + Reg(cache.AdoMySql()) + "\n\"CacheDays\"=dword:00000003\n");
    Start();
    ASSERT_TRUE(WaitLog("Insert MAIN elapsed ")) << DayLog();
    EXPECT_EQ(cache.Scalar("SELECT GROUP_CONCAT(SEQNO ORDER BY SEQNO) FROM orvik_main"), "1,2");
    EXPECT_EQ(cache.Scalar("SELECT CUSTOMERID FROM orvik_main WHERE SEQNO=1"), "Doe, John");
    EXPECT_EQ(cache.Scalar("SELECT ISNULL(CUSTOMERID) FROM orvik_main WHERE SEQNO=2"), "1");
    EXPECT_EQ(cache.Scalar("SELECT CONCAT(SEQNO, PNAME, PVALUE) FROM orvik_prop"), "1Ax");
    EXPECT_EQ(cache.Scalar("SELECT ENGINE FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_SCHEMA='" + cache.Name() +
                           "' AND TABLE_NAME='orvik_main'"),
              "MEMORY");
    Stop();

    // Its newest document is of today: no reload at the next start.
    Start();
    Stop();
    EXPECT_EQ(CountLog("Query1 elapsed "), 1);
}
