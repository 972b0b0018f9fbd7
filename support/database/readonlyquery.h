// Queries that someone outside the system wrote, a user's stored query or
// a client's query over the network, run so that they cannot change the
// database, whatever the rights of the login they run under.
#pragma once

#include "platform/db/db.h"

#include <string_view>

// True when the text, less blanks and ";" at its end, holds no ";": one
// statement. A ";" anywhere else counts, also one in quotes or a comment:
// servers and drivers differ in how they read quotes and comments, and a
// second statement must never pass for part of the first.
bool IsOneStatement(std::string_view sql);

// Opens query, whose statement is set, so that it cannot change the
// database: inside a transaction that is rolled back once the rows are on
// this side. On MySQL and MariaDB the transaction and the session are read
// only meanwhile, and the server refuses every change (rows deleted, tables
// made or dropped, which would otherwise commit the transaction first and
// run); MS SQL Server (ms_sql) has no read-only transaction, and what the
// statement changed is undone with it (the connection's own transaction).
// A session whose writing cannot be given back afterwards is closed. A
// text of more than one statement is refused before it reaches the server
// ("Only one statement may be run"): a second statement could end the
// transaction and change the database after all, and the MariaDB driver
// leaves a session whose batch failed locked for every other thread.
// Throws EDatabaseError; the transaction is over either way.
void OpenReadOnly(platform::TADOQuery& query, bool ms_sql);
