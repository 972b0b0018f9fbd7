// Database access in the manner of the class library's ADO components,
// over unixODBC: MySQL/MariaDB through the MariaDB ODBC driver, MS SQL
// Server through FreeTDS.
//
// - TADOConnection: one connection from a stored ADO connection string
//   (platform/dbconnstr.h translates it), no login prompt, connect and
//   command time-outs, transactions, the list of tables.
// - TADOQuery: one statement with named ":NAME" parameters, run as a
//   command (ExecSQL, rows affected) or as a query (Open, then the rows one
//   by one with fields by name). It stands for ADO's command, query and
//   data set alike. A query keeps all rows of its result on the client, as
//   ADO's client cursor does, so that the connection is free for other
//   statements while the caller walks the rows.
// - TField: a column of the current row; NULL reads as 0 or empty text.
//
// Text is code page 1253 on this side and Unicode on the server's: text
// parameters and text columns are converted at the boundary. Blobs pass as
// bytes. Errors are EDatabaseError with the driver's own messages; no error
// text and no log line carries a password.
//
// A connection is used by one thread at a time. Every call takes the
// connection's lock, so that no two threads are inside the driver with one
// connection at once; a caller that shares a connection between threads
// holds Lock() for the whole of its work (a transaction, a query and its
// rows).
#pragma once

#include "platform/db/dbconnstr.h"
#include "platform/db/dberror.h"
#include "platform/db/dbparams.h"
#include "platform/base/time.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class TDbDriver;
class TDbPrepared;
struct TDbResult;
class TADOQuery;

// One error of a connection's error collection, as ADO's Error object.
struct TADOError {
    long Number = 0;          // the server's own error number
    std::string Description;  // the driver's message (1253)
    std::string SQLState;
};

class TADOConnection {
public:
    // A connection through unixODBC.
    TADOConnection();
    // A connection through the given driver (tests record statements).
    explicit TADOConnection(std::unique_ptr<TDbDriver> driver);
    // Closes the connection (rolling back an open transaction) and cuts the
    // queries that still point at it loose.
    ~TADOConnection();
    TADOConnection(const TADOConnection&) = delete;
    TADOConnection& operator=(const TADOConnection&) = delete;

    // The stored ADO (or ODBC) connection string, 1253 text. Setting
    // another while connected closes the connection first; setting the
    // same again changes nothing.
    void SetConnectionString(const std::string& text);
    const std::string& ConnectionString() const { return connection_string_; }

    // Kept for the ADO form of the callers: no prompt ever appears.
    bool LoginPrompt = false;
    // Seconds to wait for the server when connecting (ADO's default 15),
    // unless the string gives "Connect Timeout".
    int ConnectionTimeout = 15;
    // Seconds a statement may run (ADO's default 30); queries start with
    // it. 0: no limit.
    static constexpr int DefaultCommandTimeout = 30;
    int CommandTimeout = DefaultCommandTimeout;

    // Throws EDatabaseError.
    void Open();
    void Close();
    bool Connected() const;
    // The engine of the connection string, or, once connected, of the
    // server.
    TDbEngine Engine() const;

    // Transactions run at the isolation level read committed (ADO's
    // default): a row that another connection committed meanwhile is seen
    // by the next statement. Beginning while one is open throws.
    void BeginTrans();
    void CommitTrans();
    void RollbackTrans();
    bool InTransaction() const { return in_transaction_; }

    // The names of the user tables (and views); with system_tables, the
    // system's too.
    std::vector<std::string> GetTableNames(bool system_tables = false);

    // Runs a statement without parameters; the count of rows it changed
    // (-1 when not known).
    std::int64_t Execute(const std::string& sql);

    // From any thread, without waiting for the connection's lock: the
    // statement that runs on the connection now is stopped by the server
    // and fails in its own thread (EDatabaseError). Nothing when none runs.
    // For a program that is closing and cannot wait for a statement of a
    // client to end by itself.
    void Cancel();

    // The errors of the last failed operation on the connection or one of
    // its queries, as ADO's Errors collection keeps them until cleared.
    std::vector<TADOError> Errors() const;
    void ClearErrors();

    // The provider's properties by name ("Transaction DDL", "DBMS Name",
    // ...), when connected; none otherwise.
    std::vector<std::pair<std::string, TDbValue>> Properties();

    // Held for the whole of a piece of work on a shared connection.
    std::recursive_mutex& Lock() { return mutex_; }

private:
    friend class TADOQuery;
    void Attach(TADOQuery* query);
    void Detach(TADOQuery* query);
    TDbDriver& Driver() { return *driver_; }
    void RequireOpen() const;
    void NoteError(const EDatabaseError& error);

    mutable std::recursive_mutex mutex_;
    std::unique_ptr<TDbDriver> driver_;
    std::string connection_string_;
    bool in_transaction_ = false;
    std::set<TADOQuery*> queries_;
    std::vector<TADOError> errors_;
};

class TField {
public:
    const std::string& FieldName() const;
    TFieldType DataType() const;
    bool IsNull() const;
    // ftBlob fields.
    bool IsBlob() const { return DataType() == ftBlob; }

    // Text in code page 1253; NULL is empty. A blob gives its bytes as
    // they are; numbers their decimal form; a date and time
    // "yyyy-mm-dd hh:nn:ss".
    std::string AsString() const;
    // NULL is 0; text that is no integer throws EDatabaseError.
    std::int32_t AsInteger() const;
    std::int64_t AsLargeInt() const;
    double AsFloat() const;
    // NULL is 0; text must read "yyyy-mm-dd[ hh:nn:ss]".
    TDateTime AsDateTime() const;
    // The bytes of a blob (of any other field, AsString).
    std::string AsBytes() const;

private:
    friend class TADOQuery;
    TField(const TADOQuery* owner, int index) : owner_(owner), index_(index) {}
    const TDbValue& Value() const;

    const TADOQuery* owner_;
    int index_;
};

class TADOQuery {
public:
    explicit TADOQuery(TADOConnection* connection = nullptr);
    ~TADOQuery();
    TADOQuery(const TADOQuery&) = delete;
    TADOQuery& operator=(const TADOQuery&) = delete;

    // Borrowed: the query never opens, closes or frees the connection.
    void SetConnection(TADOConnection* connection);
    TADOConnection* Connection() const { return connection_; }

    // The statement with ":NAME" markers. Setting it closes the result,
    // drops a prepared statement and makes the parameters anew, without
    // values.
    void SetSQL(const std::string& text);
    const std::string& SQL() const { return sql_; }
    // The statement as the server gets it.
    const std::string& SentSQL() const { return parsed_.text; }
    TParameters& Parameters() { return params_; }

    // Seconds; 0: no limit. Starts as the connection's CommandTimeout.
    int CommandTimeout = 30;

    // A prepared statement is sent once and then only run again with the
    // parameters' new values.
    void SetPrepared(bool prepared);
    bool Prepared() const { return prepared_; }

    // Runs the statement and holds the rows of its first result set; the
    // current row is the first. Throws EDatabaseError.
    void Open();
    // Runs the statement; the count of rows it changed (-1: not known).
    std::int64_t ExecSQL();
    // Lets the rows go.
    void Close();
    bool Active() const { return active_; }

    bool Eof() const;
    void First();
    void Next();
    int RecordCount() const;

    int FieldCount() const { return static_cast<int>(fields_.size()); }
    TField& Fields(int index);
    // Names compared without case. FieldByName throws EDatabaseError
    // "Field 'NAME' not found".
    TField& FieldByName(std::string_view name);
    TField* FindField(std::string_view name);

private:
    friend class TADOConnection;
    friend class TField;
    void Run(bool want_rows, TDbResult& result);
    void DropPrepared();

    TADOConnection* connection_ = nullptr;
    std::string sql_;
    TParsedSql parsed_;
    TParameters params_;
    bool prepared_ = false;
    std::unique_ptr<TDbPrepared> handle_;

    bool active_ = false;
    std::unique_ptr<TDbResult> result_;
    std::vector<TField> fields_;
    std::size_t row_ = 0;
};

} // namespace platform
