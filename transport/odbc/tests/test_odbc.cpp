// The ODBC connection and recordset on the test MariaDB server.
#include "transport/odbc/sqlconnection.h"

#include "transport/tests/scratchroot.h"

#include "platform/base/text.h"
#include "platform/tests/dbtest.h"

#include <gtest/gtest.h>

using namespace encdec;

// SetUp makes table T and opens the connection under test; a failed ASSERT there keeps the test
// body from running. Members are destroyed in reverse order, so the connection goes before its
// database.
class Odbc : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(db.Ready());
        db.Run("CREATE TABLE T (ID INT PRIMARY KEY, NAME VARCHAR(2000), NOTE VARCHAR(20))");
        connection.Open(db.Odbc(), "", "");
        ASSERT_TRUE(connection) << connection.LastError();
    }
    TestDatabase db;
    TSQLConnection connection;
};

TEST_F(Odbc, BatchesSplitAtTheSeparator)
{
    long rows = -1;
    EXPECT_EQ(connection.DBCommand("INSERT INTO T VALUES (1, 'a', NULL)\x04\x04"
                                   "INSERT INTO T VALUES (2, 'b', 'x'), (3, 'c', 'y')",
                                   &rows, false),
              1);
    // One row of the first statement plus two of the second; the empty piece between the two
    // separators does no harm.
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(db.Scalar("SELECT COUNT(*) FROM T"), "3");
    // Row 4 goes in, then ID 1 breaks the primary key: -1 reports a batch that stopped after some
    // success, rows counts the 1 row added, and the table grows from 3 to 4.
    EXPECT_EQ(connection.DBCommand("INSERT INTO T VALUES (4, 'd', NULL)\x04INSERT INTO T VALUES (1, 'dup', NULL)"
                                   "\x04INSERT INTO T VALUES (5, 'e', NULL)",
                                   &rows, false),
              -1);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(db.Scalar("SELECT COUNT(*) FROM T"), "4") << "the statement after the failed one did not run";
    // Here 0 means that no statement succeeded, unlike the -1 above; a batch of separators alone
    // counts as success.
    EXPECT_EQ(connection.DBCommand("BROKEN SQL", &rows, false), 0);
    EXPECT_EQ(connection.DBCommand("\x04\x04", &rows, false), 1);
    EXPECT_TRUE(connection.Execute("DELETE FROM T WHERE ID = 4"));
    EXPECT_FALSE(connection.Execute("DELETE FROM NOTABLE"));
}

TEST_F(Odbc, ValuesAreReadWholeAndByNameOrNumber)
{
    const std::string long_text(1500, 'L');
    db.Run("INSERT INTO T VALUES (1, '" + long_text + "', NULL)");
    db.Run("INSERT INTO T VALUES (2, '" + platform::G("Καλημέρα") + "', 'n')");
    TSQLRecordset rs;
    ASSERT_TRUE(rs.Open("SELECT ID, NAME, NOTE FROM T ORDER BY ID", connection, 0)) << rs.LastError();
    EXPECT_EQ(rs.ColumnCount(), 3);
    ASSERT_TRUE(rs.Fetch());
    // Columns count from 1, so 2 is NAME. Numbers outside 1 to 3, such as 4 and 0 below, give an
    // empty value, not an error.
    EXPECT_EQ(rs[2].AsString(), long_text) << "a value of 1,500 characters comes whole";
    EXPECT_TRUE(rs[3].IsNull());
    EXPECT_TRUE(rs[4].IsEmpty());
    EXPECT_TRUE(rs[0].IsEmpty());
    // Text that is a number picks by position; a name is matched without regard to case or outer
    // spaces, so " id " finds ID.
    EXPECT_EQ(rs[Variant("2")].AsString(), long_text);
    EXPECT_EQ(rs[Variant(" id ")].AsString(), "1");
    EXPECT_TRUE(rs[Variant("FIELD3")].IsEmpty()) << "the driver described the column";
    EXPECT_TRUE(rs[Variant("nope")].IsEmpty());
    ASSERT_TRUE(rs.Fetch());
    EXPECT_EQ(rs[Variant("name")].AsString(), platform::G("Καλημέρα"));
    EXPECT_FALSE(rs.Fetch());
}

TEST_F(Odbc, ClosingTheConnectionClosesItsRecordsets)
{
    db.Run("INSERT INTO T VALUES (1, 'a', NULL)");
    TSQLRecordset a, b;
    ASSERT_TRUE(a.Open("SELECT * FROM T", connection, 0));
    ASSERT_TRUE(b.Open("SELECT NAME FROM T", connection, 0));
    // Both recordsets are still open here, so the close has to reach them through the connection.
    connection.Close();
    EXPECT_FALSE(a);
    EXPECT_FALSE(b);
    EXPECT_FALSE(connection);
    EXPECT_FALSE(b.Fetch());
    EXPECT_EQ(connection.DBCommand("SELECT 1", nullptr, false), 0);
}

TEST_F(Odbc, RecordsetWithAConnectionOfItsOwn)
{
    db.Run("INSERT INTO T VALUES (7, 'own', NULL)");
    TSQLRecordset rs;
    ASSERT_TRUE(rs.Open("SELECT NAME FROM T", db.Odbc(), "", "", 0)) << rs.LastError();
    ASSERT_TRUE(rs.Fetch());
    EXPECT_EQ(rs[1].AsString(), "own");
    // An UPDATE has no result set, so the column of the earlier SELECT must be gone afterwards.
    EXPECT_TRUE(rs.Execute("UPDATE T SET NOTE = 'z'", 0));
    EXPECT_EQ(rs.ColumnCount(), 0);
    rs.Close();
    EXPECT_FALSE(rs.Open("SELECT 1", "Driver={No Such Driver};", "", "", 0));
}

TEST_F(Odbc, DataSourceNameWithUserAndPassword)
{
    // A data source of a user's own odbc.ini names the driver and server.
    ScratchRoot root;
    const std::string ini = root / "odbc.ini";
    WriteFileText(ini, "[orviktest]\nDriver=MariaDB Unicode\nServer=" + std::string(std::getenv("ORVIK_TEST_MYSQL_HOST")) +
                           "\nPort=" + std::getenv("ORVIK_TEST_MYSQL_PORT") + "\nDatabase=" + db.Name() + "\n");
    // The variable must be set before Open looks up the name. The file holds no login, so user and
    // password come from the arguments.
    EnvVar odbcini("ODBCINI", ini.c_str());
    TSQLConnection c;
    c.Open("orviktest", std::getenv("ORVIK_TEST_MYSQL_USER"), db.Password());
    ASSERT_TRUE(c) << c.LastError();
    EXPECT_TRUE(c.Execute("INSERT INTO T VALUES (9, 'dsn', NULL)"));
    // A failed reopening must not leave the earlier good session in place.
    c.Open("orviktest", "nobody", "wrong");
    EXPECT_FALSE(c);
}

TEST_F(Odbc, DateAndTimeColumns)
{
    TSQLRecordset rs;
    // Both columns are plain integers: 20240305 is read as year, month and day, 91503 as 9:15:03,
    // hence day 5 and minute 15.
    ASSERT_TRUE(rs.Open("SELECT 20240305 AS D, 91503 AS T", connection, 0));
    ASSERT_TRUE(rs.Fetch());
    platform::SYSTEMTIME st{};
    ASSERT_TRUE(platform::DateTimeToSystemTime(rs.GetDateTime(Variant("D"), Variant("T")), st));
    EXPECT_EQ(st.wDay, 5);
    EXPECT_EQ(st.wMinute, 15);
}

TEST_F(Odbc, CursorTypeOfTheDriver)
{
    db.Run("INSERT INTO T VALUES (1, 'a', NULL), (2, 'b', NULL)");
    TSQLRecordset rs;
    // SQL_CURSOR_STATIC: the driver's own cursor over the result.
    ASSERT_TRUE(rs.Open("SELECT ID FROM T ORDER BY ID", connection, 3)) << rs.LastError();
    ASSERT_TRUE(rs.Fetch());
    EXPECT_EQ(rs[1].AsString(), "1");
    // Refresh keeps the place in the result: row 1 was read before it, and the next Fetch gives
    // row 2, not row 1 again.
    EXPECT_TRUE(rs.Refresh()) << rs.LastError();
    ASSERT_TRUE(rs.Fetch());
    EXPECT_EQ(rs[1].AsString(), "2");
    EXPECT_FALSE(rs.Execute("SELECT 1", 99)) << "a cursor type the driver does not know";
}
