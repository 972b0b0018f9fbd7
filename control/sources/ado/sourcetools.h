// The small tools beside the fields of a source's page: the connection
// test, the cache reload and the opening of a folder (the choice of a
// folder is the database tools' BrowseCatalog). None of them saves
// anything.
#pragma once

#include "platform/db/db.h"

#include <functional>
#include <memory>
#include <string>

// Seconds a connection test gives the server's statements.
inline constexpr int kTestCommandTimeout = 120;

// A new, closed connection; null: through unixODBC.
using cNEWCONNECTION = std::function<std::unique_ptr<platform::TADOConnection>()>;

// The connection test of a connection string as typed: the one message it
// shows ("Empty connection string!", "Connection succeded in <s> seconds",
// "Connection failed: <the driver's text>"). No password reaches the
// message.
std::string TestConnection(const std::string& connection, const cNEWCONNECTION& make = nullptr);

// The cache days of the "Update" button: the whole number of the text, or
// 0 after the warning that refuses it (none, 0 or less, above 60).
int CacheReloadDays(const std::string& text);
// "Update": the cache of the source reloaded for the days typed, from the
// connection strings as typed; false when refused or failed (the day log
// tells why).
bool UpdateCache(const std::string& days_text, const std::string& connection, const std::string& cache_connection);

// "Open": an empty path does nothing; a missing folder is made first; the
// warning of a failure; true when the desktop was asked to open it.
bool OpenFolder(const std::string& path);
