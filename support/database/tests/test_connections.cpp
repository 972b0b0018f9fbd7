#include "support/database/connections.h"

#include "platform/registry/registry.h"
#include "support/tests/db_testutil.h"

#include <gtest/gtest.h>

namespace {

class ConnectionsTest : public DbWorkerTest {
protected:
    // A database definition under the settings' "ADO" key.
    void Define(int number, const std::string& alias, const std::string& type, const std::string& connection)
    {
        platform::TRegistry reg;
        reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey("\\Software\\Tesk Marlov\\Orvik\\ADO\\" + std::to_string(number), true));
        reg.WriteString("AdoAlias", alias);
        reg.WriteString("dbType", type);
        reg.WriteString("AdoCoStr", connection);
    }
};

} // namespace

TEST_F(ConnectionsTest, OpensTheDefinitionsDatabaseAndClosesAll)
{
    Define(3, "Shop", "mysql", Db().AdoMySql());
    Env();
    cCONNECTIONS list;
    ASSERT_TRUE(list.ADO_Reset1(3));
    platform::TADOConnection* c = list.Find(3);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->Connected());
    platform::TADOQuery q(c);
    q.SetSQL("SELECT 41 + 1");
    q.Open();
    EXPECT_EQ(q.Fields(0).AsInteger(), 42);
    q.Close();
    EXPECT_TRUE(LogHasInOrder({"Connection reinitialized for Shop"}));
    EXPECT_EQ(DayLog().find("set padding error"), std::string::npos);

    list.CloseAll();
    EXPECT_TRUE(list.Map.empty());
    EXPECT_EQ(list.Find(3), nullptr);
}

TEST_F(ConnectionsTest, WithoutADefinitionAnUnopenedEntryStays)
{
    Define(4, "Empty", "mysql", "");
    Env();
    cCONNECTIONS list;
    EXPECT_FALSE(list.ADO_Reset1(9));
    ASSERT_NE(list.Find(9), nullptr);
    EXPECT_FALSE(list.Find(9)->Connected());
    EXPECT_FALSE(list.ADO_Reset1(4)) << "no connection string";
    EXPECT_EQ(DayLog().find("Connection"), std::string::npos) << "callers log these themselves";
}

TEST_F(ConnectionsTest, AFailedConnectionIsLoggedWithoutItsPassword)
{
    std::string wrong = Db().AdoMySql();
    const std::string pwd = "PWD=";
    wrong.replace(wrong.find(pwd) + pwd.size(), Db().Password().size(), "Wr0ngSecret");
    Define(5, "Bad", "mysql", wrong);
    Env();
    cCONNECTIONS list;
    EXPECT_FALSE(list.ADO_Reset1(5));
    EXPECT_TRUE(LogHasInOrder({"Connection failed for Bad error: "}));
    EXPECT_EQ(DayLog().find("Wr0ngSecret"), std::string::npos);
    EXPECT_FALSE(list.Find(5)->Connected());
}

TEST_F(ConnectionsTest, OnlyTheExactMsSqlEngineTurnsPaddingOff)
{
    // A MariaDB database stands in for the server: the statement that only
    // MS SQL Server knows fails there, which shows whether it was sent.
    Define(6, "Upper", "ADOMSSQL", Db().AdoMySql());
    Define(7, "Exact", "adomssql", Db().AdoMySql());
    Env();
    cCONNECTIONS list;
    ASSERT_TRUE(list.ADO_Reset1(6));
    EXPECT_EQ(DayLog().find("set padding error"), std::string::npos);
    ASSERT_TRUE(list.ADO_Reset1(7)) << "a failed padding statement does not fail the connection";
    EXPECT_TRUE(LogHasInOrder({"Connection reinitialized for Exact", "cCONNECTIONS::ADO_Reset1: set padding error: "}));
}
