// The imports of the scan cycle against MariaDB, from small CSV files: HR
// users (first line wins, bad dates, store codes, quoting, other stations
// and users entered by other means untouched, a header-only file
// harmless), customer e-mail addresses, files that have not rested, and the
// price list written whole.
#include "dbprocessor/imports/imports.h"

#include "platform/base/text.h"
#include "platform/fs/file.h"
#include "support/tests/db_testutil.h"

#include <gmock/gmock.h>

#include <chrono>
#include <filesystem>

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Fixture with one station, one MariaDB database under the alias "Staff", and a folder for each
// kind of import. A test seeds rows, drops files with Rested(), runs a scan through Importer(),
// and compares the whole table as one string from Users() or Addresses().
class Imports : public DbWorkerTest {
protected:
    void SetUp() override
    {
        DbWorkerTest::SetUp();
        MakeDocumentTables();
        Load("mailtables.sql");
        hr_ = scratch_ / "hr";
        email_ = scratch_ / "email";
        fs::create_directories(hr_);
        fs::create_directories(email_);
        PutSettings("", [&](platform::TRegistry& r) {
            r.WriteInteger("StationId", 1);
            r.WriteString("TempAscii", scratch_ / "spool");
            // Files must be unchanged for 60 seconds. Rested() dates them 90 seconds back, which
            // leaves half a minute of margin.
            r.WriteInteger("RestWaitTime", 60);
            r.WriteString("ScanHRDir", hr_);
            // Written "staff" here and "STAFF" below, while the alias is "Staff": the imports have
            // to find the database without regard to case.
            r.WriteString("ScanHRDbms", "staff");
            r.WriteString("ScanEmailDir", email_);
            r.WriteString("ScanEmailDbms", "STAFF");
        });
        PutSettings("ADO\\1", [&](platform::TRegistry& r) {
            r.WriteString("AdoAlias", "Staff");
            r.WriteString("dbType", "mysql");
            r.WriteString("AdoCoStr", Db().AdoMySql());
        });
    }
    void TearDown() override
    {
        // The importer was built on the connections, so it goes first. Both must be gone before
        // the base class tears down.
        imports_.reset();
        connections_.reset();
        DbWorkerTest::TearDown();
    }

    // Built at the first call, so a test can still change the settings before it. After
    // imports_.reset() the next call makes a new importer with new connections.
    cDBIMPORTS& Importer()
    {
        if (!imports_) {
            connections_ = std::make_unique<cCONNECTIONS>();
            imports_ = std::make_unique<cDBIMPORTS>(Env(), *connections_);
        }
        return *imports_;
    }

    // A file that has rested: written a minute and a half ago.
    static std::string Rested(const std::string& path, const std::string& text)
    {
        WriteFileText(path, text);
        // Has to come after the writing, which would set the time to now again.
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(90));
        return path;
    }

    // Sorted by USERID so the string does not depend on the order of insertion. GROUP_CONCAT over
    // no rows is NULL, which IFNULL turns into an empty string.
    std::string Users()
    {
        return Db().Scalar("SELECT IFNULL(GROUP_CONCAT(CONCAT_WS('|', USERID, PASSWD5, STATIONID, STOREID, USRTYPE, "
                           "VATNO, USRDATE) ORDER BY USERID SEPARATOR ' '), '') FROM orvik_users");
    }
    std::string Addresses()
    {
        return Db().Scalar("SELECT IFNULL(GROUP_CONCAT(CONCAT_WS('|', STATIONID, AFM, EMAIL) ORDER BY STATIONID, "
                           "AFM SEPARATOR ' '), '') FROM orvik_srv_email");
    }

    std::string hr_, email_;
    std::unique_ptr<cCONNECTIONS> connections_;
    std::unique_ptr<cDBIMPORTS> imports_;
};

} // namespace

TEST(ImportFields, QuotedStretchesAndEmptyFields)
{
    // Empty fields drop out, so a line with an empty column comes back shorter and its later
    // fields move up. The quotes stay on the fields here; UnquoteField() takes them off
    // afterwards.
    EXPECT_THAT(SplitQuotedFields("a;b;;c;", ';'), ElementsAre("a", "b", "c"));
    EXPECT_THAT(SplitQuotedFields("\"a;b\";'c;d';e", ';'), ElementsAre("\"a;b\"", "'c;d'", "e"));
    EXPECT_THAT(SplitQuotedFields("\"it's\";x", ';'), ElementsAre("\"it's\"", "x")) << "a quote of the other kind";
    EXPECT_THAT(SplitQuotedFields("\"open;x", ';'), ElementsAre("\"open;x")) << "an open stretch runs to the end";
    EXPECT_THAT(SplitQuotedFields("", ','), ElementsAre());
    // Inside double quotes a doubled quote stands for one. A missing closing quote is tolerated,
    // and quotes that do not open the field are left alone.
    EXPECT_EQ(UnquoteField("\"a\"\"b\""), "a\"b");
    EXPECT_EQ(UnquoteField("\"a;b\""), "a;b");
    EXPECT_EQ(UnquoteField("'a'"), "'a'") << "only double quotes enclose";
    EXPECT_EQ(UnquoteField("\"open"), "open");
    EXPECT_EQ(UnquoteField("plain\"x\""), "plain\"x\"");
}

TEST(ImportFields, StoreCodesAndTaxNumbers)
{
    // Four characters result in each case: longer codes keep their last four, shorter ones get
    // zeros in front.
    EXPECT_EQ(ShapeStoreCode("123456"), "3456");
    EXPECT_EQ(ShapeStoreCode("1234"), "1234");
    EXPECT_EQ(ShapeStoreCode("12"), "0012");
    // Zeros are added up to nine digits, but unlike a store code a longer number is not cut.
    EXPECT_EQ(PadTaxNumber("12345678"), "012345678");
    EXPECT_EQ(PadTaxNumber("123456789"), "123456789");
    EXPECT_EQ(PadTaxNumber("1234567890"), "1234567890");
}

TEST_F(Imports, HrListFilesItsUsersAndLeavesEveryoneElse)
{
    // USRTYPE 1 marks the users the import may delete, and 0 those entered by other means. "left"
    // is the one row here that is of type 1, on station 1 and missing from the list, so it alone
    // must disappear.
    Db().Run("INSERT INTO orvik_users (USERID, PASSWD5, STATIONID, STOREID, USRTYPE, VATNO, USRDATE) VALUES "
             "('listed', 'pw1', 1, '0001', 1, 'V1', 20200101), "
             "('left', 'pw2', 1, '0001', 1, 'V2', 20200101), "
             "('admin', 'pw3', 1, '0009', 0, 'V3', 20200101), "
             "('boss', 'pw4', 1, '0009', 0, 'V4', 20200101), "
             "('elsewhere', 'pw5', 2, '0002', 1, 'V5', 20200101)");
    // The first line is a header and is skipped. "new" comes twice and the first line wins. The
    // lines with 31 February, with a date of two parts and without a tax number file nobody. The
    // last line has a separator and a doubled quote inside quoted fields.
    const std::string file = Rested(hr_ + "/staff.csv",
                                    "STORE;USER;VAT;DATE\r\n"
                                    "123456;listed;EL100;1/2/2024\r\n"
                                    "12;admin;EL200;15/12/2023\r\n"
                                    "7;new;EL300;29/2/2024\r\n"
                                    "8;new;EL999;1/1/2020\r\n"
                                    "0001;badday;EL1;31/2/2024\r\n"
                                    "0001;twoparts;EL1;1/2\r\n"
                                    "0001;novat;;1/2/2024\r\n"
                                    "\"0005\";\"u;9\";\"EL\"\"5\";\"3/4/2024\"\r\n");
    Importer().processHRScan();

    // Listed users that exist keep their password and USRTYPE while store, VATNO and date are
    // replaced. New users get "!" as PASSWD5 and type 1. Dates become numbers: 1/2/2024, day
    // first, is 20240201.
    EXPECT_EQ(Users(), "admin|pw3|1|0012|0|EL200|20231215 "
                       "boss|pw4|1|0009|0|V4|20200101 "
                       "elsewhere|pw5|2|0002|1|V5|20200101 "
                       "listed|pw1|1|3456|1|EL100|20240201 "
                       "new|!|1|0007|1|EL300|20240229 "
                       "u;9|!|1|0005|1|EL\"5|20240403");
    EXPECT_FALSE(fs::exists(file));
    EXPECT_THAT(DayLog(), HasSubstr("TMainForm::processHRScan: About to process " + file + "..."));
    EXPECT_THAT(DayLog(), HasSubstr("TMainForm::loadHRData: Could not translate date: 31/2/2024"));
    // A date without three parts is skipped without this message, unlike a complete date that does
    // not exist.
    EXPECT_THAT(DayLog(), Not(HasSubstr("Could not translate date: 1/2\n")));
}

TEST_F(Imports, HrImportNeverPromotesAUserEnteredByOtherMeans)
{
    Db().Run("INSERT INTO orvik_users (USERID, PASSWD5, STATIONID, STOREID, USRTYPE, VATNO, USRDATE) VALUES "
             "('admin', 'pw', 1, '0009', 0, 'V', 20200101)");
    // The list updates "admin" like anyone else but must leave USRTYPE at 0. Were it set to 1, the
    // next list without that user would delete the row.
    Rested(hr_ + "/1.csv", "H\r\n1;admin;EL1;1/1/2024\r\n1;clerk;EL2;1/1/2024\r\n");
    Importer().processHRScan();
    EXPECT_EQ(Users(), "admin|pw|1|0001|0|EL1|20240101 clerk|!|1|0001|1|EL2|20240101");
    // A later list without the administrator leaves the administrator.
    Rested(hr_ + "/2.csv", "H\r\n1;clerk;EL2;1/1/2024\r\n");
    // The second list is read by a new importer, so the result rests on what the database holds
    // and not on anything remembered from the first.
    imports_.reset();
    Importer().processHRScan();
    EXPECT_EQ(Users(), "admin|pw|1|0001|0|EL1|20240101 clerk|!|1|0001|1|EL2|20240101");
}

TEST_F(Imports, HrImportNeverDeletesAnotherStationsUsers)
{
    // Both rows are of type 1 and absent from the list. They differ in STATIONID, which is what
    // must save "theirs" while "ours" is deleted.
    Db().Run("INSERT INTO orvik_users (USERID, PASSWD5, STATIONID, STOREID, USRTYPE, VATNO, USRDATE) VALUES "
             "('theirs', 'pw', 2, '0002', 1, 'V', 20200101), ('ours', 'pw', 1, '0001', 1, 'V', 20200101)");
    Rested(hr_ + "/1.csv", "H\r\n1;new;EL1;1/1/2024\r\n");
    Importer().processHRScan();
    EXPECT_EQ(Users(), "new|!|1|0001|1|EL1|20240101 theirs|pw|2|0002|1|V|20200101");
}

TEST_F(Imports, HeaderOnlyOrEmptyHrFileDeletesNobody)
{
    Db().Run("INSERT INTO orvik_users (USERID, PASSWD5, STATIONID, STOREID, USRTYPE, VATNO, USRDATE) VALUES "
             "('kept', 'pw', 1, '0001', 1, 'V', 20200101)");
    const std::string header_only = Rested(hr_ + "/a.csv", "STORE;USER;VAT;DATE\r\n");
    const std::string empty = Rested(hr_ + "/b.csv", "");
    // Has lines after the header, but one lacks the tax number and the other has day 40. Such a
    // file must count as holding no users, or the deletion of unlisted users would empty the
    // station.
    const std::string unusable = Rested(hr_ + "/c.csv", "H\r\n1;x;;1/1/2024\r\n1;y;V;40/1/2024\r\n");
    Importer().processHRScan();
    EXPECT_EQ(Users(), "kept|pw|1|0001|1|V|20200101");
    EXPECT_THAT(DayLog(), HasSubstr("No users in " + header_only + ", orvik_users left as it was"));
    EXPECT_THAT(DayLog(), HasSubstr("No users in " + unusable));
    // A file without users is still used up, so it does not come back at each scan.
    EXPECT_FALSE(fs::exists(header_only));
    EXPECT_FALSE(fs::exists(empty));
}

TEST_F(Imports, HrFileThatHasNotRestedWaits)
{
    const std::string fresh = hr_ + "/fresh.csv";
    WriteFileText(fresh, "H\r\n1;u1;V;1/1/2024\r\n");
    Importer().processHRScan();
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_EQ(Users(), "");
    // Only the time changes, not the content, so the second scan shows that the age alone held the
    // file back.
    fs::last_write_time(fresh, fs::file_time_type::clock::now() - std::chrono::seconds(90));
    Importer().processHRScan();
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_EQ(Users(), "u1|!|1|0001|1|V|20240101");
}

TEST_F(Imports, HrDatabaseErrorRollsTheFileBackAndKeepsIt)
{
    // "u1" would be updated and "gone" deleted by this file, so either change would show if part
    // of the work were kept.
    Db().Run("INSERT INTO orvik_users (USERID, PASSWD5, STATIONID, STOREID, USRTYPE, VATNO, USRDATE) VALUES "
             "('u1', 'pw', 1, '0001', 1, 'OLD', 20200101), ('gone', 'pw', 1, '0001', 1, 'V', 20200101)");
    const std::string file =
        Rested(hr_ + "/x.csv", "H\r\n1;u1;NEW;1/1/2024\r\n1;" + std::string(80, 'x') + ";V;1/1/2024\r\n");
    Importer().processHRScan();
    EXPECT_THAT(DayLog(), HasSubstr("TMainForm::processHRScan: stage 2 error: "));
    EXPECT_EQ(Users(), "gone|pw|1|0001|1|V|20200101 u1|pw|1|0001|1|OLD|20200101");
    // The file stays in its folder, so its users are not lost with the rolled-back transaction.
    EXPECT_TRUE(fs::exists(file));
}

TEST_F(Imports, HrWithoutItsDatabaseKeepsEveryFile)
{
    // Must come before the first Importer() call. No alias has this name, so the files cannot be
    // filed and have to stay.
    PutSettings("", [](platform::TRegistry& r) { r.WriteString("ScanHRDbms", "Payroll"); });
    const std::string a = Rested(hr_ + "/a.csv", "H\r\n1;u1;V;1/1/2024\r\n");
    const std::string b = Rested(hr_ + "/b.csv", "H\r\n1;u2;V;1/1/2024\r\n");
    Importer().processHRScan();
    EXPECT_THAT(DayLog(), HasSubstr("TMainForm::processHRScan: Could not find database Payroll"));
    EXPECT_TRUE(fs::exists(a));
    EXPECT_TRUE(fs::exists(b));
}

TEST_F(Imports, AddressesReplaceThisStationsRowsOnly)
{
    // The station 2 row must survive, while the old row of station 1 is replaced by the list.
    Db().Run("INSERT INTO orvik_srv_email VALUES (1, '000000001', 'old@x.gr'), (2, '000000002', 'other@x.gr')");
    // There is no header here, so the first line counts. The byte-order mark must be removed, or
    // it would become part of the first number. "12345678" is padded to nine digits, and its
    // second address is ignored. A number without an address and a line of bare commas file
    // nothing.
    const std::string file = Rested(email_ + "/list.csv",
                                    "\xEF\xBB\xBF"
                                    "12345678,first@x.gr,extra\r\n"
                                    "\"99999999\",\"quoted@x.gr\"\r\n"
                                    "12345678,second@x.gr\r\n"
                                    "55555555\r\n"
                                    ",,\r\n");
    Importer().processEmailScan();
    EXPECT_EQ(Addresses(), "1|012345678|first@x.gr 1|099999999|quoted@x.gr 2|000000002|other@x.gr");
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(Imports, TwoAddressFilesOfOneScanAddUp)
{
    // The station's earlier rows may be cleared once per scan, not once per file, or the second
    // file would remove the addresses of the first. For 222222222, in both files, the address read
    // first stays.
    Rested(email_ + "/1.csv", "111111111,a@x.gr\r\n222222222,b@x.gr\r\n");
    Rested(email_ + "/2.csv", "222222222,changed@x.gr\r\n333333333,c@x.gr\r\n");
    Importer().processEmailScan();
    EXPECT_EQ(Addresses(), "1|111111111|a@x.gr 1|222222222|b@x.gr 1|333333333|c@x.gr");
}

TEST_F(Imports, EmptyAddressFileDeletesNothing)
{
    Db().Run("INSERT INTO orvik_srv_email VALUES (1, '000000001', 'kept@x.gr')");
    const std::string empty = Rested(email_ + "/empty.csv", "");
    // Numbers without addresses count as an empty list, so the existing row stays, yet the file is
    // removed.
    const std::string unusable = Rested(email_ + "/only-numbers.csv", "123\r\n456\r\n");
    Importer().processEmailScan();
    EXPECT_EQ(Addresses(), "1|000000001|kept@x.gr");
    EXPECT_THAT(DayLog(), HasSubstr("No addresses in " + empty + ", orvik_srv_email left as it was"));
    EXPECT_FALSE(fs::exists(unusable));
}

TEST_F(Imports, AddressFileHeldByItsWriterWaits)
{
    const std::string path = Rested(email_ + "/held.csv", "111111111,a@x.gr\r\n");
    {
        platform::FileHandle writer;
        // Share mode 0 refuses any other opening of the file while this handle lives. The file is
        // old enough by its time, so the lock is what holds it back. The inner block closes the
        // handle before the second scan.
        ASSERT_EQ(writer.Open(path, platform::GENERIC_WRITE, 0, platform::OPEN_EXISTING), 0u);
        Importer().processEmailScan();
        EXPECT_TRUE(fs::exists(path));
        EXPECT_EQ(Addresses(), "");
    }
    Importer().processEmailScan();
    EXPECT_EQ(Addresses(), "1|111111111|a@x.gr");
}

// ------------------------------------------------------------ price list

namespace {

// Adds a second alias for the price list to the import fixture. The database behind it is the same
// test database.
class PriceList : public Imports {
protected:
    void SetUp() override
    {
        Imports::SetUp();
        PutSettings("ADO\\2", [&](platform::TRegistry& r) {
            // In lower case on purpose: the log message names it "ShelfProbe", so the search must
            // ignore case.
            r.WriteString("AdoAlias", "shelfprobe");
            r.WriteString("dbType", "mysql");
            r.WriteString("AdoCoStr", Db().AdoMySql());
        });
        // This call already builds the importer, after the settings above are in place. Tests that
        // change settings later have to read them again through Env().
        Importer().PriceListPath = scratch_ / "PLU.txt";
    }
};

} // namespace

TEST_F(PriceList, ItemsAreWrittenTrimmedOneALine)
{
    // Blanks go from both ends of both columns. The Greek name goes in and is expected back in the
    // same Windows-1253 bytes, with no conversion to UTF-8.
    Db().Run("INSERT INTO PLU VALUES ('  0012 ', ' MILK  '), ('0013', '" + platform::G("ΨΩΜΙ") + "')");
    Importer().DoReadPos();
    EXPECT_EQ(ReadFileText(Importer().PriceListPath), "0012;MILK\r\n0013;" + platform::G("ΨΩΜΙ") + "\r\n");
    EXPECT_THAT(DayLog(), HasSubstr("DoReadPos() is starting..."));
}

TEST_F(PriceList, ListThatCouldNotBeReadLeavesTheEarlierOne)
{
    WriteFileText(Importer().PriceListPath, "0001;EARLIER\r\n");
    // Makes the reading fail after an earlier list exists. That list must not be emptied or
    // replaced before the new one has been read.
    Db().Run("DROP TABLE PLU");
    Importer().DoReadPos();
    EXPECT_THAT(DayLog(), HasSubstr("Read PLU error: "));
    EXPECT_EQ(ReadFileText(Importer().PriceListPath), "0001;EARLIER\r\n");
    // No half-written file is left beside it either.
    int files = 0;
    for (const auto& entry : fs::directory_iterator(scratch_.Path()))
        files += entry.is_regular_file() ? 1 : 0;
    // PLU.txt itself is the one file. Folders such as "hr" and "email" are not counted.
    EXPECT_EQ(files, 1);
}

TEST_F(PriceList, GoesWhereTheSettingSaysOrIntoTheDataFolder)
{
    Db().Run("INSERT INTO PLU VALUES ('0012', 'MILK')");
    // With no path set on the importer the setting decides, and without a setting PLU.txt goes
    // into the data folder.
    Importer().PriceListPath.clear();
    Importer().DoReadPos();
    EXPECT_EQ(ReadFileText(Env().DataDir + "/PLU.txt"), "0012;MILK\r\n");

    const std::string configured = scratch_ / "pos-prices.txt";
    PutSettings("", [&](platform::TRegistry& r) { r.WriteString("PriceListFile", configured); });
    // The importer exists since SetUp(), so the new setting has to be loaded explicitly before it
    // can take effect.
    Env().RegReadSettings();
    Importer().DoReadPos();
    EXPECT_EQ(ReadFileText(configured), "0012;MILK\r\n");
}

TEST_F(PriceList, MissingFolderOrAliasIsSaid)
{
    // The folder is not created for the list; the failure is logged and no file appears.
    Importer().PriceListPath = scratch_ / "no-such-folder/PLU.txt";
    Importer().DoReadPos();
    EXPECT_THAT(DayLog(), HasSubstr("Save PLU.txt error: "));
    EXPECT_FALSE(fs::exists(Importer().PriceListPath));

    // "Shelf" is the beginning of the wanted alias, so this also shows that the whole name has to
    // match.
    PutSettings("ADO\\2", [](platform::TRegistry& r) { r.WriteString("AdoAlias", "Shelf"); });
    Env().RegReadAdo();
    Importer().DoReadPos();
    EXPECT_THAT(DayLog(), HasSubstr("Error: alias ShelfProbe not found"));
}
