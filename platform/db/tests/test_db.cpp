// The database layer: connection strings, named parameters, and the real
// MariaDB server of the test services through unixODBC; the statements
// for MS SQL Server through the recording connection.
#include "platform/db/db.h"
#include "platform/db/dbrecord.h"
#include "platform/base/text.h"

#include "platform/tests/dbtest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace platform;
using ::testing::HasSubstr;
using ::testing::Not;

// ------------------------------------------------------------ connection strings

TEST(DbConnectionString, StoredFormsBecomeOdbcStringsForTheTwoDrivers)
{
    // In these cases login_timeout is the number of seconds the string asks for, and -1 when it
    // names none.
    struct Case {
        const char* stored;
        const char* odbc;
        TDbEngine engine;
        int login_timeout;
    };
    const Case cases[] = {
        {"Provider=SQLOLEDB.1;Password=s3cret;Persist Security Info=True;User ID=sa;Initial Catalog=ORVIK;"
         "Data Source=SRV01\\SQLEXPRESS",
         "Driver={FreeTDS};Server=SRV01\\SQLEXPRESS;Database=ORVIK;UID=sa;PWD=s3cret;", TDbEngine::MsSql, -1},
        {"Provider=SQLNCLI11.1;Integrated Security=SSPI;Initial Catalog=docs;Data Source=tcp:10.0.0.5,1444;"
         "Connect Timeout=7",
         "Driver={FreeTDS};Server=10.0.0.5;Port=1444;Database=docs;Trusted_Connection=Yes;", TDbEngine::MsSql, 7},
        {"Provider=MSOLEDBSQL;Data Source=(local);Initial Catalog=x;User ID=u;Password='p;w''d'",
         "Driver={FreeTDS};Server=localhost;Database=x;UID=u;PWD={p;w'd};", TDbEngine::MsSql, -1},
        {"Provider=MSDASQL.1;Persist Security Info=False;Extended Properties=\"DRIVER={MySQL ODBC 5.3 Unicode "
         "Driver};SERVER=db.local;PORT=3307;DATABASE=orvik;UID=root;PWD={a}}b};OPTION=3;\"",
         "Driver={MariaDB Unicode};SERVER=db.local;PORT=3307;DATABASE=orvik;UID=root;PWD={a}}b};OPTION=3;",
         TDbEngine::MySql, -1},
        {"DRIVER={MySQL ODBC 8.0 ANSI Driver};SERVER=localhost;DATABASE=orvik;USER=root;PASSWORD=x;STMT=SET NAMES "
         "greek",
         "Driver={MariaDB Unicode};SERVER=localhost;DATABASE=orvik;USER=root;PASSWORD=x;InitStmt=SET NAMES greek;",
         TDbEngine::MySql, -1},
        {"Provider=MSDASQL.1;Password=pw;User ID=me;Data Source=OrvikDsn;Initial Catalog=db2",
         "DSN=OrvikDsn;UID=me;PWD=pw;Database=db2;", TDbEngine::Unknown, -1},
        {"DRIVER={SQL Server};SERVER=box,1500;DATABASE=d;UID=a;PWD=b",
         "Driver={FreeTDS};Server=box;Port=1500;Database=d;UID=a;PWD=b;", TDbEngine::MsSql, -1},
        {"Driver={MariaDB Unicode};Server=127.0.0.1;Port=3306;Database=t;Uid=u;Pwd=p;",
         "Driver={MariaDB Unicode};Server=127.0.0.1;Port=3306;Database=t;Uid=u;Pwd=p;", TDbEngine::MySql, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const TOdbcTarget t = TranslateConnectionString(c.stored);
        EXPECT_EQ(t.connect, c.odbc);
        EXPECT_EQ(t.engine, c.engine);
        EXPECT_EQ(t.login_timeout, c.login_timeout);
    }
}

// The refusal comes from the translation itself, before a connection is tried. Comparing the whole
// message, not a part of it, shows that nothing of the stored string got into it.
TEST(DbConnectionString, UnknownProviderFailsWithoutShowingThePassword)
{
    try {
        TranslateConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=c:\\x.mdb;Password=TopSecret1");
        // FAIL records the failure and returns from the test without throwing, so the catch below
        // sees only the error of the translation.
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Provider cannot be found. It may not be properly installed.");
    }
}

TEST(DbConnectionString, MaskingHidesEveryPassword)
{
    // One password stands at the outer level. The other is in braces inside the quoted extended
    // properties and contains a semicolon, so the masking has to follow both levels of quoting and
    // not just cut at the next ";". The user name beside it must survive.
    const std::string masked = MaskConnectionString(
        "Provider=MSDASQL.1;Password=outer1;Extended Properties=\"DRIVER={MySQL};PWD={in;ner2};UID=root\"");
    EXPECT_THAT(masked, Not(HasSubstr("outer1")));
    EXPECT_THAT(masked, Not(HasSubstr("in;ner2")));
    EXPECT_THAT(masked, HasSubstr("UID=root"));
    EXPECT_THAT(masked, HasSubstr("Password=***"));
}

TEST(DbConnectionString, TheOdbcProvidersItemsBesideItReachTheDriver)
{
    // form is the wording that describes the kind of string; the connect test further down finds
    // it again in an error message. Cases with a null form leave it unchecked.
    struct Case {
        const char* stored;
        const char* odbc;
        TDbEngine engine;
        const char* form;
    };
    // With extended properties, the items inside come first, and items found only outside follow:
    // Server=inner replaces Server=outer, and Port=1 is added after it. Data Source becomes DSN
    // when it stands alone, but is dropped when a Driver item already says where to connect. User
    // ID and Password reach the driver under the names UID and PWD.
    const Case cases[] = {
        {"Provider=MSDASQL;Driver={MySQL ODBC 8.0 Unicode Driver};Server=db;Port=3307;Uid=u;Pwd=p;",
         "Driver={MariaDB Unicode};Server=db;Port=3307;Uid=u;Pwd=p;", TDbEngine::MySql,
         "an ADO string of the provider MSDASQL with the ODBC items beside it"},
        {"Provider=MSDASQL.1;DSN=orvik;", "DSN=orvik;", TDbEngine::Unknown,
         "an ADO string of the provider MSDASQL.1 with the ODBC items beside it"},
        {"Provider=MSDASQL;DSN=orvik;Uid=u;Pwd={a;b}", "DSN=orvik;Uid=u;Pwd={a;b};", TDbEngine::Unknown, nullptr},
        // An item inside the extended properties wins over its namesake
        // beside them.
        {"Provider=MSDASQL;Server=outer;Port=1;Extended Properties=\"Driver={MariaDB Unicode};Server=inner\"",
         "Driver={MariaDB Unicode};Server=inner;Port=1;", TDbEngine::MySql,
         "an ADO string of the provider MSDASQL with the ODBC items in Extended Properties and the ODBC items "
         "beside it"},
        // The provider's own items are its own: they never reach the
        // driver, though its user and password fill what the driver's
        // items leave out.
        {"Provider=MSDASQL;Persist Security Info=False;Mode=Read;Connect Timeout=9;Driver={SQL Server};"
         "Server=box;Database=d;User ID=sa;Password=x",
         "Driver={FreeTDS};Server=box;Database=d;UID=sa;PWD=x;", TDbEngine::MsSql, nullptr},
        {"Provider=MSDASQL;Data Source=dsn1;Driver={MariaDB Unicode};Server=s", "Driver={MariaDB Unicode};Server=s;",
         TDbEngine::MySql, nullptr},
        {"Provider=MSDASQL;Data Source=dsn1", "DSN=dsn1;", TDbEngine::Unknown,
         "an ADO string of the provider MSDASQL with a data source name in Data Source"},
        {"Provider=MSDASQL", "", TDbEngine::Unknown, "an ADO string of the provider MSDASQL with no ODBC items"},
        {"Driver={MariaDB Unicode};Server=s", "Driver={MariaDB Unicode};Server=s;", TDbEngine::MySql,
         "an ODBC string"},
        {"Provider=SQLOLEDB.1;Data Source=srv;User ID=sa;Password=p", "Driver={FreeTDS};Server=srv;UID=sa;PWD=p;",
         TDbEngine::MsSql, "an OLE DB string of the provider SQLOLEDB.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const TOdbcTarget t = TranslateConnectionString(c.stored);
        EXPECT_EQ(t.connect, c.odbc);
        EXPECT_EQ(t.engine, c.engine);
        if (c.form) {
            EXPECT_EQ(t.form, c.form);
        }
    }
    // The time-out is left out of the driver's text, as the Connect Timeout=9 case shows, but it
    // is not lost: it is handed on separately.
    EXPECT_EQ(TranslateConnectionString("Provider=MSDASQL;Connect Timeout=4;DSN=x").login_timeout, 4);
}

// A driver's name or a value holding a brace or beginning with a quote was
// written into the ODBC string as it was, which then held other items than
// the stored string: a password could hide in a driver's name.
TEST(DbConnectionString, TheOdbcStringHoldsExactlyTheItemsItWasGiven)
{
    // Each string has a value that would fall apart if it were copied without its quoting.
    // "{My}}Driver;Pwd=x}" is a single driver name, My}Driver;Pwd=x, and "{x}};Pwd=y}" is
    // x};Pwd=y; neither string holds a Pwd item. In "{u}}}" the first two closing braces stand for
    // one, so the user is u}.
    const char* const stored[] = {
        "Driver={My}}Driver;Pwd=x};Server=s",
        "Driver={MariaDB Unicode};Server='quoted;Pwd=x",
        "Driver={Other};Server=\"a\"\"b\";Uid={u}}};Pwd={p;w}",
        "Provider=MSDASQL;Extended Properties=\"Driver={x}};Pwd=y};Server=s\"",
    };
    for (const char* text : stored) {
        SCOPED_TRACE(text);
        std::vector<TConnectionItem> want;
        // The expected items come from parsing the stored string itself. Provider and Extended
        // Properties are skipped because they are wrapping and not items for the driver.
        for (const TConnectionItem& item : ParseConnectionString(text))
            if (!AnsiSameText(item.key, "Provider") && !AnsiSameText(item.key, "Extended Properties"))
                want.push_back(item);
        // Only the last string gets here empty, since both its items were skipped. Its item 1 is
        // Extended Properties, and the value of that is a connection string to be parsed in turn.
        if (want.empty())
            want = ParseConnectionString(ParseConnectionString(text)[1].value);
        // The output is parsed again and compared item by item, so a value may be quoted in
        // another way as long as it reads back the same.
        const std::vector<TConnectionItem> got = ParseConnectionString(TranslateConnectionString(text).connect);
        // Must stop the test when the sizes differ, because the loop uses the index of one list in
        // both.
        ASSERT_EQ(got.size(), want.size()) << TranslateConnectionString(text).connect;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].key, want[i].key);
            EXPECT_EQ(got[i].value, want[i].value);
        }
    }
}

// Blanking works on the text in place: only the password's value goes, and the other items, line
// breaks and quotes stay byte for byte as they were.
TEST(DbConnectionString, PasswordsAreBlankedWhereverThePartsOfTheStringPutThem)
{
    struct Case {
        std::string in;
        std::string out;
    };
    // The value ends at the semicolon that closes the item, so blanks and line breaks around it go
    // too: "Password = secret \r\n;" becomes "Password =;". A semicolon within quotes or braces
    // does not end it, nor does a doubled closing character, so {p;w}};z} goes as a whole. In the
    // braced extended properties the "}}" after MySQL is an escaped brace; PWD=in therefore still
    // belongs to the inner string, and the last "}" is the outer one, which has to stay.
    const Case cases[] = {
        {"Server=s;Password=secret;Uid=u", "Server=s;Password=;Uid=u"},
        // Line breaks and blanks before a key, or around its value, make
        // no other key.
        {"Server=s;\r\nPwd=secret;Uid=u", "Server=s;\r\nPwd=;Uid=u"},
        {"Server=s;\nPWD=secret", "Server=s;\nPWD="},
        {"Server=s;\r\n\tPassword = secret \r\n;Uid=u", "Server=s;\r\n\tPassword =;Uid=u"},
        {"Pwd=\r\n{sec;ret};x=1", "Pwd=;x=1"},
        // Quotes and braces, with their doubled closing characters.
        {"Pwd='a;b';x=1", "Pwd=;x=1"},
        {"Pwd=\"a\"\";b\" trailing;x=1", "Pwd=;x=1"},
        {"Driver={x;y};PWD={p;w}};z};User=u", "Driver={x;y};PWD=;User=u"},
        // A connection string inside a value, quoted, braced or plain.
        {"Provider=MSDASQL.1;Extended Properties=\"DRIVER={MySQL};PWD=inner;SERVER=h\";Persist=1",
         "Provider=MSDASQL.1;Extended Properties=\"DRIVER={MySQL};PWD=;SERVER=h\";Persist=1"},
        {"Provider=MSDASQL.1;Extended Properties=\"DRIVER={MySQL};\r\nPWD=\"\"in\"\";SERVER=h\"",
         "Provider=MSDASQL.1;Extended Properties=\"DRIVER={MySQL};\r\nPWD=;SERVER=h\""},
        {"Provider=MSDASQL;Extended Properties={Driver={MySQL}};PWD=in}", "Provider=MSDASQL;Extended Properties={Driver={MySQL}};PWD=}"},
        {"Provider=MSDASQL;Extended Properties=PWD=in", "Provider=MSDASQL;Extended Properties=PWD="},
        // Names that only look alike, and pieces that are no items.
        {"Passwords=kept;APassword=kept;PWD2=kept", "Passwords=kept;APassword=kept;PWD2=kept"},
        {"Data Source=srv;;Trailing;", "Data Source=srv;;Trailing;"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        const std::string blanked = BlankConnectionPasswords(c.in);
        EXPECT_EQ(blanked, c.out);
        // What the driver would be given holds no password either.
        for (const TConnectionItem& item : ParseConnectionString(blanked)) {
            // Keys are judged by the layer's own IsPasswordKey, so each spelling it knows is
            // covered at this level of the string.
            if (IsPasswordKey(item.key)) {
                EXPECT_EQ(item.value, "") << item.key;
            }
        }
        // Some of these strings may be refused by the translation. That is accepted, since a
        // refused string gives the driver nothing at all.
        try {
            EXPECT_THAT(TranslateConnectionString(blanked).connect, Not(HasSubstr("secret")));
        } catch (const EDatabaseError&) {
        }
    }
}

// ------------------------------------------------------------ named parameters

TEST(DbNamedParameters, MarkersBecomePositionalAndTheRestStaysAsWritten)
{
    // names has one entry for each "?" of sent, in the same order, and that is how a value later
    // finds its place.
    struct Case {
        std::string sql;
        std::string sent;
        std::vector<std::string> names;
    };
    // A repeated marker is listed again and keeps its own spelling: ":V", ":V" and ":v" give V, V,
    // v. Bringing them together without regard to case is left to TParameters. In the last case
    // the quoted colons directly beside ":A" check that the parser leaves a quoted text at the
    // right character.
    const Case cases[] = {
        {"SELECT WID FROM ORVIK_WORD WHERE WSTR=:WSTR", "SELECT WID FROM ORVIK_WORD WHERE WSTR=?", {"WSTR"}},
        {"INSERT INTO T VALUES(:WID, :STATIONID, :SEQNO)", "INSERT INTO T VALUES(?, ?, ?)",
         {"WID", "STATIONID", "SEQNO"}},
        // Date and time literals, quoted colons and doubled quotes.
        {"SELECT * FROM T WHERE D > '2024-01-31 10:15:00' AND N = 'it''s :not' AND X=:X",
         "SELECT * FROM T WHERE D > '2024-01-31 10:15:00' AND N = 'it''s :not' AND X=?", {"X"}},
        {"SELECT \"a:b\", `c:d`, [e:f] FROM T WHERE Y=:Y", "SELECT \"a:b\", `c:d`, [e:f] FROM T WHERE Y=?", {"Y"}},
        // T-SQL variables, and the same name twice.
        {"DECLARE @PNAME NVARCHAR(200) = :PNAME  IF NOT EXISTS (SELECT * FROM orvik_pname  WHERE STATIONID=7 AND "
         "PNAME=@PNAME)  BEGIN   INSERT INTO orvik_pname (STATIONID, PNAME)   VALUES (7, @PNAME)  END ",
         "DECLARE @PNAME NVARCHAR(200) = ?  IF NOT EXISTS (SELECT * FROM orvik_pname  WHERE STATIONID=7 AND "
         "PNAME=@PNAME)  BEGIN   INSERT INTO orvik_pname (STATIONID, PNAME)   VALUES (7, @PNAME)  END ",
         {"PNAME"}},
        {"UPDATE T SET A=:V WHERE B=:V OR C=:v", "UPDATE T SET A=? WHERE B=? OR C=?", {"V", "V", "v"}},
        // Comments, "::", MySQL's ":=", a colon after a word, 1253 names.
        {"SELECT 1 -- :no\n/* :none */ , @x:=1, 10:30, a::b, :" + G("όνομα"),
         "SELECT 1 -- :no\n/* :none */ , @x:=1, 10:30, a:b, ?", {G("όνομα")}},
        {"SELECT ':'+:A+':'", "SELECT ':'+?+':'", {"A"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        const TParsedSql p = ParseNamedParameters(c.sql);
        EXPECT_EQ(p.text, c.sent);
        EXPECT_EQ(p.names, c.names);
    }
}

// Follows one statement through the three steps in the order they need: parse the text, rebuild
// the parameters from it, then ask for the values by marker.
TEST(DbNamedParameters, OneValuePerNameWhateverItsCaseAndUnsetNamesRefuse)
{
    TParameters params;
    const TParsedSql parsed = ParseNamedParameters("UPDATE T SET A=:V, B=:W WHERE C=:v");
    params.Rebuild(parsed);
    // Three markers but two parameters, since ":V" and ":v" share one.
    ASSERT_EQ(params.Count(), 2);
    params.ParamByName("v").SetInteger(5);
    // One missing value is enough to refuse the whole list, even though V has been set by now.
    EXPECT_THROW(params.Values(parsed), EDatabaseError); // W has no value
    params.ParamByName("W").SetString("x");
    const auto values = params.Values(parsed);
    // The values follow the markers, not the parameters: 5 for ":V", "x" for ":W" and 5 again for
    // ":v".
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0], TDbValue::MakeInteger(5));
    EXPECT_EQ(values[1], TDbValue::MakeText("x"));
    EXPECT_EQ(values[2], TDbValue::MakeInteger(5));
    try {
        params.ParamByName("NOPE");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Parameter 'NOPE' not found");
    }
}

// ------------------------------------------------------------ MariaDB

class MariaDb : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so without a usable
    // server each test fails here and not at some later statement. GoogleTest makes a new fixture,
    // and with it a new db_, for each test.
    void SetUp() override { ASSERT_TRUE(db_.Ready()); }
    TestDatabase db_;
};

TEST_F(MariaDb, StoredMySqlFormConnectsAndWrongPasswordIsNotInTheError)
{
    TADOConnection c;
    c.SetConnectionString(db_.AdoMySql());
    // The engine is told from the string alone, so it is known before the connection is opened.
    EXPECT_EQ(c.Engine(), TDbEngine::MySql);
    ASSERT_NO_THROW(c.Open());
    EXPECT_TRUE(c.Connected());
    TADOQuery q(&c);
    q.SetSQL("SELECT DATABASE() AS db");
    q.Open();
    // The column was named "db" and is asked for as "DB": fields are found without regard to case.
    EXPECT_EQ(q.FieldByName("DB").AsString(), db_.Name());

    const std::string wrong = "Wr0ngPassw0rdX";
    std::string connect = db_.AdoMySql();
    // Needs the password to stand in the connection string exactly as Password() gives it.
    // Otherwise find returns npos and replace throws std::out_of_range.
    connect.replace(connect.find(db_.Password()), db_.Password().size(), wrong);
    TADOConnection bad;
    bad.SetConnectionString(connect);
    try {
        bad.Open();
        FAIL() << "a wrong password connected";
    } catch (const EDatabaseError& e) {
        // These words come from the server, which shows that the login was really tried and
        // refused and that the failure was not an earlier one, such as a missing driver.
        EXPECT_THAT(e.what(), HasSubstr("Access denied"));
        EXPECT_THAT(e.what(), Not(HasSubstr(wrong)));
        EXPECT_THAT(e.what(), Not(HasSubstr(db_.Password())));
    }
    EXPECT_FALSE(bad.Connected());
}

TEST_F(MariaDb, TheOdbcProvidersFormWithTheItemsBesideItConnects)
{
    TADOConnection c;
    c.SetConnectionString(db_.AdoOdbcItems());
    ASSERT_NO_THROW(c.Open());
    TADOQuery q(&c);
    q.SetSQL("SELECT DATABASE()");
    q.Open();
    // The column has no alias here, so it is read by position.
    EXPECT_EQ(q.Fields(0).AsString(), db_.Name());

    // A string that cannot connect says which form it had and what the
    // driver got of it, never the password.
    std::string wrong = db_.AdoOdbcItems();
    // 39 is the length of the item that is removed, its semicolon included. The text and the
    // number have to change together, or part of the item stays or the next one is damaged.
    wrong.replace(wrong.find("Driver={MySQL ODBC 8.0 Unicode Driver};"), 39, "");
    TADOConnection bad;
    // Adds a password known to the test, so the message can be checked both for the mask and for
    // the absence of this very text.
    bad.SetConnectionString(wrong + "Pwd=TopSecret2;");
    try {
        bad.Open();
        FAIL() << "connected without a driver";
    } catch (const EDatabaseError& e) {
        EXPECT_THAT(e.what(), HasSubstr("an ADO string of the provider MSDASQL with the ODBC items beside it"));
        EXPECT_THAT(e.what(), HasSubstr("Pwd=***"));
        EXPECT_THAT(e.what(), Not(HasSubstr("TopSecret2")));
        EXPECT_THAT(e.what(), Not(HasSubstr(db_.Password())));
    }
}

TEST_F(MariaDb, CancelFromAnotherThreadStopsTheRunningStatement)
{
    auto c = db_.Connect();
    // Twice as long as the SLEEP(60) below, so the command's own limit cannot be what ends it.
    c->CommandTimeout = 120;
    std::atomic<bool> failed{false};
    // A plain string is enough: the runner thread writes it, and this thread reads it only after
    // join, which orders the two.
    std::string message;
    // The error must be caught inside the thread, because an exception that leaves a thread's
    // function ends the whole process. If the statement ends without an error, message holds its
    // result, which the failed check then prints.
    std::thread runner([&] {
        try {
            TADOQuery q(c.get());
            q.SetSQL("SELECT SLEEP(60) AS s");
            q.Open();
            message = q.Fields(0).AsString();
        } catch (const EDatabaseError& e) {
            message = e.what();
            failed = true;
        }
    });
    // Once the server runs it (another session sees it), it is stopped.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The pattern is anchored at the start, so this polling query, which begins "SELECT COUNT",
    // does not find itself in the process list. Cancelling before the statement has started would
    // do nothing, hence the wait. The deadline of 30 seconds keeps the loop from running on if the
    // statement never appears.
    while (db_.Scalar("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE INFO LIKE 'SELECT SLEEP(60)%'") ==
               "0" &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    c->Cancel();
    // The join must come before the checks, which read what the thread wrote.
    runner.join();
    EXPECT_TRUE(failed) << message;
    EXPECT_THAT(message, HasSubstr("interrupted"));
    // The connection serves the next statement; a cancel with nothing
    // running does nothing.
    c->Cancel();
    // A new query on the same connection shows that the cancel ended the statement but not the
    // session.
    TADOQuery next(c.get());
    next.SetSQL("SELECT 7");
    next.Open();
    EXPECT_EQ(next.Fields(0).AsInteger(), 7);
}

TEST_F(MariaDb, TypedParametersAndFieldsRoundTrip)
{
    // One column for each way a value is bound. DATETIME(3) keeps milliseconds, which a plain
    // DATETIME would drop, so the 250 ms set below can be compared on the way back.
    db_.Run("CREATE TABLE vals (id INT PRIMARY KEY, txt VARCHAR(100), big BIGINT, amount DOUBLE, at DATETIME(3), "
            "bin LONGBLOB, memo TEXT)");
    auto c = db_.Connect();
    TADOQuery ins(c.get());
    ins.SetSQL("INSERT INTO vals (id, txt, big, amount, at, bin, memo) VALUES (:ID, :TXT, :BIG, :AMOUNT, :AT, :BIN, "
               ":MEMO)");
    // Holds accented capitals, letters with two marks, the final sigma and the euro sign, which
    // are easily lost when a conversion uses the wrong code page.
    const std::string greek = G("Καλημέρα, ΆΈΉΊΌΎΏ ϊΐϋΰ ς €");
    TDateTime at = 0;
    SYSTEMTIME st;
    st.wYear = 2024;
    st.wMonth = 2;
    st.wDay = 29;
    st.wHour = 13;
    st.wMinute = 45;
    st.wSecond = 7;
    st.wMilliseconds = 250;
    ASSERT_TRUE(SystemTimeToDateTime(st, at));
    ins.Parameters().ParamByName("ID").SetInteger(1);
    ins.Parameters().ParamByName("TXT").SetString(greek);
    // Above 4294967295, so a value cut to 32 bits anywhere on the way would come back different.
    ins.Parameters().ParamByName("BIG").SetInteger(5000000000LL);
    ins.Parameters().ParamByName("AMOUNT").SetFloat(12.5);
    ins.Parameters().ParamByName("AT").SetDateTime(at);
    // The length is given because the first byte is zero; without it the string would end there
    // and be empty. The line break bytes must also arrive unchanged.
    ins.Parameters().ParamByName("BIN").SetBlob(std::string("\0\x01\xff\r\n", 5));
    // Bound as UTF-8 but read back as code page 1253 below, so both ways of giving text must lead
    // to the same characters on the server.
    ins.Parameters().ParamByName("MEMO").SetUtf8String(Cp1253ToUtf8(G("λέξη")));
    EXPECT_EQ(ins.ExecSQL(), 1);
    // NULL of every kind.
    ins.Parameters().ParamByName("ID").SetInteger(2);
    // Each NULL is given with the type of its column, as the server is told a type even when there
    // is no value. The same query object is used again, and each of its parameters gets a new
    // value before the second run.
    ins.Parameters().ParamByName("TXT").SetNull(ftString);
    ins.Parameters().ParamByName("BIG").SetNull(ftLargeint);
    ins.Parameters().ParamByName("AMOUNT").SetNull(ftFloat);
    ins.Parameters().ParamByName("AT").SetNull(ftDateTime);
    ins.Parameters().ParamByName("BIN").SetNull(ftBlob);
    ins.Parameters().ParamByName("MEMO").SetNull(ftMemo);
    EXPECT_EQ(ins.ExecSQL(), 1);

    // The server holds the text as its characters, not as 1253 bytes.
    EXPECT_EQ(db_.Scalar("SELECT HEX(txt) FROM vals WHERE id=1"), [&] {
        // Builds the expected hexadecimal text from the UTF-8 bytes, two digits for each: 0xCE
        // gives d[12] and d[14], "CE". The bytes are taken as unsigned char, since a negative one
        // would index before the table.
        std::string hex;
        for (unsigned char b : Cp1253ToUtf8(greek)) {
            static const char d[] = "0123456789ABCDEF";
            hex += d[b >> 4];
            hex += d[b & 15];
        }
        return hex;
    }());

    TADOQuery q(c.get());
    q.SetSQL("SELECT * FROM vals ORDER BY id");
    q.Open();
    // Stops here if a row is missing, before the fields of a current row are read.
    ASSERT_EQ(q.RecordCount(), 2);
    EXPECT_EQ(q.FieldByName("Txt").AsString(), greek);
    EXPECT_EQ(q.FieldByName("BIG").AsLargeInt(), 5000000000LL);
    EXPECT_EQ(q.FieldByName("amount").AsString(), "12.5");
    // The number keeps the 250 milliseconds, while the text form below ends at the whole second.
    EXPECT_DOUBLE_EQ(q.FieldByName("AT").AsDateTime(), at);
    EXPECT_EQ(q.FieldByName("AT").AsString(), "2024-02-29 13:45:07");
    // Both long columns are told apart by content: LONGBLOB gives ftBlob and its bytes, TEXT gives
    // ftMemo and converted text.
    EXPECT_EQ(q.FieldByName("bin").DataType(), ftBlob);
    EXPECT_EQ(q.FieldByName("bin").AsBytes(), std::string("\0\x01\xff\r\n", 5));
    EXPECT_EQ(q.FieldByName("memo").DataType(), ftMemo);
    EXPECT_EQ(q.FieldByName("memo").AsString(), G("λέξη"));
    EXPECT_EQ(q.FieldByName("id").AsString(), "1");
    q.Next();
    // After one Next the query stands on the second and last row; Eof becomes true only with the
    // Next that goes past it.
    ASSERT_FALSE(q.Eof());
    // A NULL field reads as empty text, 0 or 0.0 without throwing, so IsNull is what tells it from
    // a real empty or zero value.
    for (const char* name : {"txt", "big", "amount", "at", "bin", "memo"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(q.FieldByName(name).IsNull());
        EXPECT_EQ(q.FieldByName(name).AsString(), "");
        EXPECT_EQ(q.FieldByName(name).AsInteger(), 0);
        EXPECT_EQ(q.FieldByName(name).AsDateTime(), 0.0);
    }
    q.Next();
    EXPECT_TRUE(q.Eof());
    try {
        q.FieldByName("nothing");
        FAIL();
    } catch (const EDatabaseError& e) {
        // The message repeats the name as the caller spelled it.
        EXPECT_STREQ(e.what(), "Field 'nothing' not found");
    }
}

// A value comes in pieces when it is longer than the buffer of one read:
// sizes on either side of the first piece and of the later ones, in both
// a binary and a text column (whose pieces end in a terminating zero, and
// whose Greek letters take two bytes on the server).
TEST_F(MariaDb, LongValuesComeWholeWhateverTheirLength)
{
    // LONGBLOB and LONGTEXT are needed because BLOB and TEXT end at 65535 bytes, which several of
    // the values exceed.
    db_.Run("CREATE TABLE longs (id INT PRIMARY KEY, bin LONGBLOB, memo LONGTEXT)");
    auto c = db_.Connect();
    // Sizes just below, at and just above 512, 1024 and 65536, then one that takes several large
    // pieces. Size 0 must come back as an empty value.
    const std::size_t sizes[] = {0, 1, 511, 512, 513, 1023, 1024, 1025, 65535, 65536, 65537, 200001};
    std::vector<std::pair<std::string, std::string>> values;
    TADOQuery ins(c.get());
    ins.SetSQL("INSERT INTO longs (id, bin, memo) VALUES (:ID, :BIN, :MEMO)");
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        std::string bin(sizes[i], '\0'), memo(sizes[i], '\0');
        for (std::size_t k = 0; k < sizes[i]; ++k) {
            // Since 7 and 256 have no common factor, the bytes run through all 256 values, zero
            // included, before they repeat, and i shifts the pattern from row to row. A lost or
            // doubled piece therefore shows.
            bin[k] = static_cast<char>((k * 7 + i) & 0xff);
            // The text begins with lambda, b, c, lambda, e, f. Every third character takes two
            // bytes in UTF-8, so the 65536 characters of one row are 87382 bytes on the server,
            // and the pieces do not fall on the same places as in the binary column.
            memo[k] = k % 3 ? static_cast<char>('a' + k % 26) : G("λ")[0];
        }
        ins.Parameters().ParamByName("ID").SetInteger(static_cast<std::int64_t>(i));
        ins.Parameters().ParamByName("BIN").SetBlob(bin);
        ins.Parameters().ParamByName("MEMO").SetString(memo);
        ins.ExecSQL();
        // Moved only after ExecSQL, when the strings are no longer needed for the insert.
        values.emplace_back(std::move(bin), std::move(memo));
    }
    TADOQuery q(c.get());
    q.SetSQL("SELECT bin, memo FROM longs ORDER BY id");
    q.Open();
    // Rows are matched to sizes by position, which the ORDER BY id guarantees, as i was also the
    // id. Next runs in the loop header, after each row has been compared.
    for (std::size_t i = 0; i < std::size(sizes); ++i, q.Next()) {
        SCOPED_TRACE(sizes[i]);
        ASSERT_FALSE(q.Eof());
        // Compared with EXPECT_TRUE, so a failure does not print two values of up to 200001 bytes;
        // the trace above names the size.
        EXPECT_TRUE(q.Fields(0).AsBytes() == values[i].first);
        EXPECT_TRUE(q.Fields(1).AsString() == values[i].second);
    }
}

TEST_F(MariaDb, PreparedStatementRunsAgainWithNewValuesAndCountsRows)
{
    db_.Run("CREATE TABLE t (k INT, v VARCHAR(20))");
    auto c = db_.Connect();
    TADOQuery ins(c.get());
    ins.SetSQL("INSERT INTO t (k, v) VALUES (:K, :V)");
    ins.SetPrepared(true);
    // Set once before the loop. A parameter keeps its value from run to run, so only K changes
    // below.
    ins.Parameters().ParamByName("V").SetString("same");
    for (int k = 1; k <= 5; ++k) {
        ins.Parameters().ParamByName("K").SetInteger(k);
        EXPECT_EQ(ins.ExecSQL(), 1);
    }
    TADOQuery upd(c.get());
    upd.SetSQL("UPDATE t SET v=:V WHERE k > :K");
    upd.Parameters().ParamByName("V").SetString("new");
    upd.Parameters().ParamByName("K").SetInteger(2);
    // Of the keys 1 to 5, three are greater than 2, and the count must be the rows changed by this
    // run.
    EXPECT_EQ(upd.ExecSQL(), 3);
    upd.Parameters().ParamByName("K").SetInteger(100);
    // No key is greater than 100. A statement that finds no row must give 0 and not an error.
    EXPECT_EQ(upd.ExecSQL(), 0);
    // The rows up to key 2 must keep "same", which shows that both parameters went to their own
    // markers.
    EXPECT_EQ(db_.Scalar("SELECT GROUP_CONCAT(CONCAT(k, v) ORDER BY k) FROM t"), "1same,2same,3new,4new,5new");

    // Closing the connection drops the prepared statement; it is made
    // again on the next run.
    c->Close();
    c->Open();
    // V is not set again: the values belong to the query and outlive the connection's close, so
    // the new row also gets "same".
    ins.Parameters().ParamByName("K").SetInteger(6);
    EXPECT_EQ(ins.ExecSQL(), 1);
    EXPECT_EQ(db_.Scalar("SELECT COUNT(*) FROM t"), "6");
}

TEST_F(MariaDb, RolledBackTransactionLeavesNothingAndCommitKeeps)
{
    // InnoDB is named because the rollback needs an engine with transactions; under MyISAM, for
    // one, the row would stay.
    db_.Run("CREATE TABLE t (k INT PRIMARY KEY) ENGINE=InnoDB");
    auto c = db_.Connect();
    TADOQuery ins(c.get());
    ins.SetSQL("INSERT INTO t (k) VALUES (:K)");

    c->BeginTrans();
    EXPECT_TRUE(c->InTransaction());
    ins.Parameters().ParamByName("K").SetInteger(1);
    ins.ExecSQL();
    // A duplicate fails the second insert; the caller rolls the whole back.
    try {
        // K still holds 1, so running the query once more is the duplicate.
        ins.ExecSQL();
        FAIL() << "duplicate accepted";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.IsDuplicateKey()) << e.SqlState() << " " << e.NativeError() << " " << e.what();
        EXPECT_THAT(e.what(), HasSubstr("Duplicate entry"));
        // The rollback must also take back the first insert, which had succeeded; that is why the
        // count below is 0 and not 1.
        c->RollbackTrans();
    }
    EXPECT_FALSE(c->InTransaction());
    // Counted through db_ and not through c, so the figure is what the server shows outside the
    // connection under test.
    EXPECT_EQ(db_.Scalar("SELECT COUNT(*) FROM t"), "0");

    c->BeginTrans();
    ins.Parameters().ParamByName("K").SetInteger(2);
    ins.ExecSQL();
    c->CommitTrans();
    EXPECT_EQ(db_.Scalar("SELECT COUNT(*) FROM t"), "1");

    // A connection closed inside a transaction leaves nothing of it.
    c->BeginTrans();
    ins.Parameters().ParamByName("K").SetInteger(3);
    ins.ExecSQL();
    c->Close();
    // Still the one row with key 2 from the commit above; the row with key 3 went with the closed
    // connection.
    EXPECT_EQ(db_.Scalar("SELECT COUNT(*) FROM t"), "1");
    EXPECT_THROW(c->BeginTrans(), EDatabaseError); // closed
}

TEST_F(MariaDb, TableListHasTheUserTables)
{
    db_.Run("CREATE TABLE ORVIK_EMAIL (FLDVALUE VARCHAR(200) NOT NULL PRIMARY KEY)");
    db_.Run("CREATE TABLE other_one (x INT)");
    auto c = db_.Connect();
    std::vector<std::string> names = c->GetTableNames();
    // The order in which the tables are listed is not promised, so the names are sorted before
    // they are compared by position.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return AnsiCompareText(a, b) < 0;
    });
    // The exact count also shows that no system tables are in the list. It relies on the database
    // holding nothing but the two tables made here.
    ASSERT_EQ(names.size(), 2u);
    // Compared without case because some MySQL and MariaDB servers store table names in lower
    // case, depending on their settings.
    EXPECT_TRUE(AnsiSameText(names[0], "ORVIK_EMAIL"));
    EXPECT_TRUE(AnsiSameText(names[1], "other_one"));
}

TEST_F(MariaDb, DriverMessageReachesTheError)
{
    auto c = db_.Connect();
    try {
        c->Execute("SELEKT 1");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_THAT(e.what(), HasSubstr("SQL syntax"));
        // The first two characters of an SQLSTATE are its class, and 42 stands for syntax errors
        // and access rule violations. The last three are left open.
        EXPECT_EQ(e.SqlState().substr(0, 2), "42");
        EXPECT_FALSE(e.IsDuplicateKey());
    }
    TADOQuery q(c.get());
    // The same check for a statement with a parameter, run through a query object and not directly
    // on the connection.
    q.SetSQL("SELECT x FROM no_such_table WHERE y=:Y");
    q.Parameters().ParamByName("Y").SetInteger(1);
    try {
        q.Open();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_THAT(e.what(), HasSubstr("no_such_table"));
    }
    // A failed Open must not leave the query looking as if it had rows to read.
    EXPECT_FALSE(q.Active());
}

TEST_F(MariaDb, StatementWithSemicolonsInsideRunsAsOne)
{
    // A trigger's body holds ";" that the server takes as part of one
    // statement; the driver must not be asked for further results.
    auto c = db_.Connect();
    c->Execute("CREATE TABLE t (x INT)");
    // The text goes to the server as a whole; cutting it at a semicolon would leave a trigger body
    // without its END.
    c->Execute("CREATE TRIGGER t_double BEFORE INSERT ON t FOR EACH ROW BEGIN IF NEW.x > 0 THEN SET NEW.x = NEW.x * "
               "2; END IF; END");
    // The count is the one inserted row; the SET inside the trigger adds nothing to it.
    EXPECT_EQ(c->Execute("INSERT INTO t VALUES (21)"), 1);
    TADOQuery q(c.get());
    q.SetSQL("SELECT x, ';' AS semi FROM t");
    q.Open();
    // 21 was inserted, so 42 proves that the trigger was stored whole and has run. The semicolon
    // in the next column is part of a quoted text and must come back as data.
    EXPECT_EQ(q.FieldByName("x").AsInteger(), 42);
    EXPECT_EQ(q.FieldByName("semi").AsString(), ";");
}

TEST_F(MariaDb, CommandTimeOutEndsAStatementThatWaits)
{
    db_.Run("CREATE TABLE t (k INT PRIMARY KEY, v INT) ENGINE=InnoDB");
    db_.Run("INSERT INTO t VALUES (1, 1)");
    auto holder = db_.Connect();
    // The transaction stays open and keeps the lock on row 1, so an update of that row from
    // another connection has to wait.
    holder->BeginTrans();
    holder->Execute("UPDATE t SET v=2 WHERE k=1");
    auto waiter = db_.Connect();
    // The server's own lock wait would end it much later, with another
    // error.
    waiter->Execute("SET SESSION innodb_lock_wait_timeout=300");
    TADOQuery q(waiter.get());
    q.SetSQL("UPDATE t SET v=3 WHERE k=:K");
    q.Parameters().ParamByName("K").SetInteger(1);
    // A limit set on the query and not on the connection, so it applies to this query's
    // statements.
    q.CommandTimeout = 1;
    try {
        q.ExecSQL();
        FAIL() << "the update did not wait";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.NativeError(), 1969) << e.what(); // max_statement_time exceeded
    }
    // Frees the lock and puts v back to 1. The last update then finds the row free and changes it
    // from 1 to 3, which gives the count of 1.
    holder->RollbackTrans();
    // The next statement has its own limit again.
    q.CommandTimeout = 30;
    EXPECT_EQ(q.ExecSQL(), 1);
}

// A TCP socket bound to a free loopback port; listening when listen_too.
// The port goes to port and the socket is returned; a failure is recorded
// as a test failure, which the caller checks with HasFailure().
int LoopbackSocket(bool listen_too, std::string& port)
{
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The checks here are EXPECT and not ASSERT, because a failed ASSERT returns without a value
    // and so cannot be used in a function that returns one.
    EXPECT_GE(s, 0);
    // The braces set the port to 0, which lets the system choose a free one; getsockname below
    // reads which it was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Without listen the port stays reserved but refuses connections. With it the system accepts
    // them on its own, up to the backlog.
    if (listen_too) {
        EXPECT_EQ(listen(s, 4), 0);
    }
    socklen_t length = sizeof address;
    EXPECT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&address), &length), 0);
    // The port is held in network byte order and must be turned round before it is written as a
    // number.
    port = std::to_string(ntohs(address.sin_port));
    return s;
}

TEST(DbConnect, ServerThatNeverAnswersEndsAfterTheConnectTimeOut)
{
    // A loopback port that takes the connection and never says a word.
    std::string port;
    // Nothing here calls accept: the system completes the TCP connection, and the client then
    // waits for a greeting that does not come.
    const int s = LoopbackSocket(true, port);
    ASSERT_FALSE(HasFailure());
    // The same server as a plain ODBC string and wrapped in an ADO string, since the time-out must
    // reach the driver by either way.
    for (const std::string& stored :
         {"Driver={MariaDB Unicode};Server=127.0.0.1;Port=" + port + ";Database=x;Uid=u;Pwd=p;",
          "Provider=MSDASQL.1;Extended Properties=\"DRIVER={MySQL ODBC 5.3 Unicode Driver};SERVER=127.0.0.1;PORT=" +
              port + ";UID=u;PWD=p\""}) {
        TADOConnection c;
        // Neither string names a time-out, so this property is what has to end the wait.
        c.ConnectionTimeout = 1;
        c.SetConnectionString(stored);
        EXPECT_THROW(c.Open(), EDatabaseError);
        EXPECT_FALSE(c.Connected());
    }
    close(s);
}

TEST(DbConnect, MsSqlStringsReachTheFreeTdsDriver)
{
    // No MS SQL Server here: a closed loopback port. The error must come
    // from FreeTDS itself, which shows that the driver took the string.
    std::string port;
    const int s = LoopbackSocket(false, port);
    ASSERT_FALSE(HasFailure());
    close(s); // nobody listens there now
    TADOConnection c;
    c.ConnectionTimeout = 5;
    // The port follows the comma, as SQL Server's data sources write it, and the translation has
    // to turn it into the driver's Port item.
    c.SetConnectionString("Provider=SQLOLEDB.1;Password=Secr3tPw;User ID=sa;Initial Catalog=ORVIK;Data Source=127.0.0.1," + port);
    EXPECT_EQ(c.Engine(), TDbEngine::MsSql);
    try {
        c.Open();
        FAIL() << "connected to nothing";
    } catch (const EDatabaseError& e) {
        EXPECT_THAT(e.what(), HasSubstr("FreeTDS"));
        EXPECT_THAT(e.what(), Not(HasSubstr("Secr3tPw")));
    }
}

TEST_F(MariaDb, ThreadsSharingOneConnectionAreServedOneAtATime)
{
    auto c = db_.Connect();
    // 4 threads with 40 queries each, 160 in all on one connection.
    constexpr int threads = 4, each = 40;
    std::vector<std::thread> pool;
    std::atomic<int> wrong{0}, failed{0};
    // t is captured by value, since the loop changes it while the threads run. The other variables
    // are captured by reference and stay alive until the joins below.
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            for (int i = 0; i < each; ++i) {
                try {
                    TADOQuery q(c.get());
                    // The answer names its question: thread 3 in round 12 must read 3012, so a
                    // result handed to another thread is noticed. The 2000 characters of padding
                    // make each reply longer and an overlap more likely to show.
                    q.SetSQL("SELECT :A * 1000 + :B AS v, REPEAT('x', 2000) AS pad");
                    q.Parameters().ParamByName("A").SetInteger(t);
                    q.Parameters().ParamByName("B").SetInteger(i);
                    q.Open();
                    if (q.FieldByName("v").AsInteger() != t * 1000 + i)
                        ++wrong;
                } catch (const std::exception&) {
                    // Counted and not passed on, as an exception leaving the thread would end the
                    // process.
                    ++failed;
                }
            }
        });
    // Both counters are read after the joins, when no thread can change them any more.
    for (auto& th : pool)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(failed.load(), 0);
}

// ------------------------------------------------------------ recording

TEST(DbRecording, RecordsStatementsAsWrittenAndAsSentWithTheirValues)
{
    auto rec = std::make_shared<TDbRecorder>(TDbEngine::MsSql);
    // Plays the server: two rows for a query, an error for a command whose text holds FAIL. The
    // kind is tested first, so the word has no effect in a query.
    rec->respond = [](const TRecordedCall& call, TDbResult& result) {
        if (call.kind == TRecordedCall::Open)
            SetTextRows(result, {"PNAME"}, {{"a"}, {"b"}});
        else if (call.text.find("FAIL") != std::string::npos)
            throw EDatabaseError("refused by the test");
    };
    // The driver shares the recorder, so the test can read the log through rec while the
    // connection is still in use.
    TADOConnection c(MakeRecordingDriver(rec));
    c.SetConnectionString("Provider=SQLOLEDB.1;User ID=sa;Password=hidden9;Data Source=x");
    EXPECT_EQ(c.Engine(), TDbEngine::MsSql);
    c.Open();
    TADOQuery q(&c);
    q.SetSQL("SELECT PNAME FROM ORVIK_PROP WHERE STATIONID=:S");
    q.CommandTimeout = 600;
    q.Parameters().ParamByName("S").SetInteger(7);
    q.Open();
    EXPECT_EQ(q.RecordCount(), 2);
    // A new text gives the query new parameters, so S is gone and A and B have no values yet. FAIL
    // stands in a comment, which the marker parser leaves as it is, so it reaches the callback
    // without changing the statement.
    q.SetSQL("INSERT INTO X VALUES (:A, :B, :A) -- FAIL");
    q.Parameters().ParamByName("A").SetString("n");
    // Without an argument the NULL has the type ftString, the same default as the MakeNull it is
    // compared with below.
    q.Parameters().ParamByName("B").SetNull();
    EXPECT_THROW(q.ExecSQL(), EDatabaseError);
    c.BeginTrans();
    c.RollbackTrans();

    // Connect, Open, Execute, Begin and Rollback. The refused insert is among them because the
    // driver logs a call before it asks for the answer. There is no Prepare, as the query was not
    // set to prepared, and no Disconnect, as the connection is still open.
    ASSERT_EQ(rec->calls.size(), 5u);
    EXPECT_EQ(rec->calls[0].kind, TRecordedCall::Connect);
    EXPECT_THAT(rec->calls[0].text, Not(HasSubstr("hidden9")));
    EXPECT_EQ(rec->calls[1].kind, TRecordedCall::Open);
    EXPECT_EQ(rec->calls[1].sent, "SELECT PNAME FROM ORVIK_PROP WHERE STATIONID=?");
    EXPECT_EQ(rec->calls[1].timeout, 600);
    EXPECT_EQ(rec->calls[1].values, std::vector<TDbValue>{TDbValue::MakeInteger(7)});
    EXPECT_EQ(rec->calls[2].text, "INSERT INTO X VALUES (:A, :B, :A) -- FAIL");
    EXPECT_EQ(rec->calls[2].sent, "INSERT INTO X VALUES (?, ?, ?) -- FAIL");
    // ":A" stands twice in the statement, so its value is sent twice, around the NULL of ":B".
    EXPECT_EQ(rec->calls[2].values, (std::vector<TDbValue>{TDbValue::MakeText("n"), TDbValue::MakeNull(),
                                                            TDbValue::MakeText("n")}));
    EXPECT_EQ(rec->calls[3].kind, TRecordedCall::Begin);
    EXPECT_EQ(rec->calls[4].kind, TRecordedCall::Rollback);
}
