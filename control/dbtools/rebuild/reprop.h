// The property rebuild ("Remake Properties", TFormReProp) as a model: the
// window's choices and events, and the passes it runs over the documents
// already filed in the database of a document definition:
//
// - the main property pass (mainpass.cpp): all properties from the stored
//   text with a print action's form, the fiscal signature parts, the
//   fiscal e-file of the archive, the VAT number of retail receipts;
// - the DOCDATE repair and the property-name index (docdates.cpp);
// - the re-parse of archived PDFs with the definition's scan model
//   (reparse.cpp).
//
// Every document is rebuilt in one transaction of its own that commits
// only when each of its statements succeeded: a document is left as it
// was, never half rewritten, and the mark that selects it again (TABID)
// is cleared only with its new properties. The properties come out as
// filing the same document anew gives them: the rows are written by the
// filing writer (UpdateMainProperties) from the lines a hand-off
// properties file would hold.
//
// A pass runs in the window's thread; before each record it tests the
// stop request, after each it lets the window process its messages.
#pragma once

#include "control/dbtools/shared/dbsource.h"
#include "platform/base/memstream.h"
#include "platform/base/time.h"
#include "support/parse/scanmodel.h"
#include "support/settings/ifkeymap.h"
#include "support/settings/pdfindex.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class cENVIRON;
class cXMLPAGEDATA;

namespace platform {
class TADOConnection;
class TADOQuery;
} // namespace platform

// The "What" list.
enum class cREPROPWHAT : int {
    AllProperties = 0,
    SignOnly = 1,
    ETxt = 2,
    TrimSpace = 3,
    Afm = 4,
    DocDate = 5,
    PnameCount = 6,
    ReParse = 7,
};
// The items' captions, in list order.
const std::vector<std::string>& ReProPWhatItems();

// What the window does for the model.
struct cREPROPVIEW {
    std::function<void(const std::string&)> SetStatus; // the status line, repainted
    std::function<void()> Pump;                         // pending messages processed
    std::function<void()> Close;                        // the window hides itself
};

// One document of the re-parse.
struct sDOCUMENT {
    std::int32_t StationId = 0;
    std::int32_t SeqNo = 0;
    std::int32_t Day = 0;     // capture day yyyymmdd
    std::string DocDate;      // stored DOCDATE "yyyy-mm-dd", empty when NULL
    std::string TabId;
};

// Text rules of the stored text (lines cut at LF, each trimmed of blanks and
// control characters). Each appends "name=value" lines.
// The fiscal signature lines: from the last line up; a line over 77
// characters ends the search; one of exactly 77 that single blanks split
// into parts of 40, 4, 8, 10 and 11 characters gives SIGN_P8, SIGN_D10 and
// SIGN_S11.
void FindSignatureParts(const std::string& text, std::vector<std::string>& lines);
// The VAT number of a retail receipt: from the last line up, the first line
// of 60 characters or more whose part from the 60th character (at most 100,
// trimmed) holds "Α.Φ.Μ.:" gives "ΑΦΜ=" and the text after the label up to
// two blanks, trimmed (none when empty).
void FindAfmValue(const std::string& text, std::vector<std::string>& lines);

// The date rules of the DOCDATE repair. Each says whether its source gives
// no date, one that is no real day (reported and skipped: the database
// would refuse it or keep a wrong one), or a date, as "yyyy-mm-dd". A real
// day is one of the calendar in the years 1900 to 2099.
enum class cDATERULE { None, Bad, Date };
// "d/m/y", "d-m-y" or "d.m.y": exactly three parts (else none), day, month
// and year, or year, month and day when the first part has four digits and
// the others at most two; a year below 100 is of this century.
cDATERULE DayMonthYearDate(const std::string& value, std::string& date);
// "yymmdd...": the year after 2000, the month, the day.
cDATERULE YymmddDate(const std::string& value, std::string& date);
// The stored text of a retail receipt (lines end at CR and LF): the first
// line that holds both "ΗΜΕΡ:" and "ΩΡΑ:" ends the search; the 20
// characters after "ΗΜΕΡ:", leading blanks skipped, read as
// day/month/year, digits as far as they go; only a year above 2000 gives a
// date.
cDATERULE ReceiptDate(const std::string& text, std::string& date);

class cREPROP {
public:
    cREPROP(cENVIRON& env, cDBTOOLHOST host);
    ~cREPROP();
    cREPROP(const cREPROP&) = delete;
    cREPROP& operator=(const cREPROP&) = delete;

    // --- The window's choices -------------------------------------------------
    std::vector<std::string> StrIds;    // ComboStrId
    int StrIdIndex = -1;
    std::string StrIdText;              // the combo's text
    std::vector<std::string> Types;     // ComboType
    int TypeIndex = -1;
    std::vector<std::string> Stations;  // EditStId's list
    std::string StationText;            // EditStId's text
    int What = -1;                      // ComboBoxWhat; -1 none chosen
    platform::TDateTime Till = 0;       // DateTimePicker1 (a day)
    platform::TDateTime From = 0;       // DateTimePicker0, read by no pass
    std::string Status;                 // StaticText1
    bool StrIdEnabled = true, TypeEnabled = true, TillEnabled = true, OkEnabled = true;
    std::string CancelCaption = "Cancel";

    cREPROPVIEW View;

    // --- The window's events --------------------------------------------------
    void FormShow();
    void ComboStrIdChange();
    void EditStIdEnter();
    void BitBtnOkClick();
    void BitBtnCanClick();
    // False while a pass runs (the stop request is set instead).
    bool FormClose();

    bool Running() const { return running_; }
    bool StopRequested() const { return stop_; }
    void RequestStop() { stop_ = true; }
    // The station box read as a decimal integer; text that is no number is 0.
    std::int32_t StationNumber() const;
    const std::vector<cSCANPROFILE>& Profiles() const { return profiles_; }
    platform::TADOConnection& Connection() { return *connection_; }

    // --- The passes -------------------------------------------------------------
    void RebuildProperties(const cIFKEYMAP& definition);
    void RepairDocDates();
    void PropNameCount();
    void ReparseForProp(const cIFKEYMAP& definition);
    bool doReparseDoc(const cIFKEYMAP& definition, const sDOCUMENT& document);
    bool processWithProfile(const std::string& pdf, const std::string& archive, const sDOCUMENT& document);
    // The name of the file the document was parsed from (ORVIK_SCANPATH),
    // empty when none is recorded.
    std::string ScannedName(const sDOCUMENT& document);

    // The statements the passes run, as they are written for the engine of
    // the window's database (station and bounds written in).
    std::string ReparseSelection(std::int32_t station) const;
    std::string PropNameStatement(std::int32_t station) const;

private:
    // The definition of the String Id text (exact, first); null when none.
    const cIFKEYMAP* FindDefinition(const std::string& alias) const;
    // Its database definition; false when none.
    bool DatabaseOf(const cIFKEYMAP& definition, cPDFINDEX& database) const;
    bool MsSql() const;
    void SetStatus(const std::string& text);
    // Appends the station numbers the query gives (as text); throws
    // EDatabaseError, keeping the numbers read so far.
    void ReadStations(const char* sql);
    // Opens the connection on the chosen database's connection string; the
    // error's text when it cannot.
    std::string Connect();
    // The status line "processed (total) / found".
    void ShowCounts(int processed, int found);
    void Pump();
    void Report(const char* label, const std::string& text);

    // One document of the stored-text items: the found lines written in one
    // transaction. False after the operator was told.
    bool WriteTextProperties(std::int32_t seq_no, const std::vector<std::string>& lines);
    // One document of "E.TXT": its e-file properties in one transaction.
    // found: the e-file gave properties.
    bool WriteEfileProperties(const cIFKEYMAP& definition, std::int32_t seq_no, platform::TDateTime created,
                              int& processed, int& found);
    // One date of the DOCDATE repair in its own transaction.
    bool WriteDocDate(std::int32_t station, std::int32_t seq_no, const std::string& date);

    cENVIRON& env_;
    cDBTOOLHOST host_;
    std::unique_ptr<platform::TADOConnection> connection_;
    std::vector<cSCANPROFILE> profiles_;
    cPDFINDEX database_;
    std::int32_t total_ = 0;
    // The property names of the station entered into its name index in
    // this pass: entered once.
    std::set<std::string> listed_;
    bool stop_ = false;
    bool running_ = false;
};
