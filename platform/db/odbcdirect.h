// ODBC handles used directly, for callers that need the driver's own cursor
// (rows fetched one at a time, the driver's cursor types, refresh of the
// current row set) rather than the ADO-style connection of db.h. Each
// object owns its handle; failures are reported as false, quietly, and the
// driver's messages of the last failure are kept for the caller's log.
//
// Text is code page 1253 on this side: values are read through the
// driver's Unicode calls and converted.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

class TOdbcEnvironment {
public:
    // Allocates an environment set to ODBC 2 behaviour (version attribute
    // 2), as older ODBC clients ask.
    TOdbcEnvironment();
    ~TOdbcEnvironment();
    TOdbcEnvironment(const TOdbcEnvironment&) = delete;
    TOdbcEnvironment& operator=(const TOdbcEnvironment&) = delete;
    bool Valid() const { return handle_ != nullptr; }
    void* Handle() const { return handle_; }

private:
    void* handle_ = nullptr;
};

class TOdbcConnection {
public:
    // A connection handle of the environment (which must outlive it).
    explicit TOdbcConnection(const TOdbcEnvironment& env);
    ~TOdbcConnection();
    TOdbcConnection(const TOdbcConnection&) = delete;
    TOdbcConnection& operator=(const TOdbcConnection&) = delete;
    bool Valid() const { return handle_ != nullptr; }
    void* Handle() const { return handle_; }

    // Connects to a data source name with user and password, or, when the
    // name holds "=", with it as a connection string (user and password
    // added as UID and PWD when given). The login time-out in seconds.
    bool Connect(const std::string& source, const std::string& user, const std::string& password,
                 int login_timeout_s);
    void Disconnect();
    bool Connected() const { return connected_; }
    const std::string& LastError() const { return last_error_; }

private:
    void* handle_ = nullptr;
    bool connected_ = false;
    std::string last_error_;
};

class TOdbcStatement {
public:
    // A statement handle of the connection (which must outlive it); Valid
    // tells whether it could be made.
    explicit TOdbcStatement(const TOdbcConnection& connection);
    ~TOdbcStatement();
    TOdbcStatement(const TOdbcStatement&) = delete;
    TOdbcStatement& operator=(const TOdbcStatement&) = delete;
    bool Valid() const { return handle_ != nullptr; }

    // The statement's cursor type attribute (SQL_ATTR_CURSOR_TYPE).
    bool SetCursorType(unsigned long type);
    // Runs the SQL at once (SQLExecDirect). A statement that changes no
    // rows and returns none (SQL_NO_DATA) counts as run.
    bool ExecDirect(const std::string& sql);
    // Closes an open cursor (harmless without one).
    void CloseCursor();
    // The number of result columns; 0 when the driver cannot tell.
    int ColumnCount();
    // The name and SQL type code of a column (1-based); false when the
    // driver cannot describe it.
    bool DescribeColumn(int column, std::string& name, short& type);
    // Moves to the next row; false at the end or on failure.
    bool Fetch();
    // The column of the current row as text, read whole: true with the
    // value, or with is_null set for NULL; false on failure.
    bool GetText(int column, std::string& value, bool& is_null);
    // Refreshes the current row set (SQLSetPos SQL_REFRESH).
    bool Refresh();
    // Rows the last statement changed; -1 when unknown.
    std::int64_t RowCount();
    const std::string& LastError() const { return last_error_; }

private:
    bool Check(short rc, const char* what);

    void* handle_ = nullptr;
    std::string last_error_;
};

} // namespace platform
