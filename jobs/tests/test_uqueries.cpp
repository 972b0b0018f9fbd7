// Users' stored queries answered from the MariaDB server of the test
// services, with the notices going to its SMTP sink.
#include "jobs/uqueriesthread.h"
#include "jobs_testutil.h"
#include "platform/base/text.h"
#include "platform/registry/registry.h"
#include "platform/tests/dbtest.h"
#include "platform/tests/mailsink.h"
#include "support/tests/zip_testutil.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Gives each test its own set-up: the customers table, the settings in the registry and a source
// numbered 1 with the alias Sales. A test adds requests, lets a run finish, and then checks the
// request row, the result folder, the day's log and the mail sink.
class UserQueries : public JobsTest {
protected:
    void SetUp() override
    {
        JobsTest::SetUp();
        ASSERT_TRUE(db_.Ready());
        const char* data = std::getenv("ORVIK_TEST_DATA");
        ASSERT_NE(data, nullptr);
        db_.RunScript(std::string(data) + "/uqueries.sql");
        // The customers table comes from the script, so this insert has to follow it. The note has
        // blanks at both ends and quotes inside, to exercise the trimming and the doubling of
        // quotes. The Greek name is bound as 1253 bytes, the code page from which the run converts
        // database text.
        platform::TADOQuery q(&db_.Admin());
        q.SetSQL("INSERT INTO customers VALUES (1, :NAME, '  say \"hi\"  ', 12.50)");
        q.Parameters().ParamByName("NAME").SetString(platform::Utf8ToCp1253("Παπαδόπουλος Α.Ε."));
        q.ExecSQL();
        Seed();
        Put("", [&](platform::TRegistry& reg) {
            reg.WriteString("UqueriesDir", Results());
            reg.WriteString("SmtpHostPort", "127.0.0.1:" + std::to_string(SmtpSinkPort()));
            reg.WriteString("SmtpFrom", "orvik@example.com");
            // The blank entries after the first semicolon are deliberate: the notices must still
            // carry one Cc address.
            reg.WriteString("SmtpCc", "copy@example.com; ;");
        });
        Put("ADO\\1", [&](platform::TRegistry& reg) {
            reg.WriteString("AdoAlias", "Sales");
            reg.WriteString("dbType", "mysql");
            reg.WriteString("AdoCoStr", db_.Odbc());
        });
    }

    // Opens the key below the program's root key, or the root key itself when key is empty,
    // creating it if needed. Values that fill doesn't write stay as they were, so a test can
    // replace one setting of SetUp and keep the rest.
    static void Put(const std::string& key, const std::function<void(platform::TRegistry&)>& fill)
    {
        platform::TRegistry reg;
        reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey("\\Software\\Tesk Marlov\\Orvik" + (key.empty() ? "" : "\\" + key), true));
        fill(reg);
    }

    // SetUp doesn't create this folder; a run makes it when it is absent.
    std::string Results() const { return scratch_ / "uq"; }

    // Stores a pending request (QREADY 0) and one recipient row per list entry, so an address
    // listed twice gives two rows. The value of created decides the order in which a run answers
    // the requests.
    void AddRequest(int rxid, const std::string& query, const std::string& title, const std::string& created,
                    const std::vector<std::string>& recipients)
    {
        auto& c = db_.Admin();
        platform::TADOQuery q(&c);
        q.SetSQL("INSERT INTO orvik_uxquery (RXID, UQUERY, QRYTITLE, QREADY, CREDAYTIME) VALUES (:R, :Q, :T, 0, :C)");
        q.Parameters().ParamByName("R").SetInteger(rxid);
        q.Parameters().ParamByName("Q").SetString(query);
        q.Parameters().ParamByName("T").SetString(platform::Utf8ToCp1253(title));
        q.Parameters().ParamByName("C").SetString(created);
        q.ExecSQL();
        for (const std::string& to : recipients)
            db_.Run("INSERT INTO orvik_usrquery VALUES (" + std::to_string(rxid) + ", '" + to + "')");
    }

    // One run for the alias, to its end.
    void RunQueries(const std::string& alias = "Sales")
    {
        // The thread lives on the stack and is waited for, so it must not free itself, and the
        // checks after this call see the finished run.
        TUqueriesThread thread(Env(), alias);
        thread.Resume();
        thread.WaitFor();
    }

    // The columns text goes into the SELECT as it is, so expressions work: "QREADY, ENDRUN IS NOT
    // NULL" gives "1|1" for an answered request. CONCAT_WS skips NULL values without leaving an
    // empty place, which is why tests ask for IS NULL or IS NOT NULL instead of naming a column
    // that may be NULL.
    std::string Row(int rxid, const std::string& columns)
    {
        return db_.Scalar("SELECT CONCAT_WS('|', " + columns + ") FROM orvik_uxquery WHERE RXID = " +
                          std::to_string(rxid));
    }

    TestDatabase db_;
};

TEST_F(UserQueries, AnswerIsZippedRecordedAndAnnounced)
{
    const std::string clerk = UniqueAddress("clerk"), boss = UniqueAddress("boss");
    AddRequest(7, "SELECT ID, NAME, NOTE, AMOUNT FROM customers ORDER BY ID", "Πελάτες 2024", "2024-01-02 10:00:00",
               {clerk, boss, clerk});
    // Inserted after request 7 but created a day earlier, so answering in order of insertion would
    // show up in the log check below.
    AddRequest(3, "SELECT COUNT(*) FROM customers", "Count", "2024-01-01 09:00:00", {});
    RunQueries();

    const std::vector<ZipItem> zip = ReadZip(Results() + "/7.zip");
    ASSERT_EQ(zip.size(), 1u);
    EXPECT_EQ(zip[0].name, "7.csv");
    // The title stands unquoted on the first line. Each value ends in a comma, the last one too;
    // the comma inside "Acme, Ltd" is kept by the quotes, and 12.50 is read back as 12.5.
    EXPECT_EQ(zip[0].data, "Πελάτες 2024\r\n"
                           "\"1\",\"Παπαδόπουλος Α.Ε.\",\"say \"\"hi\"\"\",\"12.5\",\r\n"
                           "\"2\",\"Acme, Ltd\",\"\",\"0\",\r\n");
    EXPECT_FALSE(fs::exists(Results() + "/7.csv"));
    EXPECT_EQ(ReadZip(Results() + "/3.zip")[0].data, "Count\r\n\"2\",\r\n");

    // STARTRUN and ENDRUN are set by separate updates, and an empty QRESULT tells a good answer
    // from a failed one.
    EXPECT_EQ(Row(7, "QREADY, STARTRUN IS NOT NULL, ENDRUN IS NOT NULL, QRESULT IS NULL"), "1|1|1|1");
    EXPECT_EQ(Row(3, "QREADY"), "1");
    // Requests in the order they were made.
    EXPECT_LT(DayLog().find("SELECT COUNT(*) FROM customers"), DayLog().find("SELECT ID, NAME"));

    // One notice per distinct recipient; none for the request without any.
    std::vector<std::string> mail = SinkMessagesTo(clerk, 1);
    ASSERT_EQ(mail.size(), 1u) << "one notice to each recipient, also when listed twice";
    const std::vector<std::string> to_boss = SinkMessagesTo(boss, 1);
    ASSERT_EQ(to_boss.size(), 1u);
    mail.push_back(to_boss[0]);
    std::vector<std::string> to;
    for (const std::string& m : mail) {
        const std::string eml = ReadFileText(m + ".eml");
        std::string headers, body;
        mailtest::SplitHeaders(eml, headers, body);
        to.push_back(mailtest::Header(headers, "To"));
        EXPECT_EQ(mailtest::Header(headers, "Subject"), "Your query is ready");
        EXPECT_EQ(mailtest::Header(headers, "Cc"), "copy@example.com");
        EXPECT_EQ(mailtest::Parts(eml).at(0).Body, "Your query with Id=7 is ready!\n\n");
    }
    // The clerk's message was put in the list before the boss's, so the order here is fixed by the
    // test and not by the delivery.
    EXPECT_EQ(to, (std::vector<std::string>{clerk, boss}));
    EXPECT_TRUE(WaitLog("TUqueriesThread::Execute: Got 2 records"));
}

TEST_F(UserQueries, FailingQueryIsRecordedWithItsError)
{
    const std::string clerk = UniqueAddress("clerk");
    AddRequest(9, "SELEC nonsense FROM nowhere", "Broken", "2024-01-01 09:00:00", {clerk});
    RunQueries();
    // A failed query counts as answered, so later runs don't try it again.
    EXPECT_EQ(Row(9, "QREADY, ENDRUN IS NOT NULL"), "1|1");
    EXPECT_NE(Row(9, "QRESULT").find("SQL syntax"), std::string::npos) << Row(9, "QRESULT");
    // The title is written before the query is run, and the error skips both the packing and the
    // deletion, so a CSV with only the title remains.
    EXPECT_EQ(ReadFileText(Results() + "/9.csv"), "Broken\r\n");
    EXPECT_FALSE(fs::exists(Results() + "/9.zip"));
    EXPECT_TRUE(WaitLog("TUqueriesThread::Execute: error on get UQUERY: "));
    EXPECT_EQ(SinkMessagesTo(clerk, 1, 500).size(), 0u) << "no notice for a failed query";
}

TEST_F(UserQueries, StoredQueryCannotChangeTheDatabase)
{
    AddRequest(11, "DELETE FROM customers", "Wipe", "2024-01-01 09:00:00", {});
    RunQueries();
    EXPECT_EQ(db_.Scalar("SELECT COUNT(*) FROM customers"), "2");
    // QREADY is updated over the same connection that refused the DELETE, so this also shows that
    // the read-only transaction is over by then.
    EXPECT_EQ(Row(11, "QREADY"), "1");
    EXPECT_NE(Row(11, "QRESULT").find("READ ONLY"), std::string::npos) << Row(11, "QRESULT");
    // The run's own records still get written after it.
    AddRequest(12, "SELECT 1", "One", "2024-01-01 09:00:01", {});
    RunQueries();
    EXPECT_EQ(Row(12, "QREADY"), "1");
}

// A statement that makes or drops a table commits the read-only
// transaction before it runs: such stored queries used to take effect.
TEST_F(UserQueries, AStoredQueryCannotMakeOrDropTables)
{
    AddRequest(15, "DROP TABLE customers", "Drop", "2024-01-01 09:00:00", {});
    AddRequest(16, "CREATE TABLE stolen (n INT)", "Make", "2024-01-01 09:00:01", {});
    RunQueries();
    EXPECT_EQ(db_.Scalar("SELECT COUNT(*) FROM customers"), "2");
    // information_schema covers the whole server, so the table would be found in whichever
    // database it had been made.
    EXPECT_EQ(db_.Scalar("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_NAME = 'stolen'"), "0");
    EXPECT_NE(Row(15, "QRESULT").find("READ ONLY"), std::string::npos) << Row(15, "QRESULT");
    EXPECT_EQ(Row(16, "QREADY"), "1");
}

// With a connection that lets batches through, a second statement used to
// end the read-only transaction and change the database after all.
TEST_F(UserQueries, AStoredBatchCannotEndTheReadOnlyTransaction)
{
    // Only the connection string is replaced; the alias and the type that SetUp wrote under this
    // key still apply.
    Put("ADO\\1", [&](platform::TRegistry& reg) { reg.WriteString("AdoCoStr", db_.Odbc() + "OPTION=67108864;"); });
    AddRequest(13, "SELECT 1; COMMIT; DELETE FROM customers", "Batch", "2024-01-01 09:00:00", {});
    AddRequest(14, "SELECT COUNT(*) FROM customers;  ", "Count", "2024-01-01 09:00:01", {});
    RunQueries();
    EXPECT_EQ(db_.Scalar("SELECT COUNT(*) FROM customers"), "2");
    EXPECT_NE(Row(13, "QRESULT").find("Only one statement may be run"), std::string::npos) << Row(13, "QRESULT");
    EXPECT_EQ(ReadZip(Results() + "/14.zip")[0].data, "Count\r\n\"2\",\r\n") << "a trailing \";\" is no statement";
}

// A failed packing used to delete the answer all the same and record the
// request as answered and announced.
TEST_F(UserQueries, FailedPackingKeepsTheAnswerAndTheRequest)
{
    const std::string clerk = UniqueAddress("clerk");
    AddRequest(5, "SELECT NAME FROM customers WHERE ID = 2", "Acme", "2024-01-01 09:00:00", {clerk});
    // A directory under the archive's name makes the packing fail while the CSV beside it can
    // still be written. The call creates the results folder as well.
    fs::create_directories(Results() + "/5.zip"); // nothing can be packed there
    RunQueries();
    EXPECT_EQ(ReadFileText(Results() + "/5.csv"), "Acme\r\n\"Acme, Ltd\",\r\n");
    // The request keeps its 0 because QREADY is updated only after a successful packing.
    EXPECT_EQ(Row(5, "QREADY"), "0");
    EXPECT_TRUE(WaitLog("ZIP error: AddFilesToZip: File is a directory: "));
    EXPECT_EQ(SinkMessagesTo(clerk, 1, 500).size(), 0u);

    // The next run packs it, and tells.
    fs::remove(Results() + "/5.zip");
    // The request is still pending, so this run executes the query again and writes a new CSV
    // before packing it.
    RunQueries();
    EXPECT_EQ(ReadZip(Results() + "/5.zip").at(0).data, "Acme\r\n\"Acme, Ltd\",\r\n");
    EXPECT_EQ(Row(5, "QREADY"), "1");
    EXPECT_EQ(SinkMessagesTo(clerk, 1).size(), 1u);
}

// Two runs of one source used to read the same pending requests and answer
// them twice.
TEST_F(UserQueries, OverlappingRunsDoNotAnswerTwice)
{
    const std::string clerk = UniqueAddress("clerk");
    AddRequest(1, "SELECT SLEEP(2)", "Slow", "2024-01-01 09:00:00", {clerk});
    TUqueriesThread first(Env(), "Sales");
    first.Resume();
    // Once this line is logged the first run holds the source, and the SLEEP keeps it busy while
    // the second run starts. Without the wait, either run might come first.
    ASSERT_TRUE(WaitLog("About to execute: SELECT SLEEP(2)"));
    // The other spelling shows that runs exclude each other by the number of the source and not by
    // the text of the alias.
    RunQueries("SALES");
    first.WaitFor();
    EXPECT_TRUE(WaitLog("TUqueriesThread::Execute: Queries of SALES are still being answered by an earlier run"));
    EXPECT_EQ(CountLog("About to execute: SELECT SLEEP(2)"), 1);
    // Two messages are asked for though one is expected, so that a second notice would be noticed.
    EXPECT_EQ(SinkMessagesTo(clerk, 2, 1000).size(), 1u);
}

TEST_F(UserQueries, SourceLookup)
{
    // Two sources of one alias: the one with the higher number; another case
    // of the alias finds it as well.
    Put("ADO\\2", [&](platform::TRegistry& reg) {
        reg.WriteString("AdoAlias", "SALES");
        reg.WriteString("dbType", "mysql");
        // Nothing is expected to answer at this port, so the failed connection shows that source 2
        // was chosen; source 1 would have connected.
        reg.WriteString("AdoCoStr", "Driver={MariaDB Unicode};Server=127.0.0.1;Port=1;Database=x;Uid=u;Pwd=p;");
    });
    RunQueries("sales");
    EXPECT_TRUE(WaitLog("TUqueriesThread::Execute: vconnections.ADO_Reset1(1) failed!"));
    RunQueries("Nobody");
    EXPECT_TRUE(WaitLog("TUqueriesThread::Execute: Could not find database connection: Nobody"));
}

TEST_F(UserQueries, MailWithoutARelay)
{
    Put("", [&](platform::TRegistry& reg) { reg.WriteString("SmtpHostPort", ""); });
    AddRequest(4, "SELECT 1", "One", "2024-01-01 09:00:00", {UniqueAddress("a"), UniqueAddress("b")});
    RunQueries();
    // The request is recorded as answered before the mails are tried, so a missing relay doesn't
    // hold it back.
    EXPECT_EQ(Row(4, "QREADY"), "1");
    // The message is logged once for each of the two recipients.
    EXPECT_EQ(CountLog("TUqueriesThread::SendEmailForQuery: Email host not set!"), 2);
}

// The notice went to the relay plainly, without the TLS and the login that
// the settings ask for and that the database processor's e-mail honours.
TEST_F(UserQueries, NoticeGoesToTheRelayWithTheTlsAndLoginOfTheSettings)
{
    const char* port = std::getenv("ORVIK_TEST_SMTPTLS_PORT");
    const char* user = std::getenv("ORVIK_TEST_SMTPTLS_USER");
    const char* password = std::getenv("ORVIK_TEST_SMTPTLS_PWD");
    const char* sink = std::getenv("ORVIK_TEST_SMTPTLS_DIR");
    ASSERT_TRUE(port && user && password && sink) << "the secured SMTP sink of the test services is not running";
    struct Case {
        const char* name;
        bool tls;
        bool login;
    };
    // Both cases expect a certificate error, so a login without the TLS switch must lead to TLS
    // too.
    const Case cases[] = {{"login", false, true}, {"STARTTLS alone", true, false}};
    int rxid = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Put("", [&](platform::TRegistry& reg) {
            reg.WriteString("SmtpHostPort", std::string("127.0.0.1:") + port);
            // The empty strings matter: the registry keeps its values between the cases, and the
            // second would otherwise inherit the login of the first.
            reg.WriteString("SmtpUser", c.login ? user : "");
            reg.WriteString("SmtpPassword", c.login ? password : "");
            reg.WriteBool("SmtpTls", c.tls);
        });
        // The log is shared by both cases, so each must raise the count above what it found.
        const int refused = CountLog("certificate");
        const std::string clerk = UniqueAddress("secured");
        AddRequest(++rxid, "SELECT 1", "One", "2024-01-01 09:00:00", {clerk});
        RunQueries();
        // The relay's certificate comes from an authority this machine does
        // not trust: the client asked for TLS and checked it, so nothing
        // was sent, and the password is nowhere in the log.
        EXPECT_TRUE(WaitLog("TUqueriesThread::SendEmailForQuery: TIdSMTP error: "));
        EXPECT_GT(CountLog("certificate"), refused) << DayLog();
        EXPECT_EQ(DayLog().find(password), std::string::npos);
        bool delivered = false;
        std::error_code ec;
        // With the error code, a sink folder that can't be opened gives an empty loop instead of
        // an exception.
        for (const auto& e : fs::directory_iterator(sink, ec))
            delivered = delivered || ReadFileText(e.path().string()).find(clerk) != std::string::npos;
        EXPECT_FALSE(delivered);
    }
}

TEST_F(UserQueries, NothingPending)
{
    RunQueries();
    EXPECT_TRUE(WaitLog("TUqueriesThread::Execute: Got 0 records"));
    // A run creates the folder even with nothing to answer, so it may exist but must be empty. The
    // existence test comes first because is_empty throws for a missing path.
    EXPECT_FALSE(fs::exists(Results()) && !fs::is_empty(Results()));
}

} // namespace
