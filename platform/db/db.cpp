/*
 * Runs SQL for callers through a TDbDriver and hands the rows back as typed fields. A query parses
 * its text into parameters, Run packs text and values into a TDbRequest, and the driver fills a
 * TDbResult, which Open keeps and the fields read at the query's current row. The connection's
 * mutex guards each driver call except Cancel; it is recursive because public calls nest, as when
 * SetConnectionString calls Close. The connection also keeps a set of its queries, so that ending
 * a session can drop their prepared statements first.
 */
#include "platform/db/db.h"

#include "platform/db/dbdriver.h"
#include "platform/base/text.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace platform {

// --- TADOConnection ------------------------------------------------------------

TADOConnection::TADOConnection() : TADOConnection(MakeOdbcDriver()) {}

// driver_ is used without a null check from here on, so the caller must pass a real driver.
TADOConnection::TADOConnection(std::unique_ptr<TDbDriver> driver) : driver_(std::move(driver)) {}

// Close comes first, while the queries are still listed, so that their prepared statements go
// before the session. Clearing connection_ then keeps a query that outlives the connection from
// locking a destroyed mutex; rows it has already fetched stay readable.
TADOConnection::~TADOConnection()
{
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    Close();
    for (TADOQuery* q : queries_)
        q->connection_ = nullptr;
    queries_.clear();
}

// Doesn't reconnect: after a change the connection stays closed until Open is called, and an open
// transaction has been rolled back by Close.
void TADOConnection::SetConnectionString(const std::string& text)
{
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    if (text == connection_string_)
        return;
    if (driver_->Connected())
        Close();
    connection_string_ = text;
}

void TADOConnection::Open()
{
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    if (driver_->Connected())
        return;
    // The flag could still be set if the driver lost its session without Close; a new session
    // starts outside any transaction.
    in_transaction_ = false;
    try {
        driver_->Connect(connection_string_, ConnectionTimeout);
    } catch (const EDatabaseError& e) {
        NoteError(e);
        throw;
    }
}

// Replaces the whole collection, so it holds one error at most. A later success doesn't clear it;
// only ClearErrors or the next noted failure changes it.
void TADOConnection::NoteError(const EDatabaseError& error)
{
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    errors_.assign(1, TADOError{error.NativeError(), error.what(), error.SqlState()});
}

std::vector<TADOError> TADOConnection::Errors() const
{
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    return errors_;
}

void TADOConnection::ClearErrors()
{
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    errors_.clear();
}

std::vector<std::pair<std::string, TDbValue>> TADOConnection::Properties()
{
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    if (!driver_->Connected())
        return {};
    return driver_->Properties();
}

// May be called again on a closed connection. Results already fetched by the queries stay open,
// since only their prepared statements are dropped.
void TADOConnection::Close()
{
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    // Prepared statements belong to the session that ends now.
    for (TADOQuery* q : queries_)
        q->DropPrepared();
    if (driver_->Connected()) {
        if (in_transaction_) {
            // The failure must not escape: the destructor calls Close, where an exception would
            // end the program, and Disconnect below would be skipped.
            try {
                driver_->Transaction(TDbTransaction::Rollback);
            } catch (const EDatabaseError&) {
                // the session ends anyway, and with it the transaction
            }
        }
        driver_->Disconnect();
    }
    in_transaction_ = false;
}

bool TADOConnection::Connected() const
{
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    return driver_->Connected();
}

TDbEngine TADOConnection::Engine() const
{
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    if (driver_->Connected())
        return driver_->Engine();
    // Before connecting, the string is all there is to go by; one that can't be translated gives
    // Unknown instead of an exception.
    try {
        return TranslateConnectionString(connection_string_).engine;
    } catch (const EDatabaseError&) {
        return TDbEngine::Unknown;
    }
}

// Takes no lock itself; callers already hold mutex_, so the state can't change between this check
// and their driver call. Its exception isn't put into the error collection.
void TADOConnection::RequireOpen() const
{
    if (!driver_->Connected())
        throw EDatabaseError("Operation is not allowed when the connection is closed");
}

void TADOConnection::BeginTrans()
{
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    RequireOpen();
    if (in_transaction_)
        throw EDatabaseError("A transaction is open already on this connection");
    try {
        driver_->Transaction(TDbTransaction::Begin);
    } catch (const EDatabaseError& e) {
        NoteError(e);
        throw;
    }
    in_transaction_ = true;
}

// The flag falls only after the driver has committed. When the commit fails, the transaction still
// counts as open, so RollbackTrans can follow, or Close rolls it back.
void TADOConnection::CommitTrans()
{
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    RequireOpen();
    if (!in_transaction_)
        throw EDatabaseError("No transaction is open on this connection");
    try {
        driver_->Transaction(TDbTransaction::Commit);
    } catch (const EDatabaseError& e) {
        NoteError(e);
        throw;
    }
    in_transaction_ = false;
}

void TADOConnection::RollbackTrans()
{
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    RequireOpen();
    if (!in_transaction_)
        throw EDatabaseError("No transaction is open on this connection");
    // Whatever the server answers, the transaction is over on this side.
    in_transaction_ = false;
    try {
        driver_->Transaction(TDbTransaction::Rollback);
    } catch (const EDatabaseError& e) {
        NoteError(e);
        throw;
    }
}

std::vector<std::string> TADOConnection::GetTableNames(bool system_tables)
{
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    RequireOpen();
    return driver_->TableNames(system_tables);
}

// The text goes to the driver as it stands, in both request fields: ":NAME" markers are not parsed
// here, and no prepared statement is used.
std::int64_t TADOConnection::Execute(const std::string& sql)
{
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    RequireOpen();
    TDbRequest request;
    request.text = sql;
    request.sent = sql;
    request.timeout = CommandTimeout;
    TDbResult result;
    try {
        driver_->Execute(request, nullptr, result);
    } catch (const EDatabaseError& e) {
        NoteError(e);
        throw;
    }
    return result.rows_affected;
}

void TADOConnection::Cancel()
{
    // Not under the lock: the statement to stop holds it.
    driver_->Cancel();
}

// The set borrows its pointers, so a query has to detach before it is destroyed; ~TADOQuery does
// so.
void TADOConnection::Attach(TADOQuery* query)
{
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    queries_.insert(query);
}

void TADOConnection::Detach(TADOQuery* query)
{
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    queries_.erase(query);
}

// --- TField --------------------------------------------------------------------------

const TDbValue& TField::Value() const
{
    // Row index rows.size() is the position after the last row, and the only one in an empty
    // result, so reading a value at Eof throws. The returned reference lasts until the query
    // closes.
    const TDbResult& r = *owner_->result_;
    if (owner_->row_ >= r.rows.size())
        throw EDatabaseError("No current record for field '" + FieldName() + "'");
    return r.rows[owner_->row_][static_cast<std::size_t>(index_)];
}

// Reads the column description, not the row, so name and type are available at Eof too, where
// IsNull throws.
const std::string& TField::FieldName() const
{
    return owner_->result_->columns[static_cast<std::size_t>(index_)].name;
}

TFieldType TField::DataType() const
{
    return owner_->result_->columns[static_cast<std::size_t>(index_)].type;
}

bool TField::IsNull() const
{
    return Value().kind == TDbValue::Null;
}

namespace {

std::string FormatFloat(double d)
{
    char text[40];
    // Fifteen significant digits hide binary rounding: 0.1 prints as "0.1". The longest form, such
    // as -1.23456789012345e-308, takes 22 characters and fits.
    std::snprintf(text, sizeof text, "%.15g", d);
    return text;
}

std::string FormatDateTime(TDateTime dt)
{
    SYSTEMTIME st;
    // A value outside the calendar range is shown as a plain number, so reading it as text doesn't
    // fail.
    if (!DateTimeToSystemTime(dt, st))
        return FormatFloat(dt);
    return FormatSystemTime(st);
}

bool ParseDateTime(const std::string& text, TDateTime& dt)
{
    SYSTEMTIME st;
    unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    // The count of fields read decides: "2024-02-29" gives 3 and means midnight, a full time gives
    // 6, and "2024-02-29 10:15" gives 5 and is refused. Ranges are checked by SystemTimeToDateTime
    // at the end.
    const int n = std::sscanf(text.c_str(), "%4u-%2u-%2u %2u:%2u:%2u", &y, &mo, &d, &h, &mi, &s);
    if (n != 3 && n != 6)
        return false;
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(mo);
    st.wDay = static_cast<WORD>(d);
    st.wHour = static_cast<WORD>(h);
    st.wMinute = static_cast<WORD>(mi);
    st.wSecond = static_cast<WORD>(s);
    return SystemTimeToDateTime(st, dt);
}

// The number a NULL (0), integer, floating point or date value holds; false
// for text and bytes, which the caller reads itself.
bool NumberOf(const TDbValue& v, double& d)
{
    switch (v.kind) {
    case TDbValue::Null:
        d = 0;
        return true;
    case TDbValue::Integer:
        d = static_cast<double>(v.integer);
        return true;
    // A date is a double of days, so both kinds share the number field: noon on 2024-01-01 is
    // 45292.5.
    case TDbValue::Float:
    case TDbValue::DateTime:
        d = v.number;
        return true;
    default:
        return false;
    }
}

} // namespace

std::string TField::AsString() const
{
    const TDbValue& v = Value();
    switch (v.kind) {
    case TDbValue::Null:
        return {};
    case TDbValue::Integer:
        return std::to_string(v.integer);
    case TDbValue::Float:
        return FormatFloat(v.number);
    case TDbValue::DateTime:
        return FormatDateTime(v.number);
    // Only this kind needs converting; Text and Bytes are returned byte for byte.
    case TDbValue::Utf8Text:
        return Utf8ToCp1253(v.text);
    case TDbValue::Text:
    case TDbValue::Bytes:
        return v.text;
    }
    return {};
}

std::int64_t TField::AsLargeInt() const
{
    const TDbValue& v = Value();
    switch (v.kind) {
    case TDbValue::Null:
        return 0;
    case TDbValue::Integer:
        return v.integer;
    case TDbValue::Float:
    case TDbValue::DateTime:
        // Rounds to nearest, halves away from zero: 2.5 gives 3, and a date at noon, 45292.5,
        // gives the next day's 45293.
        return std::llround(v.number);
    default: {
        const std::string text = Trim(AsString());
        // strtoll sets errno on overflow but never resets it, so an old ERANGE would make a valid
        // number fail.
        errno = 0;
        char* end = nullptr;
        const long long n = std::strtoll(text.c_str(), &end, 10);
        // The empty test is needed because strtoll on "" stops at the terminator and would pass as
        // 0. Otherwise the whole trimmed text must be used up: "12a" throws.
        if (text.empty() || *end != '\0' || errno == ERANGE)
            throw EDatabaseError("'" + AsString() + "' is not a valid integer value");
        return n;
    }
    }
}

std::int32_t TField::AsInteger() const
{
    return static_cast<std::int32_t>(AsLargeInt());
}

double TField::AsFloat() const
{
    double d = 0;
    if (NumberOf(Value(), d))
        return d;
    const std::string text = Trim(AsString());
    char* end = nullptr;
    d = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0')
        throw EDatabaseError("'" + AsString() + "' is not a valid floating point value");
    return d;
}

TDateTime TField::AsDateTime() const
{
    TDateTime dt = 0;
    // Numeric columns are taken as a count of days, so an integer 2 means 1900-01-01.
    if (NumberOf(Value(), dt))
        return dt;
    if (!ParseDateTime(AsString(), dt))
        throw EDatabaseError("'" + AsString() + "' is not a valid date and time");
    return dt;
}

std::string TField::AsBytes() const
{
    return AsString();
}

// --- TADOQuery ------------------------------------------------------------------------

TADOQuery::TADOQuery(TADOConnection* connection)
{
    SetConnection(connection);
}

// The prepared statement is freed explicitly while the lock is held; left to the member's
// destructor, it would go after the lock was released.
TADOQuery::~TADOQuery()
{
    if (connection_) {
        std::lock_guard<std::recursive_mutex> hold(connection_->mutex_);
        handle_.reset();
        connection_->Detach(this);
    }
}

// The old prepared statement is released under the old connection's lock before the switch. SQL
// text and parameters are kept, but CommandTimeout is overwritten, so a time-out of the query's
// own must be set afterwards.
void TADOQuery::SetConnection(TADOConnection* connection)
{
    if (connection_ == connection)
        return;
    Close();
    if (connection_) {
        std::lock_guard<std::recursive_mutex> hold(connection_->mutex_);
        handle_.reset();
        connection_->Detach(this);
    }
    connection_ = connection;
    if (connection_) {
        connection_->Attach(this);
        CommandTimeout = connection_->CommandTimeout;
    }
}

// Called by TADOConnection::Close, which holds the lock. prepared_ stays as it was, so the next
// Run prepares the statement again in the new session.
void TADOQuery::DropPrepared()
{
    handle_.reset();
}

void TADOQuery::SetSQL(const std::string& text)
{
    Close();
    if (connection_) {
        std::lock_guard<std::recursive_mutex> hold(connection_->mutex_);
        // Run prepares only when handle_ is empty, so a handle left here would keep running the
        // old statement.
        handle_.reset();
    }
    sql_ = text;
    parsed_ = ParseNamedParameters(text);
    params_.Rebuild(parsed_);
}

// Setting true only notes the wish; the statement is prepared at the next Run, when connection and
// text are known.
void TADOQuery::SetPrepared(bool prepared)
{
    if (!prepared && connection_) {
        std::lock_guard<std::recursive_mutex> hold(connection_->mutex_);
        handle_.reset();
    }
    prepared_ = prepared;
}

void TADOQuery::Run(bool want_rows, TDbResult& result)
{
    if (!connection_)
        throw EDatabaseError("Missing Connection or ConnectionString");
    std::lock_guard<std::recursive_mutex> hold(connection_->mutex_);
    connection_->RequireOpen();
    TDbRequest request;
    request.text = sql_;
    request.sent = parsed_.text;
    request.names = parsed_.names;
    // Values are collected afresh for each run, which is how one prepared statement serves
    // changing parameters.
    request.values = params_.Values(parsed_);
    request.timeout = CommandTimeout;
    request.want_rows = want_rows;
    TDbDriver& driver = connection_->Driver();
    try {
        if (prepared_ && !handle_)
            handle_ = driver.Prepare(request);
        driver.Execute(request, prepared_ ? handle_.get() : nullptr, result);
    } catch (const EDatabaseError& e) {
        connection_->NoteError(e);
        throw;
    }
}

void TADOQuery::Open()
{
    Close();
    // The result stays local until the run has succeeded, so a failure leaves the query closed and
    // not half open.
    auto result = std::make_unique<TDbResult>();
    Run(true, *result);
    // has_rows tells a statement without a result set from a query that found nothing: the latter
    // opens normally with Eof true at once.
    if (!result->has_rows)
        throw EDatabaseError("The statement gave no result set");
    result_ = std::move(result);
    fields_.clear();
    for (std::size_t i = 0; i < result_->columns.size(); ++i)
        fields_.push_back(TField(this, static_cast<int>(i)));
    row_ = 0;
    active_ = true;
}

std::int64_t TADOQuery::ExecSQL()
{
    Close();
    TDbResult result;
    Run(false, result);
    return result.rows_affected;
}

// Touches only the rows held on the client, so it needs no lock. SQL, parameters and prepared
// statement remain for another Open, but TField references obtained earlier become invalid.
void TADOQuery::Close()
{
    active_ = false;
    fields_.clear();
    result_.reset();
    row_ = 0;
}

bool TADOQuery::Eof() const
{
    return !active_ || row_ >= result_->rows.size();
}

void TADOQuery::First()
{
    row_ = 0;
}

// row_ stops at rows.size(), the Eof position, so further calls change nothing.
void TADOQuery::Next()
{
    if (active_ && row_ < result_->rows.size())
        ++row_;
}

int TADOQuery::RecordCount() const
{
    return active_ ? static_cast<int>(result_->rows.size()) : 0;
}

TField& TADOQuery::Fields(int index)
{
    if (!active_ || index < 0 || index >= FieldCount())
        throw EDatabaseError("Field index out of range");
    return fields_[static_cast<std::size_t>(index)];
}

TField* TADOQuery::FindField(std::string_view name)
{
    if (!active_)
        return nullptr;
    // When columns share a name, the first one wins; the others can be reached only through Fields
    // by index.
    for (TField& f : fields_)
        if (AnsiSameText(f.FieldName(), name))
            return &f;
    return nullptr;
}

// A closed query has no fields to find, so it gives the same "not found" error as a wrong name.
TField& TADOQuery::FieldByName(std::string_view name)
{
    if (TField* f = FindField(name))
        return *f;
    throw EDatabaseError("Field '" + std::string(name) + "' not found");
}

} // namespace platform
