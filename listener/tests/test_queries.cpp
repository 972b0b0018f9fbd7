// The listener's answers compared byte for byte: file times and contents,
// version, database and document definitions, XML data sets of a MariaDB
// table (with the paging of both engines' roads), price checks and HTTP
// folder listings.
#include "listener/tests/listener_fixture.h"

#include "listener/dataset.h"
#include "listener/httpget.h"
#include "platform/base/text.h"
#include "platform/fs/filefind.h"
#include "platform/tests/dbtest.h"

#include <algorithm>
#include <atomic>
#include <thread>

using platform::G;

namespace {

// An 8001 request.
std::string XmlRequest(const std::vector<std::pair<std::string, std::string>>& vars)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><PData>";
    // Values are escaped here but names are not, so a test must use variable names that are plain
    // XML text. Values may hold markup characters or quotes.
    for (const auto& [name, value] : vars)
        xml += "<PVar><PName>" + name + "</PName><PValue>" + XmlEscape(value) + "</PValue></PVar>";
    return xml + "</PData>";
}

// Gives the rows alone, in the order passed in. A test puts DataSetHead before them and
// DataSetTail after, then converts the joined document from code page 1253 to UTF-8 once, since
// text made with G() is not UTF-8.
std::string Rows(const std::vector<std::vector<std::string>>& rows, const std::vector<std::string>& columns)
{
    std::string doc;
    for (const auto& r : rows)
        doc += DataSetRow(columns, r, "DataTable");
    return doc;
}

} // namespace

// Adds the client library's road to the base fixture. Raw compares the bytes of the reply as sent,
// while Query goes through maicomm3 and so sees a result code and a body without its header.
class ListenerQueryTest : public ListenerTest {
protected:
    // Sends an 8001 request through the client library: the result and the
    // reply (UTF-8).
    int Query(const std::string& xml, std::string& reply)
    {
        // The buffer holds 1 MiB (1 << 20 bytes). outlen goes in as that capacity and comes back
        // as the length of the answer.
        std::string out(1 << 20, '\0');
        int outlen = static_cast<int>(out.size());
        const int rc = Client().maicomm3("", Host().c_str(), xml.data(), static_cast<int>(xml.size()), out.data(),
                                         &outlen, 20, 8001);
        // The text is cut to the length the library reported, or the unused zero bytes of the
        // buffer would spoil an exact compare. After a failure reply is emptied, so text from an
        // earlier query cannot pass for this one's.
        reply = rc == 0 ? out.substr(0, static_cast<std::size_t>(outlen)) : std::string();
        return rc;
    }
};

TEST_F(ListenerQueryTest, FileTimesAndContentsOfPublishedNames)
{
    std::string content;
    // The letters run from a to w and repeat after 23 bytes. No power of two is a multiple of 23,
    // so a block of such a size that was lost or sent twice would shift the pattern and fail the
    // compare.
    for (int i = 0; i < 20000; ++i)
        content += static_cast<char>('a' + i % 23);
    const std::string form = scratch_ / "files/form.xml";
    WriteFileText(form, content);
    // A published name is a value under the UpdService key whose data is the file's path. GONE is
    // published but its file is never made, which keeps that case apart from a name that is not in
    // the key.
    StartListening("", "\r\n[" + std::string(kBase) + "\\UpdService]\r\n\"FORM\"=" + RegText(form) +
                           "\r\n\"GONE\"=" + RegText(scratch_ / "files/gone.xml") + "\r\n");
    platform::FileInfo info;
    ASSERT_EQ(platform::GetFileAttributesEx(form, info), 0u);
    // Status 0, length 8, the low and then the high half of the file time, and 48 zero bytes: 4 +
    // 4 + 4 + 4 + 48 = 64 bytes. The order of the halves matters to the client, which reads them
    // as one time.
    const std::string time_block =
        Be32(0) + Be32(8) + Be32(static_cast<std::int32_t>(info.LastWriteTime.dwLowDateTime)) +
        Be32(static_cast<std::int32_t>(info.LastWriteTime.dwHighDateTime)) + std::string(48, '\0');
    // The same 64 bytes with a time of zero. An unpublished name and a published file that is
    // missing both get this, so the status word does not tell a client that there is no file.
    const std::string zero_time = Be32(0) + Be32(8) + std::string(56, '\0');

    EXPECT_EQ(Raw(Header(1040, 0, "form")), time_block) << "names compare without case";
    EXPECT_EQ(Raw(Header(1040, 5, "FORM") + "12345"), time_block) << "a payload is read and dropped";
    EXPECT_EQ(Raw(Header(1040, 0, "unpublished")), zero_time);
    EXPECT_EQ(Raw(Header(1040, 0, "GONE")), zero_time);

    EXPECT_EQ(Raw(Header(1041, 0, "FORM")), Be32(0) + Be32(20000) + content);
    // A missing file is answered as status 0 with no content, just as an empty one would look. The
    // difference shows in the log line checked next.
    EXPECT_EQ(Raw(Header(1041, 0, "GONE")), Be32(0) + Be32(0));
    EXPECT_TRUE(LogHasInOrder({"Could not open file " + scratch_ / "files/gone.xml" + ", error 2"}));

    // What the processor's update requests do: the time into a buffer,
    // the content into a file.
    char out[128];
    int outlen = sizeof out;
    ASSERT_EQ(Client().maicomm3("FORM", Host().c_str(), "x", 1, out, &outlen, 20, 1040), 0);
    // The library hands over the data without the two leading words, so its first 8 bytes are
    // bytes 8 to 15 of the raw block: the file time.
    EXPECT_EQ(std::string(out, 8), time_block.substr(8, 8));
    const std::string copy = scratch_ / "files/copy.xml";
    // For 1041 the output argument is the path of the file to write, not a buffer, so there is no
    // capacity to give. The result is checked by reading that file back.
    outlen = 0;
    ASSERT_EQ(Client().maicomm3("FORM", Host().c_str(), "x", 1, const_cast<char*>(copy.c_str()), &outlen, 20, 1041),
              0);
    EXPECT_EQ(ReadFileText(copy), content);
}

TEST_F(ListenerQueryTest, VersionAndDefinitionLists)
{
    // A whole new key with a password in its connection string. PdfZip is left out on purpose: the
    // dump below must show it as 0.
    const std::string ado5 = "\r\n[" + std::string(kBase) + "\\ADO\\5]\r\n\"AdoAlias\"=\"Sales\"\r\n" +
                             "\"dbType\"=\"adomssql\"\r\n\"AdoCoStr\"=" +
                             RegText("Provider=SQLOLEDB.1;Password=p4ss;Persist Security Info=True;User ID=sa;"
                                     "Initial Catalog=sales;Data Source=srv") +
                             "\r\n\"PdfDbCatalog\"=\"/srv/catalog\"\r\n";
    // No key heading here, because these lines are put inside a key that exists already. The
    // password {a;b} has a semicolon within braces: a mask that stopped at the first semicolon
    // would leave "b}" in the dump.
    const std::string ado2 = "\"AdoCoStr\"=" +
                             RegText("Provider=MSDASQL.1;Extended Properties=\"DRIVER={MariaDB Unicode};"
                                     "SERVER=db;UID=u;PWD={a;b};\"") +
                             "\r\n\"PdfZip\"=" + RegDword(1) + "\r\n";
    std::string registry = Registry("", ado5);
    // ADO\2 is the fixture's last key: its values go on after it.
    const std::size_t at = registry.find("\"dbType\"=\"mysql\"\r\n");
    // The new values go straight after the dbType line, so this depends on the fixture writing
    // that line exactly as it is searched for.
    registry.insert(at + std::string("\"dbType\"=\"mysql\"\r\n").size(), ado2);
    Start(registry);

    const std::string version = BuildVersionText();
    EXPECT_EQ(Raw(Header(2047, 0, "")), Be32(0) + Be32(static_cast<std::int32_t>(version.size())) + version);

    // Both passwords come out empty while the text around them stays as it was, down to the
    // semicolon after PWD=. Values with no registry entry still get a line, such as the empty
    // PdfDbCatalog of the first section.
    const std::string dump = "[archive]\r\nPdfOutDir=" + Handoff(2) +
                             "\r\ndbType=mysql\r\n"
                             "AdoCoStr=Provider=MSDASQL.1;Extended Properties=\"DRIVER={MariaDB Unicode};SERVER=db;"
                             "UID=u;PWD=;\"\r\nPdfDbCatalog=\r\nPdfZip=1\r\n"
                             "[Sales]\r\nPdfOutDir=" +
                             Handoff(5) +
                             "\r\ndbType=adomssql\r\n"
                             "AdoCoStr=Provider=SQLOLEDB.1;Password=;Persist Security Info=True;User ID=sa;"
                             "Initial Catalog=sales;Data Source=srv\r\nPdfDbCatalog=/srv/catalog\r\nPdfZip=0\r\n";
    EXPECT_EQ(Raw(Header(2048, 0, "")), Be32(0) + Be32(static_cast<std::int32_t>(dump.size())) + dump);
    // The password must not reach the log either, so this check comes after the request that made
    // the listener read the definitions.
    EXPECT_EQ(DayLog().find("p4ss"), std::string::npos);

    // This list goes out in the bytes that G() gives, with no change to UTF-8, unlike the XML
    // answers to 8001.
    const std::string definitions = "INVOICES\r\n" + G("Δελτία") + "\r\n";
    EXPECT_EQ(Raw(Header(8002, 0, "")),
              Be32(0) + Be32(static_cast<std::int32_t>(definitions.size())) + definitions);

    // Written out in full instead of through DataSetHead, so a change in that helper cannot alter
    // both sides of the compare. The runs of spaces are part of the answer and must stay.
    const std::string aliases =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><NewDataSet>  <xs:schema id=\"NewDataSet\" xmlns=\"\" "
        "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns:msdata=\"urn:schemas-microsoft-com:xml-msdata\">    "
        "<xs:element name=\"NewDataSet\" msdata:IsDataSet=\"true\">      <xs:complexType>        <xs:choice "
        "minOccurs=\"0\" maxOccurs=\"unbounded\">          <xs:element name=\"DataTable\">            "
        "<xs:complexType>              <xs:sequence><xs:element name=\"ALIAS\" type=\"xs:string\" minOccurs=\"0\" "
        "/></xs:sequence>            </xs:complexType>          </xs:element>        </xs:choice>      "
        "</xs:complexType>    </xs:element>  </xs:schema><DataTable><ALIAS>archive</ALIAS></DataTable>"
        "<DataTable><ALIAS>Sales</ALIAS></DataTable></NewDataSet>";
    EXPECT_EQ(Raw(Header(8000, 0, "")), Be32(0) + Be32(static_cast<std::int32_t>(aliases.size())) + aliases);
}

// Adds a real MariaDB database with known rows. A test passes Definitions() to StartListening to
// make it reachable under several aliases, and uses db_ to look at the database without going
// through the listener.
class ListenerSqlTest : public ListenerQueryTest {
protected:
    void SetUp() override
    {
        ListenerQueryTest::SetUp();
        // A fatal failure in SetUp makes gtest skip the test body, so no test goes on without a
        // database.
        ASSERT_TRUE(db_.Ready());
        db_.Run("CREATE TABLE items (ID INT PRIMARY KEY, NAME VARCHAR(40))");
        // Twelve rows make a full page of ten and a rest of two, which the paging cases rely on.
        // Rows 2 and 3 are then changed to carry markup and Greek text for the data set test.
        for (int i = 1; i <= 12; ++i)
            db_.Run("INSERT INTO items VALUES (" + std::to_string(i) + ", 'item " + std::to_string(i) + "')");
        db_.Run("UPDATE items SET NAME = '<A & B>' WHERE ID = 2");
        db_.Run("UPDATE items SET NAME = '" + G("Ωμέγα") + "' WHERE ID = 3");
        // The keys fit the scanned codes in PriceChecks: two of seven digits for goods sold by
        // weight or count, one of twelve digits, and 0 for a code made of letters.
        db_.Run("CREATE TABLE PLU (ITM_ID BIGINT PRIMARY KEY, DSPL_DESCR VARCHAR(60), RTL_PRC DOUBLE)");
        db_.Run("INSERT INTO PLU VALUES (2112345, '" + G("Τυρί φέτα") + "', 10.5)");
        db_.Run("INSERT INTO PLU VALUES (2254321, '" + G("Αυγά") + "', 2)");
        db_.Run("INSERT INTO PLU VALUES (521234567890, 'Plain thing', 3.456)");
        db_.Run("INSERT INTO PLU VALUES (0, 'Zero item', 1)");
    }

    // The aliases shop, shopms and ShelfProbe use the same database. shopms has the type adomssql
    // with a MariaDB connection, which sends its queries down the MS SQL road without such a
    // server.
    std::string Definitions() const
    {
        const auto def = [&](int n, const char* alias, const char* type, const std::string& connection) {
            return "\r\n[" + std::string(kBase) + "\\ADO\\" + std::to_string(n) + "]\r\n\"AdoAlias\"=\"" + alias +
                   "\"\r\n\"dbType\"=\"" + type + "\"\r\n\"AdoCoStr\"=" + RegText(connection) + "\r\n";
        };
        std::string dead = db_.AdoMySql();
        // Replaces the text between "PORT=" and the next semicolon, so PORT=3306; would become
        // PORT=1;. The string has to contain both marks. A connection to that port is expected to
        // fail, which gives the dead alias.
        dead.replace(dead.find("PORT=") + 5, dead.find(';', dead.find("PORT=")) - dead.find("PORT=") - 5, "1");
        return def(3, "shop", "mysql", db_.AdoMySql()) + def(4, "shopms", "adomssql", db_.AdoMySql()) +
               def(6, "dead", "mysql", dead) + def(8, "ShelfProbe", "mysql", db_.AdoMySql());
    }

    TestDatabase db_;
};

TEST_F(ListenerSqlTest, RowsComeBackAsADataSet)
{
    StartListening("", Definitions());
    const std::vector<std::string> cols{"ID", "NAME"};
    std::string reply;
    // The alias is sent as SHOP but defined as shop, so this also checks that aliases compare
    // without case.
    ASSERT_EQ(Query(XmlRequest({{"ALIAS", "SHOP"}, {"QUERY", "SELECT ID, NAME FROM items WHERE ID <= 3 ORDER BY ID"}}),
                    reply),
              0);
    const std::string expected =
        DataSetHead(cols, "DataTable") + Rows({{"1", "item 1"}, {"2", "<A & B>"}, {"3", G("Ωμέγα")}}, cols) +
        DataSetTail();
    EXPECT_EQ(reply, platform::Cp1253ToUtf8(expected));
    // These two literals do not depend on the data set helpers. They would catch a fault in
    // escaping or conversion that the expected document shared with the reply.
    EXPECT_NE(reply.find("<NAME>&lt;A &amp; B&gt;</NAME>"), std::string::npos);
    EXPECT_NE(reply.find("<NAME>Ωμέγα</NAME>"), std::string::npos) << "UTF-8 on the wire";

    // Values reach the query as bound parameters; one the query does not
    // name is left alone.
    ASSERT_EQ(Query(XmlRequest({{"ALIAS", "shop"},
                                {"QUERY", "SELECT NAME FROM items WHERE ID = :PARAM1"},
                                {"PARAM1", "0' OR '1'='1"},
                                {"PARAMX", "9"}}),
                    reply),
              0);
    // As a bound value the text compares with ID as the number 0, which no row has. The answer is
    // therefore a head and a tail with no rows, and still counts as a success.
    EXPECT_EQ(reply, platform::Cp1253ToUtf8(DataSetHead({"NAME"}, "DataTable") + DataSetTail()));
    ASSERT_EQ(Query(XmlRequest({{"ALIAS", "shop"},
                                {"QUERY", "SELECT NAME FROM items WHERE ID = :PARAM1"},
                                {"PARAM1", "4"}}),
                    reply),
              0);
    EXPECT_EQ(reply, platform::Cp1253ToUtf8(DataSetHead({"NAME"}, "DataTable") + Rows({{"item 4"}}, {"NAME"}) +
                                            DataSetTail()));
}

TEST_F(ListenerSqlTest, ConcurrentFirstQueriesShareOneConnection)
{
    StartListening("", Definitions());
    const std::string expected =
        platform::Cp1253ToUtf8(DataSetHead({"NAME"}, "DataTable") + Rows({{"item 5"}}, {"NAME"}) + DataSetTail());
    std::vector<std::thread> clients;
    std::atomic<int> good{0};
    // Eight clients start while the alias has no connection yet, so their first queries compete to
    // make it. With five queries each, 40 replies must be right.
    for (int t = 0; t < 8; ++t)
        clients.emplace_back([&] {
            for (int i = 0; i < 5; ++i) {
                std::string reply;
                // The threads count good replies in an atomic and leave the assertion to the main
                // thread, so one wrong reply shows up as a total below 40.
                if (Query(XmlRequest({{"ALIAS", "shop"}, {"QUERY", "SELECT NAME FROM items WHERE ID = 5"}}), reply) ==
                        0 &&
                    reply == expected)
                    ++good;
            }
        });
    // The threads hold references to locals of this test, so they must be joined before the count
    // is read and before those locals go away.
    for (auto& c : clients)
        c.join();
    EXPECT_EQ(good.load(), 40);
    EXPECT_EQ(CountLog("Connection reinitialized for shop"), 1) << "one connection, made once";
}

TEST_F(ListenerSqlTest, PagingOnBothEnginesRoads)
{
    StartListening("", Definitions());
    const std::vector<std::string> cols{"ID"};
    // Builds the reply expected for the IDs from first to last, both included.
    const auto ids = [&](int from, int to) {
        std::vector<std::vector<std::string>> rows;
        for (int i = from; i <= to; ++i)
            rows.push_back({std::to_string(i)});
        return platform::Cp1253ToUtf8(DataSetHead(cols, "DataTable") + Rows(rows, cols) + DataSetTail());
    };
    // Pages count from 0: page 1 of size 5 skips 5 rows and gives 6 to 10, and page 2 skips 10 and
    // gives the last two, 11 and 12. Without a size a page has 10 rows. A null page or size leaves
    // that variable out of the request, and without PAGE the size has no effect.
    struct Case {
        const char* what;
        const char* alias;
        const char* query;
        const char* page;
        const char* size;
        int from, to;
    } cases[] = {
        {"MySQL: the server pages", "shop", "SELECT ID FROM items ORDER BY ID", "1", "5", 6, 10},
        {"MySQL: a trailing semicolon", "shop", "SELECT ID FROM items ORDER BY ID ; ", "2", "5", 11, 12},
        {"MySQL: a negative page is 0, a size under 5 is 5", "shop", "SELECT ID FROM items ORDER BY ID", "-1", "2", 1,
         5},
        {"MySQL: no number is 0", "shop", "SELECT ID FROM items ORDER BY ID", "x", nullptr, 1, 10},
        {"MS SQL: the listener skips rows", "shopms", "SELECT ID FROM items ORDER BY ID", "1", nullptr, 11, 12},
        {"MS SQL: at most a page", "shopms", "SELECT ID FROM items ORDER BY ID", "0", "6", 1, 6},
        {"no page: every row", "shop", "SELECT ID FROM items ORDER BY ID", nullptr, "5", 1, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<std::string, std::string>> vars{{"ALIAS", c.alias}, {"QUERY", c.query}};
        if (c.page)
            vars.emplace_back("PAGE", c.page);
        if (c.size)
            vars.emplace_back("PGSIZE", c.size);
        std::string reply;
        ASSERT_EQ(Query(XmlRequest(vars), reply), 0);
        EXPECT_EQ(reply, ids(c.from, c.to));
    }
    // The MS SQL road's padding statement fails on MariaDB and is logged.
    EXPECT_TRUE(LogHasInOrder({"Connection reinitialized for shopms", "set padding error"}));
}

// Status 2 stands for an unknown alias and 3 for a bad request or a failed statement. The log is
// checked as one ordered list at the end, so these requests must keep their order.
TEST_F(ListenerSqlTest, FailedQueriesAnswerTheirStatus)
{
    StartListening("", Definitions());
    std::string reply;
    EXPECT_EQ(Query(XmlRequest({{"QUERY", "SELECT 1"}}), reply), 3);
    EXPECT_EQ(Query(XmlRequest({{"ALIAS", "nobody"}, {"QUERY", "SELECT 1"}}), reply), 2);
    EXPECT_EQ(Query(XmlRequest({{"ALIAS", "shop"}}), reply), 3);
    EXPECT_EQ(Query(XmlRequest({{"ALIAS", "shop"}, {"QUERY", "SELEKT nothing FROM"}}), reply), 3);
    // The first text is cut short and fails in the XML parser. The second is well formed but has
    // the wrong root. Both give 3, and the log tells them apart.
    EXPECT_EQ(Query("<PData><PVar>", reply), 3);
    EXPECT_EQ(Query("<Other/>", reply), 3);
    // A database that cannot be reached: the connection closes unanswered.
    EXPECT_EQ(Query(XmlRequest({{"ALIAS", "dead"}, {"QUERY", "SELECT 1"}}), reply), ZTAX_ERR_HEADER);
    EXPECT_TRUE(LogHasInOrder({"Missing ALIAS var.", "Error: DB alias nobody not found", "Missing QUERY var.",
                               "SELEKT", "readXmlRequest error: ", "readXmlRequest: failed to get root element!",
                               "Connection failed for dead error: "}));
}

TEST_F(ListenerSqlTest, PriceChecks)
{
    StartListening("", Definitions());
    const std::string code = G("Κωδικός ");
    // The last character is dropped first. Of 211234501234, the first seven digits are the key
    // 2112345 and the other five the weight: 1234 g at 10.50 a kilo is 12.957, shown as 12.96. In
    // 225432100003 the rest is a count: 3 at 2.00 is 6.00. The twelve-digit code is looked up
    // whole and 3.456 is shown as 3.46. Blanks around a code are trimmed, and the letters find the
    // row with key 0.
    struct Case {
        const char* scanned;
        std::string reply;
    } cases[] = {
        {"2112345012345", code + "211234501234\r\n" + G("Τυρί φέτα") + "\r\n" +
                              G("Βάρος = 1234 γραμ. Τιμή κιλού = 10.50 αξία = 12.96 ευρώ\r\n")},
        {"2254321000035", code + "225432100003\r\n" + G("Αυγά") + "\r\n" +
                              G("Ποσότητα = 3  Τιμή τμχ. = 2.00 αξία = 6.00 ευρώ\r\n")},
        {"5212345678901", code + "521234567890\r\nPlain thing\r\n" + G("Τιμή = 3.46\r\n")},
        {"  12345 ", code + "1234\r\nerror, code length"},
        {"9999999999999", code + "999999999999\r\nNot found\r\n"},
        {"ABCDEFGHIJKL9", code + "ABCDEFGHIJKL\r\nZero item\r\n" + G("Τιμή = 1.00\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scanned);
        // This request is a line of text, not a numbered header, and its reply is plain text too,
        // with no status or length in front.
        EXPECT_EQ(Raw(std::string("BARCODE ") + c.scanned + "\r\n"), c.reply);
    }
}

TEST_F(ListenerQueryTest, HttpFolderStatisticsAndListings)
{
    const std::string meta = ScanMeta();
    // Two folders have dates for names and two do not. The map is expected to leave out the latter
    // two together with the files in them.
    for (const char* f : {"20240101", "20240102", "notadate", "sub"})
        std::filesystem::create_directories(meta + "/" + f);
    for (const char* f : {"20240101/a", "20240101/b", "20240101/c", "top.txt", "notadate/n", "sub/x<y>.txt"})
        WriteFileText(meta + "/" + f, "x");
    std::filesystem::create_directories(meta + "/sub/inner");
    StartListening("\"TcpTimeout\"=" + RegDword(60) + "\r\n");

    // The size is returned with the reply because the answer starts with the number of characters
    // received, so the expected text depends on the exact request.
    const auto get = [&](const std::string& target) {
        const std::string request = "GET " + target + " HTTP/1.0\r\nHost: x\r\n\r\n";
        return std::make_pair(request.size(), Raw(request));
    };
    const auto response = [](const std::string& body) { return HttpResponse(body); };

    // The slashes of the folder are sent as %2F, so it must be decoded before it is used, while
    // the count in the reply is that of the encoded request. Names are escaped on the way out:
    // x<y>.txt comes back as x&lt;y&gt;.txt.
    auto [n1, listing] = get("/scanmeta/files?FX=get_folder&folder=" + [&] {
        std::string enc;
        for (char c : meta + "/sub")
            enc += c == '/' ? std::string("%2F") : std::string(1, c);
        return enc;
    }());
    EXPECT_EQ(listing, response("Got " + std::to_string(n1) + " chars.\nD;" + meta + "/sub/inner\nF;" + meta +
                                "/sub/x&lt;y&gt;.txt\n"));

    // A line reads path;folders;files, and a folder comes before its parent. The root shows 2
    // folders, the dated ones, and 1 file, top.txt.
    auto [n2, map] = get("/scanmeta/files?FX=get_map");
    EXPECT_EQ(map, response("Got " + std::to_string(n2) + " chars.\n" + meta + "/20240101;0;3\n" + meta +
                            "/20240102;0;0\n" + meta + ";2;1\n"));

    auto [n3, plain] = get("/scanmeta/files");
    EXPECT_EQ(plain, response("Got " + std::to_string(n3) + " chars.\npath=/scanmeta/files\n"));

    // An absolute path elsewhere, two climbs with "..", and a relative path. Each gets the "Got"
    // line with nothing after it, which gives no hint whether the folder exists.
    for (const std::string& outside : {std::string("/etc"), meta + "/..", meta + "/sub/../../x", std::string("..")}) {
        auto [n, body] = get("/scanmeta/files?FX=get_folder&folder=" + outside);
        EXPECT_EQ(body, response("Got " + std::to_string(n) + " chars.\n")) << outside;
    }
    EXPECT_EQ(get("/other/files?FX=get_map").second, response("Error path=/other/files"));
    EXPECT_EQ(get("/scanmeta/data?FX=get_map").second, response("Error unknown command path=/scanmeta/data"));
    EXPECT_EQ(get("/?x=1").second, response("Error empty path=/"));
    EXPECT_EQ(get("/<b>x").second, response("Error empty path=/&lt;b&gt;x"));
}

// The folder requests used to follow links out of the scan folder, and to
// walk for ever round a link to an ancestor. A link is an entry (listed and
// counted as a file), never a way in.
TEST(ListenerHttp, LinksInTheScanFolderAreNeverFollowed)
{
    // Calls HttpGetBody directly with the scan folder as an argument, so no listener process is
    // started.
    const ScratchFolder scratch;
    const std::string meta = scratch / "scanmeta";
    const std::string outside = scratch / "outside";
    std::filesystem::create_directories(meta + "/20240101/deep");
    std::filesystem::create_directories(outside + "/secrets");
    WriteFileText(outside + "/secrets/key.txt", "k");
    WriteFileText(meta + "/20240101/a.txt", "a");
    // Three cases: a link to an ancestor, which would make a loop, a link outside whose name is a
    // date, and a link outside within a dated folder.
    std::filesystem::create_directory_symlink(meta, meta + "/20240101/deep/loop");
    std::filesystem::create_directory_symlink(outside, meta + "/20240102");
    std::filesystem::create_directory_symlink(outside, meta + "/20240101/out");

    const auto request = [](const std::string& target) { return "GET " + target + " HTTP/1.0\r\n\r\n"; };
    const std::string map = request("/scanmeta/files?FX=get_map");
    const std::string head = "Got " + std::to_string(map.size()) + " chars.\n";
    // The link counts as a file in each line: loop is the 1 in deep, out is counted with a.txt in
    // 20240101, and the linked 20240102 is the root's 1 file, leaving it 1 folder.
    EXPECT_EQ(HttpGetBody(map, meta), head + meta + "/20240101/deep;0;1\n" + meta + "/20240101;1;2\n" + meta + ";1;1\n");

    // Entries come in order of name, with folders and files mixed. A link is refused as the folder
    // asked for and also as a step in the middle of the path, even where, as with loop, it leads
    // back inside the scan folder.
    struct Case {
        std::string folder;
        std::string listing; // after the "Got" line
    } cases[] = {
        {meta + "/20240101", "F;" + meta + "/20240101/a.txt\nD;" + meta + "/20240101/deep\nF;" + meta +
                                 "/20240101/out\n"},
        {meta + "/20240102", ""},
        {meta + "/20240101/out/secrets", ""},
        {meta + "/20240101/deep/loop/20240101", ""},
    };
    for (const Case& c : cases) {
        const std::string r = request("/scanmeta/files?FX=get_folder&folder=" + c.folder);
        EXPECT_EQ(HttpGetBody(r, meta), "Got " + std::to_string(r.size()) + " chars.\n" + c.listing) << c.folder;
    }
}

// A tree deeper than the walk's bound is counted, not walked further.
TEST(ListenerHttp, TheMapWalkIsBounded)
{
    const ScratchFolder scratch;
    const std::string meta = scratch / "scanmeta";
    std::string deepest = meta + "/20240101";
    for (int i = 0; i < kMaxMapDepth + 3; ++i)
        deepest += "/d";
    std::filesystem::create_directories(deepest);
    const std::string map = "GET /scanmeta/files?FX=get_map HTTP/1.0\r\n\r\n";
    const std::string body = HttpGetBody(map, meta);
    // One "Got" line, one for the root and kMaxMapDepth for the folders below it. A walk with no
    // bound would give kMaxMapDepth + 6 lines, as there are kMaxMapDepth + 4 folders under the
    // root.
    EXPECT_EQ(std::count(body.begin(), body.end(), '\n'), kMaxMapDepth + 2) << body;
}

TEST_F(ListenerQueryTest, HttpRequestsEndingOnThePieceBoundaryAreAnswered)
{
    // The server's time limit is far longer than the client waits: a
    // listener that waited for more bytes would not answer in time.
    StartListening("\"TcpTimeout\"=" + RegDword(600) + "\r\n");
    // The sizes go up in steps of 63: 64, 127 and 190. They are the point of the test, so the
    // length is asserted before the request is sent.
    for (std::size_t size : {64u, 127u, 190u}) {
        std::string request = "GET /scanmeta/files HTTP/1.0\r\nX-Pad: ";
        // The 4 is the blank line's "\r\n\r\n". The text so far has 37 bytes, so size 64 takes 64
        // - 37 - 4 = 23 letters of padding. A size under 41 would wrap round, as the arithmetic is
        // unsigned.
        request += std::string(size - request.size() - 4, 'p') + "\r\n\r\n";
        ASSERT_EQ(request.size(), size);
        EXPECT_EQ(Raw(request, false, nullptr, 10000),
                  HttpResponse("Got " + std::to_string(size) + " chars.\npath=/scanmeta/files\n"))
            << size;
    }
}

// An allowed peer's query ran with the rights of the filing account: tables
// were made and rows deleted.
TEST_F(ListenerSqlTest, AClientsQueryCannotChangeTheDatabase)
{
    StartListening("", Definitions());
    // The request with COMMIT tries to end the read-only transaction first, so that its DELETE
    // would run outside it. It has to be refused for holding more than one statement.
    struct Case {
        const char* alias;
        const char* query;
    } cases[] = {
        {"shop", "DELETE FROM items"},
        {"shop", "CREATE TABLE stolen (n INT)"},
        {"shop", "DROP TABLE PLU"},
        {"shop", "TRUNCATE TABLE items"},
        {"shop", "UPDATE items SET NAME = 'x'"},
        {"shop", "INSERT INTO items VALUES (99, 'x')"},
        {"shop", "SELECT 1; COMMIT; DELETE FROM items"},
        // The other engine's road: what the statement did is rolled back.
        {"shopms", "DELETE FROM items"},
        {"shopms", "UPDATE items SET NAME = 'x'"},
    };
    for (const Case& c : cases) {
        std::string reply;
        EXPECT_EQ(Query(XmlRequest({{"ALIAS", c.alias}, {"QUERY", c.query}}), reply), 3) << c.alias << ": " << c.query;
    }
    // A deleted row and a row renamed to x both lower this count, so 12 rules out both. The
    // question goes through db_, not through the listener under test.
    EXPECT_EQ(db_.Scalar("SELECT COUNT(*) FROM items WHERE NAME <> 'x'"), "12");
    EXPECT_EQ(db_.Scalar("SELECT COUNT(*) FROM PLU"), "4");
    EXPECT_EQ(db_.Scalar("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_NAME = 'stolen'"), "0");
    EXPECT_TRUE(LogHasInOrder({"Cannot execute statement in a READ ONLY transaction", "Only one statement may be run"}));

    // Reading goes on as before on both roads.
    std::string reply;
    const std::string five =
        platform::Cp1253ToUtf8(DataSetHead({"NAME"}, "DataTable") + Rows({{"item 5"}}, {"NAME"}) + DataSetTail());
    for (const char* alias : {"shop", "shopms"}) {
        ASSERT_EQ(Query(XmlRequest({{"ALIAS", alias}, {"QUERY", "SELECT NAME FROM items WHERE ID = 5"}}), reply), 0);
        EXPECT_EQ(reply, five) << alias;
    }
}

// A request of two statements left the shared connection locked inside the
// driver: the next query on that alias never answered, and a stop signal
// no longer ended the listener.
TEST_F(ListenerSqlTest, TwoStatementsOrSeveralResultsLeaveTheConnectionAnswering)
{
    // A CALL is a single statement, so it passes the check that refuses two, yet it yields two
    // sets of rows.
    db_.Run("CREATE PROCEDURE two_sets() BEGIN SELECT ID FROM items WHERE ID < 3 ORDER BY ID; SELECT 'second' AS S; "
            "END");
    StartListening("", Definitions());
    std::string reply;
    EXPECT_EQ(Query(XmlRequest({{"ALIAS", "shop"}, {"QUERY", "SELECT 1; SELECT 2"}}), reply), 3);
    // A statement with more results than the first is read to its end.
    ASSERT_EQ(Query(XmlRequest({{"ALIAS", "shop"}, {"QUERY", "CALL two_sets()"}}), reply), 0);
    // The reply has the first set alone; the row 'second' is read and dropped. Results left unread
    // would block the next query on the same connection, which is tried below.
    EXPECT_EQ(reply, platform::Cp1253ToUtf8(DataSetHead({"ID"}, "DataTable") + Rows({{"1"}, {"2"}}, {"ID"}) +
                                            DataSetTail()));
    ASSERT_EQ(Query(XmlRequest({{"ALIAS", "shop"}, {"QUERY", "SELECT NAME FROM items WHERE ID = 5"}}), reply), 0);
    EXPECT_EQ(reply, platform::Cp1253ToUtf8(DataSetHead({"NAME"}, "DataTable") + Rows({{"item 5"}}, {"NAME"}) +
                                            DataSetTail()));
    program_.Terminate(15000);
    EXPECT_EQ(program_.ExitCode(), 0u) << "ended by its own close";
}

// A client's query ran for as long as it liked.
TEST_F(ListenerSqlTest, ALongQueryEndsAtTheTimeLimitAndTheNextIsAnswered)
{
    // TcpTimeout is 2 s in the fixture; the client waits 20 s.
    StartListening("", Definitions());
    std::string reply;
    // 15 s lies between the two limits. Were the query not stopped, its row would still reach the
    // client in time with result 0, and this check would fail.
    EXPECT_EQ(Query(XmlRequest({{"ALIAS", "shop"}, {"QUERY", "SELECT SLEEP(15) AS S"}}), reply), 3);
    EXPECT_TRUE(LogHasInOrder({"max_statement_time"}));
    ASSERT_EQ(Query(XmlRequest({{"ALIAS", "shop"}, {"QUERY", "SELECT NAME FROM items WHERE ID = 5"}}), reply), 0);
    EXPECT_EQ(reply, platform::Cp1253ToUtf8(DataSetHead({"NAME"}, "DataTable") + Rows({{"item 5"}}, {"NAME"}) +
                                            DataSetTail()));
}

// Closing waited for a client's query to end by itself.
TEST_F(ListenerSqlTest, ClosingCancelsAClientsQueryInsteadOfWaitingForIt)
{
    // With a limit of 120 s the statement timeout cannot be what ends the 25 s query, so the close
    // has to do it.
    StartListening("\"TcpTimeout\"=" + RegDword(120) + "\r\n", Definitions());
    int result = 0;
    std::thread client([&] {
        std::string reply;
        result = Query(XmlRequest({{"ALIAS", "shop"}, {"QUERY", "SELECT SLEEP(25) AS S"}}), reply);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Terminating before the query runs would test nothing, so this polls the server's process
    // list first. The pattern is tied to the start of the text, so the polling statement, which
    // begins with SELECT COUNT, does not find itself. The deadline keeps a query that never shows
    // up from hanging the test.
    while (db_.Scalar("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE INFO LIKE 'SELECT SLEEP(25)%'") ==
               "0" &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // 10 s is less than what remains of the 25 s sleep, so a close that waited for the query would
    // not finish in time.
    program_.Terminate(10000);
    // The join must come before result is read, since the client thread writes it without a lock.
    client.join();
    EXPECT_EQ(program_.ExitCode(), 0u) << "ended by its own close, in time";
    EXPECT_NE(result, 0) << "no answer of rows";
    EXPECT_TRUE(LogHasInOrder({"Closing TCP...", "Orviklis.Exe quit!"}));
}
