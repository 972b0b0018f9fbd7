// The document parser: reads the documents that other programs drop into a
// document definition's parse folder (PDF and CSV files) and leaves
// numbered hand-off sets for the database processor.
//
// A PDF without scan model is told by its text: a list of retail receipts
// (it holds the retail title) becomes one set per receipt; a store document
// (its first line holds a date and a time, or a time with seconds) becomes
// one set with the properties read from its customer block. With a scan
// model, the model's profiles are matched on the positioned text of the
// pages and on the file itself, and the values found become the set's
// properties.
//
// The parse-folder thread makes one object per pass over a folder, sets
// DefinitionIndex (and DeleteSource, which only the owner reads), calls the
// parsers one after the other and destroys it. After each call Fate() says
// where the document file stands; the owner deletes it only after a parser
// returned true. One object belongs to one thread.
#pragma once

#include "platform/base/stringlist.h"
#include "platform/base/winerror.h"
#include "support/environ/environ.h"
#include "support/parse/handoff.h"
#include "support/text/regex.h"

#include <cstdint>
#include <memory>
#include <string>

// Where the document file stands after a parser call.
enum class cPARSEFATE {
    HandedOff,   // its set was written; the owner deletes the file
    Dropped,     // recognised as a document to drop (an order); the owner deletes it
    SetAside,    // moved into a subfolder ("unknown", "unread", "error") of its folder
    LeftInPlace, // left where it is: it waits for a later pass (no sequence number, no
                 // database definition) or could not be handed off
};

// The folder and the names of the hand-off sets of one parser.
struct cHANDOFFPLACE {
    bool TestOutput = false; // no document definition: plain numbers in ScanMetaDir
    std::string Folder;      // the hand-off folder, or ScanMetaDir
    // "!orvik_%010d_0.dbt" (or "%d.txt"), with the folder.
    std::string TextName(std::int32_t n) const;
    // The text file's name with ".dbi".
    std::string PropertiesName(std::int32_t n) const;
    // "!orvik_%010d_0" and extension (or "%d.img"), with the folder.
    std::string CopyName(std::int32_t n, const std::string& extension) const;
};

class cPARSELOAD {
public:
    // Reads its settings from the environment once, for its whole life.
    explicit cPARSELOAD(cENVIRON* env = TheEnviron);
    ~cPARSELOAD();
    cPARSELOAD(const cPARSELOAD&) = delete;
    cPARSELOAD& operator=(const cPARSELOAD&) = delete;

    // --- Shared patterns --------------------------------------------------
    // Compiles pattern with no options and the program's character tables;
    // null after logging "PCRE compilation failed at expression offset %d:
    // %s".
    std::unique_ptr<cREGEX> CompileRe(const std::string& pattern);
    // Each compiles its pattern on first use and answers whether it is
    // compiled; a failed compilation is tried (and logged) again next time.
    bool GetSignatureTailRe();
    bool GetSignatureLineRe();
    bool GetDateTimeRe();
    bool GetTimeRe();
    bool GetDateRe();

    // Moves a document into the subfolder of its own folder (made when
    // missing). A file of the same name already there is kept: the document
    // then gets a free name ("a (2).pdf"). A failed move is logged
    // ("MoveFileEx(" ...) and leaves the file where it was; true when moved.
    bool MoveToSubfolder(const std::string& path, const std::string& subfolder);

    // --- Parsers (paths are 1253 text) ------------------------------------
    // A PDF without scan model: true when its set (or every receipt's set)
    // was written, or when it is an order to drop.
    bool ParsePDF(const std::string& path);
    // A PDF or CSV file with the scan model of that name in ScanMetaDir:
    // true when its set was written.
    bool ParsePDFEx(const std::string& path, const std::string& scan_model);

    // Retail receipts: the PDF's whole text, split at "^^^" into receipts,
    // each stored as a set of its own (text and properties in the
    // definition's spool folder, a PDF of the receipt in the hand-off
    // folder). True only when every receipt was stored; then all sets are
    // in place, otherwise none is.
    bool ParseRetailReceipts(const std::string& text, const std::string& source_name);
    // The properties of one receipt (Source, ΠΑΡΑΣΤΑΤΙΚΟ, store code,
    // DOCDATE, the keyed lines, the fiscal signature values).
    void RetailProperties(const platform::TStringList& lines, const std::string& source_name,
                          platform::TStringList& properties);
    // Draws the receipt's lines on A4 pages in a Courier-metric font, 46
    // lines a page, and saves the PDF under path. False when no PDF was made.
    bool WriteReceiptPdf(const std::string& path, const platform::TStringList& lines);
    // The first plausible date "d/mm/y" of a line as "yyyy-mm-dd".
    bool FindDocDate(const std::string& line, std::string& date);

    // Store documents: the properties of the time-stamped and of the
    // date-stamped layout. The date-stamped one sets order (and gives no
    // properties) for an order, which the caller drops.
    void ParseTimeStampedDocument(const platform::TStringList& lines, const std::string& source_name,
                                  platform::TStringList& properties);
    void ParseDateStampedDocument(const platform::TStringList& lines, bool& order, const std::string& source_name,
                                  platform::TStringList& properties);

    // Where the sets go: false (and a log line, once per process for each
    // definition and preference) when the definition's TxtDbPref names no
    // database definition.
    bool HandOffPlace(cHANDOFFPLACE& place, const char* label);

    // Where the document file of the last parser call stands.
    cPARSEFATE Fate() const { return fate_; }

    // Patterns, compiled on first use.
    std::unique_ptr<cREGEX> ReSignatureTail;
    std::unique_ptr<cREGEX> ReDateTime;
    std::unique_ptr<cREGEX> ReTime;
    std::unique_ptr<cREGEX> ReSignatureLine;
    std::unique_ptr<cREGEX> ReDate;
    // A PDF whose text holds this title is a list of retail receipts.
    std::string RetailTitle;
    // Belongs to the owner; no parser reads it.
    int DeleteSource = 0;
    // The document definition of the parse folder in the environment's
    // list; -1: none, and the sets go as test output into ScanMetaDir.
    int DefinitionIndex = -1;

private:
    enum class StoreResult { Stored, Empty, Failed };

    bool GetRe(std::unique_ptr<cREGEX>& re, const char* pattern);
    // One match of a compiled shared pattern (false when not compiled).
    static bool Finds(const std::unique_ptr<cREGEX>& re, const std::string& subject);
    const cIFKEYMAP* Definition() const;
    StoreResult StoreRetailReceipt(std::int32_t n, std::string text, const std::string& source_name,
                                   cHANDOFFSET& set);
    void StoreDocument(const platform::TStringList& lines, const std::string& source_name, bool date_stamped,
                       bool& order, platform::TStringList& properties);
    // The fiscal signature values of a store document's signature line.
    void SignatureValues(const std::string& line, platform::TStringList& properties);
    void Log(const std::string& text);
    void Log(const char* label, const std::string& text);
    // Where a document goes aside.
    void SetAside(const std::string& path, const char* subfolder);

    cENVIRON* env_;
    std::shared_ptr<const cSETTINGS> settings_;
    cPARSEFATE fate_ = cPARSEFATE::LeftInPlace;
    bool counter_failed_ = false;
};

// A name for a file in folder that no file there has: name itself, else
// "stem (2).ext", "stem (3).ext" and so on.
std::string FreeFileName(const std::string& folder, const std::string& name);
