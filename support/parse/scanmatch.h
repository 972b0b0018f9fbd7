// Matching a scan model on a document: the values that a profile's rules
// find on the document's pages and in the document file itself, and the
// document date made from them.
//
// A rule of a page role (first, middle, last page) takes the text items
// whose box overlaps its own box, joins them with blanks into one value,
// cuts the value after a start text and before an end text and tests it
// with its filter. A profile is satisfied when every page rule with a
// filter found its text. File rules add constants, pieces of the file name
// and dates from the file's time.
#pragma once

#include "support/parse/scanmodel.h"
#include "support/parse/textobj.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class cENVIRON;

// A found field value: the fieldtype of the rule that made it, and its text.
struct cSCANVALUE {
    std::int32_t FieldType = 0;
    std::string Text;
    cSCANVALUE() = default;
    cSCANVALUE(std::int32_t type, std::string text) : FieldType(type), Text(std::move(text)) {}
    bool operator==(const cSCANVALUE& o) const { return FieldType == o.FieldType && Text == o.Text; }
};

// Field name -> value, in plain byte order of the names (Latin capitals
// before small letters, Latin before Greek): the order of the property
// file.
using cSCANVALUES = std::map<std::string, cSCANVALUE>;

// Where matching reports and which character tables its patterns use: the
// environment's day log, each line behind the label (none when null), and
// the environment's tables. Without an environment nothing is reported and
// PCRE's own tables serve.
struct cSCANSINK {
    cENVIRON* Env = nullptr;
    const char* Label = nullptr;
    void Log(const std::string& text) const;
    const unsigned char* Tables() const;
};

// Applies the rules of one page role (0 first, 1 middle, 2 last) to the
// items of one page: for every item, in order, and every rule of that role
// whose box overlaps the item's box with a positive area (coordinates
// scaled by 1000 and truncated), the item's text, after a blank behind the
// value stored under the rule's field name so far, is cut by the start and
// end rules, tested by the filter (which sets the rule's Matched flag anew;
// a rule without filter keeps it) and stored under the field name. A
// regular-expression filter that does not match logs the engine's message.
void MatchRecordsOnPage(std::vector<cSCANRECORD>& records, const std::vector<cTEXTOBJ>& page, int role,
                        cSCANVALUES& values, const cSCANSINK& sink);

// The page rules of every page: one page is first and last page, two pages
// are first and last, more pages have middle pages between; no page, no
// rule.
void ApplyPageRoles(std::vector<cSCANRECORD>& records, const cTEXTPAGES& pages, cSCANVALUES& values,
                    const cSCANSINK& sink);

// True when every page rule (role 0 to 2) with a filter has Matched set.
bool AllRecordsFound(const std::vector<cSCANRECORD>& records);

// Evaluates the file rules (Additional, Pathname, the two previous-month
// dates) of the records, in order, on the document file (1253 path). The
// result is the number of Pathname patterns that did not match: a profile
// with one open is not satisfied.
int ApplyFileRecords(const std::vector<cSCANRECORD>& records, const std::string& path, cSCANVALUES& values,
                     const cSCANSINK& sink);

// Adds DOCDATE (type 0, "yyyy-mm-dd") from the first date value (type 2)
// in map order that reads as a date: day, month and year cut at "-", "/",
// "." and blanks, or year, month and day when the year comes first with
// four digits; two-digit years are of this century. Only real calendar
// days of the years 2000 to 2032 count. A DOCDATE already in the map stays.
void SetDocDate(cSCANVALUES& values);

// The lines "name=value" that a document's hand-off properties file gets
// of the values: those of type SCAN_DATABASE, in map order.
std::vector<std::string> ScanPropertyLines(const cSCANVALUES& values);

// The supplier convention for a PDF whose name no profile accepted:
// "{VAT number}_{series}_{number}_{yyyymmdd}.pdf" with a VAT number of 8
// or 9 characters and a date of 8. True with the map emptied and filled
// with Source, ΑΦΜ, ΣΕΙΡΑ, ΑΡΙΘΜΟΣ ΠΑΡΑΣΤΑΤΙΚΟΥ and the date value
// ΗΜΕΡΟΜΗΝΙΑ ΠΑΡΑΣΤΑΤΙΚΟΥ (dd.mm.yyyy); false with the map untouched.
bool SupplierFromFileName(const std::string& path, cSCANVALUES& values);

// Tries the profiles in order on a document file (1253 path) and its
// pages as the parser files it: file rules and page rules of each profile,
// a supplier's file name standing in for page rules; the first satisfied
// profile's values with DOCDATE completed. False when none is.
bool MatchDocumentProfiles(const std::string& path, const cTEXTPAGES& pages, const std::vector<cSCANPROFILE>& profiles,
                           cSCANVALUES& values, const cSCANSINK& sink);

// Tries the profiles in order on the document's pages (the control
// program's scan-model test and PDF viewer): constants (page kind 3) and
// page rules only. True when a profile is satisfied; the map then holds
// its values with DOCDATE completed. False when none is: the map holds what
// the last profile left.
bool MatchScanProfiles(const cTEXTPAGES& pages, std::vector<cSCANPROFILE> profiles, cSCANVALUES& values,
                       const cSCANSINK& sink = {});
