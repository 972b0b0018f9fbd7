// What the two users of the ODBC driver manager in this layer share (the
// ADO-style driver of dbodbc.cpp and the direct handles of odbcdirect.cpp):
// the driver's diagnostics as an error, and a column read whole.
#pragma once

#include "platform/db/dberror.h"

#include <sql.h>
#include <sqlext.h>

#include <string>

namespace platform::odbc {

// The driver's messages of a failed call, joined; the SQLSTATE and the
// server's error number of the first.
EDatabaseError Diagnostics(SQLSMALLINT type, SQLHANDLE handle, const char* fallback);
// The column of the current row read whole, in pieces, as the C type
// (SQL_C_WCHAR gives UTF-16 bytes). False for NULL; throws EDatabaseError.
bool GetLong(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT ctype, std::string& out);

} // namespace platform::odbc
