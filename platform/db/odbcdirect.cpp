/*
 * Wraps the three ODBC handle levels, environment, connection and statement, in objects that free
 * their handle when destroyed. Each level is made from the one above, and when that is not usable
 * the handle stays null and later calls report failure instead of reaching ODBC. Text goes out
 * through Wide as UTF-16 and comes back through WideTo1253. Failed connects and failed statement
 * calls that pass through Check leave the driver's message in last_error_. Destroy the objects in
 * the order statement, connection, environment.
 */
#include "platform/db/odbcdirect.h"

#include "platform/base/text.h"
#include "platform/db/odbc_private.h"

#include <sql.h>
#include <sqlext.h>

namespace platform {

namespace {

std::u16string Wide(const std::string& text)
{
    return WideFrom1253(text);
}

// The pointer leads into the string's own buffer, so the string must be a named variable that
// lives until the ODBC call returns. The cast relies on SQLWCHAR being two bytes wide, like
// char16_t.
SQLWCHAR* W(std::u16string& s)
{
    return reinterpret_cast<SQLWCHAR*>(s.data());
}

std::string DiagnosticText(SQLSMALLINT type, SQLHANDLE handle, const char* what)
{
    return odbc::Diagnostics(type, handle, what).what();
}

} // namespace

TOdbcEnvironment::TOdbcEnvironment()
{
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        return;
    // ODBC wants the version set before a connection handle is allocated. If that fails, the
    // handle is freed and handle_ stays null, so Valid tells of it.
    if (!SQL_SUCCEEDED(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC2), 0))) {
        SQLFreeHandle(SQL_HANDLE_ENV, env);
        return;
    }
    handle_ = env;
}

TOdbcEnvironment::~TOdbcEnvironment()
{
    if (handle_)
        SQLFreeHandle(SQL_HANDLE_ENV, handle_);
}

TOdbcConnection::TOdbcConnection(const TOdbcEnvironment& env)
{
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (env.Valid() && SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env.Handle(), &dbc)))
        handle_ = dbc;
}

TOdbcConnection::~TOdbcConnection()
{
    // ODBC refuses to free a connection handle that is still connected, so the disconnect comes
    // first.
    Disconnect();
    if (handle_)
        SQLFreeHandle(SQL_HANDLE_DBC, handle_);
}

bool TOdbcConnection::Connect(const std::string& source, const std::string& user, const std::string& password,
                              int login_timeout_s)
{
    // The handle is used again for a new connect, which ODBC accepts only when the old connection
    // has ended.
    Disconnect();
    if (!handle_)
        return false;
    // Has to precede the connect call, since the limit applies to the login itself.
    SQLSetConnectAttr(handle_, SQL_ATTR_LOGIN_TIMEOUT,
                      reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(login_timeout_s)), 0);
    SQLRETURN rc;
    // "orvik" is taken as a data source name, "DSN=orvik" as a connection string that becomes
    // "DSN=orvik;" before any user or password is added.
    if (source.find('=') != std::string::npos) {
        std::string text = source;
        if (!text.empty() && text.back() != ';')
            text += ';';
        if (!user.empty())
            text += "UID=" + user + ";";
        if (!password.empty())
            text += "PWD={" + password + "};";
        std::u16string w = Wide(text);
        SQLWCHAR out[1024];
        SQLSMALLINT out_length = 0;
        rc = SQLDriverConnectW(handle_, nullptr, W(w), SQL_NTS, out, 1024, &out_length, SQL_DRIVER_NOPROMPT);
    } else {
        std::u16string s = Wide(source), u = Wide(user), p = Wide(password);
        rc = SQLConnectW(handle_, W(s), SQL_NTS, W(u), SQL_NTS, W(p), SQL_NTS);
    }
    connected_ = SQL_SUCCEEDED(rc);
    // The driver's words never carry the password we sent.
    last_error_ = connected_ ? std::string() : DiagnosticText(SQL_HANDLE_DBC, handle_, "Cannot connect");
    return connected_;
}

void TOdbcConnection::Disconnect()
{
    if (connected_)
        SQLDisconnect(handle_);
    connected_ = false;
}

TOdbcStatement::TOdbcStatement(const TOdbcConnection& connection)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (connection.Connected() && SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection.Handle(), &stmt)))
        handle_ = stmt;
}

TOdbcStatement::~TOdbcStatement()
{
    if (handle_)
        SQLFreeHandle(SQL_HANDLE_STMT, handle_);
}

bool TOdbcStatement::Check(short rc, const char* what)
{
    if (SQL_SUCCEEDED(rc))
        return true;
    last_error_ = DiagnosticText(SQL_HANDLE_STMT, handle_, what);
    return false;
}

bool TOdbcStatement::SetCursorType(unsigned long type)
{
    return handle_ &&
           Check(SQLSetStmtAttr(handle_, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(type)), 0),
                 "Cannot set the cursor type");
}

bool TOdbcStatement::ExecDirect(const std::string& sql)
{
    if (!handle_)
        return false;
    std::u16string w = Wide(sql);
    const SQLRETURN rc = SQLExecDirectW(handle_, W(w), SQL_NTS);
    // SQL_SUCCEEDED does not cover SQL_NO_DATA, so it is tested before Check would record it as an
    // error.
    return rc == SQL_NO_DATA || Check(rc, "Cannot run the statement");
}

void TOdbcStatement::CloseCursor()
{
    // SQL_CLOSE ends the cursor but keeps the handle, so the statement can run again.
    if (handle_)
        SQLFreeStmt(handle_, SQL_CLOSE);
}

int TOdbcStatement::ColumnCount()
{
    SQLSMALLINT count = 0;
    if (!handle_ || !SQL_SUCCEEDED(SQLNumResultCols(handle_, &count)))
        return 0;
    return count;
}

bool TOdbcStatement::DescribeColumn(int column, std::string& name, short& type)
{
    if (!handle_)
        return false;
    SQLWCHAR buffer[256];
    SQLSMALLINT length = 0, sqltype = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    if (!Check(SQLDescribeColW(handle_, static_cast<SQLUSMALLINT>(column), buffer, 256, &length, &sqltype, &size,
                               &digits, &nullable),
               "Cannot describe a column"))
        return false;
    // For a name cut to fit, the driver reports the full length: 300 characters give 300, while
    // the buffer holds 255 and a terminating zero. Without the limit the copy would read past the
    // buffer.
    if (length > 255)
        length = 255;
    name = WideTo1253(std::u16string(reinterpret_cast<char16_t*>(buffer), static_cast<std::size_t>(length)));
    type = sqltype;
    return true;
}

bool TOdbcStatement::Fetch()
{
    return handle_ && SQL_SUCCEEDED(SQLFetch(handle_));
}

bool TOdbcStatement::GetText(int column, std::string& value, bool& is_null)
{
    value.clear();
    is_null = false;
    if (!handle_)
        return false;
    // GetLong reports failure by throwing; here that becomes false with the message kept, as in
    // the other methods.
    try {
        std::string bytes;
        if (!odbc::GetLong(handle_, static_cast<SQLUSMALLINT>(column), SQL_C_WCHAR, bytes)) {
            is_null = true;
            return true;
        }
        // Two bytes make one UTF-16 unit, so 6 bytes become a string of 3 units.
        value = WideTo1253(std::u16string(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2));
        return true;
    } catch (const EDatabaseError& e) {
        last_error_ = e.what();
        return false;
    }
}

bool TOdbcStatement::Refresh()
{
    return handle_ && Check(SQLSetPos(handle_, 1, SQL_REFRESH, SQL_LOCK_NO_CHANGE), "Cannot refresh the rows");
}

std::int64_t TOdbcStatement::RowCount()
{
    // Stays -1, the sign for unknown, unless the driver fills it in.
    SQLLEN count = -1;
    if (!handle_ || !SQL_SUCCEEDED(SQLRowCount(handle_, &count)))
        return -1;
    return count;
}

} // namespace platform
