// Scan models: XML files of profiles, each a list of field rules
// (cSCANRECORD) placed on the first, middle or last pages of a document or
// made from the document file itself.
//
// A file has any root element; its "profile" children are the profiles
// (attribute "name"), their "rec" children the rules, and each rule's
// fields are child elements of the field's name ("id", "isregex",
// "starthow", "endhow", "fieldtype", "pgtyp", "x", "y", "width", "height",
// "fieldname", "filterstr", "startstr", "endstr"). Texts are UTF-8 in the
// file and code page 1253 once read.
#pragma once

#include "platform/base/winerror.h"
#include "support/settings/records.h"

#include <cstddef>
#include <string>
#include <vector>

// Page roles and file rules of cSCANRECORD::pgtyp.
enum : std::uint8_t {
    SCAN_FIRST = 0,
    SCAN_MIDDLE = 1,
    SCAN_LAST = 2,
    SCAN_ADDITIONAL = 3,    // a constant value
    SCAN_PATHNAME = 4,      // a piece of the file name
    SCAN_PREVMONTH_1ST = 5, // first day of the month before the file's date
    SCAN_PREVMONTH_END = 6, // last day of that month
};

// cSCANRECORD::fieldtype.
enum : std::int32_t {
    SCAN_DATABASE = 0, // written to the hand-off
    SCAN_FILTER = 1,   // a filter only
    SCAN_DATE = 2,     // a date from which DOCDATE is made
};

struct cSCANPROFILE {
    std::string name;
    std::vector<cSCANRECORD> records; // in file order
};

// Reads the scan model file (1253 name) into profiles, which is emptied
// first. True when the file exists and is well-formed XML with a root
// element, also when it holds no profile; nothing is logged. Record ids
// are made unique within their profile: an id of 0, or one read before in
// the same profile, becomes the largest id read so far plus 1.
bool ReadScanProfiles(const std::string& path, std::vector<cSCANPROFILE>& profiles);

// The same from the bytes of a scan model.
bool ReadScanProfilesXml(const char* data, std::size_t size, std::vector<cSCANPROFILE>& profiles);

// A real as the file and the editor write it: "%lf" in the C locale,
// whatever locale the program runs in.
std::string ScanModelReal(double v);

// The scan model file's text for profiles: the UTF-8 declaration, root
// "scan", one element per line indented by tabs, every rule's fields as
// child elements in the editor's order, reals with six decimals; a text of
// blanks alone is written as character references so that it reads back.
std::string ScanModelXml(const std::vector<cSCANPROFILE>& profiles);

// Writes profiles as the scan model file path (1253 name), whole or not at
// all: through a temporary file renamed over path, so that a failed write
// leaves an older file as it was. 0, or the Windows error.
platform::DWORD WriteScanProfiles(const std::string& path, const std::vector<cSCANPROFILE>& profiles);
