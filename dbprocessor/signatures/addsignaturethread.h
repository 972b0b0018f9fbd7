// The signature image thread (AddSignatureThread), the fourth worker of the
// database processor. Every 30 seconds it makes one pass:
//
// - Signature pictures (signature.cpp): for each database source with a
//   picture folder (DexImgReloadDir) and a picture height (DexImgHeight),
//   every "<station>_<seqno>[_...].png" there is drawn onto the last page of
//   the document's archived PDF ({PdfDbCatalog}/{yyyymmdd of the row's
//   CREDAYTIME}/{station}_{seqno}_0.zip, first "*.pdf" entry), and the
//   result is stored beside it in the archive as "*.sign.pdf"; the
//   document gets a SIGNED property and a change-log row. The archive and
//   the rows change together: the rows are committed only once the archive
//   holds the signed copy, and the picture is deleted only after both. An
//   archive that holds a signed copy already takes no second one.
// - Retail receipts (receiptfiling.cpp): for each document definition that
//   files into a database source and has a scan folder but no scan model,
//   the PDF files "<branch>_<yymmdd>_<any>.lia" of the scan folder's
//   "lianiki" subfolder that have rested RestWaitTime seconds become one
//   document per branch and day (source "LIANIKI", DOCID
//   "LIANIKI.<branch>.<yymmdd>"): the first makes the row and the archive
//   entry "<branch>.<yymmdd>.pdf", every further one is appended to that
//   PDF page by page, and IMGSIZE follows the entry's size. A filed receipt
//   is deleted.
//
// Every archive is read, changed and rewritten under its lock, so no other
// writer works on it in between. A file that cannot be filed stays for the
// next pass. The thread has its own connections, at most one open at a
// time, and reads the settings through one snapshot per pass.
#pragma once

#include "dbprocessor/filing/srccache.h"
#include "platform/db/db.h"
#include "platform/proc/thread.h"
#include "support/database/connections.h"
#include "support/environ/environ.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// Station and sequence number of a signature picture name: the part before
// the first "." split at "_", the first two pieces read by their leading
// digits (0 without). False when no "_" comes before the first ".", or
// when a number does not fit 32 bits.
bool ParseSignatureName(const std::string& name, std::int32_t& station, std::int32_t& seq_no);

// What a receipt file name gives.
struct sRECEIPTNAME {
    std::int32_t Branch = 0;
    std::int32_t Day = 0;    // yymmdd as a number
    std::string DocDate;     // "20yy-mm-dd"
    std::string DocId;       // "LIANIKI.<branch>.<yymmdd>"
    std::string ItemName;    // "<branch>.<yymmdd>.pdf"
};
// A receipt name is the branch (read by its leading digits, fitting 32
// bits), "_", the day as six digits yymmdd that form a date, "_" and any
// further text. False for any other name.
bool ParseReceiptName(const std::string& name, sRECEIPTNAME& receipt);

class AddSignatureThread : public platform::TThread {
public:
    // Suspended; the main window resumes it. env and sources (the source
    // codes shared with the main thread's filing) outlive the thread.
    AddSignatureThread(cENVIRON& env, cSRCCACHE& sources);
    ~AddSignatureThread() override;

    // One pass: pictures, then receipts, on a settings snapshot taken now.
    void Pass();

    // The names (without folder) of the files matching pattern, in listing
    // order; a listing failure other than "not found" is logged.
    void ListFiles(const std::string& pattern, std::vector<std::string>& names);

    void CheckForSignature();
    // Signs one archived document; true when the archive and the database
    // both took the signature (the picture is then deleted).
    bool UpdateZipAddPng(std::int32_t station, std::int32_t seq_no, const std::string& picture,
                         const std::string& zip);
    // Writes the SIGNED property and the change-log row in one transaction,
    // runs archive (the archive's rewrite) inside it and commits only when
    // that succeeded; false (rolled back) otherwise.
    bool UpdateDatabase(std::int32_t station, std::int32_t seq_no, const std::function<bool()>& archive);

    void CheckForLiaFiles();
    void ProcessLiaFiles(const std::string& folder, const std::vector<std::string>& names);
    // Puts the PDF into the archive under the item name, appending its pages
    // to the item's PDF when the archive has that item; item_size receives
    // the size of the item's PDF afterwards. The PDF itself is left.
    bool UpdateZipExtendPdf(const std::string& zip, const std::string& pdf, const std::string& item,
                            std::uint64_t& item_size);

    // Steps of 100 ms between two passes (30 seconds).
    int PauseSteps = 300;

protected:
    void Execute() override;

private:
    // Opens the number's connection as the only open one and makes it the
    // current one; false (logged under label) when it cannot.
    bool OpenCurrent(std::int32_t number, const char* label);
    void Log(const char* label, const std::string& text);

    cENVIRON& env_;
    cSRCCACHE& sources_;
    cCONNECTIONS connections_;
    std::shared_ptr<const cSETTINGS> settings_;
    const cPDFINDEX* current_ = nullptr;
    std::int32_t current_number_ = 0;
    platform::TADOConnection* connection_ = nullptr;
    std::ostringstream LogStream;
};

// A new, suspended AddSignatureThread.
std::unique_ptr<platform::TThread> NewAddSignatureThread(cENVIRON& env, cSRCCACHE& sources);
