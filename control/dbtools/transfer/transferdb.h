// The transfer between two databases ("Transfer Database",
// TTransferDbForm) as a model: the choices of the form, its checks, the
// two connections, "Drop all", and the two copies it runs one after the
// other: documents (doccopy.cpp) and taxation records (taxcopy.cpp).
//
// A copy runs in the window's thread. Before each record it lets the
// window process its messages (Progress.Pump) and stops when the progress
// window was closed by "Abort". The form is disabled while a copy runs,
// and a second run cannot start inside the first.
//
// A record is deleted at the source only when its copy is whole and was
// read back at the destination, in the same pair of transactions; a
// document's files at the source (its archive, its catalog file) go after
// that commit. A document goes with every file it has, wherever they are
// kept (support/documents/docfiles.h), or it stays at the source.
#pragma once

#include "control/dbtools/shared/dbsource.h"
#include "control/dbtools/transfer/transferfiles.h"
#include "platform/base/memstream.h"
#include "platform/base/time.h"
#include "platform/db/db.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class cENVIRON;

// The progress window ("Transfer progress", TTraProgressForm) as the copy
// sees it.
struct cTRANSFERPROGRESS {
    std::function<void(bool visible)> Show;              // shown or hidden
    std::function<void(int line, const std::string&)> SetLine; // line 1 or 2
    std::function<void()> Pump;                          // pending messages processed
};

// The pair of transactions of a copy, one on each database: begun at the
// source first, committed at the destination first (a copy is never lost
// when the second commit fails), rolled back at the source first; one still
// open when the object goes is rolled back.
class cTRANSACTIONS {
public:
    cTRANSACTIONS(platform::TADOConnection& source, platform::TADOConnection& destination)
        : source_(source), destination_(destination)
    {
    }
    ~cTRANSACTIONS() { Rollback(); }
    cTRANSACTIONS(const cTRANSACTIONS&) = delete;
    cTRANSACTIONS& operator=(const cTRANSACTIONS&) = delete;

    // Raise EDatabaseError. A copy that deletes nothing at the source has
    // nothing to hold there: source false begins the destination's alone.
    void Begin(bool source = true);
    void Commit();
    // Each side still open rolled back on its own; the error text of
    // each that failed (source, destination), empty when it succeeded.
    std::pair<std::string, std::string> Rollback();

private:
    platform::TADOConnection& source_;
    platform::TADOConnection& destination_;
    bool source_open_ = false;
    bool destination_open_ = false;
};

class cTRANSFERDB {
public:
    cTRANSFERDB(cENVIRON& env, cDBTOOLHOST host);
    ~cTRANSFERDB();

    // --- The form's choices -------------------------------------------------
    std::vector<std::string> Aliases;
    int SrcIndex = -1;
    int DestIndex = -1;
    std::string SrcCat;
    std::string DestCat; // empty: the files go into the destination database
    platform::TDateTime From = 0; // first day
    platform::TDateTime To = 0;   // last day, included
    bool Overwrite = false;
    bool Documents = true;
    bool Taxation = false;
    bool DeleteSource = false;
    bool EnableLog = true;

    cTRANSFERPROGRESS Progress;
    // How a text column of a taxation record is read into memory
    // (SaveBlobToStream); false with the reason when it cannot be. A
    // record with a text that cannot be read stays at the source.
    std::function<bool(const platform::TField&, platform::TMemoryStream&, std::string&)> ReadTaxText;
    // The progress lines as last reported.
    std::string Line1, Line2;
    // True while the progress window is shown; "Abort" clears it.
    bool ProgressVisible = false;
    bool Running() const { return running_; }

    // --- The form's events ------------------------------------------------
    // Form shown: false with the message shown when fewer than two
    // databases are defined (the form then closes itself).
    bool FormShow();
    // Combo filled anew keeping the chosen entry when it is still valid.
    void FillDatabaseCombo(int& index);
    void SrcChanged(int index);
    void DestChanged(int index);
    // "OK": checks, connects, runs the chosen copies.
    void Ok();
    // "Drop all": the destination's document tables.
    void DropAll();
    // "Abort" on the progress window.
    void Abort();
    // Where the folder selection of an empty catalog edit starts: created
    // when missing.
    static std::string DefaultCatalogFolder();

    // --- The copies -----------------------------------------------------------
    void TransferDocuments(cTRANSF& files, const cPDFINDEX& destination);
    void TransferTaxRecords(const cPDFINDEX& destination);
    int DestinationDocRecordExists();
    int DestinationFiscalRecordExists();

    // Progress text on a line (logged when EnableLog), the window's messages
    // processed; with box also in a message box. The lines of one record
    // go to the day log together: at its end (FlushLog), before a message
    // box, and when the run ends.
    void ReportProgress(const std::string& text, int line = 2, bool box = false);
    void ShowAndLog(const std::string& text);
    void FlushLog();

    platform::TADOConnection& Source() { return *con1_; }
    platform::TADOConnection& Destination() { return *con2_; }
    // The connections are closed when the form closes.
    void FormClose();

private:
    bool Aborted() const { return !ProgressVisible; }
    bool Alias(int index, std::string& alias) const;
    bool Connect(platform::TADOConnection& connection, const std::string& connect, const char* label);

    // One document (doccopy.cpp); false stops the run.
    struct cDOCKEY {
        std::int32_t StationId = 0;
        std::int32_t SeqNo = 0;
        platform::TDateTime Created = 0;
    };
    bool CopyDocument(const cDOCKEY& key, cTRANSF& files, const cPDFINDEX& destination,
                      const std::vector<std::string>& columns);

    // The current taxation record (taxcopy.cpp).
    struct cTAXRECORD {
        std::int32_t Rid = 0;
        std::map<std::string, std::string> Fields; // the twelve texts, by column name
    } tax_;
    std::int32_t doc_station_ = 0;
    std::int32_t doc_seqno_ = 0;
    // The property names (station, name) the destination's name index got
    // in this run: entered once.
    std::set<std::pair<std::int32_t, std::string>> listed_;
    // Progress lines not yet in the day log.
    std::vector<std::string> held_log_;

    cENVIRON& env_;
    cDBTOOLHOST host_;
    std::unique_ptr<platform::TADOConnection> con1_;
    std::unique_ptr<platform::TADOConnection> con2_;
    bool running_ = false;
};
