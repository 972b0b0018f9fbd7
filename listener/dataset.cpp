/*
 * Runs a client's query on one of the configured databases and returns the rows as an XML data
 * set. ProcessSqlQuery leads: it collects the payload, has readXmlRequest fill a map of variables,
 * finds the alias in the settings, takes or makes the shared connection, and builds the document
 * from head, rows and tail. Two locks are used one after the other, the list's to find the
 * connection and the connection's own to work with it. The document is 1253 text until it is
 * converted to UTF-8 for sending.
 */
#include "listener/dataset.h"

#include "listener/listenlog.h"
#include "platform/base/text.h"
#include "platform/db/db.h"
#include "support/database/readonlyquery.h"
#include "support/text/strutil.h"

#include <pugixml.hpp>

#include <vector>

namespace {

const char* const kTable = "DataTable";

// Page and size of the paging variables: a page below 0 is 0, a size below
// 5 is 5; a value that is no number reads as 0.
void PagingOf(const std::map<std::string, std::string>& vars, int& page, int& size)
{
    // at() throws when PAGE is missing, so the caller must know that it is there; ProcessSqlQuery
    // calls this for paged requests only.
    page = StrToIntDef(vars.at("PAGE"), 0);
    const auto pgsize = vars.find("PGSIZE");
    // A missing PGSIZE gives 10, but one such as "abc" reads as 0 and is then raised to 5.
    size = pgsize != vars.end() ? StrToIntDef(pgsize->second, 0) : 10;
    if (page < 0)
        page = 0;
    if (size < 5)
        size = 5;
}

// Seconds a client's query may run: the database layer's command time-out,
// and no longer than any other step of a request may wait.
int QueryTimeLimit(const cLISTENLIMITS& limits)
{
    // Rounds up to whole seconds, so 1500 ms gives 2 and a limit below one second does not turn
    // into 0.
    const int request_seconds = static_cast<int>((limits.TimeoutMs + 999) / 1000);
    constexpr int layer = platform::TADOConnection::DefaultCommandTimeout;
    return layer < request_seconds ? layer : request_seconds;
}

// The result points into the settings, so it lives no longer than they do; the client's shared
// pointer keeps the snapshot for the whole request. number is written only on a match, and null
// means that no definition has the alias.
const cPDFINDEX* SourceByAlias(const cSETTINGS& settings, const std::string& alias, std::int32_t& number)
{
    for (const auto& [n, def] : settings.AdoMap)
        if (platform::AnsiSameText(def.AdoAlias, alias)) {
            number = n;
            return &def;
        }
    return nullptr;
}

} // namespace

std::string XmlEscape(const std::string& text)
{
    return EscapeMarkup(text, "&apos;");
}

std::string DataSetHead(const std::vector<std::string>& columns, const std::string& table)
{
    // NewDataSet stays open at the end of this text: the rows follow the schema inside it, and
    // DataSetTail closes it.
    std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><NewDataSet>"
                       "  <xs:schema id=\"NewDataSet\" xmlns=\"\" xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                       "xmlns:msdata=\"urn:schemas-microsoft-com:xml-msdata\">"
                       "    <xs:element name=\"NewDataSet\" msdata:IsDataSet=\"true\">"
                       "      <xs:complexType>"
                       "        <xs:choice minOccurs=\"0\" maxOccurs=\"unbounded\">"
                       "          <xs:element name=\"" +
                       table +
                       "\">"
                       "            <xs:complexType>"
                       "              <xs:sequence>";
    // Each column is declared as optional text whatever its database type, which fits the rows,
    // whose values are all written as strings.
    for (const std::string& column : columns)
        head += "<xs:element name=\"" + column + "\" type=\"xs:string\" minOccurs=\"0\" />";
    head += "</xs:sequence>"
            "            </xs:complexType>"
            "          </xs:element>"
            "        </xs:choice>"
            "      </xs:complexType>"
            "    </xs:element>"
            "  </xs:schema>";
    return head;
}

std::string DataSetTail()
{
    return "</NewDataSet>";
}

std::string DataSetRow(const std::vector<std::string>& columns, const std::vector<std::string>& values,
                       const std::string& table)
{
    std::string row = "<" + table + ">";
    // The columns decide what is written: for columns A and B and the single value "1" the row
    // holds <A>1</A><B></B>, and values beyond the last column are left out.
    for (std::size_t i = 0; i < columns.size(); ++i)
        row += "<" + columns[i] + ">" + XmlEscape(i < values.size() ? values[i] : std::string()) + "</" +
               columns[i] + ">";
    return row + "</" + table + ">";
}

bool readXmlRequest(const std::string& xml, std::map<std::string, std::string>& variables)
{
    pugi::xml_document doc;
    // An empty payload fails here too, as pugixml reports a document without a root element as an
    // error.
    const pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size());
    if (!parsed) {
        ListenLog("readXmlRequest error: %s", parsed.description());
        return false;
    }
    const pugi::xml_node root = doc.document_element();
    if (!root || std::string(root.name()) != "PData") {
        ListenLog("readXmlRequest: failed to get root element!");
        return false;
    }
    for (const pugi::xml_node var : root.children("PVar")) {
        const pugi::xml_node name = var.child("PName");
        if (!name)
            continue;
        const pugi::xml_node value = var.child("PValue");
        // A name that comes twice keeps its last value, and a PVar without PValue counts as
        // present but empty. Values leave UTF-8 here because the document and the query are
        // handled as 1253 text; names are kept as they came.
        variables[name.text().get()] = value ? platform::Utf8ToCp1253(value.text().get()) : std::string();
    }
    return true;
}

std::string WithMySqlPaging(const std::string& sql, int page, int size)
{
    // A clause after the statement's own ";" would be a second statement.
    std::string text = sql;
    while (!text.empty() && (text.back() == ';' || text.back() == ' ' || text.back() == '\t' ||
                             text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    // The product is taken in 64 bits, since page 2000000 of size 5000 starts at row 10000000000,
    // beyond an int. Page 2 of size 10 gives " LIMIT 20,10".
    return text + " LIMIT " + std::to_string(static_cast<long long>(page) * size) + "," + std::to_string(size);
}

void SendAliasList(cCLIENT& client)
{
    // Asked before the document is built, because without a piece size nothing can be sent: the
    // sending loop advances by it and would stand still at 0.
    const platform::DWORD piece = GetSocketMaxLen(client);
    if (piece == 0)
        return;
    const std::vector<std::string> columns{"ALIAS"};
    std::string doc = DataSetHead(columns, kTable);
    for (const auto& [number, def] : client.Settings->AdoMap)
        doc += DataSetRow(columns, {def.AdoAlias}, kTable);
    doc += DataSetTail();
    SendHeaderAndPieces(client, platform::Cp1253ToUtf8(doc), piece);
}

std::int32_t ProcessSqlQuery(cCLIENT& client, std::int32_t length)
{
    std::string payload;
    char buffer[2048];
    // Each receive asks for no more than is missing: 5000 bytes come as 2048, 2048 and 904 when
    // every receive is filled. If the peer stops early, the loop ends and the XML parser judges
    // what has arrived.
    while (static_cast<std::int64_t>(payload.size()) < length) {
        const std::size_t left = static_cast<std::size_t>(length) - payload.size();
        const long got = ReceivePiece(client, buffer, left < sizeof buffer ? left : sizeof buffer);
        if (got <= 0)
            break;
        payload.append(buffer, static_cast<std::size_t>(got));
    }

    std::map<std::string, std::string> vars;
    if (!readXmlRequest(payload, vars))
        return 3;
    const auto alias = vars.find("ALIAS");
    if (alias == vars.end()) {
        ListenLog("Missing ALIAS var.");
        return 3;
    }
    std::int32_t number = 0;
    const cPDFINDEX* source = SourceByAlias(*client.Settings, alias->second, number);
    if (!source) {
        ListenLog("Error: DB alias %s not found", alias->second.c_str());
        return 2;
    }

    platform::TADOConnection* connection = nullptr;
    {
        // One thread at a time looks at the list and makes a connection.
        std::lock_guard<std::mutex> hold(client.Databases->Lock);
        // The list's lock ends with this block. Held during the query, it would keep other
        // requests from finding their connections and CancelAll from reaching the running
        // statement.
        connection = client.Databases->Connections.Find(number);
        if (!connection) {
            if (!client.Databases->Connections.ADO_Reset1(number))
                return 0; // logged by the list; the client sees the close
            connection = client.Databases->Connections.Find(number);
            if (!connection) {
                ListenLog("%d not in connections list!", number);
                return 2;
            }
        }
    }
    const auto query_text = vars.find("QUERY");
    if (query_text == vars.end()) {
        ListenLog("Missing QUERY var.");
        return 3;
    }

    // The whole document is built before anything is sent, so a failure in the middle of the rows
    // can still be answered with a status.
    std::string doc;
    try {
        // The connection is shared: one request uses it at a time, from
        // opening it to the last row.
        std::lock_guard<std::recursive_mutex> use(connection->Lock());
        // Tested with the connection's lock held, so a request that waited behind another query
        // sees a closing that began in the meantime.
        if (client.Databases->Closing.load()) {
            ListenLog("The listener is closing: query not run");
            return 3;
        }
        // Has its own handler so that a failed opening is answered with 3 directly, without the
        // closing that a failed query needs.
        try {
            if (!connection->Connected())
                connection->Open();
        } catch (const std::exception& e) {
            TheEnviron->LogMessage(e.what());
            return 3;
        }
        // The presence of PAGE turns paging on, whatever its value; PGSIZE alone changes nothing.
        const bool paged = vars.count("PAGE") != 0;
        int page = 0;
        int size = 0;
        if (paged)
            PagingOf(vars, page, size);
        std::string sql = query_text->second;
        // Paging depends on dbType: mysql gets a clause in the statement, while for adomssql the
        // rows are skipped and counted after the query has opened.
        if (source->dbType == "mysql" && paged)
            sql = WithMySqlPaging(sql, page, size);

        platform::TADOQuery query(connection);
        query.SetSQL(sql);
        for (const auto& [name, value] : vars) {
            // The prefix only selects the variables; a parameter is set when its whole name
            // matches, and there is no break, so a name used twice is set in both places. A
            // variable without a matching parameter is passed over.
            if (name.compare(0, 5, "PARAM") != 0)
                continue;
            platform::TParameters& params = query.Parameters();
            for (int i = 0; i < params.Count(); ++i)
                if (params[i].Name() == name)
                    params[i].SetString(value);
        }
        // One limit for the query and the statements around it, so that
        // the server is not told a new one between them.
        connection->CommandTimeout = QueryTimeLimit(client.Limits);
        query.CommandTimeout = connection->CommandTimeout;
        // The client's statement is the client's: it may read, never change.
        OpenReadOnly(query, source->IsMsSql());
        std::vector<std::string> columns;
        for (int i = 0; i < query.FieldCount(); ++i)
            columns.push_back(query.Fields(i).FieldName());
        doc = DataSetHead(columns, kTable);

        long long limit = 0;
        if (source->dbType == "adomssql" && paged) {
            // Page 2 of size 10 passes over 20 rows. When the result ends before that, the loop
            // stops and the answer is a table without rows.
            for (long long skip = static_cast<long long>(page) * size; skip > 0 && !query.Eof(); --skip)
                query.Next();
            limit = size;
        }
        std::vector<std::string> values(columns.size());
        for (long long written = 0; !query.Eof();) {
            for (int i = 0; i < query.FieldCount(); ++i)
                values[static_cast<std::size_t>(i)] = query.Fields(i).AsString();
            doc += DataSetRow(columns, values, kTable);
            // A limit of 0 means every row. The break comes before Next, so the row after the page
            // is not fetched.
            if (limit > 0 && ++written >= limit)
                break;
            query.Next();
        }
        query.Close();
        doc += DataSetTail();
    } catch (const std::exception& e) {
        // Leaving the try block has released its guard, which is why the lock is taken again for
        // the closing.
        TheEnviron->LogMessage(e.what());
        // Whatever the failure left in the session (a statement stopped
        // half way, a driver that still waits for results) goes with it;
        // the next request connects anew.
        std::lock_guard<std::recursive_mutex> use(connection->Lock());
        // An error while closing changes nothing for the client: the first failure is logged and
        // the answer is 3 either way.
        try {
            connection->Close();
        } catch (const std::exception&) {
        }
        return 3;
    }

    // Sending the answer is a step of its own, however long the query took.
    client.StartStep();
    const platform::DWORD piece = GetSocketMaxLen(client);
    if (piece == 0) {
        ListenLog("GetSocketMaxLen() returned 0 lenght");
        return 3;
    }
    // Converted before the header is made, because the header announces bytes: a Greek letter is
    // one byte in 1253 and two in UTF-8.
    const std::string utf8 = platform::Cp1253ToUtf8(doc);
    const std::string header = BigEndian32(0) + BigEndian32(static_cast<std::int32_t>(utf8.size()));
    if (const platform::DWORD error = SendBytes(client, header.data(), header.size()); error != 0) {
        ListenLog("Socket send error %u", error);
        return 3;
    }
    for (std::size_t at = 0; at < utf8.size(); at += piece) {
        const std::size_t size = utf8.size() - at < piece ? utf8.size() - at : piece;
        // The header has promised data by now, so a failed send ends the loop but still returns 0;
        // a status reply from the caller would land in the middle of the document.
        if (const platform::DWORD error = SendBytes(client, utf8.data() + at, size); error != 0) {
            ListenLog("Socket send error %u", error);
            break;
        }
    }
    return 0;
}
