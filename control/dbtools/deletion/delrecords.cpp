/*
 * Deletes the documents of one station from the three ORVIK tables and then their files from disk.
 * Choosing a database fills the station list, and the chosen station fills From and To. Ok holds
 * the transaction: it lets DeleteRange do the work, either directly or once per document through
 * DeleteByProperty. On the way the file paths collect in pending_, which Ok works off after the
 * commit and throws away when the run fails. The helpers show their own errors and return false,
 * leaving the rollback to Ok.
 */
#include "control/dbtools/deletion/delrecords.h"

#include "control/dbtools/shared/docrow.h"
#include "control/widgets/stationids.h"
#include "platform/base/text.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "platform/proc/application.h"
#include "support/documents/docfiles.h"
#include "support/environ/msgbox.h"

#include <cstdio>
#include <cstdlib>

namespace {

// The text read as a whole number, 0 when it is none.
std::int64_t NumberOf(const std::string& text, bool* ok = nullptr)
{
    const std::string t = platform::Trim(text);
    char* end = nullptr;
    // strtoll stops at the first character that is no digit, so end tells whether all of the text
    // was used: "12" gives 12, while "12x" leaves end on the x and counts as 0. For empty text end
    // stays null, which the next line tests before reading through it.
    const long long value = t.empty() ? 0 : std::strtoll(t.c_str(), &end, 10);
    const bool whole = !t.empty() && end && *end == '\0';
    if (ok)
        *ok = whole;
    return whole ? value : 0;
}

// The names must match the placeholders both in the SELECT of ListArchiveFiles and in the DELETE
// of DeleteRange. Binding both here keeps the listed files and the deleted rows on the same range,
// both ends included.
void BindRange(platform::TADOQuery& q, std::int32_t station, std::int64_t from, std::int64_t to)
{
    q.Parameters().ParamByName("STATIONID").SetInteger(station);
    q.Parameters().ParamByName("SEQNO1").SetInteger(from);
    q.Parameters().ParamByName("SEQNO2").SetInteger(to);
}

} // namespace

// The connection is made from the member host_, since the parameter has been moved from by then.
// This relies on host_ being declared before connection_ in the class.
cDELRECORDS::cDELRECORDS(cENVIRON& env, cDBTOOLHOST host)
    : env_(env), host_(std::move(host)), connection_(NewToolConnection(host_))
{
}

cDELRECORDS::~cDELRECORDS()
{
    FormClose();
}

// The destructor calls this as well, so it can run a second time on a window that was closed
// before.
void cDELRECORDS::FormClose()
{
    CloseConnection(connection_.get());
}

void cDELRECORDS::SetStatus(const std::string& text)
{
    Status = text;
    if (StatusChanged)
        StatusChanged(text);
}

void cDELRECORDS::FormShow()
{
    Aliases = DatabaseAliases(env_);
    DbIndex = KeptIndex(DbIndex, Aliases.size());
    ComboBoxDbChange(DbIndex);
}

// Everything that hangs on the old database is dropped before the index is checked. With an index
// out of range, such as -1, source_ therefore stays empty and Ok refuses to run.
void cDELRECORDS::ComboBoxDbChange(int index)
{
    DbIndex = index;
    Stations.clear();
    Station.clear();
    source_.reset();
    if (index < 0 || index >= static_cast<int>(Aliases.size()))
        return;
    source_ = ListStationIds(Aliases[static_cast<std::size_t>(index)], Stations, *connection_);
    if (source_ && !Stations.empty()) {
        Station = Stations.front();
        fill_other_controls();
    }
}

// On text that is no whole number station becomes 0 and the result is false. Callers that ignore
// the result count on Ok having checked it first.
bool cDELRECORDS::StationNumber(std::int32_t& station) const
{
    bool ok = false;
    station = static_cast<std::int32_t>(NumberOf(Station, &ok));
    return ok;
}

void cDELRECORDS::fill_other_controls()
{
    std::int32_t station = 0;
    if (!connection_->Connected() || !StationNumber(station))
        return;
    // The bounds of the chosen station: those of all stations would offer
    // other stations' numbers as this one's range.
    try {
        platform::TADOQuery q(connection_.get());
        // MIN and MAX without GROUP BY give one row even for a station that has no documents.
        q.SetSQL("SELECT MIN(SEQNO), MAX(SEQNO) FROM ORVIK_MAIN WHERE STATIONID=:STATIONID");
        q.Parameters().ParamByName("STATIONID").SetInteger(station);
        q.Open();
        if (!q.Eof()) {
            From = q.Fields(0).AsString();
            To = q.Fields(1).AsString();
        }
    } catch (const std::exception& e) {
        ShowMessage(ErrorText(e));
    }
}

// Typing a property name replaces the offered range with -1 to 0. Ok falls back to DeleteRange
// while the name or the value is still empty, and the station's full range must not be standing in
// From and To then.
void cDELRECORDS::EditPNameChange()
{
    From = "-1";
    To = "0";
}

bool cDELRECORDS::Ok()
{
    if (ShowMsgBox("You are about to delete records.\r\nAre you sure?", platform::MB_YESNO) != platform::IDYES)
        return false;
    std::int32_t station = 0;
    if (!source_ || !connection_->Connected()) {
        ShowMessage("Not connected to a database!");
        return false;
    }
    if (!StationNumber(station)) {
        ShowMessage("No station chosen: nothing deleted.");
        return false;
    }
    // Nothing has been changed up to here, so a failed start needs no rollback.
    try {
        connection_->BeginTrans();
    } catch (const std::exception& e) {
        ShowMessage(ErrorText(e));
        return false;
    }
    // Leftovers of an earlier run must go first: DeleteRange only appends to pending_.
    pending_.clear();
    DeletedFiles.clear();
    std::string result;
    // Both the name and the value are needed for a run by property; with only one of them the
    // range counts.
    const bool by_property = !PName.empty() && !PValue.empty();
    const bool done = by_property ? DeleteByProperty(result) : DeleteRange(result);
    if (!done) {
        // The rows come back with the rollback, so their files must not be deleted either.
        pending_.clear();
        try {
            connection_->RollbackTrans();
        } catch (const std::exception& e) {
            ShowMessage(ErrorText(e));
        }
        return false;
    }
    try {
        connection_->CommitTrans();
    } catch (const std::exception& e) {
        // The rows stay: so do their files.
        pending_.clear();
        ShowMessage(ErrorText(e));
        try {
            // A failed commit may or may not have ended the transaction, so it is rolled back only
            // if still open. An error here is swallowed because the commit's own error has already
            // been shown.
            if (connection_->InTransaction())
                connection_->RollbackTrans();
        } catch (const std::exception&) {
        }
        return false;
    }
    if (!pending_.empty())
        SetStatus("Delete from disk (step 4/4)");
    // DeleteFile returns an error code, 0 meaning success, and only files that really went are
    // listed in DeletedFiles.
    for (const std::string& file : pending_) {
        // One that cannot be deleted is passed over.
        if (platform::FileExists(file) && platform::DeleteFile(file) == 0)
            DeletedFiles.push_back(file);
    }
    pending_.clear();
    Result = result;
    ShowMessage(Result);
    return true;
}

// Appends to files and never clears it, so that a run by property can gather the files of many
// documents. It must run before the rows are deleted, because the paths are worked out from those
// rows.
bool cDELRECORDS::ListArchiveFiles(std::vector<std::string>& files)
{
    std::int32_t station = 0;
    StationNumber(station);
    const std::int64_t from = NumberOf(From);
    const std::int64_t to = NumberOf(To);
    const std::string catalog = source_ ? source_->PdfDbCatalog : std::string();
    platform::TADOQuery q(connection_.get());
    cDOCCOLUMNS columns;
    try {
        columns = DocumentColumnsOf(*connection_);
        q.SetSQL("SELECT SEQNO, " + columns.SelectList() +
                 " FROM ORVIK_MAIN WHERE STATIONID=:STATIONID AND SEQNO BETWEEN :SEQNO1 AND :SEQNO2");
        BindRange(q, station, from, to);
        q.Open();
    } catch (const std::exception& e) {
        ShowMessage(ErrorText(e));
        return false;
    }
    try {
        // Every file the document has in the catalog: its archive and the
        // catalog file of its kind.
        for (; !q.Eof(); q.Next()) {
            const cDOCROW row = DocumentRowOf(q, columns, station, q.FieldByName("SEQNO").AsInteger(), false);
            for (std::string& file : DocumentFilesOnDisk(row, catalog))
                files.push_back(std::move(file));
        }
    } catch (const std::exception& e) {
        ShowMessage(ErrorText(e));
    }
    return true;
}

// Works inside the transaction Ok has opened and neither commits nor rolls back. False means that
// some of the tables may already have been emptied of the range, so the caller must undo the run.
bool cDELRECORDS::DeleteRange(std::string& result)
{
    std::int32_t station = 0;
    StationNumber(station);
    const std::int64_t from = NumberOf(From);
    const std::int64_t to = NumberOf(To);
    std::int64_t counts[3] = {0, 0, 0};
    const char* const tables[3] = {"ORVIK_MAIN", "ORVIK_PROP", "ORVIK_LEX"};
    try {
        for (int step = 0; step < 3; ++step) {
            char line[80];
            std::snprintf(line, sizeof line, "Delete from %s (step %d/4)", tables[step], step + 1);
            SetStatus(line);
            // Only step 0 lists the files, while the ORVIK_MAIN rows are still there to be read.
            // Without a catalog there are none to look for and the rows alone are deleted.
            if (step == 0 && source_ && !source_->PdfDbCatalog.empty() && !ListArchiveFiles(pending_))
                return false;
            platform::TADOQuery q(connection_.get());
            q.SetSQL(std::string("DELETE FROM ") + tables[step] +
                     " WHERE STATIONID=:STATIONID AND SEQNO BETWEEN :SEQNO1 AND :SEQNO2");
            BindRange(q, station, from, to);
            counts[step] = q.ExecSQL();
        }
    } catch (const std::exception& e) {
        ShowMessage(ErrorText(e));
        return false;
    }
    char text[200];
    std::snprintf(text, sizeof text, "Deleted %lld records in ORVIK_MAIN, %lld in ORVIK_PROP, %lld in ORVIK_LEX.",
                  static_cast<long long>(counts[0]), static_cast<long long>(counts[1]),
                  static_cast<long long>(counts[2]));
    result = text;
    return true;
}

// Collects the matching sequence numbers first, asks once for all of them, then runs DeleteRange
// for each.
bool cDELRECORDS::DeleteByProperty(std::string& result)
{
    std::int32_t station = 0;
    StationNumber(station);
    std::vector<std::int32_t> found;
    platform::TADOQuery q(connection_.get());
    try {
        q.SetSQL("SELECT m.SEQNO FROM ORVIK_MAIN m  LEFT JOIN ORVIK_PROP p ON (p.STATIONID=m.STATIONID AND "
                 "p.SEQNO=m.SEQNO AND p.PNAME=:PNAME)  WHERE m.STATIONID=:STATIONID AND p.PVALUE=:PVALUE ");
        q.CommandTimeout = kPropertyTimeout;
        q.Parameters().ParamByName("PNAME").SetString(PName);
        q.Parameters().ParamByName("STATIONID").SetInteger(station);
        q.Parameters().ParamByName("PVALUE").SetString(PValue);
        q.Open();
    } catch (const std::exception& e) {
        ShowMessage(ErrorText(e));
        return false;
    }
    try {
        for (; !q.Eof(); q.Next())
            found.push_back(q.Fields(0).AsInteger());
    } catch (const std::exception& e) {
        ShowMessage(ErrorText(e));
    }
    // The numbers are held in found, so the SELECT is closed before the question is asked and the
    // deletes start.
    q.Close();
    result.clear();
    if (found.empty())
        return true;
    char ask[80];
    std::snprintf(ask, sizeof ask, "Delete %d records?", static_cast<int>(found.size()));
    // A "No" returns false like an error does, so Ok rolls back the still empty transaction and
    // the window stays open.
    if (ShowMsgBox(ask, platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
        return false;
    // A document that fails fails the run: nothing of it is committed.
    for (const std::int32_t seq_no : found) {
        // A range of one: for document 57 both From and To become "57", which is how DeleteRange
        // takes its bounds. The fields keep the last number afterwards.
        From = To = std::to_string(seq_no);
        if (!DeleteRange(result))
            return false;
    }
    return true;
}
