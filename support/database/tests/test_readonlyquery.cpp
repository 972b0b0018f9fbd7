// Queries written outside the system, run so that they cannot change the
// database: on the MariaDB server of the test services, and for MS SQL
// Server as the statements sent.
#include "support/database/readonlyquery.h"

#include "platform/db/dbrecord.h"
#include "platform/tests/dbtest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(ReadOnlyQuery, OneStatementIsATextWithoutASemicolonBeforeItsEnd)
{
    struct Case {
        const char* sql;
        bool one;
    } cases[] = {
        {"SELECT 1", true},
        {"SELECT 1;", true},
        {"SELECT 1 ; \r\n;\t", true},
        {"", true},
        {"SELECT 1; SELECT 2", false},
        {"SELECT 1;SELECT 2;", false},
        // Quotes and comments are no hiding place.
        {"SELECT 'a;b'", false},
        {"SELECT 1 -- ;\nSELECT 2", false},
        {"SELECT 1 -- ;\n", true},
        {"SELECT 1 /* ; */", false},
        {"SELECT 1--1; DELETE FROM t", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsOneStatement(c.sql), c.one) << c.sql;
}

TEST(ReadOnlyQuery, OnMsSqlServerWhatTheStatementChangedIsRolledBack)
{
    auto rec = std::make_shared<platform::TDbRecorder>();
    rec->respond = [](const platform::TRecordedCall& call, platform::TDbResult& result) {
        if (call.text == "DELETE FROM t")
            throw platform::EDatabaseError("refused");
        if (call.kind == platform::TRecordedCall::Open)
            platform::SetTextRows(result, {"N"}, {{"1"}, {"2"}});
    };
    platform::TADOConnection connection(platform::MakeRecordingDriver(rec));
    connection.SetConnectionString("Driver={FreeTDS};Server=x;");
    connection.Open();
    platform::TADOQuery query(&connection);
    query.SetSQL("SELECT N FROM t");
    OpenReadOnly(query, true);
    EXPECT_EQ(query.RecordCount(), 2) << "the rows stay on this side";
    query.SetSQL("DELETE FROM t");
    EXPECT_THROW(OpenReadOnly(query, true), platform::EDatabaseError);
    std::vector<std::string> calls;
    for (const platform::TRecordedCall& call : rec->calls)
        calls.push_back(call.kind == platform::TRecordedCall::Begin      ? "begin"
                        : call.kind == platform::TRecordedCall::Rollback ? "rollback"
                        : call.kind == platform::TRecordedCall::Connect  ? "connect"
                                                                         : call.text);
    EXPECT_THAT(calls, ElementsAre("connect", "begin", "SELECT N FROM t", "rollback", "begin", "DELETE FROM t",
                                   "rollback"));
    EXPECT_FALSE(connection.InTransaction());
    // A batch never reaches the server.
    query.SetSQL("SELECT 1; DELETE FROM t");
    try {
        OpenReadOnly(query, true);
        FAIL() << "a batch ran";
    } catch (const platform::EDatabaseError& e) {
        EXPECT_THAT(e.what(), HasSubstr("Only one statement may be run"));
    }
    EXPECT_EQ(rec->calls.size(), 7u);
}

TEST(ReadOnlyQuery, OnMariaDbNoChangeTakesEffectAndTheSessionGoesOn)
{
    TestDatabase db;
    ASSERT_TRUE(db.Ready());
    db.Run("CREATE TABLE t (n INT)");
    db.Run("INSERT INTO t VALUES (1), (2)");
    // A connection that lets batches through, as a stored one may.
    platform::TADOConnection connection;
    connection.SetConnectionString(db.Odbc() + "OPTION=67108864;");
    connection.Open();
    platform::TADOQuery query(&connection);
    // Statements that make, alter or drop tables commit the transaction
    // they find before they run: the session's own setting refuses them.
    for (const char* sql : {"DELETE FROM t", "CREATE TABLE u (n INT)", "INSERT INTO t VALUES (3)", "DROP TABLE t",
                            "TRUNCATE TABLE t", "ALTER TABLE t ADD m INT", "CREATE TEMPORARY TABLE u (n INT)",
                            "LOCK TABLES t WRITE", "SELECT 1; COMMIT; DELETE FROM t", "UPDATE t SET n = 5"}) {
        SCOPED_TRACE(sql);
        query.SetSQL(sql);
        EXPECT_THROW(OpenReadOnly(query, false), platform::EDatabaseError);
    }
    EXPECT_EQ(db.Scalar("SELECT COUNT(*) FROM t WHERE n < 3"), "2");
    // Other tests on the same server make tables of these names in their
    // own databases.
    EXPECT_EQ(db.Scalar("SELECT COUNT(*) FROM information_schema.COLUMNS "
                        "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 't'"),
              "1");
    EXPECT_EQ(db.Scalar("SELECT COUNT(*) FROM information_schema.TABLES "
                        "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'u'"),
              "0");
    // The same session writes again once the query's transaction is over.
    query.SetSQL("SELECT SUM(n) FROM t");
    OpenReadOnly(query, false);
    EXPECT_EQ(query.Fields(0).AsString(), "3");
    EXPECT_EQ(connection.Execute("INSERT INTO t VALUES (4)"), 1);
}
