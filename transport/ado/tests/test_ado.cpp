// The ADO helpers on the test MariaDB server and on a recording driver.
#include "transport/ado/adohelpers.h"

#include "platform/db/db.h"
#include "platform/db/dbrecord.h"
#include "platform/tests/dbtest.h"

#include <gtest/gtest.h>

using namespace encdec;

// Gives each test its own table T. InnoDB matters here: the rollback test needs an engine with
// transactions.
class Ado : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp makes the test framework skip the test body, so no test runs
        // without a server.
        ASSERT_TRUE(db.Ready());
        db.Run("CREATE TABLE T (ID INT PRIMARY KEY, V INT) ENGINE=InnoDB");
        connection = db.Connect();
    }
    TestDatabase db;
    // Declared after db and so destroyed before it: the connection is gone when the database is
    // cleaned up.
    std::unique_ptr<platform::TADOConnection> connection;
};

// The second insert repeats key 1 and fails after one statement ran. That is -1 at first, and the
// rollback turns it into 0.
TEST_F(Ado, BatchWithATransactionIsAllOrNothing)
{
    long rows = -1;
    // A hex escape takes in all hex digits that follow it. INSERT and UPDATE are fine right after
    // it, but a statement starting with A to F, such as DELETE, needs the string literal split
    // there.
    EXPECT_EQ(DBCommand(connection.get(), "INSERT INTO T VALUES (1, 1)\x04INSERT INTO T VALUES (1, 2)\x04"
                                          "INSERT INTO T VALUES (3, 3)",
                        &rows, true),
              0);
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(db.Scalar("SELECT COUNT(*) FROM T"), "0") << "the first statement was rolled back";
    EXPECT_TRUE(connection->Errors().empty()) << "the errors were shown and cleared";
    EXPECT_FALSE(connection->InTransaction());
}

// The same kind of failure without a transaction: the first insert adds two rows and stays, the
// third never runs.
TEST_F(Ado, BatchWithoutATransactionKeepsWhatRan)
{
    long rows = -1;
    EXPECT_EQ(DBCommand(connection.get(), "INSERT INTO T VALUES (1, 1), (2, 2)\x04INSERT INTO T VALUES (1, 2)\x04"
                                          "INSERT INTO T VALUES (3, 3)",
                        &rows, false),
              -1);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(db.Scalar("SELECT COUNT(*) FROM T"), "2");
    // The doubled separator counts as one, so two statements run. The first changes both rows and
    // the second one row, 3 in all.
    EXPECT_EQ(DBCommand(connection.get(), "UPDATE T SET V = 9\x04\x04UPDATE T SET V = 8 WHERE ID = 1", &rows, true),
              1);
    EXPECT_EQ(rows, 3);
    rows = 77;
    EXPECT_EQ(DBCommand(connection.get(), "\x04", &rows, true), 1);
    EXPECT_EQ(rows, 77) << "an empty batch leaves the rows alone";
    EXPECT_EQ(DBCommand(nullptr, "SELECT 1", &rows, true), 0);
}

TEST_F(Ado, OneStatementNeverOpensATransaction)
{
    auto recorder = std::make_shared<platform::TDbRecorder>();
    platform::TADOConnection recorded(platform::MakeRecordingDriver(recorder));
    recorded.SetConnectionString("Driver={MariaDB Unicode};Server=x;");
    recorded.Open();
    long rows = 0;
    DBCommand(&recorded, "UPDATE T SET V = 1", &rows, true);
    // The recording driver keeps the calls made to it, so a transaction would show up as a Begin
    // call even if it changed no data.
    for (const auto& call : recorder->calls)
        EXPECT_NE(call.kind, platform::TRecordedCall::Begin);
    EXPECT_FALSE(SupportsTransactions(&recorded)) << "a provider without the property";
    EXPECT_TRUE(GetPropertyValue(&recorded, u"Transaction DDL").IsEmpty());
}

TEST_F(Ado, PropertiesOfTheProvider)
{
    EXPECT_TRUE(SupportsTransactions(connection.get()));
    EXPECT_FALSE(GetPropertyValue(connection.get(), u"DBMS Name").AsString().empty());
    EXPECT_TRUE(GetPropertyValue(connection.get(), u"dbms name").IsEmpty()) << "names compare exactly";
    EXPECT_FALSE(SupportsTransactions(nullptr));
}

TEST_F(Ado, QueryListForm)
{
    platform::TADOQuery a(connection.get()), b(connection.get());
    a.SetSQL("INSERT INTO T VALUES (1, 1)");
    b.SetSQL("INSERT INTO T VALUES (2, 2)");
    // Both queries are on the connection that is passed in, as a transaction over the list
    // requires.
    std::deque<platform::TADOQuery*> queries = {&a, &b};
    long rows = 0;
    EXPECT_EQ(DBCommand(connection.get(), queries, &rows, true), 1);
    EXPECT_EQ(rows, 2);
    std::deque<platform::TADOQuery*> none;
    EXPECT_EQ(DBCommand(connection.get(), none, &rows, true), 1);
    // Unlike the batch form, an empty list does write rows.
    EXPECT_EQ(rows, 0);
}

TEST_F(Ado, ErrorsAreLoggedAndCleared)
{
    EXPECT_THROW(connection->Execute("SELECT * FROM NOTABLE"), platform::EDatabaseError);
    ASSERT_EQ(connection->Errors().size(), 1u);
    // 1146 is the server's error number for a table that does not exist.
    EXPECT_EQ(connection->Errors()[0].Number, 1146);
    ShowADOErrors(connection.get());
    EXPECT_TRUE(connection->Errors().empty());
    ShowADOErrors(nullptr);
}

TEST_F(Ado, GetMaxID)
{
    EXPECT_EQ(GetMaxID(connection.get(), "ID", "T", "", "", Variant()), 0) << "an empty table";
    db.Run("INSERT INTO T VALUES (5, 1), (9, 1), (12, 2)");
    EXPECT_EQ(GetMaxID(connection.get(), "ID", "T", "", "", Variant()), 12);
    EXPECT_EQ(GetMaxID(connection.get(), "ID", "T", "V = :V", "V", Variant(1)), 9);
    // The value is bound as a string and the server compares it with the integer column; the table
    // name carries its database in front.
    EXPECT_EQ(GetMaxID(connection.get(), "ID", db.Name() + ".T", "V = :V", "V", Variant("2")), 12);
    // This name and the next are refused, at the ")" and at the blank, before a statement is sent;
    // the count below shows that the table is intact.
    EXPECT_EQ(GetMaxID(connection.get(), "ID) FROM T; DROP TABLE T; --", "T", "", "", Variant()), 0);
    EXPECT_EQ(GetMaxID(connection.get(), "ID", "T WHERE 1=1", "", "", Variant()), 0);
    EXPECT_EQ(db.Scalar("SELECT COUNT(*) FROM T"), "3");
    // A valid identifier, so this one does reach the server; the error for the unknown column
    // comes back as 0.
    EXPECT_EQ(GetMaxID(connection.get(), "NOPE", "T", "", "", Variant()), 0);
}
