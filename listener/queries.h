// Questions a client asks about this machine without changing anything:
// the time and content of a file published under a name (the update
// service), the program's version, the database definitions and the
// document definitions. Each answers by itself, always with status 0:
// an unpublished name or an unreadable file reads as time 0 or size 0.
#pragma once

#include "listener/framing.h"

#include <string>

// 1040: a 64-byte block: status 0, length 8, then the file's last-write
// time as a Windows file time, low word first, each word big-endian.
void SendFileTime(cCLIENT& client, const std::string& name);
// 1041: the header (status 0, size) and the file's bytes in pieces.
void SendFileContent(cCLIENT& client, const std::string& name);
// 2047: the header and the version text ("1.0.0.1") in one send.
void SendVersion(cCLIENT& client);
// 2048: the header and six lines per database definition.
void SendDatabaseDump(cCLIENT& client);
// 8002: the header and the definitions' aliases, one per line.
void SendDefinitionList(cCLIENT& client);

// The text of 2048: "[alias]", "PdfOutDir=", "dbType=", "AdoCoStr=",
// "PdfDbCatalog=", "PdfZip=" lines (CR LF) per definition, ascending. The
// connection string has its passwords left empty, read by the same parser
// the database layer connects with (platform/db/dbconnstr.h).
std::string DatabaseDumpText(const cSETTINGS& settings);
