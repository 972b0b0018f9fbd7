// Answers as XML data sets, the document form that .NET's DataSet writes
// with its inline schema, so that a client loads the answer as a table:
// 8000 lists the aliases of the database definitions, 8001 runs a client's
// SQL query on one of them and returns its rows, a page at a time when
// asked. The query's values reach the database only as bound parameters
// or integers; the query text itself is what the client asked to run, as
// one statement that may read and never change the database
// (support/database/readonlyquery.h), for no longer than the database
// layer's command time-out and the listener's time limit allow. A query
// that fails closes its connection, which the next request makes anew.
//
// The request of 8001 is XML: <PData><PVar><PName>ALIAS</PName><PValue>
// ...</PValue></PVar>...</PData> with the variables ALIAS, QUERY, PAGE
// (from 0), PGSIZE (default 10, at least 5) and PARAM... (the value of the
// query parameter of that name).
#pragma once

#include "listener/framing.h"

#include <map>
#include <string>
#include <vector>

// 8000.
void SendAliasList(cCLIENT& client);
// 8001: 0 when the answer was sent (or when the database cannot be
// connected, which closes the connection unanswered); 2 or 3 for the
// status reply.
std::int32_t ProcessSqlQuery(cCLIENT& client, std::int32_t length);

// &, <, >, " and ' as XML entities; every other byte as it is.
std::string XmlEscape(const std::string& text);
// The head of the document (1253 text): the declaration, NewDataSet and
// the schema of a table of text columns.
std::string DataSetHead(const std::vector<std::string>& columns, const std::string& table);
std::string DataSetTail();
// One row: <table><col>value</col>...</table>, values escaped.
std::string DataSetRow(const std::vector<std::string>& columns, const std::vector<std::string>& values,
                       const std::string& table);
// The variables of an 8001 request; false (logged) for bad XML or another
// root element.
bool readXmlRequest(const std::string& xml, std::map<std::string, std::string>& variables);
// The query text with the MySQL paging clause: " LIMIT <page*size>,<size>"
// after the text without its trailing blanks and ";".
std::string WithMySqlPaging(const std::string& sql, int page, int size);
