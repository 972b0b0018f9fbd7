/*
 * Runs SQL through an ADO-style connection and reports failed statements as result codes. A text
 * batch is cut into queries and handed to the list form of DBCommand, which asks
 * SupportsTransactions, itself built on GetPropertyValue, whether the batch can run as one unit.
 * Errors stay on the connection until ShowADOErrors logs and clears them. GetMaxID stands apart:
 * it builds its own query from names that were checked and quoted first. Connections, and the
 * queries of a list, stay owned by the caller.
 */
#include "transport/ado/adohelpers.h"

#include "transport/util/split.h"
#include "transport/util/translog.h"

#include "platform/base/text.h"
#include "platform/db/db.h"

#include <cctype>
#include <memory>
#include <vector>

namespace encdec {

namespace {

bool IsIdentifier(const std::string& text)
{
    if (text.empty() || text.size() > 64)
        return false;
    // The character tests of the C library take unsigned values; a byte above 127 in a signed char
    // would be negative and undefined for them.
    const auto first = static_cast<unsigned char>(text[0]);
    if (!(std::isalpha(first) || first == '_'))
        return false;
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (!(std::isalnum(b) || b == '_'))
            return false;
    }
    return true;
}

// The name quoted for the engine; empty when it is no identifier.
std::string QuotedName(const std::string& name, platform::TDbEngine engine, bool allow_schema)
{
    std::deque<std::string> parts;
    split2(name, ".", parts, 0);
    // A name that ends in a dot is refused before the parts are counted, so "T." cannot pass as
    // "T".
    if (!name.empty() && name.back() == '.')
        return {};
    if (parts.empty() || parts.size() > (allow_schema ? 2u : 1u))
        return {};
    std::string out;
    for (const auto& part : parts) {
        // Each part holds letters, digits and "_" only, so it cannot contain a closing quote and
        // needs no escaping below. With a schema allowed, "shop.T" becomes [shop].[T] for MsSql.
        if (!IsIdentifier(part))
            return {};
        if (!out.empty())
            out += '.';
        out += engine == platform::TDbEngine::MySql   ? "`" + part + "`"
               : engine == platform::TDbEngine::MsSql ? "[" + part + "]"
                                                      : "\"" + part + "\"";
    }
    return out;
}

} // namespace

void ShowADOErrors(platform::TADOConnection* connection)
{
    if (!connection)
        return;
    std::string text;
    for (const auto& error : connection->Errors())
        text += std::to_string(error.Number) + ". " + error.Description + "\n";
    // The text is copied out first, because clearing empties the list it is read from. Clearing
    // also keeps these errors out of the next report.
    connection->ClearErrors();
    if (!text.empty())
        LogLibraryError("ADO Error", text);
}

Variant GetPropertyValue(platform::TADOConnection* connection, const std::u16string& name)
{
    if (!connection)
        return {};
    try {
        const std::string wanted = platform::WideTo1253(name);
        for (const auto& [key, value] : connection->Properties()) {
            if (key != wanted)
                continue;
            switch (value.kind) {
            case platform::TDbValue::Integer: return Variant(static_cast<long long>(value.integer));
            case platform::TDbValue::Float: return Variant(value.number);
            // A property that is there but null gives a null Variant; one that is not found gives
            // an empty one, so callers can tell them apart.
            case platform::TDbValue::Null: return Variant::MakeNull();
            default: return Variant(value.text);
            }
        }
    } catch (...) {
    }
    return {};
}

bool SupportsTransactions(platform::TADOConnection* connection)
{
    std::int64_t value = 0;
    // An empty Variant does not convert to an integer, so a missing property and a null connection
    // both end as false.
    return GetPropertyValue(connection, u"Transaction DDL").ToInteger(value) && value != 0;
}

long DBCommand(platform::TADOConnection* connection, std::deque<platform::TADOQuery*>& queries, long* rows,
               bool use_transaction)
{
    if (queries.empty()) {
        if (rows)
            *rows = 0;
        return 1;
    }
    bool transaction = use_transaction && queries.size() >= 2 && connection && connection->Connected();
    // One query that is null or on another connection switches the transaction off for the whole
    // list, since a rollback here could not undo its work.
    if (transaction)
        for (auto* q : queries)
            transaction = transaction && q && q->Connection() == connection;
    // Asked last, and only if the other conditions hold. A provider without support does not fail
    // the batch; the queries then run one by one without a transaction.
    transaction = transaction && SupportsTransactions(connection);
    if (transaction) {
        try {
            connection->BeginTrans();
        } catch (const std::exception&) {
            // The caller asked for all or nothing; without a transaction
            // that cannot be promised, so nothing runs.
            ShowADOErrors(connection);
            if (rows)
                *rows = 0;
            return 0;
        }
    }
    std::size_t ran = 0;
    long changed = 0;
    for (auto* q : queries) {
        try {
            if (!q)
                break;
            const std::int64_t count = q->ExecSQL();
            // A count of zero or below adds nothing, so the sum cannot go down.
            if (count > 0)
                changed += static_cast<long>(count);
            ++ran;
        } catch (const std::exception&) {
            // q is not null here, because the null test left the loop before ExecSQL. The errors
            // are on the connection that ran the query, which need not be the one passed in.
            ShowADOErrors(q->Connection() ? q->Connection() : connection);
            break;
        }
    }
    // With three queries, a failure at the first gives 0, at the second or third -1, and no
    // failure 1. A null query stops the loop in the same way as an error.
    long result = ran == 0 ? 0 : ran < queries.size() ? -1 : 1;
    if (transaction) {
        try {
            if (result < 1) {
                connection->RollbackTrans();
                // After the rollback nothing remains of the queries that ran, so "some ran" turns
                // into "none ran" and rows becomes 0.
                result = 0;
            } else {
                connection->CommitTrans();
            }
        } catch (const std::exception&) {
            ShowADOErrors(connection);
            result = 0;
        }
    }
    if (rows)
        *rows = result != 0 ? changed : 0;
    return result;
}

long DBCommand(platform::TADOConnection* connection, const std::string& batch, long* rows, bool use_transaction)
{
    if (!connection || !connection->Connected())
        return 0;
    std::deque<std::string> statements;
    split(batch, std::string(1, '\x04'), statements, 0);
    if (statements.empty())
        return 1;
    // Owns the queries until the list form returns; the second container holds plain pointers to
    // the same objects.
    std::vector<std::unique_ptr<platform::TADOQuery>> owned;
    std::deque<platform::TADOQuery*> queries;
    try {
        for (const auto& sql : statements) {
            owned.push_back(std::make_unique<platform::TADOQuery>(connection));
            owned.back()->SetSQL(sql);
            queries.push_back(owned.back().get());
        }
    } catch (const std::exception&) {
        // All queries are built before the first one runs, so a failure here leaves the database
        // unchanged. rows is not written on this path.
        return 0;
    }
    return DBCommand(connection, queries, rows, use_transaction);
}

int GetMaxID(platform::TADOConnection* connection, const std::string& field, const std::string& table,
             const std::string& condition, const std::string& param_name, const Variant& param_value)
{
    if (!connection)
        return 0;
    try {
        const platform::TDbEngine engine = connection->Engine();
        const std::string quoted_field = QuotedName(platform::Trim(field), engine, false);
        const std::string quoted_table = QuotedName(platform::Trim(table), engine, true);
        if (quoted_field.empty() || quoted_table.empty()) {
            LogLibraryError("GetMaxID", "refused the names '" + field + "' and '" + table + "'");
            return 0;
        }
        std::string sql = "SELECT MAX(" + quoted_field + ") FROM " + quoted_table;
        platform::TADOQuery query(connection);
        const std::string where = platform::Trim(condition);
        if (!where.empty())
            sql += " WHERE " + where;
        query.SetSQL(sql);
        // The parameter is set only along with a condition, as no other part of the statement can
        // hold its placeholder.
        if (!where.empty() && !platform::Trim(param_name).empty()) {
            auto& p = query.Parameters().ParamByName(platform::Trim(param_name));
            std::int64_t n = 0;
            double d = 0;
            // The parameter takes the type of the Variant, so numbers and dates are not sent as
            // text; types not named here go as strings.
            if (param_value.IsNull() || param_value.IsEmpty())
                p.SetNull();
            else if (param_value.Type() == Variant::Integer && param_value.ToInteger(n))
                p.SetInteger(n);
            else if (param_value.Type() == Variant::Float && param_value.ToDouble(d))
                p.SetFloat(d);
            else if (param_value.Type() == Variant::DateTime && param_value.ToDouble(d))
                p.SetDateTime(d);
            else
                p.SetString(param_value.AsString());
        }
        query.Open();
        // MAX over no rows still returns one row, holding null, which is why the null test is
        // needed besides Eof.
        if (query.Eof() || query.Fields(0).IsNull())
            return 0;
        return static_cast<int>(query.Fields(0).AsLargeInt());
    } catch (...) {
        return 0;
    }
}

} // namespace encdec
