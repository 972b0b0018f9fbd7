// The imports and the export of the database processor's scan cycle:
//
// - HR users (hrimport.cpp): the staff lists of a human-resources system,
//   CSV files in ScanHRDir, filed into orvik_users of the source ScanHRDbms:
//   listed users are inserted or updated, users that an earlier HR import
//   of this station brought in (USRTYPE 1) and that are no longer listed
//   are deleted. A user entered by other means is updated when listed but
//   keeps its type, so no later import can delete it; another station's
//   users are never deleted. Imported users get the password placeholder
//   HrPasswordPlaceholder, which no login can give.
// - Customer e-mail addresses (emailimport.cpp): CSV files in ScanEmailDir
//   replace this station's rows of orvik_srv_email in the source
//   ScanEmailDbms.
// - The price list (pricelist.cpp): once per run, the items of the source
//   "ShelfProbe" into "/tmp/PLU.txt", written whole under a temporary name
//   and renamed into place; a list that could not be read to its end
//   leaves the earlier file.
//
// An import file is taken only once it has rested RestWaitTime seconds and
// no writer holds it; each is imported in one transaction and deleted
// afterwards. A file that gives no record (empty, header only, nothing
// usable) changes nothing in the table: it is logged and deleted. A file
// that fails stays for the next interval.
#pragma once

#include "dbprocessor/scan/filingroutines.h"
#include "platform/db/db.h"
#include "support/database/connections.h"
#include "support/environ/environ.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The connection of a database source for the imports (the main window's
// list): null with status 2 (logged "<n> pref. not in DB list!") when the
// number is no source, 0 when no working connection can be made; record
// receives a copy of the source. A connection that was closed or went away
// is made anew.
platform::TADOConnection* PrepareDBMS(cENVIRON& env, cCONNECTIONS& connections, std::int32_t number,
                                      cPDFINDEX& record, int& status);

// The fields of a CSV line: cut at every separator outside a quoted stretch
// (one opens at a single or double quote and closes at the next one of the
// same kind; the quotes stay in the field), empty fields dropped.
std::vector<std::string> SplitQuotedFields(const std::string& line, char separator);
// A field that begins with a double quote loses its enclosing quotes, a
// doubled double quote inside becoming one; others stay as they are.
std::string UnquoteField(const std::string& field);

// One HR record.
struct cHRdata {
    std::string StoreId;
    std::string VatNo;
    std::int32_t Date = 0; // yyyymmdd
};
// User id -> record, ids in byte order.
using cHRMAP = std::map<std::string, cHRdata>;

// A store code of 4 or more characters keeps its last 4; a shorter one is
// padded on the left with "0" to 4.
std::string ShapeStoreCode(const std::string& code);
// A tax number shorter than 9 characters padded on the left with "0" to 9.
std::string PadTaxNumber(const std::string& afm);

// The value written into PASSWD5 of an imported user: "!", a marker that
// is no digest of any password, so that no login can give it.
extern const char* const HrPasswordPlaceholder;

class cDBIMPORTS : public cIMPORTS {
public:
    // connections is the main window's list; both outlive the object.
    cDBIMPORTS(cENVIRON& env, cCONNECTIONS& connections);

    void DoReadPos() override;
    void processEmailScan() override;
    void processHRScan() override;

    // Adds the file's records to map (an id already there keeps its first
    // record); records receives how many lines of this file gave one. False
    // (logged) when the file cannot be read.
    bool loadHRData(const std::string& path, cHRMAP& map, int& records);
    // Adds the file's addresses (tax number -> address, the first one
    // kept); records counts the lines that gave one. False when the file
    // cannot be read.
    bool loadEmailData(const std::string& path, std::map<std::string, std::string>& map, int& records);

    // Where the price list goes: when empty, the PriceListFile setting, or
    // "PLU.txt" in the data folder when that is empty too.
    std::string PriceListPath;
    std::string PriceListTarget() const;
    // The Windows error of the last failed listing.
    platform::DWORD LastError = 0;

private:
    // The CSV files of folder that are ready to import, as full paths;
    // false (logged under label when it is no "not found") when there is
    // nothing to walk.
    bool ReadyFiles(const std::string& folder, const char* label, std::vector<std::string>& paths);
    // The connection of the source named alias, for a scan; null (logged
    // under label) when there is none.
    platform::TADOConnection* ScanConnection(const std::string& alias, const char* label);
    void Log(const char* label, const std::string& text);

    cENVIRON& env_;
    cCONNECTIONS& connections_;
};
