#include "support/database/readonlyquery.h"

#include <mutex>

namespace {

// The statement's transaction, from its beginning to its rollback. On
// MySQL and MariaDB the session itself is read only meanwhile: a statement
// that makes, alters or drops a table commits the transaction it finds
// before it runs, and only the session's setting then still refuses it.
class cREADONLY {
public:
    cREADONLY(platform::TADOConnection& connection, bool ms_sql) : connection_(connection), ms_sql_(ms_sql)
    {
        try {
            if (ms_sql_) {
                connection_.BeginTrans();
            } else {
                connection_.Execute("SET SESSION TRANSACTION READ ONLY");
                connection_.Execute("START TRANSACTION READ ONLY");
            }
        } catch (const std::exception&) {
            Abandon();
            throw;
        }
    }
    ~cREADONLY()
    {
        if (!open_)
            return;
        try {
            End();
        } catch (const std::exception&) {
            // The query's own error is the one to report.
        }
    }
    cREADONLY(const cREADONLY&) = delete;
    cREADONLY& operator=(const cREADONLY&) = delete;

    // Rolls back and gives the session its writing back. A session that
    // cannot be given back is closed: no later statement of the program
    // runs in a state it did not ask for.
    void End()
    {
        open_ = false;
        try {
            if (ms_sql_) {
                connection_.RollbackTrans();
            } else {
                connection_.Execute("ROLLBACK");
                connection_.Execute("SET SESSION TRANSACTION READ WRITE");
            }
        } catch (const std::exception&) {
            Abandon();
            throw;
        }
    }

private:
    void Abandon()
    {
        open_ = false;
        try {
            connection_.Close();
        } catch (const std::exception&) {
        }
    }

    platform::TADOConnection& connection_;
    bool ms_sql_;
    bool open_ = true;
};

} // namespace

bool IsOneStatement(std::string_view sql)
{
    std::size_t end = sql.size();
    while (end > 0 && (sql[end - 1] == ';' || static_cast<unsigned char>(sql[end - 1]) <= ' '))
        --end;
    return sql.substr(0, end).find(';') == std::string_view::npos;
}

void OpenReadOnly(platform::TADOQuery& query, bool ms_sql)
{
    if (!IsOneStatement(query.SQL()))
        throw platform::EDatabaseError("Only one statement may be run: the query holds a \";\" before its end");
    platform::TADOConnection* connection = query.Connection();
    if (!connection)
        throw platform::EDatabaseError("Missing Connection or ConnectionString");
    // The transaction, the statement and the rollback are one piece of
    // work on a connection that other threads may share.
    std::lock_guard<std::recursive_mutex> hold(connection->Lock());
    cREADONLY transaction(*connection, ms_sql);
    query.Open();
    transaction.End();
}
