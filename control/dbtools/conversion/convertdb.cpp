/*
 * Moves document files between PDFOUT and the catalog folders, one row at a time. Ok checks the
 * source and folder, connects, selects the rows of the day range and passes each to ExportRow or
 * ImportRow, whose result says whether the loop goes on. ProgressVisible doubles as the run's stop
 * flag: Abort clears it, and the loop tests it before each row and again after SetLine has pumped
 * messages. Most failures of a single document are shown and the run continues, while Missing lets
 * the operator decide.
 */
#include "control/dbtools/conversion/convertdb.h"

#include "control/dbtools/shared/docrow.h"
#include "control/widgets/messageignore.h"
#include "platform/base/text.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "platform/fs/privatefile.h"
#include "support/documents/docfiles.h"
#include "support/environ/environ.h"
#include "support/environ/msgbox.h"

#include <cmath>
#include <cstdio>

namespace {

// A transaction still open after a failure ends without its changes.
void RollBack(platform::TADOConnection& c)
{
    if (!c.InTransaction())
        return;
    // A rollback that fails is swallowed here, so that the caller still shows the error that led
    // to it.
    try {
        c.RollbackTrans();
    } catch (const std::exception&) {
    }
}

} // namespace

cFEXPORT::cFEXPORT(platform::TADOConnection& connection) : query_(&connection)
{
    query_.Close();
    query_.Parameters().Clear();
    query_.SetSQL("SELECT PDFOUT FROM ORVIK_MAIN           WHERE STATIONID = :STATIONID AND SEQNO = :SEQNO ");
    // Prepared once for the whole run; ReadFile changes just the two parameters for each row.
    query_.SetPrepared(true);
}

bool cFEXPORT::ReadFile(std::int32_t station, std::int32_t seq_no, std::string& bytes)
{
    // Emptied first, so that a failed read can't leave the bytes of the previous document with the
    // caller.
    bytes.clear();
    bool read = false;
    try {
        // An exception in an earlier call can have left the query open, so it is closed before the
        // parameters change.
        query_.Close();
        query_.Parameters().ParamByName("STATIONID").SetInteger(station);
        query_.Parameters().ParamByName("SEQNO").SetInteger(seq_no);
        query_.Open();
        if (!query_.Eof()) {
            bytes = query_.Fields(0).AsBytes();
            read = true;
        }
        query_.Close();
    } catch (const std::exception& e) {
        ShowMessage(::ErrorText(e));
    }
    return read;
}

cCONVERTDB::cCONVERTDB(cENVIRON& env, cDBTOOLHOST host)
    : To(std::floor(platform::Now())), env_(env), host_(std::move(host)), connection_(NewToolConnection(host_))
{
}

cCONVERTDB::~cCONVERTDB()
{
    // The window calls FormClose as well, so CloseConnection can run a second time on the same
    // connection.
    FormClose();
}

void cCONVERTDB::FormShow()
{
    Catalog.clear();
    Aliases = DatabaseAliases(env_);
    DbIndex = KeptIndex(DbIndex, Aliases.size());
    ComboBoxDbChange(DbIndex);
}

void cCONVERTDB::ComboBoxDbChange(int index)
{
    Catalog.clear();
    if (Aliases.empty())
        return;
    // An index outside the list falls back to the first database: with three aliases, both -1 and
    // 3 become 0.
    DbIndex = index < 0 || index >= static_cast<int>(Aliases.size()) ? 0 : index;
    std::int32_t number = 0;
    cPDFINDEX source;
    // A source that isn't found leaves Catalog empty, as cleared above.
    if (FindDatabase(env_, Aliases[static_cast<std::size_t>(DbIndex)], number, source))
        Catalog = source.PdfDbCatalog;
}

void cCONVERTDB::Abort()
{
    // This is what Aborted() reads. A row already being moved is finished first; the loop ends at
    // its next test.
    ProgressVisible = false;
    if (Progress.Show)
        Progress.Show(false);
}

void cCONVERTDB::FormClose()
{
    CloseConnection(connection_.get());
}

void cCONVERTDB::SetLine(const std::string& text)
{
    Line1 = text;
    if (Progress.SetLine)
        Progress.SetLine(1, text);
    // The click on "Abort" is handled in here, so ProgressVisible may have changed when this
    // returns.
    if (Progress.Pump)
        Progress.Pump();
}

void cCONVERTDB::Ok()
{
    // Pump lets window events in during a run, so running_ turns away a second start. The range
    // check covers an empty list, where DbIndex can be -1.
    if (running_ || DbIndex < 0 || DbIndex >= static_cast<int>(Aliases.size()))
        return;
    cPDFINDEX source;
    if (!SourceOfAlias(env_, Aliases[static_cast<std::size_t>(DbIndex)], source))
        return;
    // An empty catalog would put the day folders at the file system's
    // root: it counts as a folder that does not exist.
    const std::string catalog = platform::Trim(Catalog);
    if (catalog.empty() || !platform::DirectoryExists(catalog)) {
        // An import needs files that are already there, so a missing folder ends it; an export may
        // create the folder.
        if (!Export) {
            ShowMessage("Import directory does not exist!");
            return;
        }
        if (!catalog.empty())
            platform::ForceDirectories(catalog);
        if (catalog.empty() || !platform::DirectoryExists(catalog)) {
            ShowMessage("Could not find or create directory " + catalog);
            return;
        }
    }
    if (!ConnectToSource(*connection_, source))
        return;

    // Set only after every early return above, so a refused start leaves the model idle.
    // ProgressVisible must be true before the loop, or Aborted() would end it at the first row.
    running_ = true;
    ProgressVisible = true;
    ignore_all_ = false;
    Converted = 0;
    if (Progress.Show)
        Progress.Show(true);
    try {
        cFEXPORT writer(*connection_);
        // The capture day is CREDAYTIME where the programs file documents;
        // an older MySQL table is read by its day number CREDAYTIRL.
        const cDOCCOLUMNS columns = DocumentColumnsOf(*connection_);
        // Whole days, with the end left out: From and To both 36526 give 36526 up to but not
        // including 36527, so documents of any hour of that last day are included.
        const platform::TDateTime start = std::floor(From);
        const platform::TDateTime end = std::floor(To) + 1;
        platform::TADOQuery list(connection_.get());
        // Below 100 the document is held by the database side, from 100 on it is a file in the
        // catalog; each direction selects only the rows it can move.
        const std::string kinds = Export ? "<100" : ">=100";
        if (columns.Capture == "CREDAYTIME") {
            list.SetSQL("SELECT STATIONID, SEQNO, " + columns.SelectList() +
                        " FROM ORVIK_MAIN  WHERE CREDAYTIME>=:DATEFROM AND CREDAYTIME<:DATETO AND PDFZIP" + kinds);
            list.Parameters().ParamByName("DATEFROM").SetDateTime(start);
            list.Parameters().ParamByName("DATETO").SetDateTime(end);
        } else {
            // The day numbers are written into the text here, for example CREDAYTIRL>=36526.000000
            // AND CREDAYTIRL<36527.000000.
            char range[120];
            std::snprintf(range, sizeof range, " FROM ORVIK_MAIN  WHERE CREDAYTIRL>=%lf AND CREDAYTIRL<%lf AND PDFZIP",
                          start, end);
            list.SetSQL("SELECT STATIONID, SEQNO, " + columns.SelectList() + range + kinds);
        }
        list.Open();
        const int total = list.RecordCount();
        int count = 0;
        for (; !list.Eof() && !Aborted(); list.Next()) {
            cDOCROW row = DocumentRowOf(list, columns, list.FieldByName("STATIONID").AsInteger(),
                                        list.FieldByName("SEQNO").AsInteger(), false);
            char line[80];
            std::snprintf(line, sizeof line, "Processing record %d of %d", ++count, total);
            SetLine(line);
            // Tested again because SetLine has just pumped messages; without this, one more row
            // would be moved after "Abort".
            if (Aborted())
                break;
            // The remainder drops the mark for outside storage: 102 gives 2 and 3 stays 3, while
            // 104 gives 4 and is passed over. A negative PDFZIP keeps its sign and is caught by
            // the first test.
            const int kind = row.PdfZip % 100;
            if (kind < 0 || kind > 3) {
                ShowMessage("PDFZIP " + std::to_string(row.PdfZip) + " not supported!");
                continue;
            }
            if (!(Export ? ExportRow(row, catalog, writer) : ImportRow(row, catalog)))
                break;
        }
        list.Close();
    } catch (const std::exception& e) {
        ShowMessage(ErrorText(e));
    }
    ProgressVisible = false;
    if (Progress.Show)
        Progress.Show(false);
    // Cleared before the message, so the model already counts as idle while it is shown. The
    // message also follows an abort or an error.
    running_ = false;
    ShowMessage("Job finished");
}

bool cCONVERTDB::ExportRow(cDOCROW row, const std::string& catalog, cFEXPORT& writer)
{
    // The file where the row says it is: the row's bytes or the archive's
    // entry; a document without one has nothing to export.
    std::string bytes;
    // Either the error was shown or the row has gone since the list was opened; both pass on to
    // the next row.
    if (!writer.ReadFile(row.StationId, row.SeqNo, bytes))
        return true;
    // The row is taken by value for this: HasBytes must reflect the bytes just read before
    // LocateDocumentFiles is given the row.
    row.HasBytes = !bytes.empty();
    const cDOCFILES where = LocateDocumentFiles(row, catalog);
    if (where.Place == cDOCPLACE::None)
        return true;
    if (where.Place == cDOCPLACE::Missing)
        return Missing("File does not exist: " + where.Path);
    cDOCFILE file;
    std::string error;
    if (!ReadDocumentFile(row, where, bytes, file, error)) {
        ShowMessage(error);
        return true;
    }
    if (file.Kind < 0 || file.Kind > 3) {
        ShowMessage("PDFZIP " + std::to_string(file.Kind) + " not supported!");
        return true;
    }
    const std::string folder = CatalogDayFolder(catalog, row.Created);
    if (!platform::DirectoryExists(folder))
        platform::ForceDirectories(folder);
    if (!platform::DirectoryExists(folder)) {
        ShowMessage("Could not find or create directory " + folder);
        // Apart from "Abort" in Missing, this is the one outcome that ends an export.
        return false;
    }
    // Kinds 1 and 3 are the packed forms of 0 and 2, so the target is named for the unpacked kind:
    // 3 becomes 2. The name is made before unpacking because the failure message uses it.
    const bool packed = file.Kind == 1 || file.Kind == 3;
    const std::string target = CatalogFileName(catalog, row.Created, row.StationId, row.SeqNo, packed ? file.Kind - 1 : file.Kind);
    if (!UnpackDocumentFile(file, error)) {
        ShowMessage("Failed to uncompress file " + target);
        return true;
    }
    // Written whole under another name and renamed: never a part, never
    // an empty file in the document's place.
    if (const platform::DWORD werr = platform::ReplaceFileBytes(target, file.Bytes)) {
        // A non-zero result is the system's error code. Returning here leaves the row as it was,
        // so the document isn't given up before its file exists.
        ShowMessage("Cannot create file \"" + target + "\". " + platform::ErrorText(werr));
        return true;
    }
    if (DeleteWhenDone) {
        platform::TADOConnection& c = *connection_;
        try {
            c.BeginTrans();
            platform::TADOQuery command(&c);
            command.SetSQL("UPDATE ORVIK_MAIN SET PDFZIP=:PDFZIP, PDFOUT=NULL  WHERE STATIONID=:STATIONID AND "
                           "SEQNO=:SEQNO");
            // The new value keeps the kind as its remainder by 100, so a later import selects the
            // row and gets 0 or 2 back.
            command.Parameters().ParamByName("PDFZIP").SetInteger(file.Kind == 0 ? 100 : 102);
            command.Parameters().ParamByName("STATIONID").SetInteger(row.StationId);
            command.Parameters().ParamByName("SEQNO").SetInteger(row.SeqNo);
            command.ExecSQL();
            c.CommitTrans();
        } catch (const std::exception& e) {
            // The written file stays in the catalog, while the row keeps its old PDFZIP and PDFOUT
            // and isn't counted.
            RollBack(c);
            ShowMessage(ErrorText(e));
            return true;
        }
    }
    ++Converted;
    return true;
}

bool cCONVERTDB::Missing(const std::string& text)
{
    // True means go on with the next row. After "ignore all" no question is asked until Ok resets
    // the flag; without a dialog attached the answer is abort.
    if (ignore_all_)
        return true;
    const int answer = AskAbortIgnore ? AskAbortIgnore(text) : ABORT_RESULT;
    if (answer == IGNORE_ALL_RESULT)
        ignore_all_ = true;
    return answer == IGNORE_ONE_RESULT || answer == IGNORE_ALL_RESULT;
}

bool cCONVERTDB::ImportRow(const cDOCROW& row, const std::string& catalog)
{
    const std::string folder = CatalogDayFolder(catalog, row.Created);
    if (!platform::DirectoryExists(folder))
        return Missing("Could not find directory " + folder);
    const cDOCFILES where = LocateDocumentFiles(row, catalog);
    if (where.Place != cDOCPLACE::Catalog)
        return Missing("File does not exist: " + where.Path);
    cDOCFILE file;
    std::string error;
    // Unpacking is tried only if the read succeeded, so error belongs to the first step that
    // failed.
    if (!ReadDocumentFile(row, where, std::string(), file, error) || !UnpackDocumentFile(file, error)) {
        ShowMessage(error + " (" + where.Path + ")");
        return true;
    }

    // The row takes the file's bytes and reads them back before the
    // commit; only a committed row lets the file go.
    platform::TADOConnection& c = *connection_;
    try {
        c.BeginTrans();
        platform::TADOQuery command(&c);
        command.SetSQL(
            "UPDATE ORVIK_MAIN SET PDFZIP=:PDFZIP, PDFOUT=:PDFOUT  WHERE STATIONID=:STATIONID AND SEQNO=:SEQNO");
        // Stored without the 100, which makes the row count as held in the database and keeps it
        // out of the next import.
        command.Parameters().ParamByName("PDFZIP").SetInteger(file.Kind);
        command.Parameters().ParamByName("PDFOUT").SetBlob(file.Bytes);
        command.Parameters().ParamByName("STATIONID").SetInteger(row.StationId);
        command.Parameters().ParamByName("SEQNO").SetInteger(row.SeqNo);
        command.ExecSQL();
        platform::TADOQuery check(&c);
        check.SetSQL("SELECT PDFOUT FROM ORVIK_MAIN WHERE STATIONID=:STATIONID AND SEQNO=:SEQNO");
        check.Parameters().ParamByName("STATIONID").SetInteger(row.StationId);
        check.Parameters().ParamByName("SEQNO").SetInteger(row.SeqNo);
        check.Open();
        // The check runs on the same connection, so it sees the update before it is committed. The
        // throw goes to the catch below, which rolls the row back and leaves the file alone.
        if (check.Eof() || check.Fields(0).AsBytes() != file.Bytes)
            throw platform::EDatabaseError("The stored PDFOUT differs from " + where.Path);
        check.Close();
        c.CommitTrans();
    } catch (const std::exception& e) {
        RollBack(c);
        ShowMessage(ErrorText(e));
        return true;
    }
    if (DeleteWhenDone)
        platform::DeleteFile(where.Path);
    // Reached only by rows that were fully moved; every skipped or failed row has returned
    // earlier.
    ++Converted;
    return true;
}
