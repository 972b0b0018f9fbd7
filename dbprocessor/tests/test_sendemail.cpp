// The e-mail thread's work against the real servers of the test services:
// jobs sent through the SMTP sink and taken apart as they arrived, the send
// log in MariaDB with successes and failures (a relay that is not there),
// jobs that are not sent, the "after some time" mode, a secured relay; the
// directory groups loaded into the database and the export program
// started.
#include "dbprocessor/mail/sendemailthread.h"

#include "dbprocessor/mail/htmltotext.h"
#include "platform/base/text.h"
#include "platform/ipc/named_mutex.h"
#include "platform/tests/mimesink.h"
#include "support/tests/db_testutil.h"

#include <gmock/gmock.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using platform::G;

namespace {

// The body template as a site writes it: Greek, in code page 1253.
const char* const kTemplateUtf8 =
    "<html><head><title>Orvik</title></head>\r\n<body>\r\n<p>Αγαπητέ πελάτη,</p>\r\n"
    "<p>σας αποστέλλουμε το παραστατικό σας.<br>Ευχαριστούμε!</p>\r\n</body></html>";

// Fixture for one thread object and one outbox per test. Tests call the thread's methods directly
// instead of starting it, so a pass is over when the call returns and files, rows and log can be
// checked at once.
class SendEmail : public DbWorkerTest {
protected:
    void SetUp() override
    {
        DbWorkerTest::SetUp();
        MakeDocumentTables();
        Load("mailtables.sql");
        outbox_ = scratch_ / "outbox";
        fs::create_directories(outbox_);
        fs::create_directories(DataDir());
        // G turns the UTF-8 literal into code page 1253, so the file on disk has other bytes than
        // kTemplateUtf8 and the thread has to convert it back.
        WriteFileText(DataDir() + "/smtpbody.htm", G(kTemplateUtf8));
        PutSettings("", [&](platform::TRegistry& r) {
            r.WriteInteger("StationId", 1);
            r.WriteString("TempAscii", scratch_ / "spool");
            r.WriteString("EmailSendFolder", outbox_);
            r.WriteString("SmtpHostPort", "127.0.0.1:" + MailServiceEnv("ORVIK_TEST_SMTP_PORT"));
            r.WriteString("SmtpFrom", "invoices@orvik.test");
            r.WriteString("SmtpSubject", G("Παραστατικό"));
            // The name is in lower case while the AdoAlias below is "Mail": the tests that expect
            // rows in the send log therefore also need a lookup that ignores case.
            r.WriteString("ScanEmailDbms", "mail");
        });
        PutSettings("ADO\\1", [&](platform::TRegistry& r) {
            r.WriteString("AdoAlias", "Mail");
            r.WriteString("dbType", "mysql");
            r.WriteString("AdoCoStr", Db().AdoMySql());
        });
    }
    void TearDown() override
    {
        // The thread was built on Env() and must go first, before the base class takes its own
        // state down.
        thread_.reset();
        DbWorkerTest::TearDown();
    }

    // Made on first use, so a test can still write settings or call Relay() before the thread
    // exists. Later calls return the same object, which keeps its state, such as an open database
    // connection, from one pass to the next.
    TSendEmailThread& Thread()
    {
        if (!thread_) {
            thread_ = std::make_unique<TSendEmailThread>(Env());
            thread_->SmtpTimeout = 10;
        }
        return *thread_;
    }

    // A job and its PDF in the outbox; the job's path.
    std::string Job(const std::string& name, const std::string& lines, const std::string& pdf = "%PDF-1.4 x")
    {
        WriteFileText(outbox_ + "/" + name, lines);
        // The PDF is tied to the job by the name up to the last dot: "12_345.snd" gives "12_345"
        // and so "12_345.pdf". An empty pdf argument leaves that file out, which makes a job with
        // a missing attachment.
        const std::string stem = name.substr(0, name.rfind('.'));
        if (!pdf.empty())
            WriteFileText(outbox_ + "/" + stem + ".pdf", pdf);
        return outbox_ + "/" + name;
    }

    // The job's date line of a moment minutes ago.
    static std::string MinutesAgo(int minutes)
    {
        platform::SYSTEMTIME st;
        // Date-times count in days, so minutes are divided by 1440: 60 minutes are 60 / 1440 =
        // 0.0417 of a day.
        platform::DateTimeToSystemTime(platform::Now() - minutes / 1440.0, st);
        return platform::FormatSystemTime(st);
    }

    // The send log's rows in one text; empty without rows (or table).
    std::string Rows()
    {
        // The table need not exist before something has been logged, and selecting from a missing
        // table would be an SQL error, so the catalogue is asked first.
        if (Q("SELECT COUNT(*) FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_SCHEMA = '" + Db().Name() +
              "' AND TABLE_NAME = 'orvik_srv_emlog'") == "0")
            return "";
        // GROUP_CONCAT over no rows gives NULL, which IFNULL turns into the empty text. There is
        // no ORDER BY, so a test that expects several rows here should expect equal ones, or sort
        // in a query of its own.
        return Q("SELECT IFNULL(GROUP_CONCAT(CONCAT(EMAIL, '|', SENTOK, '|', STATIONID, '|', SEQNO) SEPARATOR ' '), "
                 "'') FROM orvik_srv_emlog");
    }
    std::string Q(const std::string& sql) { return Db().Scalar(sql); }

    // A loopback port on which nothing listens.
    static std::string ClosedPort()
    {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // The zero initialisation leaves sin_port at 0, which lets bind choose a free port;
        // getsockname then tells which one it was. As listen is not called and the socket is
        // closed, a connection to that port is refused.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        ::close(fd);
        return std::to_string(ntohs(a.sin_port));
    }

    // Writing the setting is not enough once the environment has been read, so it is read again
    // here. That also picks up other settings written just before the call.
    void Relay(const std::string& host_port)
    {
        PutSettings("", [&](platform::TRegistry& r) { r.WriteString("SmtpHostPort", host_port); });
        Env().RegReadSettings();
    }

    std::string outbox_;
    std::unique_ptr<TSendEmailThread> thread_;
};

} // namespace

TEST_F(SendEmail, JobGoesOutAsTextHtmlAndPdfAndIsLogged)
{
    const std::string to = UniqueRecipient("customer");
    const std::string to2 = UniqueRecipient("accounts");
    // Behind the PDF header come all 256 byte values, from 255 down to 0, so NUL, bare line ends
    // and bytes above 127 have to survive the transfer encoding.
    std::string pdf = "%PDF-1.4\n";
    for (int i = 0; i < 256; ++i)
        pdf += static_cast<char>(255 - i);
    // Untidy on purpose: a leading space, spaces around the semicolon and an empty entry at the
    // end. The To header must come out as "a, b", while the log row keeps the line exactly as it
    // was written.
    const std::string recipients = " " + to + " ; " + to2 + ";";
    const std::string job = Job("12_345.snd", recipients + "\r\n2026-06-18 11:38:59\r\nID=12.345\r\n", pdf);

    // The argument is the age in days that a job has to reach; 0 asks for no waiting.
    Thread().ProcessEmailSend(0);

    // One message carries both recipients: the search by the first address must find a single one,
    // and its .json must name the second address too. The size is asserted because stems[0] is
    // used from here on.
    const std::vector<std::string> stems = WaitSinkMessages(MailServiceEnv("ORVIK_TEST_SMTP_DIR"), to);
    ASSERT_EQ(stems.size(), 1u) << DayLog();
    EXPECT_THAT(ReadFileText(stems[0] + ".json"), HasSubstr(to2));
    const MimePart message = ParseMime(ReadFileText(stems[0] + ".eml"));
    EXPECT_EQ(message.Header("from"), "invoices@orvik.test");
    EXPECT_EQ(message.Header("to"), to + ", " + to2);
    // Mail headers carry Greek as encoded words, so the subject is decoded before it is compared.
    EXPECT_EQ(mimetest::DecodeWords(message.Header("subject")), "Παραστατικό");
    // The expected nesting is mixed { alternative { plain, html }, pdf }. The types and part
    // counts are asserted, not just expected, because the lines below index into Parts.
    ASSERT_EQ(message.Type, "multipart/mixed");
    ASSERT_EQ(message.Parts.size(), 2u);
    const MimePart& body = message.Parts[0];
    ASSERT_EQ(body.Type, "multipart/alternative");
    ASSERT_EQ(body.Parts.size(), 2u);

    // The text part: the template's text, Greek intact, as UTF-8.
    EXPECT_EQ(body.Parts[0].Type, "text/plain");
    EXPECT_EQ(mimetest::Lower(body.Parts[0].Params.at("charset")), "utf-8");
    // The expected text comes from the same HtmlToText converter, so this comparison alone would
    // not notice an error in it; the two checks for fixed words after it do.
    std::string expected_text;
    HtmlToText(kTemplateUtf8, expected_text);
    EXPECT_EQ(body.Parts[0].Body, expected_text);
    EXPECT_THAT(body.Parts[0].Body, HasSubstr("Αγαπητέ πελάτη,"));
    EXPECT_THAT(body.Parts[0].Body, Not(HasSubstr("Orvik"))) << "the title is before the body";

    // The HTML part: the 1253 template's bytes, converted, as its charset says.
    EXPECT_EQ(body.Parts[1].Type, "text/html");
    EXPECT_EQ(mimetest::Lower(body.Parts[1].Params.at("charset")), "utf-8");
    // The template ends at </html> without a line end, and the part arrives with one behind it.
    EXPECT_EQ(body.Parts[1].Body, std::string(kTemplateUtf8) + "\r\n");

    EXPECT_EQ(message.Parts[1].Type, "application/pdf");
    EXPECT_THAT(message.Parts[1].Header("content-disposition"), HasSubstr("filename=\"12_345.pdf\""));
    EXPECT_EQ(message.Parts[1].Body, pdf);

    EXPECT_FALSE(fs::exists(job));
    EXPECT_FALSE(fs::exists(outbox_ + "/12_345.pdf"));
    // The two numbers of "ID=12.345" end up in STATIONID and SEQNO, and SENTOK is 1 for a message
    // that was sent.
    EXPECT_EQ(Rows(), recipients + "|1|12|345");
    EXPECT_TRUE(LogHasInOrder({"TSendEmailThread::ProcessEmailSend: Running now=",
                               "TSendEmailThread::ProcessEmailSend: About to connect to: 127.0.0.1"}));
}

TEST_F(SendEmail, RelayThatIsNotThereKeepsTheJobAndLogsEveryAttempt)
{
    const std::string to = UniqueRecipient("later");
    // The failing attempts must leave both the job and its PDF in place, since the last pass of
    // this test sends from these same files.
    const std::string job = Job("3_7.snd", to + "\r\n2026-06-18 11:38:59\r\nID=3.7\r\n");
    Relay("127.0.0.1:" + ClosedPort());
    Thread().ProcessEmailSend(0);
    Thread().ProcessEmailSend(0);
    EXPECT_TRUE(fs::exists(job));
    EXPECT_TRUE(fs::exists(outbox_ + "/3_7.pdf"));
    // Each pass adds a row of its own with SENTOK 0 instead of updating the earlier one. The two
    // rows are equal, so their order in the text does not matter.
    EXPECT_EQ(Rows(), to + "|0|3|7 " + to + "|0|3|7");
    EXPECT_THAT(DayLog(), HasSubstr("TSendEmailThread::ProcessEmailSend: TIdSMTP error: "));

    // The relay is back: the job goes, and the log says so.
    Relay("127.0.0.1:" + MailServiceEnv("ORVIK_TEST_SMTP_PORT"));
    // The same thread object goes on with the new address, so a changed relay takes effect with
    // the next pass and needs no new thread.
    Thread().ProcessEmailSend(0);
    EXPECT_EQ(WaitSinkMessages(MailServiceEnv("ORVIK_TEST_SMTP_DIR"), to).size(), 1u);
    EXPECT_FALSE(fs::exists(job));
    // Sorted by SENTOK: the two failures stay in the log next to the success.
    EXPECT_EQ(Q("SELECT GROUP_CONCAT(SENTOK ORDER BY SENTOK) FROM orvik_srv_emlog"), "0,0,1");
}

TEST_F(SendEmail, JobsThatAreNotSentStayWithoutARow)
{
    const std::string to = UniqueRecipient("unsent");
    // This job has all three lines and differs from a good one in its name alone, which is not two
    // numbers joined by an underscore.
    const std::string two_parts = Job("report.snd", to + "\r\n2026-06-18 11:38:59\r\nID=1.1\r\n");
    // The third line is missing here. What it says does not decide whether a job is sent, as the
    // job with a lower-case id in the next test shows, but it has to be there.
    const std::string two_lines = Job("1_2.snd", to + "\r\n2026-06-18 11:38:59\r\n");
    // Separators, blanks and a tab leave no address after splitting; the next job has an empty
    // first line instead. Neither counts as a failed attempt, so no row is written.
    const std::string no_recipient = Job("1_3.snd", " ; ;\t\r\n2026-06-18 11:38:59\r\nID=1.3\r\n");
    const std::string first_empty = Job("1_4.snd", "\r\n2026-06-18 11:38:59\r\nID=1.4\r\n");
    Thread().ProcessEmailSend(0);
    for (const std::string& kept : {two_parts, two_lines, no_recipient, first_empty})
        EXPECT_TRUE(fs::exists(kept)) << kept;
    EXPECT_EQ(Rows(), "");
    EXPECT_TRUE(SinkMessagesFor(MailServiceEnv("ORVIK_TEST_SMTP_DIR"), to).empty());
}

TEST_F(SendEmail, IdLineDecidesTheRowAndAMissingPdfFails)
{
    const std::string sent_to = UniqueRecipient("noid");
    const std::string missing_to = UniqueRecipient("nopdf");
    const std::string no_id = Job("5_1.snd", sent_to + "\r\n2026-06-18 11:38:59\r\nid=5.1\r\n");
    // The empty last argument leaves the PDF out. The ID line is recognised, but x and y are no
    // numbers, so the row gets 0 and 0; the 5 and 2 of the file name are not used instead.
    const std::string no_pdf = Job("5_2.snd", missing_to + "\r\n2026-06-18 11:38:59\r\nID=x.y\r\n", "");
    Thread().ProcessEmailSend(0);
    EXPECT_FALSE(fs::exists(no_id)) << "sent: the lower-case id only keeps the row away";
    EXPECT_TRUE(fs::exists(no_pdf));
    // The missing attachment counts as a failed attempt, with SENTOK 0. The whole log is compared,
    // so this also shows that the job with "id=" left no row.
    EXPECT_EQ(Rows(), missing_to + "|0|0|0");
    EXPECT_THAT(DayLog(), HasSubstr("TIdSMTP error: cannot read " + outbox_ + "/5_2.pdf"));
}

TEST_F(SendEmail, AfterSomeTimeHoldsJobsYoungerThanTheSpan)
{
    const std::string young_to = UniqueRecipient("young");
    const std::string old_to = UniqueRecipient("old");
    const std::string undated_to = UniqueRecipient("undated");
    const std::string young = Job("8_1.snd", young_to + "\r\n" + MinutesAgo(10) + "\r\nID=8.1\r\n");
    const std::string old = Job("8_2.snd", old_to + "\r\n" + MinutesAgo(60) + "\r\nID=8.2\r\n");
    const std::string undated = Job("8_3.snd", undated_to + "\r\nsoon\r\nID=8.3\r\n");
    // Thirty minutes as a fraction of a day, about 0.0208. The job of 10 minutes ago is too young
    // and stays, the one of 60 minutes ago goes.
    Thread().ProcessEmailSend(30 / 1440.0);
    EXPECT_TRUE(fs::exists(young)) << "ten minutes old, thirty to wait";
    EXPECT_FALSE(fs::exists(old));
    EXPECT_FALSE(fs::exists(undated)) << "a job without a readable time has no age to wait for";
    // The held job is missing from the log too: waiting is no attempt.
    EXPECT_EQ(Q("SELECT GROUP_CONCAT(SEQNO ORDER BY SEQNO) FROM orvik_srv_emlog"), "2,3");
    EXPECT_TRUE(SinkMessagesFor(MailServiceEnv("ORVIK_TEST_SMTP_DIR"), young_to).empty());
}

TEST_F(SendEmail, SecuredRelayIsAskedForTlsAndItsCertificateIsChecked)
{
    // The settings give a login: the thread goes to the secured relay over
    // TLS, and the relay's certificate comes from an authority the system
    // does not know, so nothing is sent and the password is nowhere.
    const std::string password = MailServiceEnv("ORVIK_TEST_SMTPTLS_PWD");
    // Written before the first call of Thread(). The port, the login and the sink folder all
    // belong to the secured relay, which is a different service from the one SetUp names.
    PutSettings("", [&](platform::TRegistry& r) {
        r.WriteString("SmtpHostPort", "127.0.0.1:" + MailServiceEnv("ORVIK_TEST_SMTPTLS_PORT"));
        r.WriteString("SmtpUser", MailServiceEnv("ORVIK_TEST_SMTPTLS_USER"));
        r.WriteString("SmtpPassword", password);
    });
    const std::string to = UniqueRecipient("secured");
    const std::string job = Job("9_1.snd", to + "\r\n2026-06-18 11:38:59\r\nID=9.1\r\n");
    Thread().ProcessEmailSend(0);
    EXPECT_TRUE(fs::exists(job));
    EXPECT_EQ(Rows(), to + "|0|9|1");
    // The word shows that the attempt failed at the certificate check; a refused connection would
    // leave the same row and the same files.
    EXPECT_THAT(DayLog(), HasSubstr("certificate"));
    EXPECT_THAT(DayLog(), Not(HasSubstr(password)));
    EXPECT_TRUE(SinkMessagesFor(MailServiceEnv("ORVIK_TEST_SMTPTLS_DIR"), to).empty());
}

TEST_F(SendEmail, SendLogGetsItsConnectionAndTableBackAfterADatabaseError)
{
    const std::string to = UniqueRecipient("relog");
    Job("4_1.snd", to + "\r\n2026-06-18 11:38:59\r\nID=4.1\r\n");
    // With a relay that refuses, the job stays in the outbox, so each of the three passes has
    // something to write to the send log.
    Relay("127.0.0.1:" + ClosedPort());
    Thread().ProcessEmailSend(0);
    EXPECT_EQ(Rows(), to + "|0|4|1");
    // The table goes away under the thread's open connection.
    Db().Run("DROP TABLE orvik_srv_emlog");
    // This pass finds its insert failing and loses its row. The error must make the thread drop
    // what it believes about the connection and table, so that the next pass sets both up again.
    Thread().ProcessEmailSend(0);
    EXPECT_THAT(DayLog(), HasSubstr("TSendEmailThread::UpdateSendLog: ADO error for mail: "));
    Thread().ProcessEmailSend(0);
    // Three attempts, one row: the first went with the dropped table, the second could not be
    // written, the third is in the new table.
    EXPECT_EQ(Rows(), to + "|0|4|1");
}

TEST_F(SendEmail, SendLogWithoutItsDatabaseSaysWhy)
{
    // Goes before Relay(), whose re-read of the settings then covers this value as well.
    PutSettings("", [&](platform::TRegistry& r) { r.WriteString("ScanEmailDbms", "nowhere"); });
    Relay("127.0.0.1:" + ClosedPort());
    Job("4_2.snd", UniqueRecipient("nodb") + "\r\n2026-06-18 11:38:59\r\nID=4.2\r\n");
    Thread().ProcessEmailSend(0);
    EXPECT_THAT(DayLog(), HasSubstr("TSendEmailThread::UpdateSendLog: Email DBMS not found: nowhere"));
    EXPECT_FALSE(Thread().PrepareDbConnection());
}

// ------------------------------------------------------- directory groups

namespace {

// Uses the mail fixture for its settings: StationId 1 decides whose rows are replaced, and
// TempAscii names the spool folder in which the export's output is looked for.
class DirectoryGroups : public SendEmail {
protected:
    std::string Output() const { return scratch_ / "spool" + std::string("/ad_out.txt"); }
    void WriteOutput(const std::string& text)
    {
        // SetUp names the spool folder in the settings but does not make it.
        fs::create_directories(scratch_ / "spool");
        WriteFileText(Output(), text);
    }
    std::string Groups(int station)
    {
        // The casts sort by bytes and not by the collation: the empty group comes first, capitals
        // come before small letters, and "[" comes before "a". The expected texts rely on this
        // order.
        return Q("SELECT IFNULL(GROUP_CONCAT(CONCAT(AD_GROUP, ':', AD_USER) ORDER BY CAST(AD_GROUP AS BINARY), CAST(AD_USER AS BINARY) SEPARATOR "
                 "' '), '') FROM orvik_ad_groups WHERE STATIONID = " +
                 std::to_string(station));
    }
};

} // namespace

TEST_F(DirectoryGroups, LoadReplacesThisStationsRowsOnly)
{
    // The table has no key, so dropping repeated pairs is up to the loader and not to the
    // database.
    Db().Run("CREATE TABLE orvik_ad_groups (STATIONID INT, AD_GROUP VARCHAR(256), AD_USER VARCHAR(256))");
    Db().Run("INSERT INTO orvik_ad_groups VALUES (1, 'Old', 'gone'), (2, 'Other', 'kept')");
    // "boss" precedes any header and gets the empty group. The second "anna" and the second blank
    // line add nothing, but one blank line gives Sales an empty user. "[Sales] x" does not end in
    // a bracket, so it is a user of Admins, and "[]" sets the group back to empty for "z". That
    // makes seven rows.
    const std::string text = "boss\r\n[Sales]\r\nanna\r\nnick\r\nanna\r\n\r\n\r\n[Admins]\r\nanna\r\n[Sales] x\r\n[]\r\nz\r\n";
    WriteOutput(text);
    Thread().StartADload();
    EXPECT_EQ(Groups(1), ":boss :z Admins:[Sales] x Admins:anna Sales: Sales:anna Sales:nick");
    EXPECT_EQ(Groups(2), "Other:kept");
    EXPECT_FALSE(fs::exists(Output()));

    // The same file again gives the same rows.
    WriteOutput(text);
    Thread().StartADload();
    // Seven and not fourteen: the station's old rows are removed before the new ones go in.
    EXPECT_EQ(Q("SELECT COUNT(*) FROM orvik_ad_groups WHERE STATIONID = 1"), "7");
}

TEST_F(DirectoryGroups, TableIsMadeWhenTheDatabaseLacksIt)
{
    WriteOutput("[G]\r\nu\r\n");
    Thread().StartADload();
    EXPECT_EQ(Groups(1), "G:u");
}

TEST_F(DirectoryGroups, FailedInsertLeavesTheRowsAndTheFile)
{
    // Ten characters hold "u1" but not the second name, which MariaDB refuses in strict mode
    // instead of cutting it.
    Db().Run("CREATE TABLE orvik_ad_groups (STATIONID INT, AD_GROUP VARCHAR(256), AD_USER VARCHAR(10))");
    Db().Run("INSERT INTO orvik_ad_groups VALUES (1, 'Old', 'kept')");
    WriteOutput("[G]\r\nu1\r\na-user-name-that-does-not-fit\r\n");
    Thread().StartADload();
    // Neither the removal of the old row nor the insert of "u1" may remain, so both have to be
    // undone together with the failed insert. The file stays for another load.
    EXPECT_EQ(Groups(1), "Old:kept");
    EXPECT_TRUE(fs::exists(Output()));
    EXPECT_THAT(DayLog(), HasSubstr("TSendEmailThread::UpdateADvalue: ADO error: "));
}

TEST_F(DirectoryGroups, ExportStillRunningIsNeitherReadNorStartedAgain)
{
    WriteOutput("[G]\r\nu\r\n");
    platform::NamedMutex running;
    // Holding the mutex of this name is what makes the thread believe that AD.exe is running; no
    // process is needed for it.
    ASSERT_EQ(running.Create("Global\\TESK_AD"), 0u);
    Thread().StartADload();
    EXPECT_THAT(DayLog(), HasSubstr("TSendEmailThread::StartADload: AD.exe still running"));
    EXPECT_TRUE(fs::exists(Output()));

    // The export program in the program folder: not started while it runs.
    const std::string folder = scratch_ / "program";
    fs::create_directories(folder);
    const std::string program = folder + "/AD.exe";
    // A shell script plays the export program and writes one group with one user to the path in
    // its first argument. Its output is 12 bytes long: 8 for "[Done]" and 4 for "me", line ends
    // included.
    WriteFileText(program, "#!/bin/sh\nprintf '[Done]\\r\\nme\\r\\n' > \"$1\"\n");
    fs::permissions(program, fs::perms::owner_all);
    Env().ExeDir = folder;
    // The file from the first half has to go, or its presence below would not prove that the
    // program ran.
    fs::remove(Output());
    Thread().StartADrun();
    EXPECT_THAT(DayLog(), HasSubstr("TSendEmailThread::StartADrun: AD.exe still running"));
    // Frees the name; while it is held, StartADrun refuses to start the program.
    running.Close();

    // Once it has ended, it is started with the output file as its argument.
    Thread().StartADrun();
    // The program runs beside the test, so its file is awaited for up to 200 times 20 ms, which is
    // 4 seconds.
    for (int i = 0; i < 200 && !fs::exists(Output()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(fs::exists(Output()));
    // The shell creates the file before printf fills it, so existing is not enough: the load waits
    // until all 12 bytes are there.
    for (int i = 0; i < 200 && ReadFileText(Output()).size() < 12; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Thread().StartADload();
    EXPECT_EQ(Groups(1), "Done:me");
}

TEST_F(DirectoryGroups, MissingProgramAndMissingOutputAreSaid)
{
    // This folder is not created, so the program cannot be found; the log must name the full path
    // that was tried.
    Env().ExeDir = scratch_ / "empty";
    Thread().StartADrun();
    EXPECT_THAT(DayLog(), HasSubstr("TSendEmailThread::StartADrun: " + (scratch_ / "empty") + "/AD.exe not found"));
    Thread().StartADload();
    EXPECT_THAT(DayLog(), HasSubstr("Could not open AD results file!"));
}
