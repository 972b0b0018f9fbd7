// Document texts: the row of ORVIK_MAIN, the document's source and its
// word index.
#include "dbprocessor/filing/docfiler.h"

#include "dbprocessor/filing/docdate.h"

#include "dbprocessor/scan/filekey.h"
#include "dbprocessor/scan/readahead.h"
#include "platform/base/memstream.h"
#include "platform/base/stringlist.h"
#include "platform/base/text.h"
#include "platform/base/time.h"
#include "platform/fs/file.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "support/documents/lexinfo.h"
#include "support/environ/logstream.h"
#include "support/text/pathnames.h"
#include "support/text/strsplit.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <sstream>

namespace {

// A name without a slash gives ".". For a file in the root the result is empty, which still works
// because the caller puts "/" before the new name.
std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The format must hold exactly two %d places, for a and b in that order, and no other percent
// sign. Text beyond 511 characters would be cut off; the statements passed here are well below
// that.
std::string Sql(const char* format, std::int32_t a, std::int32_t b)
{
    char text[512];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

} // namespace

cDOCFILER::cDOCFILER(cENVIRON& env, cCONNECTIONS& connections, cSRCCACHE& sources)
    : env_(env), connections_(connections), sources_(sources)
{
}

// While held_log_ is set it takes the lines in their order in place of the log, so whoever set it
// decides what becomes of them.
void cDOCFILER::Log(const std::string& text)
{
    if (held_log_)
        held_log_->push_back(text);
    else
        env_.LogMessage(text);
}

void cDOCFILER::Log(const char* label, const std::string& text)
{
    std::ostringstream line;
    line << CLR(label) << text;
    Log(line.str());
}

// For lines that report a finished write. Inside a group the write can still be undone, so the
// line is kept apart in group_written_ and not passed to Log.
void cDOCFILER::LogWritten(const platform::TADOConnection* connection, const std::string& text)
{
    if (InGroup(connection))
        group_written_.push_back(text);
    else
        Log(text);
}

platform::TADOConnection* cDOCFILER::Connection(std::int32_t db)
{
    // A connection that answered a moment ago is not asked again: tested
    // at most once a second (a connection lost within it fails its next
    // statement, is closed and made anew for the next file).
    const platform::DWORD now = platform::GetTickCount();
    platform::TADOConnection* known = connections_.Find(db);
    // The unsigned difference stays right when the tick counter wraps: tested_at_ 4294967000 and
    // now 200 give 496 ms. CloseAfterError clears tested_, so a connection that has failed does
    // not pass here.
    if (known && known == tested_ && known->Connected() && now - tested_at_ < 1000)
        return known;
    // A wrong password or a server that is away fails every file alike:
    // tried (and logged) once a cycle.
    if (unreachable_.count(db))
        return nullptr;
    // tested_ remembers a single connection, so calls that alternate between two sources go
    // through Ready each time.
    platform::TADOConnection* connection = connections_.Ready(db);
    tested_ = connection;
    tested_at_ = now;
    if (!connection)
        unreachable_.insert(db);
    // One time limit for the statements of filing (the longest the lookups
    // are given), so that the server is not told a new limit between two
    // statements.
    if (connection)
        connection->CommandTimeout = kFilingTimeout;
    return connection;
}

void cDOCFILER::InsertFailed(platform::TDateTime created, std::int32_t db, const char* error,
                             platform::TADOConnection* connection)
{
    std::ostringstream line;
    line << "Failed to insert into ORVIK_MAIN for CREDAYTIME/RL " << DoubleToLogText(created) << " on " << db
         << ". Error: " << error;
    // Logged before the close, so that the cause stands ahead of "DB closed" in the log.
    Log(line.str());
    CloseAfterError(connection);
}

void cDOCFILER::CloseAfterError(platform::TADOConnection* connection)
{
    tested_ = nullptr;
    // Closing ends the open group's transaction without commit.
    if (connection && connection == group_) {
        // The rows of the group are lost with its transaction. The sources noted for them must go
        // too, or ORVIK_SOURCE could get entries for documents that were not filed.
        group_broken_ = true;
        group_sources_.clear();
    }
    if (connection) {
        // A failing Close is swallowed: callers come here from their own catch blocks, and an
        // exception thrown from here would escape them.
        try {
            connection->Close();
        } catch (const std::exception&) {
        }
    }
    Log("DB closed");
}

// Station and sequence number come from the file name alone, not from the content. After a false
// result the two values are not a usable key.
bool cDOCFILER::DocumentKey(const std::string& path, std::int32_t& station, std::int32_t& seq_no)
{
    GetStationSeqno(ExtractFileName(path), env_.Settings()->StationId, station, seq_no);
    if (IsDocumentKey(station, seq_no))
        return true;
    // The file waits in "delay" for the operator: said once a day, not at
    // every retry.
    if (refused_.Due(path)) {
        // A negative part marks a number too large for 32 bits; other refused names have no
        // document number.
        if (station < 0 || seq_no < 0)
            Log("The number in the name of " + path +
                " does not fit 32 bits: the file is not filed, it waits in the delay folder until it is renamed");
        else
            Log("No document number in the name of " + path);
    }
    return false;
}

// Looks the document up twice, by station and sequence number and then by DOCID. A known number
// means the text is filed already; a known DOCID means a new print, whose text replaces that of
// the older row; otherwise a row is inserted. True means nothing is left to do, which includes a
// source that is not listed. A reprint can change path, because the file takes the number of its
// row, so the caller must go on with the returned name.
bool cDOCFILER::processDbTFile(std::string& path, std::int32_t db)
{
    // Tells a false that only means "not inside a group" from a real failure, so it has to be
    // reset at every call.
    declined_ = false;
    const platform::SYSTEMTIME now = platform::GetLocalTime();
    platform::TDateTime now_day = 0;
    platform::SystemTimeToDateTime(now, now_day);
    const std::string created = platform::FormatSystemTime(now);
    const std::shared_ptr<const cSETTINGS> s = env_.Settings();
    const auto def = s->AdoMap.find(db);
    if (def == s->AdoMap.end()) {
        Log(std::to_string(db) + " pref. not in DB list!");
        return true;
    }
    const cPDFINDEX& source_db = def->second;
    const std::string name = ExtractFileName(path);
    std::int32_t station = 0, seq_no = 0;
    if (!DocumentKey(path, station, seq_no))
        return false;
    platform::TADOConnection* connection = Connection(db);
    if (!connection)
        return false;

    try {
        platform::TADOQuery query(connection);
        query.SetSQL(Sql("SELECT 1 FROM ORVIK_MAIN WHERE STATIONID=%d AND SEQNO=%d", station, seq_no));
        query.CommandTimeout = kFilingTimeout;
        query.Open();
        // A text whose row exists ends here without a write, so filing the same file again neither
        // fails nor makes a second row.
        if (!query.Eof() && query.Fields(0).AsInteger() >= 1) {
            std::ostringstream line;
            line << "Already in ORVIK_MAIN (" << seq_no << " for " << name << " on " << source_db.AdoAlias << ") on "
                 << db;
            Log(line.str());
            return true;
        }
        query.Close();

        std::string source, doc_date, doc_id;
        // The result is not needed: without a readable ".dbi" the three strings are empty. The
        // search by DOCID is then skipped, and the row gets an empty DOCID, the filing day as
        // DOCDATE and a null SRC.
        GetDocId(path, source, doc_date, doc_id);
        Log("Got DOCID: " + doc_id);

        // Text as the file holds it: the table maker keeps TEXTIN binary on
        // both engines, and readers take its bytes as code page text.
        platform::TADOQuery command(connection);
        // Stays 0 when the document has no id or no row carries it, and the insert further down is
        // taken.
        std::int32_t found = 0;
        if (!doc_id.empty()) {
            // Of several rows with this id the oldest (the lowest sequence
            // number of the station) is the document's.
            query.SetSQL("SELECT SEQNO FROM ORVIK_MAIN WHERE STATIONID=" + std::to_string(station) +
                         " AND DOCID=:DOCID ORDER BY SEQNO");
            // The id is free text and may hold quotes, so it is bound as a parameter; the station
            // is a number and goes straight into the statement.
            query.Parameters().ParamByName("DOCID").SetString(doc_id);
            query.CommandTimeout = kFilingTimeout;
            query.Open();
            found = query.Eof() ? 0 : query.Fields(0).AsInteger();
            query.Close();
        }
        if (found > 0) {
            // The files are renamed for good: not inside a group.
            if (InGroup(connection)) {
                // Nothing has been written yet and the connection stays open, so the group is
                // still whole after this false.
                declined_ = true;
                return false;
            }
            const std::string own_path = path;
            // Print 57 of a document first filed as 41 turns from P_57.dbt into P_41.dbt, and its
            // ".dbi" moves along. From here on path holds the new name, under which the text and
            // properties are read below; own_path keeps the old one for the way back.
            if (found != seq_no && !renameDBT(path, found, source_db.SourceTempDir)) {
                Log("Could not rename (new seqno2) " + path);
                return false;
            }
            // The latest print is the document: its text and its
            // properties replace the row's, together.
            try {
                connection->BeginTrans();
                command.SetSQL(
                    Sql("UPDATE ORVIK_MAIN SET TEXTIN=:TEXTIN WHERE STATIONID=%d AND SEQNO=%d", station, found));
                command.Parameters().ParamByName("TEXTIN").LoadFromFile(path, platform::ftBlob);
                command.ExecSQL();
                cPROPERTYMAP properties;
                const std::string dbi = ChangeFileExt(path, ".dbi");
                // A missing, unreadable or empty ".dbi" does not stop the reprint: the text is
                // replaced and the row keeps the properties it had.
                const bool with_properties =
                    platform::FileExists(dbi) && LoadIndexFile(dbi, properties) && !properties.empty();
                if (with_properties)
                    UpdateMainProperties(source_db.dbType, *connection, station, found, properties, true);
                // Text and properties become visible together with this commit; an exception
                // before it leads to the catch below, which undoes the rename.
                connection->CommitTrans();
                if (with_properties) {
                    std::ostringstream line;
                    line << "Properties of the latest print written for stationid=" << station << ", seqno=" << found;
                    Log(line.str());
                }
            } catch (...) {
                // Back under the print's own number: the retry takes this
                // road again (under the row's number the text would count
                // as filed already).
                if (path != own_path) {
                    platform::MoveFileEx(path, own_path, platform::MOVEFILE_WRITE_THROUGH);
                    const std::string dbi = ChangeFileExt(path, ".dbi");
                    if (platform::FileExists(dbi))
                        platform::MoveFileEx(dbi, ChangeFileExt(own_path, ".dbi"),
                                             platform::MOVEFILE_WRITE_THROUGH | platform::MOVEFILE_REPLACE_EXISTING);
                    path = own_path;
                }
                // The outer catch logs the error and closes the connection, which ends the
                // uncommitted transaction.
                throw;
            }
            // seq_no in this line is the number of the print; the row that took its text is found.
            std::ostringstream line;
            line << "Insert(update) OK into ORVIK_MAIN for stationid=" << station << ", seqno=" << seq_no << " on "
                 << db << "=" << source_db.AdoAlias;
            Log(line.str());
            return true;
        }

        command.SetSQL(Sql("INSERT INTO ORVIK_MAIN (STATIONID, SEQNO, CREDAYTIME, TEXTIN, DOCID, DOCDATE, SRC) "
                           "VALUES (%d, %d, :CREDAYTIME, :TEXTIN, :DOCID, :DOCDATE, :SRC)",
                           station, seq_no));
        command.Parameters().ParamByName("CREDAYTIME").SetString(created);
        command.Parameters().ParamByName("TEXTIN").LoadFromFile(path, platform::ftBlob);
        command.Parameters().ParamByName("DOCID").SetString(doc_id);
        command.Parameters().ParamByName("DOCDATE").SetDateTime(DocDateOf(doc_date, now, path));
        // A document without a source gets NULL, not an empty string. The cut to 20 bytes is the
        // same as in UpdateOrvikSrc, so the value here matches its entry in ORVIK_SOURCE.
        if (source.empty())
            command.Parameters().ParamByName("SRC").SetNull(platform::ftString);
        else
            command.Parameters().ParamByName("SRC").SetString(source.substr(0, 20));
        command.ExecSQL();
        std::ostringstream line;
        line << "Insert OK into ORVIK_MAIN for stationid=" << station << ", seqno=" << seq_no << ", on " << db << "="
             << source_db.AdoAlias;
        LogWritten(connection, line.str());
        // In a group the source is only noted, because the new row may still be rolled back;
        // CloseAfterError drops the notes in that case. Outside a group it is recorded at once.
        if (!source.empty()) {
            if (InGroup(connection))
                group_sources_.push_back(source);
            else
                UpdateOrvikSrc(db, *connection, source);
        }
        return true;
    } catch (const std::exception& e) {
        InsertFailed(now_day, db, e.what(), connection);
        return false;
    } catch (...) {
        Log("Unknown exception on insert into ORVIK_MAIN...");
        CloseAfterError(connection);
        return false;
    }
}

// Gives a date in every case. A missing date falls back to the filing day silently, an unreadable
// one with a line in the log.
platform::TDateTime cDOCFILER::DocDateOf(const std::string& doc_date, const platform::SYSTEMTIME& now,
                                         const std::string& path)
{
    platform::TDateTime date = 0;
    if (!doc_date.empty() && ReadDocDate(doc_date, date))
        return date;
    if (!doc_date.empty())
        Log("DOCDATE \"" + doc_date + "\" of " + path +
            " is no date (day/month/year or year-month-day): the document is filed with the filing day");
    // Only year, month and day are copied, so the hour of filing does not get into DOCDATE.
    platform::SYSTEMTIME day;
    day.wYear = now.wYear;
    day.wMonth = now.wMonth;
    day.wDay = now.wDay;
    platform::SystemTimeToDateTime(day, date);
    return date;
}

bool cDOCFILER::GetDocId(const std::string& dbt_path, std::string& source, std::string& doc_date,
                         std::string& doc_id)
{
    // Cleared first, so that after a false result the caller holds empty strings and nothing from
    // an earlier document.
    source.clear();
    doc_date.clear();
    doc_id.clear();
    const std::string dbi = ChangeFileExt(dbt_path, ".dbi");
    platform::TStringList lines;
    std::string bytes;
    // Asked before the disk: when the bytes were read in advance, the file is not looked for.
    if (ReadAhead && ReadAhead->Take(dbi, bytes)) {
        lines.SetText(bytes);
    } else if (!platform::FileExists(dbi)) {
        Log("TMainForm::GetDocId", "File does not exist: " + dbi);
        return false;
    } else if (!lines.LoadFromFile(dbi)) {
        Log("TMainForm::GetDocId", "Cannot open file \"" + dbi + "\". " + platform::ErrorText(platform::GetLastError()));
        return false;
    }
    source = lines.Values("Source");
    doc_id = lines.Values("DOCID");
    doc_date = lines.Values("DOCDATE");
    return true;
}

// Puts a new number into a name and leaves the rest. With 41 as the new number, "P_3-57.dbt"
// splits into P, 3-57 and dbt and becomes "P_3-41.dbt", with prefix P and old number 57;
// "P_57_a.dbt" becomes "P_41_a.dbt". Names of fewer than three pieces, or with more than two parts
// around dashes in the second piece, are refused, and new_name and prefix then stay untouched.
bool RenamedDbtName(const std::string& name, std::int32_t new_seq_no, std::string& new_name, std::string& prefix,
                    std::int32_t& old_seq_no)
{
    cANSISTRSPLIT pieces(name, "_.");
    if (pieces.Count() < 3)
        return false;
    std::vector<std::string> parts;
    for (unsigned i = 0; i < pieces.Count(); ++i)
        parts.push_back(pieces[i]);

    const cANSISTRSPLIT key(parts[1], "-");
    old_seq_no = 0;
    // Without a dash the whole piece is the sequence number; with one, the station before it is
    // kept and only the part after it changes.
    if (key.Count() <= 1) {
        old_seq_no = static_cast<std::int32_t>(std::strtol(parts[1].c_str(), nullptr, 10));
        parts[1] = std::to_string(new_seq_no);
    } else if (key.Count() == 2) {
        old_seq_no = static_cast<std::int32_t>(std::strtol(key[1].c_str(), nullptr, 10));
        parts[1] = key[0] + "-" + std::to_string(new_seq_no);
    } else {
        return false;
    }
    new_name.clear();
    // The pieces are joined with "_" and only the last with ".", so a further dot inside the name
    // comes out as an underscore: "P_57.a.dbt" gives "P_41_a.dbt".
    for (std::size_t i = 0; i + 1 < parts.size(); ++i)
        new_name += (i ? "_" : "") + parts[i];
    new_name += "." + parts.back();
    prefix = parts[0];
    return true;
}

// Gives a print the number of its row: first the text, then its companions, then the document
// files in the hand-off folders, and last a note for files that arrive later. Only a name that
// cannot be changed or a failed move of the text makes it false, and path is then unchanged. Later
// moves that fail are logged and leave their code in LastError, but the result is still true.
bool cDOCFILER::renameDBT(std::string& path, std::int32_t new_seq_no, const std::string& handoff_folder)
{
    const std::string folder = FolderOf(path);
    std::string new_name, prefix;
    std::int32_t old_seq_no = 0;
    if (!RenamedDbtName(ExtractFileName(path), new_seq_no, new_name, prefix, old_seq_no))
        return false;
    const std::string new_path = folder + "/" + new_name;

    auto move_logged = [this](const std::string& from, const std::string& to, platform::DWORD flags) {
        // MoveFileEx gives an error code here, with 0 for success.
        const platform::DWORD err = platform::MoveFileEx(from, to, platform::MOVEFILE_WRITE_THROUGH | flags);
        if (err != 0) {
            LastError = err;
            std::ostringstream line;
            line << "Could not move " << from << " into " << to << ", error " << err;
            Log("TMainForm::renameDBT", line.str());
        }
        return err == 0;
    };
    // Moved without the replace flag: if a text already waits under the row's number, the move
    // fails and that text is kept.
    if (!move_logged(path, new_path, 0))
        return false;
    // The properties and the signature of this print replace any of an
    // earlier one still waiting under the row's number.
    for (const char* ext : {".dbi", ".dbe"}) {
        const std::string companion = ChangeFileExt(path, ext);
        if (platform::FileExists(companion))
            move_logged(companion, ChangeFileExt(new_path, ext), platform::MOVEFILE_REPLACE_EXISTING);
    }

    // The document files of this print, named after its number and
    // whatever follows it (the processor names a database copy's PDF after
    // its definition and print action), in the hand-off folder or its
    // "delay": they take the row's number.
    std::int32_t station = 0, own_seq_no = 0;
    GetStationSeqno(ExtractFileName(path), env_.Settings()->StationId, station, own_seq_no);
    // The search pattern below goes by prefix alone, so each name is also checked by station and
    // number: for print 57, "P_571.pdf" fits "P_*" but belongs to another document.
    auto of_document = [&](const std::string& name) {
        std::int32_t st = 0, sn = 0;
        GetStationSeqno(name, env_.Settings()->StationId, st, sn);
        return st == station && sn == own_seq_no &&
               platform::AnsiSameText(name.substr(0, prefix.size() + 1), prefix + "_");
    };
    for (const std::string& files : {handoff_folder, handoff_folder + "/delay"}) {
        // The names are collected before the first move, so files renamed in the loop do not turn
        // up again in the same search.
        std::vector<platform::FileInfo> entries;
        if (platform::FindFiles(files + "/" + prefix + "_*", entries) != 0)
            continue;
        for (const platform::FileInfo& entry : entries)
            if (!entry.IsFolder() && of_document(entry.Name))
                move_logged(files + "/" + entry.Name, files + "/" + RekeyedName(entry.Name, new_seq_no),
                            platform::MOVEFILE_REPLACE_EXISTING);
    }
    // Those still to come (the PDF of a print that is being composed, a
    // signature) find the row through a note.
    if (IsHandOffName(prefix + "_") && IsDocumentKey(station, own_seq_no))
        WriteReprintNote(ReprintNoteFolder(handoff_folder), ReprintNoteName(prefix, station, own_seq_no), new_seq_no);
    // Set only at the end, because the companions and the print's own number are worked out from
    // the old name.
    path = new_path;
    return true;
}

void cDOCFILER::WriteReprintNote(const std::string& folder, const std::string& name, std::int32_t seq_no)
{
    if (!platform::DirectoryExists(folder))
        platform::ForceDirectories(folder);
    // Written whole under a name of its own, then put in place.
    const std::string note = folder + "/" + name;
    const std::string temp = note + ".tmp";
    // A leftover of an interrupted write has to go first, since CREATE_NEW fails when the file
    // exists.
    platform::DeleteFile(temp);
    platform::DWORD err = 0;
    {
        // The block ends the life of the handle before the file is moved into place or deleted.
        platform::FileHandle file;
        err = file.Open(temp, platform::GENERIC_WRITE, 0, platform::CREATE_NEW);
        const std::string text = std::to_string(seq_no);
        if (err == 0)
            err = file.Write(text.data(), text.size());
    }
    if (err == 0)
        err = platform::MoveFileEx(temp, note, platform::MOVEFILE_REPLACE_EXISTING | platform::MOVEFILE_WRITE_THROUGH);
    // Only logged: the text already has its new name, and the caller goes on with the rename as
    // done.
    if (err != 0) {
        platform::DeleteFile(temp);
        Log("TMainForm::renameDBT", "Could not write " + note + ", error " + std::to_string(err) +
                                        ": files of the document that come later wait in delay");
    }
}

// Turns the number of a print into that of its row by reading the note that renameDBT left. The
// note is found under the same prefix, station and print number that it was written with. seq_no
// changes only when true is returned; whether the row exists is for the caller to check, as
// processDbeFile does with a second query.
bool cDOCFILER::FollowReprint(std::int32_t db, const std::string& path, std::int32_t station, std::int32_t& seq_no)
{
    const std::shared_ptr<const cSETTINGS> s = env_.Settings();
    const auto def = s->AdoMap.find(db);
    if (def == s->AdoMap.end())
        return false;
    const std::string name = ExtractFileName(path);
    const std::string prefix = name.substr(0, name.find('_'));
    const std::string note =
        ReprintNoteFolder(def->second.SourceTempDir) + "/" + ReprintNoteName(prefix, station, seq_no);
    std::string text;
    {
        platform::FileHandle file;
        if (file.Open(note, platform::GENERIC_READ, platform::FILE_SHARE_READ, platform::OPEN_EXISTING) != 0)
            return false;
        // A 32-bit number takes at most 11 characters, so 16 bytes hold the whole note.
        char buffer[16];
        std::size_t got = 0;
        if (file.Read(buffer, sizeof buffer, &got) != 0)
            return false;
        text.assign(buffer, got);
    }
    // Zero or less is no row, so such a note is treated like a missing one.
    const std::int32_t row = LeadingNumber(text);
    if (row <= 0)
        return false;
    std::ostringstream line;
    line << path << " is of document " << station << "/" << seq_no
         << ", printed again: it goes to the row of its DOCID, " << station << "/" << row;
    Log(line.str());
    seq_no = row;
    return true;
}

void cDOCFILER::UpdateOrvikSrc(std::int32_t db, platform::TADOConnection& connection, const std::string& source)
{
    // The cache and the SRC column go by the cut code, while FULLNAME keeps the whole name. Two
    // sources that agree in their first 20 bytes therefore share one entry, with the full name of
    // whichever came first.
    const std::string code = source.substr(0, 20);
    // A quick look without holding Recording. If another thread records the code in the meantime,
    // the query under the lock finds its row.
    if (sources_.Contains(db, code))
        return;
    const std::int32_t station = env_.Settings()->StationId;
    try {
        // Looked up and recorded under the cache's lock, so that the
        // receipt filing of the signature thread cannot record it twice.
        std::lock_guard<std::mutex> hold(sources_.Recording);
        platform::TADOQuery query(&connection);
        query.SetSQL("SELECT COUNT(*) FROM ORVIK_SOURCE WHERE STATIONID=:STATIONID AND SRC=:SRC");
        query.Parameters().ParamByName("STATIONID").SetInteger(station);
        query.Parameters().ParamByName("SRC").SetString(code);
        query.Open();
        if (!query.Eof() && query.Fields(0).AsInteger() > 0) {
            sources_.Add(db, code);
            return;
        }
        query.Close();
        query.SetSQL("INSERT INTO ORVIK_SOURCE (STATIONID, SRC, FULLNAME) VALUES (:STATIONID, :SRC, :FULLNAME)");
        query.Parameters().ParamByName("STATIONID").SetInteger(station);
        query.Parameters().ParamByName("SRC").SetString(code);
        query.Parameters().ParamByName("FULLNAME").SetString(source == "HR" ? "Human Resources" : source);
        query.ExecSQL();
        // Added only after the insert has gone through; after a failure the next document of this
        // source tries again.
        sources_.Add(db, code);
    } catch (const std::exception& e) {
        // The error ends here and the connection stays open: the document's own row is written,
        // and a missing source entry must not make its filing fail.
        Log("TMainForm::UpdateOrvikSrc", e.what());
    }
}

// Stores the words of a text for the search. A listed source with full text search switched off
// counts as done, and no connection is asked for.
bool cDOCFILER::processDbTLex(const std::string& path, std::int32_t db)
{
    const std::shared_ptr<const cSETTINGS> s = env_.Settings();
    const auto def = s->AdoMap.find(db);
    if (def != s->AdoMap.end() && !def->second.AdoUseFullTextSearch)
        return true;
    // A source that is not listed passes the test above and goes on with utf8 false; whether it
    // can be used is then up to Connection.
    const bool utf8 = def != s->AdoMap.end() && def->second.AdoUtf8Encoding;
    platform::TADOConnection* connection = Connection(db);
    if (!connection)
        return false;
    std::int32_t station = 0, seq_no = 0;
    GetStationSeqno(ExtractFileName(path), s->StationId, station, seq_no);
    platform::TMemoryStream text;
    // A text that cannot be read fails before a word is stored, so an open group is left as it is.
    if (!text.LoadFromFile(path)) {
        Log(std::string("Could not read dbT. Error: ") + platform::ErrorText(platform::GetLastError()));
        return false;
    }
    // Noted before the words are stored, so the decision below rests on the state at the start.
    const bool grouped = InGroup(connection);
    cLEXINFO lex(connection, station, seq_no, utf8);
    if (lex.StoreWordsFromStream(text))
        return true;
    // A document's words are stored whole or not at all: the group goes
    // back, and its texts are indexed again one by one.
    if (grouped)
        BreakGroup();
    return false;
}
