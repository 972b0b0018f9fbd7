// Text files of e-invoice field mappings: one record a line, the field
// value, the separator, the e-mail addresses; lines end with CR LF (a bare
// LF is read too); no header. "ELOT928" files hold the program's
// single-byte Greek text as it is, "UTF-8" files UTF-8.
//
// A part that holds the separator, a double quote or a carriage return,
// or has a blank at its edge, is written between double quotes (line feeds
// in it become blanks), its quotes doubled, so that addresses such as
// "a@x.gr;b@y.gr" come back whole; a part that begins with a
// double quote is read that way. Other parts are read up to the next
// separator, as files of other programs expect.
#pragma once

#include <string>
#include <string_view>
#include <vector>

enum class cCSVENCODING { Elot928, Utf8 };

struct cCSVRECORD {
    std::string Field;     // 1253
    std::string Addresses; // 1253
};

// The records of a file's bytes: each line trimmed of blanks and control
// characters at both ends, decoded (UTF-8: a leading byte-order mark
// dropped, then into 1253), split at any character of separators into the
// field value and the addresses (further parts ignored; a line without
// separator has empty addresses). A last line ended by a line break adds
// no record; an empty line inside gives an empty record.
std::vector<cCSVRECORD> ParseRecordFile(std::string_view bytes, cCSVENCODING encoding,
                                        const std::string& separators);

// One part as written: line feeds made blanks; quoted when it holds the
// separator, a double quote or a carriage return, or begins or ends with a
// blank or control character; else as it is.
std::string CsvPart(const std::string& text, char separator);
// One record line with its CR LF, encoded.
std::string RecordLine(const cCSVRECORD& record, char separator, cCSVENCODING encoding);

// The file of group g of an export: the name itself for group 0, else the
// number put before the extension of the name part ("list.csv" gives
// "list1.csv"; a name without extension gets the number at its end).
std::string GroupFileName(const std::string& name, int group);
