// "Convert Database" (TConvertDbForm) as a model: the PDF/XPS files of the
// documents of a range of capture days move between the database
// (PDFOUT) and the PDF/XPS catalog of a database source.
//
// - Export writes the file of every document not stored outside the
//   database (PDFZIP below 100), taken from its row or from its archive
//   ZIP (support/documents/docfiles.h), to its catalog file, uncompressed
//   and whole (nothing is written for a document that has no file); with
//   "Delete data when done" the row then points at the file (PDFZIP 100
//   or 102, PDFOUT NULL), once the file is written.
// - Import reads the catalog file of every document stored outside the
//   database back into PDFOUT as bytes (PDFZIP 0 or 2), in a transaction
//   of its own that commits only when the row reads back the file's bytes;
//   with "Delete data when done" the file is deleted only after that
//   commit.
//
// The run goes through the rows in the window's thread, letting it
// process its messages between rows so that "Abort" on the progress
// window ends it. Every row stands on its own.
#pragma once

#include "control/dbtools/shared/dbsource.h"
#include "control/dbtools/transfer/transferdb.h"
#include "platform/base/time.h"
#include "support/documents/docfiles.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The reader of one document's PDFOUT, on a prepared query of its own.
class cFEXPORT {
public:
    explicit cFEXPORT(platform::TADOConnection& connection);
    // True when the row was read (bytes empty when PDFOUT holds none);
    // errors of the query are shown.
    bool ReadFile(std::int32_t station, std::int32_t seq_no, std::string& bytes);

private:
    platform::TADOQuery query_;
};

class cCONVERTDB {
public:
    cCONVERTDB(cENVIRON& env, cDBTOOLHOST host);
    ~cCONVERTDB();

    // --- The window's controls -------------------------------------------
    std::vector<std::string> Aliases;
    int DbIndex = -1;
    bool Export = true;        // "Export to disk"; false: "Import to database"
    bool DeleteWhenDone = false;
    platform::TDateTime From = 36526; // 2000-01-01
    platform::TDateTime To = 0;       // today, set when made
    std::string Catalog;

    // The progress window ("Transfer progress") and the "Error message"
    // dialog: answers ABORT_RESULT, IGNORE_ONE_RESULT or IGNORE_ALL_RESULT
    // (control/widgets/messageignore.h).
    cTRANSFERPROGRESS Progress;
    std::function<int(const std::string&)> AskAbortIgnore;
    std::string Line1;
    bool ProgressVisible = false;
    bool Running() const { return running_; }

    // --- The window's events ---------------------------------------------
    void FormShow();
    void ComboBoxDbChange(int index);
    // "OK".
    void Ok();
    // "Abort" on the progress window.
    void Abort();
    void FormClose();
    // Where the folder selection of an empty catalog edit starts (made
    // when missing).
    static std::string DefaultCatalogFolder() { return cTRANSFERDB::DefaultCatalogFolder(); }

    // --- The run's counts, for the operator's messages and the tests ---
    int Converted = 0;

private:
    // One row; false ends the loop.
    bool ExportRow(cDOCROW row, const std::string& catalog, cFEXPORT& writer);
    bool ImportRow(const cDOCROW& row, const std::string& catalog);
    // "Abort" or "Ignore": false ends the loop; skip says the row is passed.
    bool Missing(const std::string& text);
    bool Aborted() const { return !ProgressVisible; }
    void SetLine(const std::string& text);

    cENVIRON& env_;
    cDBTOOLHOST host_;
    std::unique_ptr<platform::TADOConnection> connection_;
    bool running_ = false;
    bool ignore_all_ = false;
};
