// The database sources read from the registry, and the e-invoice e-mail
// tables of the source numbered EmailDbIdx: the cache read at start and
// the lookup, on the MariaDB server of the test services.
#include "support/environ/environ.h"

#include "platform/registry/registry.h"
#include "platform/base/text.h"
#include "support/tests/db_testutil.h"

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

using ::testing::HasSubstr;
using platform::G;

namespace {

// Tests write the registry first and call Env() or S() afterwards: the sources and e-mail tables
// are expected in the settings from that first call on, with no explicit reload.
class Sources : public DbWorkerTest {
protected:
    // Writes values into a key under the settings key (made when missing).
    void Put(const std::string& key, const std::function<void(platform::TRegistry&)>& fill)
    {
        platform::TRegistry reg;
        reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
        // An empty key opens the settings key itself, with no trailing backslash. When the key
        // cannot be opened, the ASSERT leaves only this helper: fill is skipped, the failure is
        // recorded and the calling test runs on.
        ASSERT_TRUE(reg.OpenKey("\\Software\\Tesk Marlov\\Orvik" + (key.empty() ? "" : "\\" + key), true)) << key;
        fill(reg);
    }
    void Delete(const std::string& key)
    {
        platform::TRegistry reg;
        reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
        reg.DeleteKey("\\Software\\Tesk Marlov\\Orvik\\" + key);
    }
    // The e-mail source: number 2, a connection string as users store it.
    void EmailSource(const std::string& connect)
    {
        // EmailDbIdx selects the source by its subkey number, so the 2 here and the 2 in ADO\2
        // must stay the same.
        Put("", [](platform::TRegistry& r) { r.WriteInteger("EmailDbIdx", 2); });
        Put("ADO\\2", [&](platform::TRegistry& r) {
            r.WriteString("dbType", "mysql");
            r.WriteString("AdoCoStr", connect);
        });
    }
    // Returns the settings as they are at this moment. A pointer kept from before a reload still
    // shows the old sources, so tests call S() again after RegReadAdo().
    std::shared_ptr<const cSETTINGS> S() { return Env().Settings(); }
};

} // namespace

TEST_F(Sources, SubkeysAreReadByTheirNumbers)
{
    // Only the path is stored; the test does not create this folder, and waits further down for it
    // to appear.
    const std::string catalog = DataDir() + "/catalog/one";
    Put("ADO\\1", [&](platform::TRegistry& r) {
        r.WriteString("AdoAlias", G("Κεντρική"));
        r.WriteInteger("AdoUtf8Encoding", 1);
        r.WriteString("dbType", "mysql");
        r.WriteString("AdoCoStr", "DSN=one");
        r.WriteString("PdfDbCatalog", catalog);
        r.WriteInteger("PdfZip", 1);
        r.WriteDateTime("PdfSaveDate1", 45000.25);
        r.WriteInteger("CacheDays", 7);
        r.WriteInteger("DexImgPosX", 10);
        r.WriteInteger("DexTransparent", 1);
        r.WriteString("FnExFields", "DOCID");
    });
    // A leading zero makes this name differ from the plain number 1. If it were read as 1, the
    // alias "never read" could take the place of the real one.
    Put("ADO\\01", [](platform::TRegistry& r) { r.WriteString("AdoAlias", "never read"); });
    Put("ADO\\0", [](platform::TRegistry& r) {
        r.WriteString("AdoAlias", "zero");
        r.WriteInteger("PdfZip", 1);
    });
    Put("ADO\\abc", [](platform::TRegistry&) {});
    Put("ADO\\3", [](platform::TRegistry& r) {
        // A value of the wrong type costs only that value: the alias comes out empty and a line is
        // logged, while AdoCoStr of the same source is still read.
        r.WriteInteger("AdoAlias", 5); // not text
        r.WriteString("AdoCoStr", "DSN=three");
    });

    const auto s = S();
    // Five subkeys were written (1, 01, 0, abc, 3) and three count as sources: 0, 1 and 3.
    ASSERT_EQ(s->AdoMap.size(), 3u);
    const cPDFINDEX& one = s->AdoMap.at(1);
    EXPECT_EQ(one.AdoAlias, G("Κεντρική"));
    EXPECT_TRUE(one.AdoUtf8Encoding);
    EXPECT_TRUE(one.AdoUseFullTextSearch);
    EXPECT_EQ(one.dbType, "mysql");
    EXPECT_EQ(one.AdoCoStr, "DSN=one");
    EXPECT_FALSE(one.PdfZip); // a catalog folder is set
    EXPECT_DOUBLE_EQ(one.PdfSaveDate1, 45000.25);
    EXPECT_EQ(one.PdfSaveDate2, 0.0);
    EXPECT_EQ(one.CacheDays, 7);
    EXPECT_EQ(one.DexImgPosX, 10);
    EXPECT_TRUE(one.DexTransparent);
    EXPECT_EQ(one.FnExFields, "DOCID");
    EXPECT_EQ(one.SourceTempDir, s->RdbmsTempDir + "/1");
    // The temporary folder must exist as soon as the settings are out, so it is checked at once.
    // The catalog folder is made by another thread and may come later, hence the wait.
    EXPECT_TRUE(std::filesystem::is_directory(one.SourceTempDir));
    EXPECT_TRUE(WaitUntil([&] { return std::filesystem::is_directory(catalog); }))
        << "the folder-tree thread made no catalog folder";

    EXPECT_EQ(s->AdoMap.at(0).AdoAlias, "zero");
    EXPECT_TRUE(s->AdoMap.at(0).PdfZip); // no catalog folder

    const cPDFINDEX& three = s->AdoMap.at(3);
    EXPECT_EQ(three.AdoAlias, "");
    EXPECT_EQ(three.AdoCoStr, "DSN=three");
    // Source 3 has no dbType value, which gives adomssql.
    EXPECT_EQ(three.dbType, "adomssql");
    EXPECT_TRUE(LogHasInOrder({"Invalid data type for 'AdoAlias'"}));

    // A reload after a source was deleted no longer has it.
    Delete("ADO\\3");
    // Deleting the key changes nothing in settings already read; the reload builds the map from
    // the subkeys that are left, so 3 goes and 1 stays.
    Env().RegReadAdo();
    EXPECT_EQ(S()->AdoMap.count(3), 0u);
    EXPECT_EQ(S()->AdoMap.count(1), 1u);
}

TEST_F(Sources, NoAdoKeyGivesNoSourcesAndNoLine)
{
    Env();
    // Taken after Env() so that start-up lines are already in it; the reload itself must add none.
    const std::string before = DayLog();
    Env().RegReadAdo();
    EXPECT_TRUE(S()->AdoMap.empty());
    EXPECT_EQ(DayLog(), before);
}

TEST_F(Sources, EmailTablesAreCachedAtStartAndLookedUp)
{
    // The tables and rows have to be there before S() is first called, because the cache is filled
    // at start.
    Load("einvmail.sql");
    Db().Run("INSERT INTO ORVIK_EMAIL VALUES ('094019245', 'a@x.gr', 'N1X'), ('800', 'b@x.gr', NULL)");
    Db().Run("INSERT INTO ORVIK_EGRP VALUES (1, 'Retail'), (2, 'B2B')");
    EmailSource(Db().AdoMySql());

    const auto s = S();
    ASSERT_EQ(s->EinvEmails.size(), 2u);
    const cEINVFIELD& a = s->EinvEmails.at("094019245");
    EXPECT_EQ(a.Email, "a@x.gr");
    // The method text is read by position: in 'N1X' the N at 0 gives -1, the 1 at 1 gives 1, and
    // the X at 2 gives no entry. A NULL text gives an empty map.
    EXPECT_EQ(a.Methods, (std::map<std::uint32_t, std::int32_t>{{0, -1}, {1, 1}}));
    EXPECT_TRUE(s->EinvEmails.at("800").Methods.empty());
    ASSERT_EQ(s->EinvGroups.size(), 2u);
    EXPECT_EQ(s->EinvGroups.at(2), "B2B");

    const std::string before = DayLog();
    auto found = Env().EiReadEmail("094019245");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Email, "a@x.gr");
    // An unknown field value is an ordinary answer: null, and no line in the log, as the
    // comparison below shows.
    EXPECT_EQ(Env().EiReadEmail("nobody"), nullptr);
    EXPECT_EQ(DayLog(), before);

    // The print threads ask at the same time over the one connection.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 15; ++i) {
                // Hits and misses alternate, and threads 0 and 2 start with a hit while 1 and 3
                // start with a miss. An answer that reached the wrong thread would show up as a
                // null, or as a row for "none".
                const bool hit = (i + t) % 2 == 0;
                auto m = Env().EiReadEmail(hit ? "800" : "none");
                if (hit ? (!m || m->Email != "b@x.gr") : m != nullptr)
                    ++wrong;
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);

    // The source now names another database: the lookup connects there.
    TestDatabase other;
    ASSERT_TRUE(other.Ready());
    other.RunScript(FixturePath("einvmail.sql"));
    other.Run("INSERT INTO ORVIK_EMAIL VALUES ('094019245', 'moved@x.gr', '0')");
    EmailSource(other.AdoMySql());
    Env().RegReadAdo();
    found = Env().EiReadEmail("094019245");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Email, "moved@x.gr");
}

TEST_F(Sources, GreekGroupNamesArriveAs1253)
{
    Load("einvmail.sql");
    auto c = Db().Connect();
    // The query works on the raw pointer of c, so c is declared first and destroyed last.
    platform::TADOQuery q(c.get());
    q.SetSQL("INSERT INTO ORVIK_EGRP VALUES (:ID, :NAME)");
    q.Parameters().ParamByName("ID").SetInteger(1);
    q.Parameters().ParamByName("NAME").SetString(G("Πελάτες λιανικής"));
    q.ExecSQL();
    EmailSource(Db().AdoMySql());
    EXPECT_EQ(S()->EinvGroups.at(1), G("Πελάτες λιανικής"));
}

TEST_F(Sources, FirstRowOfAFieldValueStays)
{
    Load("einvmail.sql");
    // With the primary key in place the second row for '7' would be refused, and there would be no
    // duplicate to read.
    Db().Run("ALTER TABLE ORVIK_EMAIL DROP PRIMARY KEY");
    Db().Run("INSERT INTO ORVIK_EMAIL VALUES ('7', 'first@x.gr', '0')");
    Db().Run("INSERT INTO ORVIK_EMAIL VALUES ('7', 'second@x.gr', '0')");
    EmailSource(Db().AdoMySql());
    EXPECT_EQ(S()->EinvEmails.at("7").Email, "first@x.gr");
}

TEST_F(Sources, MissingTablesAreLoggedAndWhatWasReadStays)
{
    // No ORVIK_EMAIL at all.
    EmailSource(Db().AdoMySql());
    Env();
    EXPECT_TRUE(S()->EinvEmails.empty());
    EXPECT_TRUE(LogHasInOrder({"Table ORVIK_EMAIL not found!"}));

    // ORVIK_EMAIL without ORVIK_EGRP: the e-mails stay, one line.
    Db().Run("CREATE TABLE ORVIK_EMAIL (FLDVALUE VARCHAR(200) NOT NULL, EMAIL VARCHAR(200) NOT NULL, EMETHOD "
             "VARCHAR(200))");
    Db().Run("INSERT INTO ORVIK_EMAIL VALUES ('1', 'one@x.gr', '')");
    // The connection string has not changed, so reading the tables again is enough and the sources
    // need no reload.
    Env().ReadEinvEmails();
    EXPECT_EQ(S()->EinvEmails.size(), 1u);
    EXPECT_TRUE(S()->EinvGroups.empty());
    EXPECT_THAT(DayLog(), HasSubstr("ORVIK_EGRP"));
}

TEST_F(Sources, NoSourceOrBlankStringAreLoggedByTheLookup)
{
    // No ADO\4 key exists yet, so the number points to no source at all.
    Put("", [](platform::TRegistry& r) { r.WriteInteger("EmailDbIdx", 4); });
    Env();
    EXPECT_TRUE(S()->EinvEmails.empty());
    EXPECT_EQ(Env().EiReadEmail("x"), nullptr);
    EXPECT_TRUE(LogHasInOrder({"No connection string set for E-invoice fields"}));

    // Blanks only: the start-up load fails on the untrimmed string, each
    // lookup reports the empty trimmed one.
    Put("ADO\\4", [](platform::TRegistry& r) { r.WriteString("AdoCoStr", "   "); });
    // The order matters: the sources are read again first, so that ReadEinvEmails() finds the new
    // string of source 4.
    Env().RegReadAdo();
    Env().ReadEinvEmails();
    EXPECT_TRUE(S()->EinvEmails.empty());
    EXPECT_THAT(DayLog(), HasSubstr("Data source name not found"));
    EXPECT_EQ(Env().EiReadEmail("x"), nullptr);
    EXPECT_TRUE(LogHasInOrder({"Empty connection string for E-invoice fields"}));
}
