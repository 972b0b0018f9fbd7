// The database connections of one thread, and the schema upkeep that runs
// whenever one of them is (re)opened.
//
// cCONNECTIONS maps the number of a database source (the numbered subkeys
// of "ADO", cPDFINDEX) to the connection that talks to it. Every thread that
// files into or reads from the databases owns a list of its own: the
// database processor's main window and each of its worker threads, the
// background jobs' scheduler and user-query threads, the listener's main
// window. A connection is used only by the thread that owns the list.
//
// Opening a connection is also the moment at which an older database is
// brought up to the layout the programs write: a few columns, keys and
// defaults are added in place (CheckFilesMS, CheckFilesMy). The upkeep only
// runs statements built from names it knows; a name it reads back from the
// server's catalog is quoted as an identifier before it is used.
#pragma once

#include "platform/db/db.h"
#include "platform/db/dbdriver.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

class cCONNECTIONS {
public:
    cCONNECTIONS() = default;
    // Closes every connection (CloseAll).
    ~cCONNECTIONS();
    cCONNECTIONS(const cCONNECTIONS&) = delete;
    cCONNECTIONS& operator=(const cCONNECTIONS&) = delete;

    // Replaces the entry of the number by a new connection and opens it
    // with the source's AdoCoStr; then runs the schema upkeep of the
    // source's engine ("adomssql", exactly, is MS SQL Server, anything else
    // MySQL) and, on MS SQL Server, "SET ANSI_PADDING OFF". True when the
    // connection is open. False when the number has no source or the source
    // no connection string (nothing logged: callers say what they wanted),
    // or when the connection does not open ("Connection failed for <alias>
    // error: <message>"); the entry then keeps an unopened connection.
    // Failures of the upkeep are logged and do not change the result.
    bool ADO_Reset1(std::int32_t number);

    // Closes and frees every connection, in ascending number; the list is
    // empty afterwards.
    void CloseAll();

    // The connection of the number as the list holds it (open or not), or
    // null when the number has no entry.
    platform::TADOConnection* Find(std::int32_t number) const;

    // The connection of the number, ready for a statement: a missing entry
    // or a connection that is closed, or that does not answer a trivial
    // query (the server restarted or went away), is replaced by
    // ADO_Reset1. Null when no working connection can be made.
    platform::TADOConnection* Ready(std::int32_t number);

    // The entries, ascending by number.
    std::map<std::int32_t, std::unique_ptr<platform::TADOConnection>> Map;

    // What talks to the servers: unixODBC unless set (tests record the
    // statements meant for an engine that has no server here).
    std::function<std::unique_ptr<platform::TDbDriver>()> NewDriver;
};

// Schema upkeep of an MS SQL Server database: ORVIK_PROP without a PRID
// column loses its primary key and gets PRID as an identity primary key.
// Errors are logged ("Error on CheckFilesMS() <message>") and end it.
void CheckFilesMS(platform::TADOConnection& connection);

// The Greek collation on a MySQL connection (what MySetGreek asks for):
// logs "Did apply for Greek on MySql", or "SET CHARSET... error " and the
// server's text, and goes on either way.
void ApplyGreekCollation(platform::TADOConnection& connection);

// Schema upkeep of a MySQL database: the Greek client settings when
// MySetGreek is on, SRC on ORVIK_MAIN, PRID on ORVIK_PROP, the columns that
// filing writes on an ORVIK_MAIN made by the table maker, and SUBSEQ
// defaults. Errors are logged ("Error on CheckFilesMy() <message>") and end
// it.
void CheckFilesMy(platform::TADOConnection& connection);

// Case-insensitive comparison of two wide texts: <0, 0, >0.
int CompareNoCase(const std::u16string& a, const std::u16string& b);

// A name that the server's catalog gave, as a quoted identifier of the
// engine: [name] for MS SQL Server, `name` for MySQL, the closing quote
// doubled inside.
std::string QuoteIdentifier(const std::string& name, bool ms_sql);
