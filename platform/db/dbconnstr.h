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
//   The provider for ODBC passes every item it does not take itself on to
//   the ODBC driver, so the ODBC items may also stand beside it
//   ("Provider=MSDASQL;Driver={...};Server=...;Uid=...;Pwd=...",
//   "Provider=MSDASQL;DSN=..."); an item inside Extended Properties wins
//   over one of the same name beside it;
// - a bare ODBC string ("DRIVER={MySQL ODBC 8.0 Unicode Driver};...",
//   "Driver={MariaDB Unicode};...", "DSN=...").
// MySQL and MariaDB go to the "MariaDB Unicode" driver, MS SQL Server to
// "FreeTDS". An ODBC string naming another driver, or a data source name,
// is passed on as it is.
//
// One parser reads every connection string: the translation, the masking
// of texts that show a connection and the blanking of passwords in texts
// that leave the program all see the same items.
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
    std::string key;   // as written, trimmed of blanks and line breaks
    std::string value; // unquoted / unbraced
    // Where the value stands in the text: from just after the item's "="
    // up to its ";" (or the end of the text), blanks and quotes included.
    std::size_t value_from = 0;
    std::size_t value_to = 0;
    // The quote or "{" the value was written in; 0 for a plain value.
    char quote = 0;
    // Where the item's text begins: just after the ";" before it (or at
    // the start of the text).
    std::size_t item_from = 0;
};

// Splits a connection string at ";" outside quotes and braces. Values may
// be in double or single quotes (a doubled quote inside stands for one) or
// in braces ("}}" inside stands for "}"); unquoted values are trimmed.
// Text after a closing quote up to the ";" belongs to nothing. A piece
// without "=" or with an empty key is no item.
std::vector<TConnectionItem> ParseConnectionString(std::string_view text);

// True for the keys that carry a password (Password, PWD; any case).
bool IsPasswordKey(std::string_view key);

struct TOdbcTarget {
    std::string connect;      // the ODBC connection string
    TDbEngine engine = TDbEngine::Unknown;
    int login_timeout = -1;   // seconds from the string's "Connect Timeout"; -1: none given
    // Which form the stored string had, in words for a log line ("an ODBC
    // string", "an ADO string of the provider MSDASQL with the ODBC items
    // beside it" ...).
    std::string form;
};

// The ODBC form of a stored connection string. Throws EDatabaseError
// ("Provider cannot be found. It may not be properly installed.") for an
// OLE DB provider that has no driver here. Never puts the password into
// an error text.
TOdbcTarget TranslateConnectionString(std::string_view stored);

// The string with every password value (Password, PWD, also inside
// Extended Properties) replaced by "***", for texts that show a connection.
std::string MaskConnectionString(std::string_view text);

// The string as it was written, with the value of every item that carries
// a password left empty: the item's key stands directly before its "="
// and the next ";". A value that is itself a connection string (Extended
// Properties, in quotes or not) has its passwords left empty the same way
// and keeps its quotes; everything else stays byte for byte.
std::string BlankConnectionPasswords(std::string_view text);

// The same with replacement written in place of each password's value.
std::string ReplaceConnectionPasswords(std::string_view text, std::string_view replacement);

// Undoes ReplaceConnectionPasswords(text, mask) for the passwords that a
// string still holds (current): each item of masked that carries a
// password whose value is mask gets the value, as written, of current's
// item of the same key at the same place (a value that is itself a
// connection string is matched by its key), or else of current's first
// item there that carries a password. Without one, the item is left out
// with its ";". Everything else stays byte for byte.
std::string RestoreConnectionPasswords(std::string_view masked, std::string_view current, std::string_view mask);

} // namespace platform
