// SQL access through ODBC for the spooler products, without the ADO-style
// components: TSQLConnection (one connection to a data source) and
// TSQLRecordset (one statement and its result, rows fetched one at a time,
// values read as text and handed out as variants).
//
// A recordset opened on a connection registers with it; closing the
// connection closes its recordsets first (the last opened first), so no
// statement outlives its connection. Failures are quiet: false, 0 or an
// empty variant; the driver's words go to LastError for the caller's log.
#pragma once

#include "transport/util/variant.h"

#include "platform/base/stringlist.h"
#include "platform/base/time.h"
#include "platform/db/odbcdirect.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace encdec {

class TSQLRecordset;

class TSQLConnection {
public:
    // Allocates the environment (ODBC 2 behaviour) and a connection handle.
    TSQLConnection();
    virtual ~TSQLConnection();
    TSQLConnection(const TSQLConnection&) = delete;
    TSQLConnection& operator=(const TSQLConnection&) = delete;

    // Closes an open connection first, then connects with a login time-out
    // of 5 seconds. The data source name may also be an ODBC connection
    // string (it holds "="). Connected() tells the outcome.
    void Open(const std::string& dsn, const std::string& user, const std::string& password);
    // Closes every registered recordset (last opened first), then
    // disconnects.
    void Close();
    // Runs one statement on a temporary recordset; true when it ran.
    bool Execute(const std::string& sql);
    // Runs a batch (statements separated by 0x04) on a temporary recordset:
    // TSQLRecordset::DBCommand; 0 when not connected.
    long DBCommand(const std::string& batch, long* rows, bool unused);
    void AddRs(TSQLRecordset* rs);
    void DelRs(TSQLRecordset* rs);
    bool Connected() const { return odbc_ && odbc_->Connected(); }
    explicit operator bool() const { return Connected(); }
    const std::string& LastError() const;

private:
    friend class TSQLRecordset;
    std::unique_ptr<platform::TOdbcEnvironment> env_;
    std::unique_ptr<platform::TOdbcConnection> odbc_;
    std::vector<TSQLRecordset*> recordsets_;
};

class TSQLRecordset {
public:
    TSQLRecordset() = default;
    virtual ~TSQLRecordset();
    TSQLRecordset(const TSQLRecordset&) = delete;
    TSQLRecordset& operator=(const TSQLRecordset&) = delete;

    // Opens on a connected connection and runs the SQL (empty SQL runs
    // nothing); a failed run closes the recordset again. True when open.
    bool Open(const std::string& sql, TSQLConnection& connection, unsigned long cursor_type);
    // The same on a connection of its own, closed and deleted with the
    // recordset.
    bool Open(const std::string& sql, const std::string& dsn, const std::string& user, const std::string& password,
              unsigned long cursor_type);
    // Runs the SQL on the open statement, forgetting the previous result;
    // a cursor type other than 0 is set first. On success the column count
    // is the result's (0 for a statement without rows).
    bool Execute(const std::string& sql, unsigned long cursor_type);
    // Moves to the next row.
    bool Fetch();
    // The value of column n (1-based) of the current row, read whole: null
    // for NULL, a text otherwise; empty out of range, closed or on error.
    Variant operator[](int n);
    // A column by number (a variant whose trimmed text is a decimal number)
    // or by name (without regard to case; "FIELD<n>" for a column the
    // driver could not describe).
    Variant operator[](const Variant& column);
    // The date (YYYYMMDD) and time (HHMMSS) columns combined.
    platform::TDateTime GetDateTime(const Variant& date_column, const Variant& time_column);
    bool Refresh();
    // Runs a batch (statements separated by 0x04, runs count as one, empty
    // pieces dropped), stopping at the first that fails: 1 when all ran (or
    // there were none), -1 when some, 0 when none or when not open. rows,
    // when given, receives the sum of the rows the statements changed.
    long DBCommand(const std::string& batch, long* rows, bool unused);
    // The connection closes: the recordset closes.
    void ConnectionClosing() { Close(); }
    void Close();
    bool IsOpen() const { return open_; }
    explicit operator bool() const { return open_; }
    int ColumnCount() const { return column_count_; }
    const std::string& LastError() const { return last_error_; }

private:
    void Describe();

    bool open_ = false;
    bool described_ = false;
    std::unique_ptr<platform::TOdbcStatement> stmt_;
    TSQLConnection* connection_ = nullptr;
    std::unique_ptr<TSQLConnection> owned_;
    platform::TStringList names_;
    std::vector<short> types_;
    int column_count_ = 0;
    unsigned long cursor_type_ = 0;
    std::string last_error_;
};

} // namespace encdec
