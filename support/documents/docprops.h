// The properties of filed documents: rows of ORVIK_PROP (STATIONID, SEQNO,
// PNAME, PVALUE) per document, the scanned file of a document in
// ORVIK_SCANPATH, the property names of each station in ORVIK_PNAME (where
// the query window finds the names it offers), and the properties of a
// fiscal device's data line.
//
// Log lines name the property and the document, never a value: values are
// tax numbers, amounts and names of customers.
#pragma once

#include "platform/db/db.h"
#include "platform/base/memstream.h"
#include "support/text/strutil.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Name -> value, both 1253 text, in byte order of the names.
using cPROPERTYMAP = std::map<std::string, std::string>;

// Writes the properties of one document that it has not stored yet,
// records its scanned file ("SCANPATHNAME"), and keeps ORVIK_PNAME
// complete (RecordPropertyNames). Names are trimmed and
// cut to 200 characters, values to 250; "DOCDATE", "DOCID", "Source", the
// neglected names of the settings and, unless KeepBranchIdProp, the store
// code are not written. With update, the properties the document has
// stored already take the map's values too (a document printed again);
// names the map does not hold keep theirs. Failures of single statements
// are logged and passed over; a failure of the query of stored names
// reaches the caller as EDatabaseError. failures, when given, is raised by
// one for every property whose row, value or index entry the server
// refused in the end: a caller that must write all or nothing rolls back.
void UpdateMainProperties(const std::string& engine, platform::TADOConnection& connection, std::int32_t station_id,
                          std::int32_t seq_no, const cPROPERTYMAP& properties, bool update = false,
                          int* failures = nullptr);

// A property row of ORVIK_PROP.
struct cPROPERTYROW {
    std::int32_t StationId;
    std::int32_t SeqNo;
    std::string Name;
    std::string Value;
};
// Inserts the rows as they are (no rule applied), a thousand a statement
// with the texts bound, command time-out 600 seconds. Raises
// EDatabaseError at the first statement the server refuses.
void InsertPropertyRows(platform::TADOConnection& connection, const std::vector<cPROPERTYROW>& rows);

// Enters the names of the properties (the map's keys) for the station into
// ORVIK_PNAME where it lacks them: on MS SQL Server (engine exactly
// "adomssql") a statement per name, on MySQL one insert that passes over
// the names there already. Failures are logged ("UpdateMainProperties: 5:
// ") and counted in failures; a deadlock, which took the caller's
// transaction, reaches the caller.
void RecordPropertyNames(const std::string& engine, platform::TADOConnection& connection, std::int32_t station_id,
                         const cPROPERTYMAP& properties, int* failures = nullptr);

// The properties of the "name=value" lines of a hand-off properties file,
// as filing reads them: lines without "=" skipped, the value cut to 1000
// characters and trimmed of blanks and control characters, the settings'
// substitutes applied (property name without regard to case, value
// exactly); of two lines of one name the first stays.
void IndexLinesToProperties(const std::vector<std::string>& lines, cPROPERTYMAP& properties);

// The properties of the map that a document with the stored names (trimmed)
// gets: names trimmed and cut to 200 characters, values to 250, the names
// that are never written left out (as UpdateMainProperties says), those
// stored already too. writable, when given, receives every property that
// may be written, stored or not.
std::vector<std::pair<std::string, std::string>> NewProperties(const cPROPERTYMAP& properties,
                                                              const std::set<std::string, NoCaseCompare>& stored,
                                                              cPROPERTYMAP* writable = nullptr);

// Records the file of a document in ORVIK_SCANPATH unless the document has
// a row there already. A failure of the count query reaches the caller.
void UpdatePathname(platform::TADOConnection& connection, std::int32_t station_id, std::int32_t seq_no,
                    const std::string& file_name);

// Sets the properties of a fiscal device's data line (fields separated by
// ";") in the map, replacing entries of the same name; values unchanged.
void FiscalLineToProperties(const platform::TMemoryStream& line, cPROPERTYMAP& properties);
