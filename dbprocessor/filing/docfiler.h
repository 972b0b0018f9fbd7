// The filing routines of the database processor: every hand-off file, tax
// file and document file that the scan cycle finds ends up here.
//
// - ".dbt" (dbtfiling.cpp): the document's row in ORVIK_MAIN with its text,
//   found again by its DOCID when the database has it already: a document
//   printed again updates that row's text and properties, and its files
//   (hand-off files, PDF, signature, those that come later too) take that
//   row's sequence number; its source in ORVIK_SOURCE; its words in
//   ORVIK_WORD and ORVIK_LEX.
// - ".dbi" (dbifiling.cpp): the document's properties in ORVIK_PROP.
// - ".dbe" (dbefiling.cpp): its fiscal signature and e-mail recipients.
// - tax files (taxfiling.cpp): fiscal signature sets and Z reports, each a
//   row with properties and an archive of its files.
// - document files (pdffiling.cpp): PDF, XPS, ZIP and CSV files into the
//   day's archive ZIP (IMGSIZE on the row) or into the row itself, with an
//   export copy for other systems.
//
// Every statement binds the texts it carries; only the integers station,
// sequence number and database number are written into statement texts.
// After a database error the database's connection is closed ("DB
// closed") and the next file gets a new one. All of it runs on the main
// thread, on the main window's connections.
#pragma once

#include "dbprocessor/filing/srccache.h"
#include "dbprocessor/scan/filingroutines.h"
#include "platform/db/db.h"
#include "support/database/connections.h"
#include "support/documents/docprops.h"
#include "support/documents/zipwriter.h"
#include "support/environ/dailynote.h"
#include "support/environ/environ.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

class cDOCFILER : public cFILINGROUTINES {
public:
    cDOCFILER(cENVIRON& env, cCONNECTIONS& connections, cSRCCACHE& sources);

    bool processDbTFile(std::string& path, std::int32_t db) override;
    bool processDbTLex(const std::string& path, std::int32_t db) override;
    bool processDbIdxFile(const std::string& path, std::int32_t db) override;
    bool processDbeFile(const std::string& path, std::int32_t db) override;
    bool dbSaveABEtaxFile(const std::string& path, std::int32_t db) override;
    bool dbSaveZtaxFile(const std::string& path, std::int32_t db) override;
    bool processPdfFile(const std::string& path, std::int32_t db) override;
    void NewCycle() override { unreachable_.clear(); }

    // One transaction on the database's connection for a run of ".dbt"
    // or ".dbi" files (MySQL databases; MS SQL Server files one at a
    // time). Inside it the sources of new rows are recorded after the
    // commit, and a text that takes the row of its DOCID is declined: it
    // is filed on its own after the group, so that no rename outlives a
    // rollback or meets a file of the group.
    bool BeginGroup(std::int32_t db) override;
    bool CommitGroup() override;
    void AbandonGroup() override;
    bool DeclinedGroup() const override { return declined_; }
    // Inside a group the texts, words and properties of the run go to the
    // server in a few statements for all of them; a file that needs more
    // (a row there already, a DOCID that may be known, a scanned file, a
    // name without number) is filed as on its own, in the group.
    std::vector<TGroupAnswer> processDbTGroup(std::vector<std::string>& paths, std::int32_t db) override;
    void processDbTLexGroup(const std::vector<std::string>& paths, std::int32_t db) override;
    std::vector<TGroupAnswer> processDbIdxGroup(const std::vector<std::string>& paths, std::int32_t db) override;

    // Source, DOCDATE and DOCID of the ".dbi" beside the ".dbt" (empty
    // when absent); false when the ".dbi" does not exist or cannot be read.
    bool GetDocId(const std::string& dbt_path, std::string& source, std::string& doc_date, std::string& doc_id);
    // Renames the ".dbt" to another sequence number (the row of its DOCID),
    // its ".dbi" and ".dbe" with it, and the document files of its number
    // in the hand-off folder and its "delay" subfolder (whatever follows
    // the number in their names); leaves a note for the files of the
    // document that come later (filekey.h). On success path holds the
    // new name; false (nothing moved) when the ".dbt" cannot be moved.
    bool renameDBT(std::string& path, std::int32_t new_seq_no, const std::string& handoff_folder);
    // The number of the row that a file of a document printed again goes
    // to, read from the note in the database's hand-off folder: true (and
    // logged) with seq_no set to it, false when there is no note.
    bool FollowReprint(std::int32_t db, const std::string& path, std::int32_t station, std::int32_t& seq_no);
    // Makes sure ORVIK_SOURCE knows the source (its first 20 characters).
    void UpdateOrvikSrc(std::int32_t db, platform::TADOConnection& connection, const std::string& source);
    // Finds or makes the row of a tax document (by its DOCID) and writes
    // its properties: 1 done, 0 try again, 2 the database is not
    // configured.
    int dbSaveTaxPrepare(std::int32_t db, const cPROPERTYMAP& properties, platform::TDateTime& created,
                         std::int32_t& seq_no, cPDFINDEX& record);
    // Copies the document beside path (".pdf", else ".xps") into the
    // export folder as {station}_{seqno}[_{value}...]{ext}, never
    // overwriting.
    void CopyToExportDir(const std::string& path, const std::string& export_dir, std::int32_t station,
                         std::int32_t seq_no, const std::vector<std::string>& values);

    // The Windows error of the last failed file call.
    platform::DWORD LastError = 0;

private:
    // The bytes of a ".dbt", from the read-ahead when it holds them.
    bool LoadText(const std::string& path, std::string& bytes);
    // True when statements on the connection belong to the open group.
    bool InGroup(const platform::TADOConnection* connection) const;
    // Ends the open group without commit (its work is rolled back or was
    // lost with the connection); CommitGroup then answers false.
    void BreakGroup();
    // Records the sources of the group's rows once these are committed.
    void RecordGroupSources(platform::TADOConnection& connection);
    // The connection of the database, ready for statements; null when none
    // can be made.
    platform::TADOConnection* Connection(std::int32_t db);
    // Closes the connection after a database error and logs "DB closed".
    void CloseAfterError(platform::TADOConnection* connection);
    // A text's row that could not be written (created: the filing's
    // moment): logged, and the connection closed.
    void InsertFailed(platform::TDateTime created, std::int32_t db, const char* error,
                      platform::TADOConnection* connection);
    void Log(const std::string& text);
    void Log(const char* label, const std::string& text);
    // A line that tells of a row written on the connection: at once, or,
    // inside the open group, once the group has committed (a group that
    // goes back drops it, and its files, filed again one by one, say so
    // themselves). Who reads the log finds the row there.
    void LogWritten(const platform::TADOConnection* connection, const std::string& text);
    // Station and sequence number of a hand-off or document file; false
    // (logged once a day per file) when the name carries no document
    // number or one that does not fit 32 bits: such a file is never filed
    // under number 0 or a clamped number, where a second one would be taken
    // for the first and dropped.
    bool DocumentKey(const std::string& path, std::int32_t& station, std::int32_t& seq_no);
    // Writes the note that sends the later files of a document printed
    // again to the row seq_no (logged when it cannot).
    void WriteReprintNote(const std::string& folder, const std::string& name, std::int32_t seq_no);
    // The DOCDATE column of a new row: the date of the ".dbi" (path: the
    // text filed), or the filing day (now) when it gives none or one that
    // is no date; the latter is logged, and the row is filed all the same.
    platform::TDateTime DocDateOf(const std::string& doc_date, const platform::SYSTEMTIME& now,
                                  const std::string& path);
    // The configured StationId of this machine.
    std::int32_t OwnStation() const;
    // The tax files into the archive of the row created at created; false
    // (logged under label) when they cannot be written there.
    bool ArchiveTaxFiles(const char* label, const std::string& path, const cPDFINDEX& record,
                         platform::TDateTime created, std::int32_t station, std::int32_t seq_no,
                         const ZipEntryMap& members);

    cENVIRON& env_;
    cCONNECTIONS& connections_;
    cSRCCACHE& sources_;
    // The databases whose connection failed in this cycle: not tried
    // again (nor logged again) before the next.
    std::set<std::int32_t> unreachable_;
    // The connection last found working, and when.
    platform::TADOConnection* tested_ = nullptr;
    platform::DWORD tested_at_ = 0;
    // The open group: its connection (null: none), whether it was lost,
    // and the sources its rows wait to have recorded.
    platform::TADOConnection* group_ = nullptr;
    std::int32_t group_db_ = 0;
    bool group_broken_ = false;
    bool declined_ = false;
    std::vector<std::string> group_sources_;
    // The lines of the rows written in the open group (LogWritten).
    std::vector<std::string> group_written_;
    // The files refused for their names, told once a day.
    cDAILYNOTE refused_;
    // The texts of the rows the last text group wrote, by path: the word
    // index of that group reads them here, as they were stored, instead
    // of from the files again.
    std::map<std::string, std::string> group_texts_;
    // Log lines of a run held back to be written together; null: none.
    std::vector<std::string>* held_log_ = nullptr;
};

// Seconds a statement of filing may run: the limit of the row lookups.
constexpr int kFilingTimeout = 300;

// The properties of a ".dbi" (name=value lines): names as written, values
// cut to 1000 characters and trimmed, replaced by the settings'
// substitution table (name without regard to case, value exactly); the
// first line of a name wins. False (logged "Failed to load <path> Error:
// <message>") when the file cannot be read. The file is taken from ahead
// when it was read there.
bool LoadIndexFile(const std::string& path, cPROPERTYMAP& properties, cREADAHEAD* ahead = nullptr);

// The lines of a ".dbe": the value of the last "SIGNATURE" line (all after
// its first "="; a signature may end in "=") and the values of the
// "EMAIL" lines joined by ";". Other lines are not read.
void ReadDbeLines(const std::vector<std::string>& lines, std::string& signature, std::string& emails);

// The name a ".dbt" takes for another sequence number: the name's pieces
// at "_" and "." (runs count as one), the second being "{seqno}" or
// "{station}-{seqno}" with the number replaced; prefix is the first piece
// and old_seq_no the number read (by its leading digits). False for a name
// of fewer than three pieces or a second piece of more than two parts.
bool RenamedDbtName(const std::string& name, std::int32_t new_seq_no, std::string& new_name, std::string& prefix,
                    std::int32_t& old_seq_no);

// The properties of a fiscal device's file name of 31 characters (the
// device's serial of 11, then the date and time, the Z number and the
// daily number): of a signature set's B file, with the progressive number
// of its contents, and of a Z report. False, nothing set, for a name of
// another length.
bool TaxSetProperties(const std::string& name, const std::string& progressive, cPROPERTYMAP& properties);
bool ZReportProperties(const std::string& name, cPROPERTYMAP& properties);

// The PDFZIP code of a document file name (0 PDF, 1 PDF.gz, 2 XPS, 3
// XPS.gz, 4 ZIP, 8 CSV, 9 CSV.gz), or -1 when it is no document file.
int DocumentTypeCode(const std::string& name);

// A property value as one part of a file name: every character that a
// file name cannot hold (separators, the characters Windows refuses,
// control characters) becomes "_", and "." or ".." alone become "_".
std::string ExportNamePart(const std::string& value);
