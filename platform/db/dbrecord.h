// A connection that talks to no server but writes down what it would have
// sent: for the tests of statements meant for an engine that the test
// machine has no server of (MS SQL Server). The tests give the answers:
// rows for a query, an error for a statement.
#pragma once

#include "platform/db/db.h"
#include "platform/db/dbdriver.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct TRecordedCall {
    enum Kind { Connect, Disconnect, Begin, Commit, Rollback, Tables, Prepare, Execute, Open };
    Kind kind = Execute;
    std::string text;  // with ":NAME" markers, as written
    std::string sent;  // with "?", as the server would get it
    std::vector<std::string> names; // the name of each "?"
    std::vector<TDbValue> values;   // the value of each "?"
    int timeout = 0;
};

class TDbRecorder {
public:
    explicit TDbRecorder(TDbEngine engine = TDbEngine::MsSql) : engine(engine) {}

    TDbEngine engine;
    std::vector<TRecordedCall> calls;
    // The answer to a call of kind Execute or Open: fill the result (the
    // columns and rows of a query, the rows affected) or throw
    // EDatabaseError. Without it, queries give no rows and commands change
    // one row.
    std::function<void(const TRecordedCall&, TDbResult&)> respond;
    // What GetTableNames gives.
    std::vector<std::string> tables;

    // The statements (Execute and Open) in order, as written.
    std::vector<std::string> Texts() const;
};

// A driver that writes into the recorder; the recorder outlives it.
std::unique_ptr<TDbDriver> MakeRecordingDriver(std::shared_ptr<TDbRecorder> recorder);

// Builds a result for TDbRecorder::respond: text columns, one row per entry.
void SetTextRows(TDbResult& result, const std::vector<std::string>& columns,
                 const std::vector<std::vector<std::string>>& rows);

} // namespace platform
