/*
 * Runs SQL over ODBC and hands the results out as variants. A recordset's Open makes a statement
 * on the connection, registers with it and calls Execute, which clears the old result before
 * running the new one. Fetch must then move to a row before values are read; the first lookup
 * through a variant loads the column names, and a batch is a loop over Execute. The connection and
 * its recordsets point at each other, so closing either side has to undo the registration before
 * handles are freed.
 */
#include "transport/odbc/sqlconnection.h"

#include "transport/util/fields.h"
#include "transport/util/split.h"

#include "platform/base/text.h"

#include <algorithm>
#include <deque>

namespace encdec {

namespace {

constexpr int LOGIN_TIMEOUT_S = 5;
// LastError returns a reference, so the case without a connection object needs a string that
// outlives the call.
const std::string NO_ERROR_TEXT;

} // namespace

// --- TSQLConnection -----------------------------------------------------------

TSQLConnection::TSQLConnection()
    : env_(std::make_unique<platform::TOdbcEnvironment>()),
      odbc_(std::make_unique<platform::TOdbcConnection>(*env_))
{
}

TSQLConnection::~TSQLConnection()
{
    Close();
    // The connection was allocated from the environment, so it has to be freed first.
    odbc_.reset();
    env_.reset();
}

void TSQLConnection::Open(const std::string& dsn, const std::string& user, const std::string& password)
{
    if (Connected())
        Close();
    if (!odbc_->Valid())
        return;
    odbc_->Connect(dsn, user, password, LOGIN_TIMEOUT_S);
}

void TSQLConnection::Close()
{
    if (!Connected())
        return;
    while (!recordsets_.empty()) {
        // ConnectionClosing leads through the recordset's Close to DelRs, which changes this list
        // during the loop. The last entry is therefore read afresh in each round instead of using
        // an iterator.
        TSQLRecordset* rs = recordsets_.back();
        rs->ConnectionClosing();
        // A recordset that did not take itself off is taken off here.
        if (!recordsets_.empty() && recordsets_.back() == rs)
            recordsets_.pop_back();
    }
    odbc_->Disconnect();
}

bool TSQLConnection::Execute(const std::string& sql)
{
    TSQLRecordset rs;
    const bool ok = rs.Open(sql, *this, 0);
    rs.Close();
    return ok;
}

long TSQLConnection::DBCommand(const std::string& batch, long* rows, bool unused)
{
    if (!Connected())
        return 0;
    TSQLRecordset rs;
    // The empty SQL opens a statement without running anything; the batch then runs on it, and the
    // recordset's destructor closes it.
    if (!rs.Open("", *this, 0))
        return 0;
    return rs.DBCommand(batch, rows, unused);
}

void TSQLConnection::AddRs(TSQLRecordset* rs)
{
    if (rs)
        recordsets_.push_back(rs);
}

void TSQLConnection::DelRs(TSQLRecordset* rs)
{
    // The list holds plain pointers and owns nothing. A recordset that is not in it leaves it
    // unchanged.
    const auto it = std::find(recordsets_.begin(), recordsets_.end(), rs);
    if (it != recordsets_.end())
        recordsets_.erase(it);
}

const std::string& TSQLConnection::LastError() const
{
    return odbc_ ? odbc_->LastError() : NO_ERROR_TEXT;
}

// --- TSQLRecordset ------------------------------------------------------------

TSQLRecordset::~TSQLRecordset()
{
    Close();
}

bool TSQLRecordset::Open(const std::string& sql, TSQLConnection& connection, unsigned long cursor_type)
{
    if (open_)
        Close();
    if (!connection.Connected())
        return false;
    auto stmt = std::make_unique<platform::TOdbcStatement>(*connection.odbc_);
    if (!stmt->Valid())
        return false;
    // The member is replaced once the new statement is known to be valid, so the earlier returns
    // leave the recordset closed.
    stmt_ = std::move(stmt);
    connection_ = &connection;
    open_ = true;
    // Registered before the SQL runs, so that Close after a failed run finds a complete state to
    // undo.
    connection.AddRs(this);
    cursor_type_ = cursor_type;
    if (!Execute(sql, cursor_type)) {
        Close();
        return false;
    }
    return true;
}

bool TSQLRecordset::Open(const std::string& sql, const std::string& dsn, const std::string& user,
                         const std::string& password, unsigned long cursor_type)
{
    if (open_)
        Close();
    auto connection = std::make_unique<TSQLConnection>();
    connection->Open(dsn, user, password);
    if (!connection->Connected()) {
        last_error_ = connection->LastError();
        return false;
    }
    TSQLConnection& c = *connection;
    owned_ = std::move(connection);
    // The recordset is closed at this point, so the inner Open does not call Close and drop the
    // connection just stored. If the SQL fails, Close has already deleted that connection; the
    // reset below covers a failure before that.
    if (!Open(sql, c, cursor_type)) {
        owned_.reset();
        return false;
    }
    return true;
}

bool TSQLRecordset::Execute(const std::string& sql, unsigned long cursor_type)
{
    if (!open_ || !stmt_)
        return false;
    // A cursor left from the previous statement must be closed before the handle can run another
    // one.
    stmt_->CloseCursor();
    names_.Clear();
    types_.clear();
    described_ = false;
    column_count_ = 0;
    if (cursor_type != 0 && !stmt_->SetCursorType(cursor_type)) {
        last_error_ = stmt_->LastError();
        return false;
    }
    if (sql.empty())
        return true;
    if (!stmt_->ExecDirect(sql)) {
        last_error_ = stmt_->LastError();
        return false;
    }
    column_count_ = stmt_->ColumnCount();
    return true;
}

bool TSQLRecordset::Fetch()
{
    return open_ && stmt_->Fetch();
}

Variant TSQLRecordset::operator[](int n)
{
    // After a failed run or a statement without rows the count is 0, so any column number is
    // refused here and the driver is not asked.
    if (!open_ || n < 1 || n > column_count_)
        return {};
    std::string value;
    bool is_null = false;
    if (!stmt_->GetText(n, value, is_null)) {
        last_error_ = stmt_->LastError();
        return {};
    }
    return is_null ? Variant::MakeNull() : Variant(std::move(value));
}

void TSQLRecordset::Describe()
{
    names_.Clear();
    types_.clear();
    for (int c = 1; c <= column_count_; ++c) {
        std::string name;
        short type = 0;
        if (!stmt_->DescribeColumn(c, name, type))
            name = "FIELD" + std::to_string(c);
        names_.Add(name);
        types_.push_back(type);
    }
    described_ = true;
}

Variant TSQLRecordset::operator[](const Variant& column)
{
    if (!open_)
        return {};
    // Names are fetched once per result, on the first lookup by variant; Execute clears the flag
    // because a new statement has other columns.
    if (!described_)
        Describe();
    std::int64_t number = 0;
    // Numbers win over names: "2" means the second column even if a column is called 2.
    if (ReadDecimal(column.AsString(), number))
        return (*this)[static_cast<int>(number)];
    const std::string name = platform::Trim(column.AsString());
    for (int i = 0; i < names_.Count(); ++i)
        if (platform::AnsiSameText(names_[i], name))
            return (*this)[i + 1];
    return {};
}

platform::TDateTime TSQLRecordset::GetDateTime(const Variant& date_column, const Variant& time_column)
{
    return encdec::GetDateTime((*this)[date_column], (*this)[time_column]);
}

bool TSQLRecordset::Refresh()
{
    return open_ && stmt_->Refresh();
}

long TSQLRecordset::DBCommand(const std::string& batch, long* rows, bool)
{
    if (rows)
        *rows = 0;
    if (!open_)
        return 0;
    std::deque<std::string> statements;
    split(batch, std::string(1, '\x04'), statements, 0);
    if (statements.empty())
        return 1;
    std::size_t ran = 0;
    long changed = 0;
    for (const auto& sql : statements) {
        if (!Execute(sql, 0))
            break;
        const std::int64_t count = stmt_->RowCount();
        // ODBC reports -1 when the number of rows is unknown; adding it would lower the sum.
        if (count > 0)
            changed += static_cast<long>(count);
        ++ran;
    }
    if (rows)
        *rows = changed;
    // With three statements of which the second fails, ran is 1 and the result is -1; rows then
    // holds the first one's count.
    return ran == 0 ? 0 : ran < statements.size() ? -1 : 1;
}

void TSQLRecordset::Close()
{
    if (!open_)
        return;
    names_.Clear();
    types_.clear();
    described_ = false;
    column_count_ = 0;
    if (connection_)
        connection_->DelRs(this);
    connection_ = nullptr;
    if (stmt_)
        stmt_->CloseCursor();
    // The statement is freed before an owned connection is closed below, since its handle depends
    // on that connection.
    stmt_.reset();
    open_ = false;
    if (owned_) {
        owned_->Close();
        owned_.reset();
    }
}

} // namespace encdec
