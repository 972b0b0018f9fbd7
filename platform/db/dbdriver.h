// What a connection asks of the code that talks to the server: the ODBC
// driver manager in the programs, a recorder in tests. TADOConnection and
// TADOQuery (platform/db.h) are the only users; they call it under the
// connection's lock.
#pragma once

#include "platform/db/dbconnstr.h"
#include "platform/db/dbparams.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct TDbColumn {
    std::string name; // 1253
    TFieldType type = ftUnknown;
};

// What one run of a statement gave: the rows of its first result set, when
// it had one, and the count of rows it changed (-1: not known).
struct TDbResult {
    bool has_rows = false;
    std::vector<TDbColumn> columns;
    std::vector<std::vector<TDbValue>> rows;
    std::int64_t rows_affected = -1;
};

// One run of a statement.
struct TDbRequest {
    std::string text;             // as the caller wrote it, with ":NAME" markers
    std::string sent;             // as the server gets it, with "?"
    std::vector<std::string> names; // the name of each "?"
    std::vector<TDbValue> values; // the value of each "?"
    int timeout = 30;             // seconds; 0: no limit
    bool want_rows = false;       // keep the rows of the first result set
};

// A statement prepared on the server; it belongs to one connection and
// goes before the connection closes.
class TDbPrepared {
public:
    virtual ~TDbPrepared() = default;
};

enum class TDbTransaction { Begin, Commit, Rollback };

class TDbDriver {
public:
    virtual ~TDbDriver() = default;
    // Connects with a stored connection string (never prompts). Throws
    // EDatabaseError.
    virtual void Connect(const std::string& stored, int login_timeout) = 0;
    virtual void Disconnect() = 0;
    virtual bool Connected() const = 0;
    virtual TDbEngine Engine() const = 0;
    virtual void Transaction(TDbTransaction step) = 0;
    virtual std::vector<std::string> TableNames(bool system_tables) = 0;
    virtual std::unique_ptr<TDbPrepared> Prepare(const TDbRequest& request) = 0;
    // prepared is null for a statement sent once.
    virtual void Execute(const TDbRequest& request, TDbPrepared* prepared, TDbResult& result) = 0;
    // Called from another thread than the one in Execute: asks the server
    // to stop the statement that runs now, which then fails; nothing when
    // none runs. Never waits for the statement to end.
    virtual void Cancel() {}
    // The connection's properties as ADO's provider lists them, by name
    // ("DBMS Name", "Transaction DDL" ...); none when the driver has none.
    virtual std::vector<std::pair<std::string, TDbValue>> Properties() { return {}; }
};

// The driver of the programs: unixODBC.
std::unique_ptr<TDbDriver> MakeOdbcDriver();

} // namespace platform
