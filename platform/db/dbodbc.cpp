// The database driver of the programs: unixODBC with the MariaDB and
// FreeTDS drivers, through the Unicode (W) calls, so that the drivers see
// UTF-16 and this side 1253 text.
#include "platform/db/dbdriver.h"
#include "platform/db/odbc_private.h"

#include "platform/db/dberror.h"
#include "platform/base/text.h"
#include "platform/base/time.h"

#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <span>

namespace platform {

// The casts between char16_t and SQLWCHAR pointers below rest on this. In a build where SQLWCHAR
// is four bytes wide, every string passed to or read from the driver would be misread, so such a
// build must stop here.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "unixODBC's SQLWCHAR must be UTF-16");

namespace odbc {

// The driver's messages of a failed call, joined; the SQLSTATE and the
// server's error number of the first.
EDatabaseError Diagnostics(SQLSMALLINT type, SQLHANDLE handle, const char* fallback)
{
    std::string message, state;
    long native = 0;
    // Diagnostic records are numbered from 1 and read until the driver has no more, with 20 as the
    // upper limit. They belong to the last call on the handle, so this must run before another
    // call uses the handle or frees it.
    for (SQLSMALLINT i = 1; i <= 20; ++i) {
        SQLWCHAR sqlstate[6] = {};
        SQLWCHAR text[2048];
        SQLINTEGER code = 0;
        SQLSMALLINT length = 0;
        // The buffer size is given here in characters, not bytes, unlike the SQLGetInfoW calls
        // further down.
        const SQLRETURN rc =
            SQLGetDiagRecW(type, handle, i, sqlstate, &code, text, sizeof text / sizeof text[0], &length);
        if (!SQL_SUCCEEDED(rc))
            break;
        // The driver reports the full length of the message even when it had to cut it. A message
        // of 3000 characters leaves 2047 and a terminating zero in the buffer, so the length is
        // brought down to 2047 before the string is built from it.
        if (length > static_cast<SQLSMALLINT>(sizeof text / sizeof text[0]) - 1)
            length = static_cast<SQLSMALLINT>(sizeof text / sizeof text[0]) - 1;
        const std::string line = WideTo1253(std::u16string(reinterpret_cast<char16_t*>(text), length));
        if (i == 1) {
            state = WideTo1253(std::u16string(reinterpret_cast<char16_t*>(sqlstate), 5));
            native = code;
        } else {
            message += "; ";
        }
        message += line;
    }
    // The fallback text shows only when the driver gave no message at all. SQLSTATE is then empty
    // too, unless a record came with an empty text.
    if (message.empty())
        message = fallback;
    return EDatabaseError(message, state, native);
}

// What a column holds, read whole in pieces; false for NULL.
bool GetLong(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT ctype, std::string& out)
{
    out.clear();
    // Text is counted in UTF-16 units of two bytes, binary data in single bytes. The unit decides
    // the room for the terminator and the rounding of a piece.
    const std::size_t unit = ctype == SQL_C_WCHAR ? sizeof(char16_t) : 1;
    // Most values are short: the first piece comes into the stack, and a
    // long value's further pieces into a larger buffer, neither of them
    // cleared first (a result of many short rows read a column at a time).
    char first[1024];
    std::unique_ptr<char[]> large;
    std::span<char> buffer(first, sizeof first);
    // Each SQLGetData call on the same column goes on where the last one stopped. A text of 600
    // characters (1200 bytes) gives 1022 bytes in the first call, with SQL_SUCCESS_WITH_INFO, and
    // the other 178 in the second, with SQL_SUCCESS, which ends the loop.
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc =
            SQLGetData(stmt, column, ctype, buffer.data(), static_cast<SQLLEN>(buffer.size()), &indicator);
        // The column had nothing further to give. What was gathered so far is the value, possibly
        // an empty one, and it is not NULL.
        if (rc == SQL_NO_DATA)
            break;
        if (!SQL_SUCCEEDED(rc))
            throw Diagnostics(SQL_HANDLE_STMT, stmt, "Cannot read a column");
        // NULL leaves out empty, so a caller must look at the return value to tell NULL from an
        // empty string.
        if (indicator == SQL_NULL_DATA)
            return false;
        // What fits the buffer (less the text's terminating zero) came
        // when the value is longer.
        const std::size_t room = buffer.size() - (unit == 2 ? 2 : 0);
        // The indicator holds the bytes that were left before this call, not the bytes copied, and
        // SQL_NO_TOTAL when the driver cannot tell. In both cases of a longer value the buffer is
        // full, so room is what arrived.
        std::size_t got = (indicator == SQL_NO_TOTAL || static_cast<std::size_t>(indicator) > room)
                              ? room
                              : static_cast<std::size_t>(indicator);
        // Keeps a piece from ending in the middle of a UTF-16 unit.
        got -= got % unit;
        out.append(buffer.data(), got);
        if (rc == SQL_SUCCESS)
            break;
        // The switch to the 64 KB buffer happens once, after the first piece proved too small.
        // Later rounds reuse it, so a long value costs one call for about each 64 KB.
        if (!large) {
            constexpr std::size_t kPiece = 65536;
            large = std::make_unique_for_overwrite<char[]>(kPiece);
            buffer = std::span<char>(large.get(), kPiece);
        }
    }
    return true;
}

} // namespace odbc


namespace {

using odbc::Diagnostics;
using odbc::GetLong;

// The ODBC calls take non-const pointers even for text they only read, hence the const_cast. The
// pointer belongs to the string, which must outlive the call, or the whole run when it is bound as
// a parameter.
SQLWCHAR* W(const std::u16string& s)
{
    return reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(s.c_str()));
}

// The one ODBC environment of the process.
SQLHENV Environment()
{
    // Made on the first call, and the language lets only one thread run the initialiser. The
    // result is kept even when it failed: every later call then finds the null handle and throws,
    // without another attempt. The handle is not freed by this code.
    static SQLHENV env = [] {
        SQLHENV h = SQL_NULL_HENV;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h)))
            return SQLHENV(SQL_NULL_HENV);
        // The version must be set before a connection is allocated from the environment. It also
        // selects ODBC 3 behaviour, such as the SQL_TYPE_* date codes that FieldTypeOf expects.
        SQLSetEnvAttr(h, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        return h;
    }();
    if (env == SQL_NULL_HENV)
        throw EDatabaseError("The ODBC driver manager cannot be started");
    return env;
}

// Owns one statement handle and frees it at the end of its scope, also when an exception passes.
// Copying is forbidden because two owners would free the same handle twice.
class cSTMT {
public:
    explicit cSTMT(SQLHDBC dbc)
    {
        // The error is read from the connection, as there is no statement handle yet to ask. The
        // destructor does not run after a throw from here.
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h_)))
            throw Diagnostics(SQL_HANDLE_DBC, dbc, "Cannot allocate a statement");
    }
    ~cSTMT() { SQLFreeHandle(SQL_HANDLE_STMT, h_); }
    cSTMT(const cSTMT&) = delete;
    cSTMT& operator=(const cSTMT&) = delete;
    SQLHSTMT get() const { return h_; }

private:
    SQLHSTMT h_ = SQL_NULL_HSTMT;
};

// Turns a failed call on a statement into an exception. SQL_NO_DATA passes as no error, so callers
// for whom it has a meaning, such as the fetch loop, must test for it themselves, before calling
// this.
void Check(SQLRETURN rc, SQLHSTMT stmt, const char* what)
{
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA)
        throw Diagnostics(SQL_HANDLE_STMT, stmt, what);
}

// A prepared statement as the callers hold it: the base class hides the ODBC handle, and Execute
// casts back to reach it. It lives on the connection that made it and must be destroyed before
// that connection is closed.
class cODBCPREPARED : public TDbPrepared {
public:
    explicit cODBCPREPARED(SQLHDBC dbc) : stmt(dbc) {}
    cSTMT stmt;
};

// The buffers of the parameters of one run; they must stay in place until
// the run is over.
struct cBOUND {
    // The converted UTF-16 text of a Text or Utf8Text value. The driver is given a pointer into
    // it, not a copy.
    std::u16string wide;
    std::string bytes;
    SQLBIGINT integer = 0;
    SQLINTEGER small = 0;
    double number = 0;
    SQL_TIMESTAMP_STRUCT stamp{};
    // Length in bytes of a text or binary value, or SQL_NULL_DATA. The driver reads it when the
    // statement runs, not when it is bound, so it must live as long as the data.
    SQLLEN indicator = 0;
};

// Binds one value to each "?" in order, converting it into its own element of bound. The caller
// must leave bound untouched until the statement has run, since the driver keeps the addresses
// taken here.
void BindParameters(SQLHSTMT stmt, const std::vector<TDbValue>& values, std::vector<cBOUND>& bound)
{
    bound.clear();
    // Sized once before the first address is taken. Growing the vector inside the loop would move
    // the elements and leave the driver with pointers to the old ones.
    bound.resize(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const TDbValue& v = values[i];
        cBOUND& b = bound[i];
        // ODBC counts parameters from 1, the vector from 0.
        const auto number = static_cast<SQLUSMALLINT>(i + 1);
        SQLRETURN rc = SQL_SUCCESS;
        switch (v.kind) {
        case TDbValue::Null: {
            // A NULL has no data but still needs a type, because a server may refuse a NULL whose
            // type does not convert to the column's. null_type chooses it; a kind not listed below
            // goes as text.
            b.indicator = SQL_NULL_DATA;
            SQLSMALLINT ctype = SQL_C_WCHAR, sqltype = SQL_WVARCHAR;
            if (v.null_type == ftBlob) {
                ctype = SQL_C_BINARY;
                sqltype = SQL_VARBINARY;
            } else if (v.null_type == ftInteger || v.null_type == ftLargeint) {
                ctype = SQL_C_SLONG;
                sqltype = SQL_INTEGER;
            } else if (v.null_type == ftFloat) {
                ctype = SQL_C_DOUBLE;
                sqltype = SQL_DOUBLE;
            } else if (v.null_type == ftDateTime) {
                ctype = SQL_C_TYPE_TIMESTAMP;
                sqltype = SQL_TYPE_TIMESTAMP;
            }
            rc = SQLBindParameter(stmt, number, SQL_PARAM_INPUT, ctype, sqltype, 1, 0, nullptr, 0, &b.indicator);
            break;
        }
        case TDbValue::Integer:
            // The narrow type is used whenever the value fits: 5 goes as INTEGER, 3000000000 as
            // BIGINT. The value is copied to the field of the matching C type, as the driver reads
            // exactly that many bytes from the address.
            if (v.integer >= INT32_MIN && v.integer <= INT32_MAX) {
                b.small = static_cast<SQLINTEGER>(v.integer);
                rc = SQLBindParameter(stmt, number, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 10, 0, &b.small,
                                      0, nullptr);
            } else {
                b.integer = v.integer;
                rc = SQLBindParameter(stmt, number, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 19, 0,
                                      &b.integer, 0, nullptr);
            }
            break;
        case TDbValue::Float:
            b.number = v.number;
            rc = SQLBindParameter(stmt, number, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &b.number, 0,
                                  nullptr);
            break;
        case TDbValue::DateTime: {
            SYSTEMTIME st;
            // A value that is no calendar date stops the run here, with the parameter's number
            // counted from 1, before the statement reaches the server.
            if (!DateTimeToSystemTime(v.number, st))
                throw EDatabaseError("Date and time out of range in parameter " + std::to_string(number));
            b.stamp.year = static_cast<SQLSMALLINT>(st.wYear);
            b.stamp.month = st.wMonth;
            b.stamp.day = st.wDay;
            b.stamp.hour = st.wHour;
            b.stamp.minute = st.wMinute;
            b.stamp.second = st.wSecond;
            // ODBC counts the fraction in nanoseconds: 250 milliseconds become 250000000. The size
            // 23 and scale 3 below describe a timestamp with three decimals, "yyyy-mm-dd
            // hh:mm:ss.fff".
            b.stamp.fraction = static_cast<SQLUINTEGER>(st.wMilliseconds) * 1000000u;
            rc = SQLBindParameter(stmt, number, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3,
                                  &b.stamp, sizeof b.stamp, nullptr);
            break;
        }
        case TDbValue::Text:
        case TDbValue::Utf8Text: {
            // Both kinds reach the driver as UTF-16; they differ only in the encoding that v.text
            // is read from.
            b.wide = v.kind == TDbValue::Text ? WideFrom1253(v.text) : WideFromUtf8(v.text);
            b.indicator = static_cast<SQLLEN>(b.wide.size() * sizeof(char16_t));
            // The declared size is at least 1, since a size of 0 may be refused. The indicator
            // stays 0, so an empty string is still sent as empty. Above 4000 characters, the limit
            // of a plain nvarchar on MS SQL Server, the value goes as a long type.
            const SQLULEN chars = b.wide.empty() ? 1 : b.wide.size();
            rc = SQLBindParameter(stmt, number, SQL_PARAM_INPUT, SQL_C_WCHAR,
                                  chars > 4000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR, chars, 0, W(b.wide),
                                  b.indicator, &b.indicator);
            break;
        }
        case TDbValue::Bytes: {
            b.bytes = v.text;
            b.indicator = static_cast<SQLLEN>(b.bytes.size());
            // The same rule as for text, in bytes: size 1 is declared for an empty value, and a
            // long type is used above 8000 bytes, the limit of a plain varbinary on MS SQL Server.
            const SQLULEN size = b.bytes.empty() ? 1 : b.bytes.size();
            rc = SQLBindParameter(stmt, number, SQL_PARAM_INPUT, SQL_C_BINARY,
                                  size > 8000 ? SQL_LONGVARBINARY : SQL_VARBINARY, size, 0, b.bytes.data(),
                                  b.indicator, &b.indicator);
            break;
        }
        }
        if (!SQL_SUCCEEDED(rc))
            throw Diagnostics(SQL_HANDLE_STMT, stmt, "Cannot bind a parameter");
    }
}

// Maps a column's SQL type to the field type that callers see, which in turn decides how
// ReadColumn fetches it. Types not listed, character types among them, become ftString and are
// read as text.
TFieldType FieldTypeOf(SQLSMALLINT sqltype, SQLULEN size, SQLSMALLINT digits)
{
    switch (sqltype) {
    case SQL_BIT:
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
        return ftInteger;
    case SQL_BIGINT:
        return ftLargeint;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
        // A decimal without fraction fits a 64-bit integer up to 18 digits. DECIMAL(10,0) becomes
        // ftLargeint; DECIMAL(10,2) and DECIMAL(20,0) become ftFloat, where digits beyond a
        // double's precision are rounded.
        return digits == 0 && size <= 18 ? ftLargeint : ftFloat;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return ftFloat;
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TYPE_TIMESTAMP:
    case SQL_DATETIME:
        return ftDateTime;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        return ftBlob;
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR:
        return ftMemo;
    default:
        return ftString;
    }
}

// Reads a long column in pieces; false for NULL.
TDbValue ReadColumn(SQLHSTMT stmt, SQLUSMALLINT column, TFieldType type, SQLSMALLINT sqltype)
{
    SQLLEN indicator = 0;
    switch (type) {
    case ftInteger:
    case ftLargeint: {
        SQLBIGINT n = 0;
        // Integers of every width are fetched as 64 bits and converted by the driver, so one path
        // serves both types. The indicator is looked at only after Check, since a failed call need
        // not set it.
        Check(SQLGetData(stmt, column, SQL_C_SBIGINT, &n, 0, &indicator), stmt, "Cannot read a column");
        return indicator == SQL_NULL_DATA ? TDbValue::MakeNull(type) : TDbValue::MakeInteger(n);
    }
    case ftFloat: {
        double d = 0;
        Check(SQLGetData(stmt, column, SQL_C_DOUBLE, &d, 0, &indicator), stmt, "Cannot read a column");
        return indicator == SQL_NULL_DATA ? TDbValue::MakeNull(type) : TDbValue::MakeFloat(d);
    }
    case ftDateTime: {
        if (sqltype == SQL_TYPE_TIME) {
            SQL_TIME_STRUCT t{};
            Check(SQLGetData(stmt, column, SQL_C_TYPE_TIME, &t, sizeof t, &indicator), stmt,
                  "Cannot read a column");
            if (indicator == SQL_NULL_DATA)
                return TDbValue::MakeNull(type);
            // A time alone becomes the fraction of a day, without a date part: 06:30:00 is 23400 /
            // 86400, about 0.2708.
            return TDbValue::MakeDateTime((t.hour * 3600.0 + t.minute * 60.0 + t.second) / 86400.0);
        }
        SQL_TIMESTAMP_STRUCT ts{};
        // A DATE column takes this way too; the driver fills the time with zeros in the
        // conversion.
        Check(SQLGetData(stmt, column, SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts, &indicator), stmt,
              "Cannot read a column");
        if (indicator == SQL_NULL_DATA)
            return TDbValue::MakeNull(type);
        SYSTEMTIME st;
        st.wYear = static_cast<WORD>(ts.year);
        st.wMonth = ts.month;
        st.wDay = ts.day;
        st.wHour = ts.hour;
        st.wMinute = ts.minute;
        st.wSecond = ts.second;
        // Nanoseconds back to milliseconds, the reverse of BindParameters. Finer digits are cut
        // off, not rounded: 1999999 gives 1.
        st.wMilliseconds = static_cast<WORD>(ts.fraction / 1000000u);
        TDateTime dt = 0;
        if (!SystemTimeToDateTime(st, dt))
            dt = 0; // a zero date of MySQL
        return TDbValue::MakeDateTime(dt);
    }
    case ftBlob: {
        std::string bytes;
        if (!GetLong(stmt, column, SQL_C_BINARY, bytes))
            return TDbValue::MakeNull(type);
        return TDbValue::MakeBytes(std::move(bytes));
    }
    default: {
        std::string raw;
        if (!GetLong(stmt, column, SQL_C_WCHAR, raw))
            return TDbValue::MakeNull(type);
        // GetLong returns UTF-16 as raw bytes, and their count is even because it keeps to whole
        // units. They are copied into a char16_t string instead of being read through a cast
        // pointer, as a char buffer need not be aligned for it.
        std::u16string wide(raw.size() / 2, u'\0');
        std::memcpy(wide.data(), raw.data(), wide.size() * 2);
        return TDbValue::MakeText(WideTo1253(wide));
    }
    }
}

// Reads the whole current result set into memory, the column descriptions first and then the rows.
// Whatever the result held before is dropped.
void FetchAll(SQLHSTMT stmt, SQLSMALLINT count, TDbResult& result)
{
    // Set before a row is read, so a query that finds nothing still counts as having a result set.
    // Collect uses the same flag to keep only the first one.
    result.has_rows = true;
    result.columns.clear();
    result.rows.clear();
    std::vector<SQLSMALLINT> sqltypes;
    for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(count); ++c) {
        SQLWCHAR name[256];
        SQLSMALLINT length = 0, sqltype = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        Check(SQLDescribeColW(stmt, c, name, 256, &length, &sqltype, &size, &digits, &nullable), stmt,
              "Cannot describe a column");
        // The driver reports the full length of a name even when it was cut to the 256 units of
        // the buffer, one of them the terminating zero.
        if (length > 255)
            length = 255;
        TDbColumn column;
        column.name = WideTo1253(std::u16string(reinterpret_cast<char16_t*>(name), length));
        column.type = FieldTypeOf(sqltype, size, digits);
        result.columns.push_back(std::move(column));
        // The SQL type is kept beside the field type because ftDateTime covers several: ReadColumn
        // must know a TIME column to fetch it differently.
        sqltypes.push_back(sqltype);
    }
    for (;;) {
        const SQLRETURN rc = SQLFetch(stmt);
        if (rc == SQL_NO_DATA)
            break;
        Check(rc, stmt, "Cannot fetch a row");
        std::vector<TDbValue> row;
        row.reserve(result.columns.size());
        // Columns are read from left to right, as many drivers allow SQLGetData only in ascending
        // order and only once per column.
        for (std::size_t c = 0; c < result.columns.size(); ++c)
            row.push_back(ReadColumn(stmt, static_cast<SQLUSMALLINT>(c + 1), result.columns[c].type, sqltypes[c]));
        result.rows.push_back(std::move(row));
    }
}

// Walks every result of a run: the first result set is kept when asked
// for, counts are taken, and errors of later statements of a batch show.
// Without more_results only the first result is read (the rest goes with
// the statement's cursor).
void Collect(SQLHSTMT stmt, bool want_rows, bool more_results, TDbResult& result)
{
    for (;;) {
        SQLSMALLINT columns = 0;
        // Zero columns mean that the statement gave no result set, as with an INSERT or UPDATE;
        // then its row count is taken instead.
        Check(SQLNumResultCols(stmt, &columns), stmt, "Cannot read the result");
        if (columns > 0) {
            // A result set that is not wanted, or comes after the first, is left unread;
            // SQLMoreResults discards it.
            if (want_rows && !result.has_rows)
                FetchAll(stmt, columns, result);
        } else {
            SQLLEN count = -1;
            // A negative rows_affected means that no count has come yet, so the first count
            // replaces it and later ones are added: a batch that changes 3 and then 2 rows gives
            // 5. A driver's -1, for an unknown count, is skipped.
            if (SQL_SUCCEEDED(SQLRowCount(stmt, &count)) && count >= 0)
                result.rows_affected = result.rows_affected < 0 ? count : result.rows_affected + count;
        }
        if (!more_results)
            break;
        const SQLRETURN more = SQLMoreResults(stmt);
        if (more == SQL_NO_DATA)
            break;
        Check(more, stmt, "Cannot read the next result");
    }
}

// Sets the limit, in seconds, for runs of this statement. Zero means no limit in ODBC, and a
// negative value is taken as zero.
void SetTimeout(SQLHSTMT stmt, int seconds)
{
    // A driver that cannot keep a time-out says so with a warning; the
    // statement runs all the same.
    SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT,
                   reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(seconds < 0 ? 0 : seconds)), 0);
}

// One connection to one database. It is meant to be used from one thread at a time, except for
// Cancel, which takes running_lock_ to reach a statement running in another thread. The connection
// handle is null while there is no connection.
class cODBCDRIVER : public TDbDriver {
public:
    ~cODBCDRIVER() override { Disconnect(); }

    void Connect(const std::string& stored, int login_timeout) override
    {
        // An earlier connection is closed first, so a failed Connect leaves the driver
        // disconnected and not on the old database.
        Disconnect();
        TOdbcTarget target = TranslateConnectionString(stored);
        SQLHDBC dbc = SQL_NULL_HDBC;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, Environment(), &dbc)))
            throw EDatabaseError("Cannot allocate a connection");
        // A time-out written in the connection string wins over the caller's. If both are
        // negative, the driver's own default applies. It must be set before connecting, as it has
        // no effect later.
        const int timeout = target.login_timeout >= 0 ? target.login_timeout : login_timeout;
        if (timeout >= 0)
            SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(timeout)),
                              0);
        // MariaDB's driver leaves the login time-out to its own option,
        // which also limits the wait for the server's greeting.
        if (target.engine == TDbEngine::MySql && timeout > 0) {
            bool has = false;
            for (const auto& item : ParseConnectionString(target.connect))
                has = has || AnsiSameText(item.key, "CONN_TIMEOUT");
            // An option already present in the string is left as it is, so nothing is given twice.
            if (!has)
                target.connect += "CONN_TIMEOUT=" + std::to_string(timeout) + ";";
        }
        const std::u16string wide = WideFrom1253(target.connect);
        SQLSMALLINT out_length = 0;
        const SQLRETURN rc = SQLDriverConnectW(dbc, nullptr, W(wide), static_cast<SQLSMALLINT>(wide.size()), nullptr,
                                               0, &out_length, SQL_DRIVER_NOPROMPT);
        if (!SQL_SUCCEEDED(rc)) {
            // The messages are copied before the handle is freed, since they are gone with it.
            const EDatabaseError error = Diagnostics(SQL_HANDLE_DBC, dbc, "Cannot connect");
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
            // Which form of string it was, and what the driver got of it,
            // tell an operator where to look; the password stays out.
            throw EDatabaseError(std::string(error.what()) + " (" + target.form +
                                     ", given to ODBC as " + MaskConnectionString(target.connect) + ")",
                                 error.SqlState(), error.NativeError());
        }
        // The handle becomes a member only after the connection stands, so Connected() does not
        // report one that failed. The new server session knows nothing of limits set on an earlier
        // one, hence the two resets.
        dbc_ = dbc;
        session_limit_ = -1;
        statement_limit_known_ = true;
        // Read committed, as ADO's connections run: a transaction sees what
        // others committed since its last statement.
        SQLSetConnectAttr(dbc_, SQL_ATTR_TXN_ISOLATION, reinterpret_cast<SQLPOINTER>(SQL_TXN_READ_COMMITTED), 0);
        engine_ = target.engine;
        // The string did not tell the engine, so the server's product name does. A name that
        // matches neither leaves the engine Unknown, and the handling special to MySql stays off.
        if (engine_ == TDbEngine::Unknown) {
            SQLWCHAR name[128] = {};
            SQLSMALLINT length = 0;
            if (SQL_SUCCEEDED(SQLGetInfoW(dbc_, SQL_DBMS_NAME, name, sizeof name, &length))) {
                const std::string dbms =
                    AnsiUpperCase(WideTo1253(std::u16string(reinterpret_cast<char16_t*>(name))));
                if (dbms.find("MYSQL") != std::string::npos || dbms.find("MARIADB") != std::string::npos)
                    engine_ = TDbEngine::MySql;
                else if (dbms.find("SQL SERVER") != std::string::npos)
                    engine_ = TDbEngine::MsSql;
            }
        }
    }

    // May be called repeatedly; without a connection it does nothing. Only the handle is cleared,
    // so Engine() goes on reporting the last engine. Statements of the connection must be
    // destroyed before this.
    void Disconnect() override
    {
        if (dbc_ == SQL_NULL_HDBC)
            return;
        SQLDisconnect(dbc_);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        dbc_ = SQL_NULL_HDBC;
    }

    bool Connected() const override { return dbc_ != SQL_NULL_HDBC; }
    TDbEngine Engine() const override { return engine_; }

    // ODBC has no call to begin a transaction: with autocommit off, the next statement starts one.
    // Commit and rollback end it and then turn autocommit on again, so that later statements stand
    // alone.
    void Transaction(TDbTransaction step) override
    {
        if (step == TDbTransaction::Begin) {
            if (!SQL_SUCCEEDED(SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT,
                                                 reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0)))
                throw Diagnostics(SQL_HANDLE_DBC, dbc_, "Cannot begin a transaction");
            return;
        }
        const SQLRETURN rc =
            SQLEndTran(SQL_HANDLE_DBC, dbc_, step == TDbTransaction::Commit ? SQL_COMMIT : SQL_ROLLBACK);
        EDatabaseError error("");
        const bool failed = !SQL_SUCCEEDED(rc);
        // The error is taken before autocommit is set, because that call on the same handle
        // replaces the diagnostics. It is thrown only afterwards, so a failed commit also passes
        // through the switch.
        if (failed)
            error = Diagnostics(SQL_HANDLE_DBC, dbc_,
                                step == TDbTransaction::Commit ? "Cannot commit" : "Cannot roll back");
        SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
        if (failed)
            throw error;
    }

    std::vector<std::string> TableNames(bool system_tables) override
    {
        // The tables of the connection's own database, not of every
        // database the login may see.
        SQLWCHAR catalog[256] = {};
        SQLINTEGER catalog_length = 0;
        std::u16string current;
        // If the driver does not name the current database, current stays empty and the search
        // below is not limited to one.
        if (SQL_SUCCEEDED(SQLGetConnectAttrW(dbc_, SQL_ATTR_CURRENT_CATALOG, catalog, sizeof catalog - sizeof catalog[0],
                                             &catalog_length)))
            current = std::u16string(reinterpret_cast<char16_t*>(catalog));
        cSTMT stmt(dbc_);
        std::u16string all = u"%";
        std::u16string types = system_tables ? u"TABLE,VIEW,SYSTEM TABLE" : u"TABLE,VIEW";
        Check(SQLTablesW(stmt.get(), current.empty() ? nullptr : W(current), current.empty() ? 0 : SQL_NTS, nullptr, 0,
                         W(all), SQL_NTS, W(types), SQL_NTS),
              stmt.get(),
              "Cannot list the tables");
        TDbResult result;
        SQLSMALLINT columns = 0;
        Check(SQLNumResultCols(stmt.get(), &columns), stmt.get(), "Cannot list the tables");
        FetchAll(stmt.get(), columns, result);
        std::vector<std::string> names;
        // The third column of the SQLTables result is the table's name. Rows whose name is NULL or
        // not text are passed over.
        for (const auto& row : result.rows)
            if (row.size() >= 3 && row[2].kind == TDbValue::Text)
                names.push_back(row[2].text);
        return names;
    }

    // Prepares the statement for repeated runs. The caller owns the result and hands it back to
    // Execute with a request that carries the values. If preparing fails, the handle is freed as
    // the exception leaves.
    std::unique_ptr<TDbPrepared> Prepare(const TDbRequest& request) override
    {
        auto prepared = std::make_unique<cODBCPREPARED>(dbc_);
        const std::u16string sql = WideFrom1253(request.sent);
        Check(SQLPrepareW(prepared->stmt.get(), W(sql), static_cast<SQLINTEGER>(sql.size())), prepared->stmt.get(),
              "Cannot prepare the statement");
        return prepared;
    }

    void Execute(const TDbRequest& request, TDbPrepared* prepared, TDbResult& result) override
    {
        std::unique_ptr<cSTMT> own;
        SQLHSTMT stmt;
        if (prepared) {
            // The cast is unchecked: prepared must come from Prepare of this driver class.
            stmt = static_cast<cODBCPREPARED*>(prepared)->stmt.get();
        } else {
            own = std::make_unique<cSTMT>(dbc_);
            stmt = own->get();
        }
        // Whatever happens, a prepared statement is ready for its next run.
        struct cRESET {
            SQLHSTMT stmt;
            ~cRESET()
            {
                SQLFreeStmt(stmt, SQL_CLOSE);
                SQLFreeStmt(stmt, SQL_RESET_PARAMS);
            }
        } reset{stmt};
        // Declared after own, reset is destroyed before it, so the cursor is closed while the
        // handle still exists. Closing the cursor also discards results that Collect left unread.
        SetTimeout(stmt, request.timeout);
        // Runs on a statement of its own, before the caller's statement starts, so it does not
        // disturb the parameters or the cursor of stmt.
        LimitStatementTime(request.timeout);
        std::vector<cBOUND> bound;
        BindParameters(stmt, request.values, bound);
        SQLRETURN rc;
        {
            // Known to Cancel while the server runs it. A Cancel that
            // comes as the run ends holds this lock while it acts, so the
            // statement is not used meanwhile.
            struct cRUNNING {
                cODBCDRIVER& driver;
                cRUNNING(cODBCDRIVER& d, SQLHSTMT stmt) : driver(d)
                {
                    std::lock_guard<std::mutex> hold(driver.running_lock_);
                    driver.running_ = stmt;
                }
                ~cRUNNING()
                {
                    std::lock_guard<std::mutex> hold(driver.running_lock_);
                    driver.running_ = SQL_NULL_HSTMT;
                }
            } running{*this, stmt};
            if (prepared) {
                // The text was fixed by Prepare; request.sent is not sent again here and serves
                // only for the test for ";" below.
                rc = SQLExecute(stmt);
            } else {
                const std::u16string sql = WideFrom1253(request.sent);
                rc = SQLExecDirectW(stmt, W(sql), static_cast<SQLINTEGER>(sql.size()));
            }
        }
        // ODBC 3 answers this way when an UPDATE or DELETE finds no row. It is a success with a
        // count of 0, and there is nothing to collect.
        if (rc == SQL_NO_DATA) {
            result.rows_affected = 0;
            return;
        }
        Check(rc, stmt, "Cannot run the statement");
        // MariaDB's driver (3.1) crashes when asked for the next result of
        // a statement that holds a ";" the server took as part of one
        // statement (a trigger's body). MySQL connections run one statement
        // at a time, so such a statement has no further result to show.
        const bool more = !(engine_ == TDbEngine::MySql && request.sent.find(';') != std::string::npos);
        Collect(stmt, request.want_rows, more, result);
    }

    void Cancel() override
    {
        // The MariaDB driver stops a statement that runs in another
        // thread with KILL QUERY on a connection of its own; FreeTDS sends
        // the server an attention.
        std::lock_guard<std::mutex> hold(running_lock_);
        // Without a running statement this does nothing. Execute clears running_ before it
        // collects the results, so a cancel reaches the statement only while the execute call
        // itself is under way.
        if (running_ != SQL_NULL_HSTMT)
            SQLCancel(running_);
    }

    std::vector<std::pair<std::string, TDbValue>> Properties() override
    {
        std::vector<std::pair<std::string, TDbValue>> props;
        if (dbc_ == SQL_NULL_HDBC)
            return props;
        // Adds one text property, and leaves it out when the driver does not answer. The length
        // comes in bytes, so it is halved, and 511 characters are the most that the buffer holds
        // beside its terminating zero.
        auto text = [&](const char* name, SQLUSMALLINT info) {
            SQLWCHAR buffer[512];
            SQLSMALLINT length = 0;
            if (SQL_SUCCEEDED(SQLGetInfoW(dbc_, info, buffer, sizeof buffer, &length))) {
                const std::size_t chars = std::min<std::size_t>(static_cast<std::size_t>(length) / 2, 511);
                props.emplace_back(name, TDbValue::MakeText(WideTo1253(
                                             std::u16string(reinterpret_cast<char16_t*>(buffer), chars))));
            }
        };
        text("DBMS Name", SQL_DBMS_NAME);
        text("DBMS Version", SQL_DBMS_VER);
        text("Data Source Name", SQL_DATA_SOURCE_NAME);
        text("Current Catalog", SQL_DATABASE_NAME);
        text("User Name", SQL_USER_NAME);
        text("Driver Name", SQL_DRIVER_NAME);
        // ODBC's transaction capability in OLE DB's terms (DBPROPVAL_TC_*),
        // as the ODBC provider of ADO reports it.
        SQLUSMALLINT capable = SQL_TC_NONE;
        if (SQL_SUCCEEDED(SQLGetInfoW(dbc_, SQL_TXN_CAPABLE, &capable, sizeof capable, nullptr))) {
            std::int64_t tc = 0;
            switch (capable) {
            case SQL_TC_DML: tc = 1; break;
            case SQL_TC_DDL_COMMIT: tc = 2; break;
            case SQL_TC_DDL_IGNORE: tc = 4; break;
            case SQL_TC_ALL: tc = 8; break;
            default: tc = 0; break;
            }
            props.emplace_back("Transaction DDL", TDbValue::MakeInteger(tc));
        }
        return props;
    }

private:
    // MariaDB's driver does not keep the statement time-out; the server
    // does, through the session's max_statement_time (seconds, 0: none),
    // set when a statement needs another limit than the last one. A MySQL
    // server that does not know the variable runs without a limit.
    void LimitStatementTime(int seconds)
    {
        if (engine_ != TDbEngine::MySql || !statement_limit_known_)
            return;
        // Brought to the same form as SetTimeout uses, so that -1 and 0 are one limit and do not
        // cause a SET each time the caller changes between them.
        if (seconds < 0)
            seconds = 0;
        // Saves a round trip to the server: two runs with a limit of 30 send one SET. After
        // Connect the member is -1, which no limit here equals, so the first run sends its limit
        // even when that is 0.
        if (seconds == session_limit_)
            return;
        cSTMT stmt(dbc_);
        const std::u16string sql = WideFrom1253("SET SESSION max_statement_time=" + std::to_string(seconds));
        if (SQL_SUCCEEDED(SQLExecDirectW(stmt.get(), W(sql), static_cast<SQLINTEGER>(sql.size()))))
            session_limit_ = seconds;
        else
            statement_limit_known_ = false;
    }

    SQLHDBC dbc_ = SQL_NULL_HDBC;
    // Guards running_ alone. It is held while Cancel calls the driver, which makes the end of a
    // run wait until the cancel has returned.
    std::mutex running_lock_;
    SQLHSTMT running_ = SQL_NULL_HSTMT; // the statement in Execute now
    TDbEngine engine_ = TDbEngine::Unknown;
    int session_limit_ = -1;
    bool statement_limit_known_ = true;
};

} // namespace

// The driver comes without a connection; Connect must succeed before statements are prepared or
// run.
std::unique_ptr<TDbDriver> MakeOdbcDriver()
{
    return std::make_unique<cODBCDRIVER>();
}

} // namespace platform
