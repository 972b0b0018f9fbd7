// Groups of hand-off files filed in one transaction: the server makes a
// commit lasting by writing its log to disk, which costs more than all the
// statements of a small document, so a run of documents shares one commit.
#include "dbprocessor/filing/docfiler.h"

#include "dbprocessor/scan/filekey.h"
#include "dbprocessor/scan/readahead.h"
#include "platform/base/memstream.h"
#include "platform/base/stringlist.h"
#include "platform/base/text.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "support/documents/lexinfo.h"
#include "support/environ/logstream.h"
#include "support/text/pathnames.h"
#include "support/text/strutil.h"

#include <algorithm>
#include <exception>
#include <map>
#include <set>
#include <sstream>
#include <utility>

// Files runs of texts and index files through one database transaction, from its start to a shared
// commit. The open group is the connection kept in group_; the batch methods test InGroup and
// otherwise hand the run to the base class. Inside a group they write many rows in one statement
// and send the files that do not fit through the single-file methods. Texts loaded for the insert
// stay in group_texts_ for the word index, which has to run afterwards. Sources and log lines of
// written rows wait until CommitGroup succeeds, and BreakGroup drops them together with the rows.
bool cDOCFILER::BeginGroup(std::int32_t db)
{
    // A group still open from an earlier run is rolled back first, because group_ remembers one
    // connection only and overwriting it would lose track of an open transaction.
    AbandonGroup();
    const std::shared_ptr<const cSETTINGS> s = env_.Settings();
    // An unknown database, or one of type adomssql, gets no group. The batch methods then find
    // InGroup false and take the base class road.
    const auto def = s->AdoMap.find(db);
    if (def == s->AdoMap.end() || def->second.dbType == "adomssql")
        return false;
    platform::TADOConnection* connection = Connection(db);
    if (!connection)
        return false;
    try {
        connection->BeginTrans();
    } catch (const std::exception& e) {
        Log("Failed to start transaction for db#" + std::to_string(db) + ". Error: " + e.what());
        CloseAfterError(connection);
        return false;
    }
    // The group state is set only after BeginTrans has succeeded, so each early return above
    // leaves group_ null and InGroup false.
    group_ = connection;
    group_db_ = db;
    group_broken_ = false;
    group_sources_.clear();
    group_written_.clear();
    return true;
}

// Decides whether work on a connection still belongs to the open transaction. The order of the
// tests matters: group_ is compared with what connections_ holds for the database before it is
// dereferenced for InTransaction, so the pointer of a replaced connection is never followed.
bool cDOCFILER::InGroup(const platform::TADOConnection* connection) const
{
    // A connection made anew since (the old one failed its probe) is not
    // the group's, and the group's is gone with its transaction.
    return group_ && !group_broken_ && connection == group_ && connections_.Find(group_db_) == group_ &&
           group_->InTransaction();
}

// Gives the group up but leaves group_ set, so that later InGroup tests fail and CommitGroup still
// answers false. A second call finds InGroup false and skips the rollback.
void cDOCFILER::BreakGroup()
{
    if (InGroup(group_)) {
        // A rollback that throws is passed over, since the group is marked broken either way.
        try {
            group_->RollbackTrans();
        } catch (const std::exception&) {
        }
    }
    group_broken_ = true;
    // The rows were undone, so their sources must not be recorded nor their lines logged as
    // written.
    group_sources_.clear();
    group_written_.clear();
}

// Answers true only if the transaction was intact and its commit went through. With no group, a
// broken one, a replaced connection or a failed commit it answers false and passes on neither log
// lines nor sources.
bool cDOCFILER::CommitGroup()
{
    if (!group_)
        return false;
    platform::TADOConnection* connection = group_;
    // Tested while group_ is still set, because InGroup compares the connection with it.
    const bool whole = InGroup(connection);
    if (!whole)
        BreakGroup();
    // Cleared before the commit, so that no outcome below leaves a finished transaction looking
    // like an open group.
    group_ = nullptr;
    if (!whole)
        return false;
    try {
        connection->CommitTrans();
    } catch (const std::exception& e) {
        Log("Failed to commit for db#" + std::to_string(group_db_) + ". Error: " + e.what());
        group_sources_.clear();
        group_written_.clear();
        CloseAfterError(connection);
        return false;
    }
    // Only now are the group's rows there for whoever reads the log.
    std::vector<std::string> written;
    written.swap(group_written_);
    // While a cHELDLOG is active, the lines join its buffer and keep their place after those
    // already held. Otherwise they go to the log at once.
    if (held_log_)
        held_log_->insert(held_log_->end(), written.begin(), written.end());
    else
        env_.LogMessages(written);
    RecordGroupSources(*connection);
    return true;
}

// Runs after the commit with group_ already null, so these updates are no part of the group's
// transaction and cannot undo its rows.
void cDOCFILER::RecordGroupSources(platform::TADOConnection& connection)
{
    // The sources of the rows now lasting, as filing one at a time records
    // them after the row.
    std::vector<std::string> sources;
    sources.swap(group_sources_);
    for (const std::string& source : sources)
        UpdateOrvikSrc(group_db_, connection, source);
}

// Ends a group without committing it. With no group open it does nothing, which lets BeginGroup
// call it every time.
void cDOCFILER::AbandonGroup()
{
    if (!group_)
        return;
    BreakGroup();
    group_ = nullptr;
}

namespace {

// Holds the filer's log lines while it files the run of a group, and
// writes them with one opening of the day log: before the files that go
// on their own, whose lines (and those of the libraries) follow.
class cHELDLOG {
public:
    // The slot is taken by reference, so this assignment redirects the filer's own pointer to the
    // buffer in this object. The object must therefore stay where it is until Release, which is
    // why copying is deleted.
    cHELDLOG(std::vector<std::string>*& slot, cENVIRON& env) : slot_(slot), env_(env) { slot_ = &lines_; }
    ~cHELDLOG() { Release(); }
    cHELDLOG(const cHELDLOG&) = delete;
    cHELDLOG& operator=(const cHELDLOG&) = delete;
    // Can be called early and again by the destructor: the first call empties the slot, and the
    // second sees that the slot no longer points here and returns.
    void Release()
    {
        if (slot_ != &lines_)
            return;
        // Emptied before the lines are written, so that nothing logged from now on lands in a
        // buffer about to be cleared.
        slot_ = nullptr;
        env_.LogMessages(lines_);
        lines_.clear();
    }

private:
    std::vector<std::string>*& slot_;
    cENVIRON& env_;
    std::vector<std::string> lines_;
};

// Makes the inside of an SQL IN list: {4, 7, 9} becomes "4, 7, 9". An empty vector would give an
// empty list, but the callers build an entry for a station only when they have a number to put in
// it.
std::string Numbers(const std::vector<std::int32_t>& numbers)
{
    std::string text;
    for (std::size_t i = 0; i < numbers.size(); ++i)
        text += (i ? ", " : "") + std::to_string(numbers[i]);
    return text;
}

} // namespace

// Prefers the bytes read ahead and goes to the disk only when there is no read-ahead or it does
// not have this path.
bool cDOCFILER::LoadText(const std::string& path, std::string& bytes)
{
    return (ReadAhead && ReadAhead->Take(path, bytes)) || ReadHandOff(path, bytes);
}

// Works in three steps: sort out the texts that fit a batch, look up which of them the table has
// already, and insert the rest with one statement. The answers run parallel to paths, and whatever
// is marked alone is filed singly at the end, after the batch rows are in.
std::vector<TGroupAnswer> cDOCFILER::processDbTGroup(std::vector<std::string>& paths, std::int32_t db)
{
    // The shared pointer keeps the settings alive for the whole call, since def and source_db
    // refer into its AdoMap.
    const std::shared_ptr<const cSETTINGS> s = env_.Settings();
    const auto def = s->AdoMap.find(db);
    // An unknown database also ends up as a null connection, so def can be dereferenced once the
    // test below has passed.
    platform::TADOConnection* connection = def == s->AdoMap.end() ? nullptr : Connection(db);
    if (!connection || !InGroup(connection))
        return cFILINGROUTINES::processDbTGroup(paths, db);
    const cPDFINDEX& source_db = def->second;
    // The word index finds texts by path alone, so bytes left from an earlier run must not survive
    // into this one.
    group_texts_.clear();
    cHELDLOG held(held_log_, env_);
    // The clock is read once, so all rows of the batch share one CREDAYTIME and their dates are
    // worked out against the same moment.
    const platform::SYSTEMTIME now = platform::GetLocalTime();
    platform::TDateTime now_day = 0;
    platform::SystemTimeToDateTime(now, now_day);
    const std::string created = platform::FormatSystemTime(now);

    struct cTEXT {
        std::size_t index = 0;
        std::int32_t station = 0, seq_no = 0;
        std::string source, doc_date, doc_id, bytes;
    };
    std::vector<TGroupAnswer> answers(paths.size(), TGroupAnswer::Wait);
    std::vector<bool> alone(paths.size(), false);
    std::vector<cTEXT> texts;
    {
        std::set<std::pair<std::int32_t, std::int32_t>> keys;
        // DOCIDs are compared without regard to case, so "AB12" and "ab12" count as one and the
        // second goes alone.
        std::set<std::string, NoCaseCompare> ids;
        for (std::size_t i = 0; i < paths.size(); ++i) {
            cTEXT text;
            text.index = i;
            GetStationSeqno(ExtractFileName(paths[i]), s->StationId, text.station, text.seq_no);
            // The tests stop at the first that fails, so a text is loaded only after the cheaper
            // checks, and its key is entered only after it was loaded. With station 3 and number
            // 41 twice in the run, the first joins the batch and the second is filed singly later,
            // when the first row exists. A first file that could not be read would not have taken
            // the key.
            const std::string dbi = ChangeFileExt(paths[i], ".dbi");
            // What the road of its own says more about (no number, no
            // ".dbi", a text that cannot be read), and a second text of a
            // document or of a DOCID in the run, which meets the first.
            if (!IsDocumentKey(text.station, text.seq_no) ||
                !((ReadAhead && ReadAhead->Has(dbi)) || platform::FileExists(dbi)) ||
                !GetDocId(paths[i], text.source, text.doc_date, text.doc_id) || !LoadText(paths[i], text.bytes) ||
                !keys.insert({text.station, text.seq_no}).second ||
                (!text.doc_id.empty() && !ids.insert(text.doc_id).second)) {
                alone[i] = true;
                continue;
            }
            texts.push_back(std::move(text));
        }
    }

    try {
        // Rows there already, and DOCIDs the table may know, take the road
        // of their own.
        std::map<std::int32_t, std::vector<std::int32_t>> stations;
        // One look-up is made for each station: texts 3/41, 3/42 and 5/7 give two queries, with IN
        // (41, 42) and IN (7).
        for (const cTEXT& text : texts)
            stations[text.station].push_back(text.seq_no);
        for (const auto& [station, seq_nos] : stations) {
            // Both in one look-up: the numbers of the rows there, and the
            // DOCIDs the table knows.
            std::vector<const cTEXT*> with_id;
            for (const cTEXT& text : texts)
                if (text.station == station && !text.doc_id.empty())
                    with_id.push_back(&text);
            platform::TADOQuery query(connection);
            // Both halves share two columns. A row that exists comes back as its number and a
            // null, a known DOCID as a null and its text, and the loop below tells them apart by
            // the first column.
            std::string sql = "SELECT SEQNO, NULL FROM ORVIK_MAIN WHERE STATIONID=" + std::to_string(station) +
                              " AND SEQNO IN (" + Numbers(seq_nos) + ")";
            if (!with_id.empty()) {
                sql += " UNION ALL SELECT NULL, DOCID FROM ORVIK_MAIN WHERE STATIONID=" + std::to_string(station) +
                       " AND DOCID IN (";
                for (std::size_t k = 0; k < with_id.size(); ++k)
                    sql += (k ? ", :D" : ":D") + std::to_string(k);
                sql += ")";
            }
            query.SetSQL(sql);
            // Setting by position works because the :D markers are the only parameters and were
            // written in the order of with_id.
            for (std::size_t k = 0; k < with_id.size(); ++k)
                query.Parameters()[static_cast<int>(k)].SetString(with_id[k]->doc_id);
            query.CommandTimeout = kFilingTimeout;
            query.Open();
            std::set<std::int32_t> present;
            std::vector<std::string> known;
            for (; !query.Eof(); query.Next()) {
                if (!query.Fields(0).IsNull())
                    present.insert(query.Fields(0).AsInteger());
                else
                    known.push_back(query.Fields(1).AsString());
            }
            // The numbers in present belong to this station only, so the station is compared too;
            // a row 3/41 must not send text 5/41 away.
            for (const cTEXT& text : texts)
                if (text.station == station && present.count(text.seq_no))
                    alone[text.index] = true;
            for (const std::string& id : known) {
                bool matched = false;
                for (const cTEXT* text : with_id)
                    if (platform::AnsiSameText(text->doc_id, id)) {
                        alone[text->index] = true;
                        matched = true;
                    }
                // The server's comparison found more than this one: every
                // text with a DOCID looks for its row itself.
                if (!matched)
                    for (const cTEXT* text : with_id)
                        alone[text->index] = true;
            }
        }

        // These pointers reach into texts, which must not grow or shrink from here on.
        std::vector<cTEXT*> rows;
        for (cTEXT& text : texts)
            if (!alone[text.index])
                rows.push_back(&text);
        // With no rows left the statement would end after VALUES, so it is not sent.
        if (!rows.empty()) {
            // Text as the file holds it: the table maker keeps TEXTIN
            // binary on both engines.
            platform::TADOQuery command(connection);
            std::string sql = "INSERT INTO ORVIK_MAIN (STATIONID, SEQNO, CREDAYTIME, TEXTIN, DOCID, DOCDATE, SRC) VALUES ";
            // For k=1, station 3 and number 42 this adds ", (3, 42, :C1, :T1, :I1, :D1, :S1)". The
            // letter D marks the document date here, not the DOCID as in the look-up, which is
            // marked I.
            for (std::size_t k = 0; k < rows.size(); ++k) {
                const std::string n = std::to_string(k);
                sql += (k ? ", (" : "(") + std::to_string(rows[k]->station) + ", " + std::to_string(rows[k]->seq_no) +
                       ", :C" + n + ", :T" + n + ", :I" + n + ", :D" + n + ", :S" + n + ")";
            }
            command.SetSQL(sql);
            for (std::size_t k = 0; k < rows.size(); ++k) {
                const cTEXT& text = *rows[k];
                const std::string n = std::to_string(k);
                Log("Got DOCID: " + text.doc_id);
                command.Parameters().ParamByName("C" + n).SetString(created);
                command.Parameters().ParamByName("T" + n).SetBlob(text.bytes);
                command.Parameters().ParamByName("I" + n).SetString(text.doc_id);
                command.Parameters().ParamByName("D" + n).SetDateTime(DocDateOf(text.doc_date, now, paths[text.index]));
                // A text without a source stores null, and a longer one is cut to the first 20
                // bytes: of 25 bytes the last 5 are left off.
                if (text.source.empty())
                    command.Parameters().ParamByName("S" + n).SetNull(platform::ftString);
                else
                    command.Parameters().ParamByName("S" + n).SetString(text.source.substr(0, 20));
            }
            command.ExecSQL();
            // Answers turn to Filed only after ExecSQL has returned, so an insert that throws
            // leaves all of them at Wait and the handler below sends every file on its own.
            for (cTEXT* text : rows) {
                std::ostringstream line;
                line << "Insert OK into ORVIK_MAIN for stationid=" << text->station << ", seqno=" << text->seq_no
                     << ", on " << db << "=" << source_db.AdoAlias;
                LogWritten(connection, line.str());
                if (!text->source.empty())
                    group_sources_.push_back(text->source);
                answers[text->index] = TGroupAnswer::Filed;
                // Bound and sent: the word index takes the text over.
                group_texts_[paths[text->index]] = std::move(text->bytes);
            }
        }
    } catch (const std::exception& e) {
        InsertFailed(now_day, db, e.what(), connection);
        // Each on its own, as it comes.
        for (std::size_t i = 0; i < paths.size(); ++i)
            alone[i] = answers[i] != TGroupAnswer::Filed;
    }
    held.Release();
    // A refusal by processDbTFile has two meanings: with declined_ set the answer is Alone,
    // without it the file waits.
    for (std::size_t i = 0; i < paths.size(); ++i)
        if (alone[i])
            answers[i] = processDbTFile(paths[i], db) ? TGroupAnswer::Filed
                         : declined_                  ? TGroupAnswer::Alone
                                                      : TGroupAnswer::Wait;
    return answers;
}

// Collects the words of all texts first and stores them in one call. A text that cannot be read or
// yields no word list is left out while the others go on.
void cDOCFILER::processDbTLexGroup(const std::vector<std::string>& paths, std::int32_t db)
{
    const std::shared_ptr<const cSETTINGS> s = env_.Settings();
    const auto def = s->AdoMap.find(db);
    platform::TADOConnection* connection = def == s->AdoMap.end() ? nullptr : Connection(db);
    if (!connection || !InGroup(connection)) {
        cFILINGROUTINES::processDbTLexGroup(paths, db);
        return;
    }
    if (!def->second.AdoUseFullTextSearch)
        return;
    std::vector<cLEXINFO::cDOCWORDS> documents;
    for (const std::string& path : paths) {
        cLEXINFO::cDOCWORDS document{0, 0, {}};
        GetStationSeqno(ExtractFileName(path), s->StationId, document.StationId, document.SeqNo);
        platform::TMemoryStream text;
        // Texts inserted by the batch are found here by path; those filed singly are read from
        // their file again.
        if (const auto stored = group_texts_.find(path); stored != group_texts_.end()) {
            text.Write(stored->second.data(), static_cast<std::int64_t>(stored->second.size()));
            // Writing leaves the position at the end of the stream, and the words have to be
            // collected from its start.
            text.SetPosition(0);
        } else if (!text.LoadFromFile(path)) {
            Log(std::string("Could not read dbT. Error: ") + platform::ErrorText(platform::GetLastError()));
            continue;
        }
        platform::TStringList words;
        if (!CollectWords(text, words))
            continue;
        for (int i = 0; i < words.Count(); ++i)
            document.Words.push_back(words[i]);
        documents.push_back(std::move(document));
    }
    // The kept bytes are released before storing, whether or not the store succeeds.
    group_texts_.clear();
    cLEXINFO lex(connection, 0, 0, def->second.AdoUtf8Encoding);
    // All or nothing: the group goes back, and the texts are indexed again
    // one by one.
    if (!lex.StoreDocumentsWords(documents))
        BreakGroup();
}

// Adds properties only to documents whose ORVIK_MAIN row exists, so the texts have to be filed
// before their index files. A document without that row is logged and keeps the answer Wait.
std::vector<TGroupAnswer> cDOCFILER::processDbIdxGroup(const std::vector<std::string>& paths, std::int32_t db)
{
    const std::shared_ptr<const cSETTINGS> s = env_.Settings();
    const auto def = s->AdoMap.find(db);
    platform::TADOConnection* connection = def == s->AdoMap.end() ? nullptr : Connection(db);
    if (!connection || !InGroup(connection))
        return cFILINGROUTINES::processDbIdxGroup(paths, db);
    const char* label = "TMainForm::processDbIdxFile";
    cHELDLOG held(held_log_, env_);

    struct cPROPS {
        std::size_t index = 0;
        std::int32_t station = 0, seq_no = 0;
        cPROPERTYMAP properties;
    };
    std::vector<TGroupAnswer> answers(paths.size(), TGroupAnswer::Wait);
    std::vector<bool> alone(paths.size(), false);
    std::vector<cPROPS> documents;
    {
        std::set<std::pair<std::int32_t, std::int32_t>> keys;
        for (std::size_t i = 0; i < paths.size(); ++i) {
            cPROPS document;
            document.index = i;
            GetStationSeqno(ExtractFileName(paths[i]), s->StationId, document.station, document.seq_no);
            if (!IsDocumentKey(document.station, document.seq_no)) {
                alone[i] = true;
                continue;
            }
            if (!LoadIndexFile(paths[i], document.properties, ReadAhead))
                continue; // logged; it waits
            // Nothing to write, a scanned file, a second file of a document:
            // the road of its own.
            if (document.properties.empty() || document.properties.count("SCANPATHNAME") ||
                !keys.insert({document.station, document.seq_no}).second) {
                alone[i] = true;
                continue;
            }
            documents.push_back(std::move(document));
        }
    }

    // The documents' rows and the names of the properties they hold, in
    // one look-up a station: a row without properties comes once, with no
    // name.
    std::map<std::int32_t, std::vector<std::int32_t>> stations;
    for (const cPROPS& document : documents)
        stations[document.station].push_back(document.seq_no);
    std::map<std::pair<std::int32_t, std::int32_t>, std::set<std::string, NoCaseCompare>> stored;
    // Points into documents, which has to stay unchanged until the rows are built.
    std::vector<const cPROPS*> filing;
    try {
        for (const auto& [station, seq_nos] : stations) {
            platform::TADOQuery query(connection);
            query.SetSQL("SELECT M.SEQNO, P.PNAME FROM ORVIK_MAIN M LEFT JOIN ORVIK_PROP P ON P.STATIONID=M.STATIONID "
                         "AND P.SEQNO=M.SEQNO WHERE M.STATIONID=" +
                         std::to_string(station) + " AND M.SEQNO IN (" + Numbers(seq_nos) + ")");
            query.CommandTimeout = 600;
            query.Open();
            std::set<std::int32_t> rows;
            // A document 41 with properties A and B comes as two records, 42 without properties as
            // one with a null name, and a missing 43 not at all. Hence rows shows that a document
            // exists, and stored which names it has.
            for (; !query.Eof(); query.Next()) {
                const std::int32_t seq_no = query.Fields(0).AsInteger();
                rows.insert(seq_no);
                auto& names = stored[{station, seq_no}];
                if (!query.Fields(1).IsNull())
                    names.insert(platform::Trim(query.Fields(1).AsString()));
            }
            for (const cPROPS& document : documents) {
                if (document.station != station)
                    continue;
                if (rows.count(document.seq_no))
                    filing.push_back(&document);
                else
                    Log("DBI: did not find master record for sequence " + std::to_string(document.seq_no));
            }
        }
    } catch (const std::exception& e) {
        Log(label, std::string("SELECT error: ") + e.what());
        CloseAfterError(connection);
        // CloseAfterError has had the connection, so no insert may follow on it. All collected
        // documents go singly, and filing is emptied of those found for stations read before the
        // error.
        for (const cPROPS& document : documents)
            alone[document.index] = true;
        filing.clear();
    }

    if (!filing.empty()) {
        try {
            struct cROW {
                std::int32_t station, seq_no;
                std::pair<std::string, std::string> property;
            };
            std::vector<cROW> rows;
            // Flattened to one entry for each property, so that the statements are sized by
            // properties and not by documents. The stored names go along to let NewProperties
            // leave them out.
            for (const cPROPS* document : filing)
                for (auto& property : NewProperties(document->properties, stored[{document->station, document->seq_no}]))
                    rows.push_back({document->station, document->seq_no, std::move(property)});
            // With 2500 properties the loop sends 1000, 1000 and 500. A document's properties may
            // fall into two statements, so none is answered Filed until the last one has run.
            constexpr std::size_t kRowsPerStatement = 1000;
            for (std::size_t first = 0; first < rows.size(); first += kRowsPerStatement) {
                const std::size_t count = std::min(kRowsPerStatement, rows.size() - first);
                platform::TADOQuery command(connection);
                std::string sql = "INSERT INTO ORVIK_PROP (STATIONID, SEQNO, PNAME, PVALUE) VALUES ";
                for (std::size_t k = 0; k < count; ++k)
                    sql += (k ? ", (" : "(") + std::to_string(rows[first + k].station) + ", " +
                           std::to_string(rows[first + k].seq_no) + ", :N" + std::to_string(k) + ", :V" +
                           std::to_string(k) + ")";
                command.SetSQL(sql);
                for (std::size_t k = 0; k < count; ++k) {
                    // The markers alternate between name and value, so row k takes positions 2k
                    // and 2k+1; k=3 sets parameters 6 and 7.
                    command.Parameters()[static_cast<int>(2 * k)].SetString(rows[first + k].property.first);
                    command.Parameters()[static_cast<int>(2 * k + 1)].SetString(rows[first + k].property.second);
                }
                command.CommandTimeout = 600;
                command.ExecSQL();
            }
            for (const cPROPS* document : filing) {
                std::ostringstream line;
                line << CLR(label) << "Update ORVIK_PROP done for StationId=" << document->station
                     << ", seqno=" << document->seq_no;
                LogWritten(connection, line.str());
                answers[document->index] = TGroupAnswer::Filed;
            }
        } catch (const std::exception& e) {
            // Each on its own, where a property the server refuses is
            // passed over and the others are written; what was written
            // here is not written twice.
            LogToEnviron(std::string("UpdateMainProperties: Update at once error: ") + e.what());
            for (const cPROPS* document : filing)
                alone[document->index] = true;
        }
    }
    held.Release();
    // There is no Alone answer here as there is for texts: an index file that is refused simply
    // waits.
    for (std::size_t i = 0; i < paths.size(); ++i)
        if (alone[i])
            answers[i] = processDbIdxFile(paths[i], db) ? TGroupAnswer::Filed : TGroupAnswer::Wait;
    return answers;
}
