// The listener's text helpers: what its answers show of connection
// strings, HTTP query values and folders, and the paging clause.
#include "listener/dataset.h"
#include "listener/httpget.h"
#include "listener/queries.h"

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
        EXPECT_EQ(BlankPasswords(c.in), c.out) << c.in;

    cSETTINGS none;
    EXPECT_EQ(DatabaseDumpText(none), "");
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
        EXPECT_EQ(FolderWithin(c.folder, "/srv/meta"), c.within) << c.folder;
}

TEST(ListenerTexts, PagingClauseFollowsTheStatementItself)
{
    EXPECT_EQ(WithMySqlPaging("SELECT * FROM t", 2, 3), "SELECT * FROM t LIMIT 6,3");
    EXPECT_EQ(WithMySqlPaging("SELECT * FROM t;", 0, 5), "SELECT * FROM t LIMIT 0,5");
    EXPECT_EQ(WithMySqlPaging("SELECT * FROM t ; \r\n", 1, 10), "SELECT * FROM t LIMIT 10,10");
    // Pages far out do not wrap into negative offsets.
    EXPECT_EQ(WithMySqlPaging("q", 2000000000, 10), "q LIMIT 20000000000,10");
}
