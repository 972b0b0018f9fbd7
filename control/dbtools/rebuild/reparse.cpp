// The re-parse of archived PDFs: the documents of a station that carry a
// TABID are parsed again with the definition's scan model; what it finds
// becomes their properties and document date, and the TABID is cleared,
// in one transaction per document.
#include "control/dbtools/rebuild/propwriter.h"
#include "control/dbtools/rebuild/reprop.h"

#include "platform/base/text.h"
#include "platform/db/db.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "support/decode/escstrip.h"
#include "support/documents/archive.h"
#include "support/documents/unzip.h"
#include "support/environ/environ.h"
#include "support/environ/msgbox.h"
#include "support/parse/scanmatch.h"
#include "support/parse/textobj.h"
#include "support/text/charconv.h"
#include "support/text/pathnames.h"
#include "support/text/strutil.h"
#include "platform/fs/safename.h"

#include <cstdio>
#include <exception>

namespace {

constexpr const char* kDocLabel = "TFormReProp::doReparseDoc";
constexpr const char* kProfileLabel = "TFormReProp::processWithProfile";

// A private temporary folder for the extracted document, removed with its
// owner: no other run and no other program meets the file.
struct cREPARSEPLACE {
    // Members are initialised in declaration order, and folder is built from marker, so marker has
    // to stay first. A marker of "t1.pdf" gives the folder "t1.pdf.d".
    std::string marker = WideToAnsi(MakeTempFile("pdf"));
    std::string folder = marker + ".d";
    std::string path;
    cREPARSEPLACE() { platform::CreateDirectory(folder); }
    cREPARSEPLACE(const cREPARSEPLACE&) = delete;
    cREPARSEPLACE& operator=(const cREPARSEPLACE&) = delete;
    // Cleanup runs from the inside out: the extracted file, then the folder that held it, then the
    // marker. The path stays empty until doReparseDoc has settled on a file name, so an earlier
    // return has no file to delete.
    ~cREPARSEPLACE()
    {
        if (!path.empty())
            platform::DeleteFile(path);
        platform::RemoveDirectory(folder);
        platform::DeleteFile(marker);
    }
};

// The archive reader, closed with its owner.
struct cZIPHANDLE {
    HZIP handle = nullptr;
    // A copy would hold the same handle, and both owners would close it.
    cZIPHANDLE(const cZIPHANDLE&) = delete;
    cZIPHANDLE& operator=(const cZIPHANDLE&) = delete;
    explicit cZIPHANDLE(const std::string& name) : handle(OpenZipFile(name, nullptr)) {}
    ~cZIPHANDLE() { Close(); }
    // Setting the handle to null makes a second call harmless, so an explicit Close may be
    // followed by the destructor's.
    void Close()
    {
        if (handle)
            CloseZip(handle);
        handle = nullptr;
    }
};

// The original document of an archive: a PDF, never the signed copy that
// the signature thread adds beside it.
bool IsOriginalPdf(const std::string& name)
{
    // A signed copy such as "a.sign.pdf" also ends in ".pdf", so the first test alone would accept
    // it.
    return EndsWithText(".pdf", name) && !EndsWithText(".sign.pdf", name);
}

} // namespace

// Both dialects return the same column names and text forms, the capture day as yyyymmdd and
// DOCDATE as yyyy-mm-dd, so ReparseForProp reads the rows without asking for the engine. One run
// takes at most 50000 documents. Those it completes lose their TABID and drop out of the
// selection, so a further run reaches the remainder.
std::string cREPROP::ReparseSelection(std::int32_t station) const
{
    const std::string st = std::to_string(station);
    if (MsSql())
        return "SELECT TOP 50000 SEQNO,  CONVERT(NVARCHAR, CREDAYTIME, 112) CREDAYTIME,  CONVERT(NVARCHAR(10), "
               "DOCDATE, 120) DOCDATE, TABID FROM ORVIK_MAIN  WHERE STATIONID=" +
               st + " AND TABID IS NOT NULL ";
    return "SELECT SEQNO,  DATE_FORMAT(CREDAYTIME, '%Y%m%d') CREDAYTIME,  DATE_FORMAT(DOCDATE, '%Y-%m-%d') DOCDATE, "
           "TABID FROM ORVIK_MAIN  WHERE STATIONID=" +
           st + " AND TABID IS NOT NULL LIMIT 50000";
}

void cREPROP::ReparseForProp(const cIFKEYMAP& definition)
{
    const std::int32_t station = StationNumber();
    // The whole selection is read into memory and the query destroyed before the first document is
    // touched: the per-document work runs on the same connection and clears the very TABID that
    // the selection filters on.
    std::vector<sDOCUMENT> documents;
    try {
        platform::TADOQuery query(connection_.get());
        query.SetSQL(ReparseSelection(station));
        // The timeout is in seconds, so the selection may take up to half an hour.
        query.CommandTimeout = 1800;
        SetStatus("Querying...");
        query.Open();
        SetStatus("Collecting data...");
        for (; !query.Eof() && !stop_; query.Next()) {
            sDOCUMENT document;
            document.StationId = station;
            document.SeqNo = query.FieldByName("SEQNO").AsInteger();
            // The text "20240315" becomes the number 20240315; empty text becomes 0.
            document.Day = std::atoi(query.FieldByName("CREDAYTIME").AsString().c_str());
            document.DocDate = query.FieldByName("DOCDATE").AsString();
            document.TabId = query.FieldByName("TABID").AsString();
            documents.push_back(std::move(document));
            Pump();
        }
    } catch (const std::exception& e) {
        ShowMsgBox(std::string("TFormReProp::ReparseForProp: ") + ErrorText(e),
                   platform::MB_OK | platform::MB_ICONWARNING | platform::MB_TOPMOST);
        // A failed selection ends the pass with no document processed, even when some rows had
        // already been collected.
        return;
    }
    // The stop request is tested here as well, so a stop during the collection processes none of
    // the collected documents. A document already begun is finished, as the test comes only
    // between documents.
    for (std::size_t i = 0; i < documents.size() && !stop_; ++i) {
        if (doReparseDoc(definition, documents[i]))
            SetStatus(std::to_string(i));
        Pump();
    }
}

std::string cREPROP::ScannedName(const sDOCUMENT& document)
{
    try {
        platform::TADOQuery query(connection_.get());
        query.SetSQL("SELECT FILENAME FROM ORVIK_SCANPATH WHERE STATIONID=" + std::to_string(document.StationId) +
                     " AND SEQNO=" + std::to_string(document.SeqNo));
        query.Open();
        if (!query.Eof()) {
            std::string name = query.Fields(0).AsString();
            // A recorded path such as in\a.pdf becomes in/a.pdf before doReparseDoc takes the file
            // name from it.
            for (char& c : name)
                if (c == '\\')
                    c = '/';
            return name;
        }
    } catch (const std::exception&) {
        // No record of the scanned file: the archive's name serves.
    }
    return "";
}

// Finds the archive, extracts its original PDF to a temporary folder and hands it to
// processWithProfile. This method only reads the database, so a false from here, before that call,
// leaves the document selected for a later run.
bool cREPROP::doReparseDoc(const cIFKEYMAP& definition, const sDOCUMENT& document)
{
    char day[16];
    // Eight digits with leading zeros give the day the same length for every document.
    std::snprintf(day, sizeof day, "%08d", document.Day);
    const std::string archive = ArchivePath(database_.PdfDbCatalog, day, document.StationId, document.SeqNo);
    if (!platform::FileExists(archive)) {
        Report(kDocLabel, "File does not exist: " + archive);
        return false;
    }
    // Declared outside the block below so that the extracted file outlives the archive reader and
    // is still there for the parse; it is removed when this method returns.
    cREPARSEPLACE pdf;
    {
        cZIPHANDLE zip(archive);
        if (!zip.handle) {
            Report(nullptr, "Could not open received ZIP file");
            return false;
        }
        sZIPENTRY count;
        // Index -1 asks about the archive as a whole: the Index that comes back is the number of
        // entries and bounds the loop below. A nonzero result is an error.
        if (const ZRESULT r = GetZipItem(zip.handle, -1, &count)) {
            Report(nullptr, "GetZipItem(-1) error: " + ZipResultText(r));
            return false;
        }
        int chosen = -1;
        std::string chosen_name;
        for (int i = 0; i < count.Index; ++i) {
            sZIPENTRY item;
            if (const ZRESULT r = GetZipItem(zip.handle, i, &item)) {
                Report(nullptr, "GetZipItem(" + std::to_string(i) + ") error: " + ZipResultText(r));
                return false;
            }
            // The first match wins. With the entries "a.sign.pdf" and "a.pdf", entry 0 is passed
            // over and entry 1 is chosen.
            if (IsOriginalPdf(item.Name)) {
                chosen = i;
                chosen_name = item.Name;
                break;
            }
        }
        if (chosen < 0) {
            Report(nullptr, "PDF not found in " + archive);
            return false;
        }
        // The file takes the name the document had when it was parsed: the
        // scan model's file-name rules read it as they did then.
        std::string name = ExtractFileName(ScannedName(document));
        if (name.empty())
            name = ExtractFileName(chosen_name);
        // The path is set before the extraction, so a partly written file is also removed when
        // UnzipItem fails.
        pdf.path = pdf.folder + "/" + platform::SafeFileNameComponent(name);
        if (const ZRESULT r = UnzipItem(zip.handle, chosen, pdf.path)) {
            Report(nullptr, "UnzipItem() error: " + ZipResultText(r));
            return false;
        }
    }
    // Without a scan model the extraction alone counts as success; the database is not written and
    // the TABID stays.
    if (definition.ScanModel.empty())
        return true;
    return processWithProfile(pdf.path, archive, document);
}

// Parses and matches first and opens the transaction only when there are values to write, so a PDF
// that fits no profile costs no rollback. The properties, the document date and the cleared TABID
// then share that one transaction. The profiles must have been loaded by BitBtnOkClick.
bool cREPROP::processWithProfile(const std::string& pdf, const std::string& archive, const sDOCUMENT& document)
{
    cTEXTPAGES pages;
    if (!FillTextObjArray(WideFromAnsi(pdf), 4, pages)) {
        env_.LogMessage("FillTextObjArray() error for " + archive);
        return false;
    }
    DropLeadingEmptyPages(pages);
    cSCANVALUES values;
    if (!MatchDocumentProfiles(pdf, pages, profiles_, values, cSCANSINK{&env_, kProfileLabel})) {
        Report(kProfileLabel, "Could not satisfy any filter for " + archive);
        return false;
    }
    // The properties a hand-off file of this parse would carry, read as
    // filing reads them.
    cPROPERTYMAP properties;
    IndexLinesToProperties(ScanPropertyLines(values), properties);

    // A rollback that itself fails is swallowed: it is called from error paths, where a new
    // exception would escape the method.
    const auto rollback = [this] {
        try {
            connection_->RollbackTrans();
        } catch (const std::exception&) {
        }
    };
    const std::string key = std::to_string(document.StationId) + "/" + std::to_string(document.SeqNo);
    // This has a try of its own because a transaction that did not start needs no rollback.
    try {
        connection_->BeginTrans();
    } catch (const std::exception& e) {
        Report(kProfileLabel, "X2: " + ErrorText(e));
        return false;
    }
    try {
        // A refused statement leaves the document as it was and selected:
        // its TABID is cleared only with all of its new properties.
        const int failures =
            UpdateMainProperties2(database_.dbType, *connection_, document.StationId, document.SeqNo, true, properties);
        if (failures > 0) {
            rollback();
            Report(kProfileLabel, "X2: " + std::to_string(failures) + " statements failed for " + key +
                                      "; the document keeps its properties and TABID");
            return false;
        }
    } catch (const std::exception& e) {
        Report(kProfileLabel, "X2: " + ErrorText(e));
        rollback();
        return false;
    }
    const auto found = values.find("DOCDATE");
    // The comparison is of text, which is why the selection fetches DOCDATE as yyyy-mm-dd. A
    // stored "2024-03-15" against a scanned "2024-03-16" is updated; equal texts save the
    // statement.
    if (found != values.end() && found->second.Text != document.DocDate) {
        try {
            platform::TADOQuery command(connection_.get());
            command.SetSQL("UPDATE ORVIK_MAIN SET DOCDATE=:DOCDATE WHERE STATIONID=" +
                           std::to_string(document.StationId) + " AND SEQNO=:SEQNO");
            command.Parameters().ParamByName("DOCDATE").SetString(found->second.Text);
            command.Parameters().ParamByName("SEQNO").SetInteger(document.SeqNo);
            command.ExecSQL();
        } catch (const std::exception& e) {
            Report(kProfileLabel, "Q3: " + ErrorText(e));
            rollback();
            return false;
        }
    }
    // The commit sits in the same try as the last update, so a refused commit is reported and
    // rolled back like a refused statement.
    try {
        platform::TADOQuery command(connection_.get());
        command.SetSQL("UPDATE ORVIK_MAIN SET TABID = NULL WHERE STATIONID=" + std::to_string(document.StationId) +
                       " AND SEQNO=:SEQNO");
        command.Parameters().ParamByName("SEQNO").SetInteger(document.SeqNo);
        command.ExecSQL();
        connection_->CommitTrans();
    } catch (const std::exception& e) {
        Report(kProfileLabel, "Q4: " + ErrorText(e));
        rollback();
        return false;
    }
    return true;
}
