/*
 * Copies a day range of rows from a source database into two tables on a cache server. ReloadCache
 * reads both source queries to the end, writing each row to a CSV file and keeping it in memory,
 * before it touches the cache, so a failed read leaves the old cache as it was. It then closes the
 * source, makes missing tables, and empties and fills the property table ahead of the main one.
 * LoadTable has the server take the CSV file and falls back to inserts from the kept rows. Column
 * arrays, table definitions and CSV rules depend on one another and must change together.
 */
#include "support/database/cachereload.h"

#include "platform/base/text.h"
#include "platform/base/time.h"
#include "platform/fs/file.h"
#include "support/environ/environ.h"
#include "support/environ/profiler.h"

#include <chrono>
#include <cmath>
#include <exception>
#include <memory>
#include <vector>

namespace {

// Same order as the columns in kCreateMain. LOAD DATA is given no column list, so the server fills
// the table by position, and a name moved only here would send values to the wrong column.
const char* const kMainColumns[] = {"STATIONID", "SEQNO",   "BRANCHID", "CUSTOMERID", "DOCID",
                                    "CREDAYTIME", "IMGEXT", "PDFZIP",   "IMGSIZE",    "DOCREAD",
                                    "SRC",        "DOCDATE", "TABID"};
// Must likewise follow the column order of kCreateProp.
const char* const kPropColumns[] = {"STATIONID", "SEQNO", "PNAME", "PVALUE"};

// The source's rows of the day range; the date columns come as
// "yyyy-mm-dd hh:nn:ss" from the server.
std::string MainQuery(bool ms_sql)
{
    // The select list need not follow kMainColumns, since QueryToCsv looks fields up by name. The
    // cast to DATE drops the time of day, so a document of 14:30 on the last day still falls
    // within TODATE, which is a midnight.
    if (ms_sql)
        return "SELECT STATIONID, SEQNO, CUSTOMERID, DOCID, CONVERT(VARCHAR(19), CREDAYTIME, 120) AS CREDAYTIME, "
               "IMGEXT, PDFZIP, IMGSIZE, CONVERT(VARCHAR(19), DOCREAD, 120) AS DOCREAD, SRC, "
               "CONVERT(VARCHAR(19), DOCDATE, 120) AS DOCDATE, TABID, BRANCHID FROM ORVIK_MAIN "
               "WHERE CAST(CREDAYTIME AS DATE) BETWEEN :FROMDATE AND :TODATE";
    return "SELECT STATIONID, SEQNO, CUSTOMERID, DOCID, DATE_FORMAT(CREDAYTIME, '%Y-%m-%d %H:%i:%s') AS CREDAYTIME, "
           "IMGEXT, PDFZIP, IMGSIZE, DATE_FORMAT(DOCREAD, '%Y-%m-%d %H:%i:%s') AS DOCREAD, SRC, "
           "DATE_FORMAT(DOCDATE, '%Y-%m-%d %H:%i:%s') AS DOCDATE, TABID, BRANCHID FROM ORVIK_MAIN "
           "WHERE DATE(CREDAYTIME) BETWEEN :FROMDATE AND :TODATE";
}

// The join to ORVIK_MAIN is there for its CREDAYTIME: properties are chosen by the date of their
// document, with the same range as MainQuery.
std::string PropQuery(bool ms_sql)
{
    if (ms_sql)
        return "SELECT P.STATIONID, P.SEQNO, P.PNAME, P.PVALUE FROM ORVIK_PROP P INNER JOIN ORVIK_MAIN M ON "
               "M.STATIONID = P.STATIONID AND M.SEQNO = P.SEQNO "
               "WHERE CAST(M.CREDAYTIME AS DATE) BETWEEN :FROMDATE AND :TODATE";
    return "SELECT P.STATIONID, P.SEQNO, P.PNAME, P.PVALUE FROM ORVIK_PROP P INNER JOIN ORVIK_MAIN M ON "
           "M.STATIONID = P.STATIONID AND M.SEQNO = P.SEQNO "
           "WHERE DATE(M.CREDAYTIME) BETWEEN :FROMDATE AND :TODATE";
}

// Used only when the table is missing, so a change here does not reach a cache that already has
// one. A MEMORY table keeps its definition but loses its rows when the server restarts.
const char* const kCreateMain =
    "CREATE TABLE orvik_main (STATIONID int(11) NOT NULL DEFAULT 0, SEQNO int(11) NOT NULL DEFAULT 0, "
    "BRANCHID int(11) DEFAULT NULL, CUSTOMERID varchar(200) DEFAULT NULL, DOCID varchar(120) DEFAULT NULL, "
    "CREDAYTIME datetime DEFAULT NULL, IMGEXT varchar(10) DEFAULT NULL, PDFZIP int(11) DEFAULT 0, "
    "IMGSIZE int(11) DEFAULT NULL, DOCREAD datetime DEFAULT NULL, SRC varchar(20) DEFAULT NULL, "
    "DOCDATE datetime DEFAULT NULL, TABID varchar(50) DEFAULT NULL, PRIMARY KEY (STATIONID, SEQNO), "
    "KEY k1 (STATIONID, SEQNO), KEY k4 (STATIONID, DOCID, SEQNO), KEY k5 (STATIONID, BRANCHID, SRC, DOCDATE, "
    "SEQNO)) ENGINE=MEMORY DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci";
const char* const kCreateProp =
    "CREATE TABLE orvik_prop (STATIONID int(11) NOT NULL DEFAULT 0, SEQNO int(11) NOT NULL DEFAULT 0, "
    "PNAME varchar(200) NOT NULL DEFAULT '', PVALUE varchar(250) DEFAULT NULL, KEY k1 (STATIONID, SEQNO, PNAME), "
    "KEY k2 (STATIONID, PNAME, SEQNO)) ENGINE=MEMORY DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci";

// One row as text, with its NULLs.
struct cROW {
    // Both vectors run in the order of the column array passed to QueryToCsv, so values[i] and
    // nulls[i] describe column i. The text is kept as read, before CSV quoting and UTF-8
    // conversion.
    std::vector<std::string> values;
    std::vector<bool> nulls;
};

std::uint32_t Millis(std::chrono::steady_clock::time_point since)
{
    // The steady clock is not moved by changes to the system time. The 32-bit count would wrap
    // after about 49.7 days.
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count());
}

// Runs the query and writes its rows, columns in the given order, into a
// new CSV file; the rows are kept for the inserts of a server that
// refuses local files. Throws on database errors; false (logged) when the
// file cannot be made.
template <std::size_t N>
bool QueryToCsv(platform::TADOQuery& query, const char* const (&columns)[N], const std::string& file,
                std::vector<cROW>& rows)
{
    platform::FileHandle out;
    // The file is opened before the query runs, so a bad folder costs no database work.
    // CREATE_ALWAYS discards the rows of an earlier reload.
    if (const platform::DWORD err =
            out.Open(file, platform::GENERIC_WRITE, 0, platform::CREATE_ALWAYS, platform::FILE_FLAG_SEQUENTIAL_SCAN)) {
        LogToEnviron("Open tempfile error " + std::to_string(err));
        return false;
    }
    query.Open();
    std::string line;
    for (; !query.Eof(); query.Next()) {
        cROW row;
        line.clear();
        for (std::size_t i = 0; i < N; ++i) {
            const platform::TField& field = query.FieldByName(columns[i]);
            row.values.push_back(field.AsString());
            row.nulls.push_back(field.IsNull());
            if (i)
                line += ',';
            // Quoting comes first, on the single-byte text; the characters it adds are ASCII and
            // pass through the conversion unchanged.
            line += platform::Cp1253ToUtf8(CacheCsvField(row.values.back(), row.nulls.back()));
        }
        line += "\r\n";
        // A failed write throws instead of returning false, so the caller's handler logs it and
        // the incomplete file is never loaded.
        if (const platform::DWORD err = out.Write(line.data(), line.size()))
            throw std::runtime_error("Write tempfile error " + std::to_string(err));
        rows.push_back(std::move(row));
    }
    query.Close();
    return true;
}

// The file's path inside a quoted SQL literal.
std::string Literal(const std::string& path)
{
    std::string text;
    for (char c : path) {
        // MySQL reads a backslash in a string literal as an escape, so separators become slashes
        // and a quote is escaped: C:\tmp\o'x.csv becomes C:/tmp/o\'x.csv.
        if (c == '\\')
            text += '/';
        else if (c == '\'')
            text += "\\'";
        else
            text += c;
    }
    return text;
}

// A server without local files in LOAD DATA (local_infile off, or a
// client without it) answers with one of these.
bool RefusesLocalFiles(const platform::EDatabaseError& e)
{
    // Decided by the server's error number, not the message text. With any other number LoadTable
    // rethrows and no inserts are tried.
    const long n = e.NativeError();
    return n == 1148 || n == 3948 || n == 4166 || n == 2068;
}

// The rows as multi-row inserts with bound values.
template <std::size_t N>
void InsertRows(platform::TADOConnection& connection, const char* table, const char* const (&columns)[N],
                const std::vector<cROW>& rows)
{
    // Limits the size of one statement: 1200 rows go as 500, 500 and 200, and a full batch of the
    // 13 main columns binds 6500 parameters. With no rows the loop does not run and nothing is
    // sent.
    constexpr std::size_t kBatch = 500;
    std::string names;
    for (std::size_t c = 0; c < N; ++c)
        names += std::string(c ? ", " : "") + columns[c];
    platform::TADOQuery insert(&connection);
    for (std::size_t at = 0; at < rows.size(); at += kBatch) {
        const std::size_t n = std::min(kBatch, rows.size() - at);
        std::string sql = std::string("INSERT INTO ") + table + " (" + names + ") VALUES ";
        for (std::size_t r = 0; r < n; ++r) {
            sql += r ? ", (" : "(";
            // Numbering by r * N + c gives each value of the statement its own name. With the 4
            // property columns, row 2 and column 3 make V11. The binding loop below must use the
            // same formula.
            for (std::size_t c = 0; c < N; ++c)
                sql += (c ? ", :V" : ":V") + std::to_string(r * N + c);
            sql += ")";
        }
        // Set anew for each batch because the last one may have fewer rows, and so fewer
        // parameters.
        insert.SetSQL(sql);
        for (std::size_t r = 0; r < n; ++r) {
            const cROW& row = rows[at + r];
            for (std::size_t c = 0; c < N; ++c) {
                platform::TParameter& p = insert.Parameters().ParamByName("V" + std::to_string(r * N + c));
                // The same rule as the CSV files: blank values are NULL.
                if (CacheCsvField(row.values[c], row.nulls[c]) == "\\N")
                    p.SetNull();
                else
                    p.SetString(row.values[c]);
            }
        }
        insert.ExecSQL();
    }
}

// Loads one CSV file into its table; false after logging prefix and the
// message.
template <std::size_t N>
bool LoadTable(platform::TADOConnection& connection, const char* table, const char* const (&columns)[N],
               const std::string& file, const std::vector<cROW>& rows, const char* error_prefix)
{
    // Two levels are needed: an exception from InsertRows is thrown inside the inner handler,
    // where only the outer try can catch it and turn it into a logged false.
    try {
        try {
            // No ESCAPED BY is given, so MySQL's default backslash applies, which CacheCsvField
            // relies on for \N and doubled backslashes. The doubled backslashes in '\\r\\n' let
            // the server itself see \r\n, the line end QueryToCsv writes.
            connection.Execute("LOAD DATA LOCAL INFILE '" + Literal(file) + "' INTO TABLE " + table +
                               " CHARACTER SET utf8mb4 FIELDS TERMINATED BY ',' ENCLOSED BY '\"' LINES TERMINATED "
                               "BY '\\r\\n'");
        } catch (const platform::EDatabaseError& e) {
            if (!RefusesLocalFiles(e))
                throw;
            InsertRows(connection, table, columns, rows);
        }
        return true;
    } catch (const std::exception& e) {
        LogToEnviron(std::string(error_prefix) + e.what());
        return false;
    }
}

} // namespace

std::string CacheCsvField(const std::string& value, bool is_null)
{
    bool blank = true;
    bool quote = false;
    // Unsigned, because Greek letters lie above 127 in the code page; as a signed char they could
    // be negative and pass for control characters.
    for (unsigned char c : value) {
        if (c > ' ')
            blank = false;
        if (c <= ' ' || c == '"' || c == ',')
            quote = true;
    }
    // An empty value also ends here, as blank is still true. A value that really reads \N leaves
    // below with its backslash doubled, so it cannot be mistaken for this marker, here or in
    // InsertRows.
    if (is_null || blank)
        return "\\N";
    std::string text;
    if (quote)
        text += '"';
    // For example, a"b,c\d becomes "a""b,c\\d" with the outer quotes included, while c\d, which
    // needs no quotes, becomes c\\d.
    for (char c : value) {
        if (c == '\\')
            text += "\\\\";
        else if (c == '"' && quote)
            text += "\"\"";
        else
            text += c;
    }
    if (quote)
        text += '"';
    return text;
}

bool CheckCashTables(platform::TADOConnection& connection)
{
    try {
        bool main = false, prop = false;
        {
            // The inner block ends the query before a CREATE TABLE runs on the same connection.
            platform::TADOQuery query(&connection);
            query.SetSQL("SHOW TABLES");
            query.Open();
            for (; !query.Eof(); query.Next()) {
                // Read by position because MySQL puts the database name into this column's
                // heading. The comparison below is exact, in lower case.
                const std::string name = query.Fields(0).AsString();
                main = main || name == "orvik_main";
                prop = prop || name == "orvik_prop";
            }
        }
        if (!main)
            connection.Execute(kCreateMain);
        if (!prop)
            connection.Execute(kCreateProp);
        return true;
    } catch (const std::exception& e) {
        LogToEnviron(std::string("CheckCashTables error: ") + e.what());
        return false;
    }
}

namespace {

// 1 to 60 days; the refusal logged.
bool CacheDaysInRange(int days)
{
    // Zero and negative numbers both count as not set.
    if (days < 1) {
        LogToEnviron("No cache days set, can not load cache!");
        return false;
    }
    if (days > 60) {
        LogToEnviron("Too much cache days set, can not load cache!");
        return false;
    }
    return true;
}

} // namespace

bool ReloadCache(const std::string& source_connection, const std::string& cache_connection, int days)
{
    // Checked before connecting, so a refused number of days opens no connection. The other
    // overload checks again because it can be called directly.
    if (!CacheDaysInRange(days))
        return false;
    platform::TADOConnection connection;
    connection.LoginPrompt = false;
    try {
        connection.SetConnectionString(source_connection);
        connection.Open();
    } catch (const std::exception& e) {
        LogToEnviron(std::string("Src connection error: ") + e.what());
        return false;
    }
    return ReloadCache(connection, cache_connection, days);
}

bool ReloadCache(platform::TADOConnection& connection, const std::string& cache_connection, int days)
{
    if (!CacheDaysInRange(days))
        return false;

    // Holding the pointer keeps this set of settings alive for the whole call.
    const std::shared_ptr<const cSETTINGS> settings =
        TheEnviron ? TheEnviron->Settings() : std::make_shared<const cSETTINGS>();
    std::string folder = settings->RdbmsTempDir;
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    const std::string main_file = folder + "orvik_main2.csv";
    const std::string prop_file = folder + "orvik_prop2.csv";

    // The whole part of a TDateTime is the day, so floor gives today's midnight. BETWEEN includes
    // both ends: with days = 1 the range is yesterday and today.
    const platform::TDateTime to = std::floor(platform::Now());
    const platform::TDateTime from = to - days;
    // Asked while the source connection is still open; both queries depend on it.
    const bool ms_sql = connection.Engine() == platform::TDbEngine::MsSql;

    // Filled while the files are written and held until the loads, since only then is it known
    // whether the server refuses local files.
    std::vector<cROW> main_rows, prop_rows;
    platform::TADOQuery query(&connection);
    try {
        const auto start = std::chrono::steady_clock::now();
        query.SetSQL(MainQuery(ms_sql));
        query.Parameters().ParamByName("FROMDATE").SetDateTime(from);
        query.Parameters().ParamByName("TODATE").SetDateTime(to);
        if (!QueryToCsv(query, kMainColumns, main_file, main_rows))
            return false;
        LogToEnviron("Query1 elapsed " + std::to_string(Millis(start)));
    } catch (const std::exception& e) {
        LogToEnviron(e.what());
        return false;
    }
    try {
        const auto start = std::chrono::steady_clock::now();
        query.SetSQL(PropQuery(ms_sql));
        query.Parameters().ParamByName("FROMDATE").SetDateTime(from);
        query.Parameters().ParamByName("TODATE").SetDateTime(to);
        if (!QueryToCsv(query, kPropColumns, prop_file, prop_rows))
            return false;
        LogToEnviron("Query2 elapsed " + std::to_string(Millis(start)));
    } catch (const std::exception& e) {
        LogToEnviron(e.what());
        return false;
    }

    platform::TADOConnection cache;
    cache.LoginPrompt = false;
    try {
        connection.Close();
        cache.SetConnectionString(cache_connection);
        cache.Open();
    } catch (const std::exception& e) {
        LogToEnviron(std::string("Dest. connection error: ") + e.what());
        return false;
    }
    // The result is not tested: a table that is still missing makes its TRUNCATE below throw,
    // which is logged and ends the reload.
    CheckCashTables(cache);

    try {
        cache.Execute("TRUNCATE TABLE orvik_prop");
    } catch (const std::exception& e) {
        LogToEnviron(std::string("Execute error: ") + e.what());
        return false;
    }
    auto start = std::chrono::steady_clock::now();
    const bool props = LoadTable(cache, "orvik_prop", kPropColumns, prop_file, prop_rows, "Insert PROP error: ");
    LogToEnviron("Insert PROP elapsed " + std::to_string(Millis(start)));

    try {
        // Runs even when the properties failed to load, ahead of the test of props, so that old
        // documents do not stay beside an incomplete property table.
        cache.Execute("TRUNCATE TABLE orvik_main");
    } catch (const std::exception& e) {
        LogToEnviron(std::string("Execute error: ") + e.what());
        return false;
    }
    if (!props) {
        LogToEnviron("Cache documents not loaded without their properties; the cache is reloaded at the next check");
        return false;
    }
    start = std::chrono::steady_clock::now();
    // The prefix is empty, so a failure is logged as the bare message. The return value rests on
    // this load alone, as failed properties have already returned false.
    const bool main = LoadTable(cache, "orvik_main", kMainColumns, main_file, main_rows, "");
    LogToEnviron("Insert MAIN elapsed " + std::to_string(Millis(start)));
    return main;
}
