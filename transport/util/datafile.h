// The spooler product's data file and the program's folder. Each product
// has a key under HKEY_LOCAL_MACHINE "SOFTWARE\Tesk Marlov\" (the product
// key names it); its string value "Datafile" names a text file that holds
// the product's database settings as lines "ADOConnection=...", "DSN=",
// "User=", "Passwd=", "Provider=" and "Database=".
#pragma once

#include "platform/proc/application.h"

#include <string>

namespace encdec {

// The folder of the running program with a trailing "/"; "./" without an
// application or when the folder is unknown.
std::string GetExePath(platform::Application* application);
// The product's "Datafile" value; empty when the key or value is missing.
std::string ReadRegistryDataFile(const std::string& product_key);
// The data file's ADO connection string: the rest of the last line that
// begins with "ADOConnection=" and has more after it, blanks around it
// removed; empty when there is none (output is cleared first).
void ReadDSNData(const std::string& product_key, std::string& connection);
// The data file's ODBC settings, each from the last non-empty line of its
// name (all outputs cleared first).
void ReadDSNData(const std::string& product_key, std::string& dsn, std::string& user, std::string& password,
                 std::string& provider, std::string& database);

} // namespace encdec
