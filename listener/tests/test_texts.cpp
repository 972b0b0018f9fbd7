// The listener's text helpers: what its answers show of connection
// strings, HTTP query values and folders, and the paging clause.
#include "listener/dataset.h"
#include "listener/httpget.h"
#include "listener/queries.h"
#include "platform/base/text.h"
#include "platform/db/dbconnstr.h"

#include <gtest/gtest.h>

TEST(ListenerTexts, PasswordsAreLeftEmpty)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"Server=s;Password=secret;Uid=u", "Server=s;Password=;Uid=u"},
        {"pwd=x", "pwd="},
        {" PassWord =a b c;Database=d", " PassWord =;Database=d"},
        {"Driver={x;y};PWD={p;w}};z};User=u", "Driver={x;y};PWD=;User=u"},
        {"Pwd='a;b';x=1", "Pwd=;x=1"},
        {"Provider=MSDASQL.1;Extended Properties=\"DRIVER={MySQL};PWD=inner;SERVER=h\";Persist=1",
         "Provider=MSDASQL.1;Extended Properties=\"DRIVER={MySQL};PWD=;SERVER=h\";Persist=1"},
        {"Passwords=kept;APassword=kept", "Passwords=kept;APassword=kept"},
        {"Data Source=srv;;Trailing;", "Data Source=srv;;Trailing;"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::BlankConnectionPasswords(c.in), c.out) << c.in;

    cSETTINGS none;
    EXPECT_EQ(DatabaseDumpText(none), "");
}

// The dump read a key after a line break as another key than the one the
// database layer connects with: such a password went out whole.
TEST(ListenerTexts, TheDumpLeavesOutPasswordsThatTheDatabaseLayerWouldUse)
{
    struct Case {
        const char* stored;
        const char* dumped;
    } cases[] = {
        {"Server=s;\r\nPwd=w0rking;Uid=u", "Server=s;\r\nPwd=;Uid=u"},
        {"Server=s;\nPassword = w0rking\r\n", "Server=s;\nPassword ="},
        {"Pwd=\r\n\"w0rking\";Uid=u", "Pwd=;Uid=u"},
        {"Pwd=\t{w0r;king}", "Pwd="},
        {"Provider=MSDASQL.1;Extended Properties=\"DRIVER={MySQL};\r\nPWD={w0r\"\"king};\"",
         "Provider=MSDASQL.1;Extended Properties=\"DRIVER={MySQL};\r\nPWD=;\""},
        {"Provider=MSDASQL;Extended Properties=PWD=w0rking", "Provider=MSDASQL;Extended Properties=PWD="},
    };
    for (const Case& c : cases) {
        cSETTINGS settings;
        cPDFINDEX def;
        def.AdoAlias = "archive";
        def.dbType = "mysql";
        def.AdoCoStr = c.stored;
        settings.AdoMap[2] = def;
        const std::string dump = DatabaseDumpText(settings);
        EXPECT_EQ(dump.find("w0r"), std::string::npos) << dump;
        EXPECT_NE(dump.find(std::string("\r\nAdoCoStr=") + c.dumped + "\r\n"), std::string::npos) << dump;
    }
}

TEST(ListenerTexts, EscapesAndFolders)
{
    EXPECT_EQ(HtmlEscape("<a href='x'>&\"</a>"), "&lt;a href=&#39;x&#39;&gt;&amp;&quot;&lt;/a&gt;");
    EXPECT_EQ(XmlEscape("<a href='x'>&\"</a>"), "&lt;a href=&apos;x&apos;&gt;&amp;&quot;&lt;/a&gt;");

    struct Case {
        const char* folder;
        bool within;
    } cases[] = {
        {"/srv/meta", true},       {"/srv/meta/", true},         {"/srv/meta/a/b", true},
        {"/srv/meta/./a", true},   {"/srv/meta/a/../b", true},   {"/srv/meta/..", false},
        {"/srv/metadata", false},  {"/srv/meta/../meta2", false}, {"/srv", false},
        {"/", false},              {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FolderWithin(c.folder, "/srv/meta"), c.within) << c.folder;    // A query value may decode to a NUL byte, where the system ends the
    // path: up to it this one names the folder above.
    EXPECT_FALSE(FolderWithin(platform::UrlDecode("/srv/meta/..%00"), "/srv/meta"));
    EXPECT_FALSE(FolderWithin(platform::UrlDecode("/srv/meta/..%00/a"), "/srv/meta"));
}

TEST(ListenerTexts, PagingClauseFollowsTheStatementItself)
{
    EXPECT_EQ(WithMySqlPaging("SELECT * FROM t", 2, 3), "SELECT * FROM t LIMIT 6,3");
    EXPECT_EQ(WithMySqlPaging("SELECT * FROM t;", 0, 5), "SELECT * FROM t LIMIT 0,5");
    EXPECT_EQ(WithMySqlPaging("SELECT * FROM t ; \r\n", 1, 10), "SELECT * FROM t LIMIT 10,10");
    // Pages far out do not wrap into negative offsets.
    EXPECT_EQ(WithMySqlPaging("q", 2000000000, 10), "q LIMIT 20000000000,10");
}
