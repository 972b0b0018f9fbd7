// Helpers for the spooler products that work with the ADO-style
// connection and queries of the platform (platform/db/db.h): a batch of
// statements run as one unit, the connection's errors, its properties,
// whether it takes transactions, and the largest value of a column.
#pragma once

#include "transport/util/variant.h"

#include <deque>
#include <string>

namespace platform {
class TADOConnection;
class TADOQuery;
}

namespace encdec {

// Runs the statements of a batch (separated by 0x04; runs count as one,
// empty pieces dropped) as queries of the connection: the query-list form.
// 0 for a null or closed connection; 1 for an empty batch (rows untouched).
long DBCommand(platform::TADOConnection* connection, const std::string& batch, long* rows, bool use_transaction);
// Runs the queries in order, stopping at the first error (whose errors go to
// ShowADOErrors): 1 when all ran (also for none), -1 when some, 0 when none.
// A transaction is used when asked for, with at least 2 queries, all on the
// given, connected connection, and SupportsTransactions: a transaction
// that cannot begin fails the batch (0, nothing run); a result below 1
// rolls it back and becomes 0; a failed commit or rollback gives 0. rows,
// when given, receives the sum of the rows the statements changed when the
// result is not 0, else 0.
long DBCommand(platform::TADOConnection* connection, std::deque<platform::TADOQuery*>& queries, long* rows,
               bool use_transaction);
// Writes the connection's errors ("<number>. <description>" each) to the
// event log under "ADO Error" and clears them. A library never opens a box.
void ShowADOErrors(platform::TADOConnection* connection);
// The provider property of that exact name; empty when there is none or on
// any error.
Variant GetPropertyValue(platform::TADOConnection* connection, const std::u16string& name);
// The "Transaction DDL" property as a bool; false when missing.
bool SupportsTransactions(platform::TADOConnection* connection);
// SELECT MAX(field) FROM table [WHERE condition], with the named parameter
// of the condition set to value when a name is given. Field and table must
// be identifiers (letters, digits, "_", and for the table one "." between
// two of them); they are quoted for the engine. The maximum as an int; 0
// for a null maximum, a refused name, or any error.
int GetMaxID(platform::TADOConnection* connection, const std::string& field, const std::string& table,
             const std::string& condition, const std::string& param_name, const Variant& param_value);

} // namespace encdec
