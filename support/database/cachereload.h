// The MySQL cache of a database source: its recent documents and their
// properties in two MEMORY tables of a MySQL server (orvik_main,
// orvik_prop), refilled as a whole.
//
// The reload reads the rows of the last few days from the source database
// into two CSV files in RdbmsTempDir ("orvik_main2.csv", "orvik_prop2.csv"),
// empties the cache tables and has the cache server load the files. The
// database processor runs it at start for every source whose cache is not
// of today; the configuration editor runs it on request.
//
// The files are written in UTF-8 and loaded as such, so every Greek letter
// arrives as it was (the server's "greek" character set, ISO 8859-7, places
// the accented capitals elsewhere than code page 1253 does). The client
// sends them (LOAD DATA LOCAL INFILE), so the cache server need not see the
// processor's folders; a server that refuses local files gets the rows as
// bound multi-row inserts instead.
#pragma once

#include "platform/db/db.h"

#include <string>

// Reloads the cache for days (1 to 60) calendar days back from today,
// today included. Every outcome is logged ("Query1 elapsed ", "Query2
// elapsed ", "Insert PROP elapsed ", "Insert MAIN elapsed " and the
// failures). True when both tables were loaded. When the properties cannot
// be loaded, the documents are not loaded either: the cache is left with
// no document rows, so that the next check at start finds it out of date
// and reloads it, instead of serving documents without their properties
// for the rest of the day.
bool ReloadCache(const std::string& source_connection, const std::string& cache_connection, int days);
// The same from a source connection that is open (its engine chooses the
// statements); it is closed before the cache is loaded.
bool ReloadCache(platform::TADOConnection& source, const std::string& cache_connection, int days);

// Creates orvik_main and orvik_prop in the cache database when missing
// (MEMORY engine, utf8mb4). True when both exist afterwards; false after
// logging "CheckCashTables error: <message>".
bool CheckCashTables(platform::TADOConnection& connection);

// One field of the CSV files: "\N" for a value of only blanks and control
// characters (NULL included), backslashes doubled, double quotes around a
// value with a blank, a control character, a double quote (doubled) or a
// comma.
std::string CacheCsvField(const std::string& value, bool is_null);
