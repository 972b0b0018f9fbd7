// The "Query database" window (TQueryDbForm) as a model: its filters and
// the queries they make (querydb.cpp), the result and the actions on one
// of its documents (docactions.cpp, docexport.cpp, einvresend.cpp), and
// the remake of stored documents (remake.cpp).
//
// The window keeps one connection of its own to the chosen database
// source, open while the window is open. Exported files go to a work
// folder of this window alone (mode 0700), removed when the window closes.
#pragma once

#include "control/dbtools/query/querysql.h"
#include "control/dbtools/shared/dbsource.h"
#include "platform/base/time.h"
#include "platform/fs/privatefolder.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class cENVIRON;

// A document's key.
struct cDOCKEY {
    std::int32_t StationId = 0;
    std::int32_t SeqNo = 0;
    bool operator==(const cDOCKEY&) const = default;
};

// What the "Resend document (E-Invoice)" dialog gives back when the
// operator confirms: the target ".bx3" path it built inside the
// tax-signing spooler's mail folder, and the recipients, one address each.
struct cEINVCHOICE {
    std::string Target;
    std::vector<std::string> Recipients;
};
// The dialog as the query window uses it: filled with the document's
// signature, its ";"-separated recipients and its text, shown modally;
// true with the choice when the operator confirmed.
using cEINVDIALOG = std::function<bool(const std::string& signature, const std::string& recipients,
                                       const std::string& text, cEINVCHOICE& choice)>;

// The rows of the last query, as the result grid shows them.
struct cRESULTSET {
    std::vector<std::string> Columns;
    std::vector<std::vector<std::string>> Rows;
    int Current = -1; // the grid's current row; -1: none
};

// The "Document info" window's content.
struct cDOCINFO {
    std::string Caption;
    std::vector<std::pair<std::string, std::string>> Properties; // PNAME, PVALUE
    std::vector<std::string> Words;
    cDOCKEY Loaded;
};

// The "Document Text" window's content.
struct cDOCTEXT {
    std::string Caption;
    std::string Text;
    cDOCKEY Loaded;
};

// What the model asks of the windows around it; the views give theirs,
// the tests theirs.
struct cQUERYVIEW {
    std::function<void()> ShowResultPage;
    std::function<void()> ShowFiltersPage;
    std::function<void()> ShowText;  // the "Document Text" window shown
    std::function<void()> ShowInfo;  // the "Document info" window shown
    std::function<bool()> TextVisible;
    std::function<bool()> InfoVisible;
    std::function<void(bool)> WaitCursor;
    std::function<void()> Beep;
    // A finished export handed to the desktop: the folder opened in the
    // file manager with the file, or the file opened with its program.
    std::function<void(const std::string& file)> ShowInFolder;
    std::function<void(const std::string& file)> OpenDocument;
};

class cQUERYDB {
public:
    cQUERYDB(cENVIRON& env, cDBTOOLHOST host);
    ~cQUERYDB();

    cQUERYVIEW View;
    cEINVDIALOG EinvDialog; // none: the e-invoice action is not offered

    // --- Filters page ---------------------------------------------------------
    std::vector<std::string> Aliases;
    int DbIndex = -1;
    std::vector<std::string> Stations;
    std::string StationText;
    std::string DbHint;     // the chosen source's connection string, masked
    std::string Catalog;    // "PDF / XPS catalog"
    std::string Source;     // "Source", as typed
    bool FromTicked = true;
    platform::TDateTime FromDate = 0; // day and time of day
    bool ToTicked = false;
    platform::TDateTime ToDate = 0;
    std::string SeqFromText, SeqToText;
    bool AndMode = false;   // "AND"; else "OR"
    std::string Word;       // the "ANY WORD and..." row
    std::vector<cPROPFILTER> Properties; // grid rows 2 on
    std::string RecordsCaption = "Records";
    std::string QueryInfo;  // the "Query info" memo
    std::string ResultHint;
    bool PdfEnabled = true; // the result page's "PDF/XPS" button

    const std::optional<cPDFINDEX>& Database() const { return source_; }
    bool MsSql() const { return engine_ == "adomssql"; }
    platform::TADOConnection& Connection() { return *con_; }

    void FormShow();
    void DatabaseChanged(int index);
    void StationChanged(const std::string& text);
    void LoadPropertyNames();
    void ResetFilterGrid();
    // The filters as the queries read them.
    cQUERYFILTER Filter() const;
    // "Query" (and "Refresh"), "No data".
    void RunQuery();
    void RunNoData();
    // "Records".
    void CountRecords();
    // The "Search criteria" dialog's list: the stored values of a property
    // (like_filter as typed, the operator's wildcards; empty: all).
    std::vector<std::string> LoadValues(const std::string& name, const std::string& like_filter);
    void FormClose();

    // --- Result page ------------------------------------------------------------
    cRESULTSET Result;
    cDOCTEXT DocText;
    cDOCINFO DocInfo;
    // The text of the storage type column for a PDFZIP value.
    static std::string StorageTypeText(int pdfzip);

    enum class cEXPORTMODE { Document, Text };
    // Writes the document's file (or text) into the window's work folder;
    // false when it could not (the reason shown). file is the finished file.
    bool ExportDocumentFile(const cDOCKEY& key, cEXPORTMODE mode, std::string& file);
    // "Export file" and "View file".
    void ExportOrViewFile(bool view);
    void ShowDocumentText();
    void ShowDocumentInfo();
    // A click on a row: refreshes the visible one of the two windows.
    void CellClick();
    void ResendEinvoice();
    void Check();
    // The work folder of this window's exports.
    const std::string& WorkFolder();

    // --- Remake ------------------------------------------------------------------
    // Up to n keys of the result from its first row (STATIONID 0 skipped);
    // the current row is left where the walk stopped.
    std::vector<cDOCKEY> FirstKeys(int n);
    // The current row's key; none after the row checks said why.
    std::optional<cDOCKEY> CurrentRecordKey();
    // The connection is open; else said so.
    bool RemakeReady();
    // Writes the remake file of each key for print action position (1
    // based) of the document definition with the alias; the names written.
    std::vector<std::string> RemakeKeys(const std::vector<cDOCKEY>& keys, const std::string& alias, int position);

private:
    // The row checks of the actions on one document; none when they failed
    // (the reason shown).
    std::optional<cDOCKEY> CheckedRow(bool need_connection);
    void Run(bool no_data);
    void RunBuilt(const cBUILTQUERY& built, bool with_timeout);

    cENVIRON& env_;
    cDBTOOLHOST host_;
    std::unique_ptr<platform::TADOConnection> con_;
    std::optional<cPDFINDEX> source_;
    std::string engine_;
    int station_ = 0;
    std::unique_ptr<platform::PrivateWorkFolder> work_;
};

// The text of a field as read from the server: blobs byte for byte.
std::string FieldText(const platform::TField& field);
