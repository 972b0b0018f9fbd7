// Connection strings: the ADO forms that the settings store, turned into
// the ODBC strings that unixODBC's drivers take.
//
// Stored strings come in three shapes:
// - an OLE DB provider string for MS SQL Server
//   ("Provider=SQLOLEDB.1;Data Source=host\inst;Initial Catalog=db;
//   User ID=sa;Password=...");
// - the provider for ODBC around a MySQL ODBC string
//   ("Provider=MSDASQL.1;Extended Properties="DRIVER={MySQL ODBC 5.3
//   Unicode Driver};SERVER=...;DATABASE=...;UID=...;PWD=..."") or with a
//   data source name;
// - a bare ODBC string ("DRIVER={MySQL ODBC 8.0 Unicode Driver};...",
//   "Driver={MariaDB Unicode};...", "DSN=...").
// MySQL and MariaDB go to the "MariaDB Unicode" driver, MS SQL Server to
// "FreeTDS". An ODBC string naming another driver, or a data source name,
// is passed on as it is.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

enum class TDbEngine {
    Unknown, // a data source name or another driver: the server tells
    MySql,   // MySQL or MariaDB
    MsSql,   // MS SQL Server
};

// One key=value item of a connection string, in the order written.
struct TConnectionItem {
    std::string key;   // as written, trimmed
    std::string value; // unquoted / unbraced
};

// Splits a connection string at ";" outside quotes and braces. Values may
// be in double or single quotes (a doubled quote inside stands for one) or
// in braces ("}}" inside stands for "}"); unquoted values are trimmed.
std::vector<TConnectionItem> ParseConnectionString(std::string_view text);

struct TOdbcTarget {
    std::string connect;      // the ODBC connection string
    TDbEngine engine = TDbEngine::Unknown;
    int login_timeout = -1;   // seconds from the string's "Connect Timeout"; -1: none given
};

// The ODBC form of a stored connection string. Throws EDatabaseError
// ("Provider cannot be found. It may not be properly installed.") for an
// OLE DB provider that has no driver here. Never puts the password into
// an error text.
TOdbcTarget TranslateConnectionString(std::string_view stored);

// The string with every password value (Password, PWD, also inside
// Extended Properties) replaced by "***", for texts that show a connection.
std::string MaskConnectionString(std::string_view text);

} // namespace platform
