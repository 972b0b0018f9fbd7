// The copy of documents: each document's row, text and file (wherever it
// is kept, its archive whole), properties and words, in a pair of
// transactions of its own.
#include "control/dbtools/transfer/transferdb.h"

#include "platform/base/text.h"
#include "platform/base/winerror.h"
#include "platform/base/memstream.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "platform/fs/fspath.h"
#include "platform/fs/privatefile.h"
#include "platform/proc/application.h"
#include "support/documents/archive.h"
#include "support/documents/blobsave.h"
#include "support/documents/docfiles.h"
#include "support/documents/docprops.h"
#include "support/documents/lexinfo.h"
#include "support/documents/zipwriter.h"
#include "support/environ/msgbox.h"
#include "support/schema/schema.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>

namespace {

// A value of a copied column, as read from the source.
struct cCOLUMNVALUE {
    // Doubles as the parameter name: the statements in CopyDocument write each shared column as a
    // colon and its name.
    std::string Name;
    // The source field's type decides which member below holds the value. It is kept for a null as
    // well, so that the null is bound with its type.
    platform::TFieldType Type = platform::ftString;
    bool Null = true;
    // Holds strings and the raw bytes of blobs alike.
    std::string Text;
    std::int64_t Integer = 0;
    // Holds floats and date-times both; Type tells them apart again in Bind.
    double Number = 0;
};

// Takes the value out of the query's current row, so that it outlives the query. CopyDocument
// reads from one connection and binds on the other later, when the reading query is gone.
cCOLUMNVALUE ReadColumn(platform::TADOQuery& query, const std::string& name)
{
    platform::TField& field = query.FieldByName(name);
    cCOLUMNVALUE v;
    v.Name = name;
    v.Type = field.DataType();
    v.Null = field.IsNull();
    if (v.Null)
        return v;
    switch (v.Type) {
    case platform::ftInteger:
    case platform::ftLargeint:
        v.Integer = field.AsLargeInt();
        break;
    case platform::ftFloat:
    case platform::ftDateTime:
        v.Number = v.Type == platform::ftFloat ? field.AsFloat() : field.AsDateTime();
        break;
    case platform::ftBlob:
        v.Text = field.AsBytes();
        break;
    // Types without a case of their own travel as text, and Bind's default branch hands them on
    // the same way.
    default:
        v.Text = field.AsString();
        break;
    }
    return v;
}

// The counterpart of ReadColumn. Both switches must group the types alike: a type moved to another
// member in one and not in the other would be bound from a member that still has its default.
void Bind(platform::TParameter& p, const cCOLUMNVALUE& v)
{
    if (v.Null) {
        p.SetNull(v.Type == platform::ftBlob ? platform::ftBlob : v.Type);
        return;
    }
    switch (v.Type) {
    case platform::ftInteger:
    case platform::ftLargeint:
        p.SetInteger(v.Integer);
        break;
    case platform::ftFloat:
        p.SetFloat(v.Number);
        break;
    case platform::ftDateTime:
        p.SetDateTime(v.Number);
        break;
    case platform::ftBlob:
        p.SetBlob(v.Text);
        break;
    default:
        p.SetString(v.Text);
        break;
    }
}

std::string DateTimeText(platform::TDateTime created)
{
    platform::SYSTEMTIME st{};
    platform::DateTimeToSystemTime(created, st);
    return platform::FormatSystemTime(st);
}

// Reports failure through the result and leaves size as the caller set it. The error_code overload
// is used, so a file that cannot be measured gives false and no exception.
bool FileSize(const std::string& path, std::int64_t& size)
{
    std::error_code ec;
    const auto s = std::filesystem::file_size(platform::SysPath(path), ec);
    if (ec)
        return false;
    size = static_cast<std::int64_t>(s);
    return true;
}

// Two names of one file (both there).
bool SameFile(const std::string& a, const std::string& b)
{
    // Callers pass paths that may be empty, such as the archive's when no source catalog is set;
    // an empty path matches nothing.
    if (a.empty() || b.empty())
        return false;
    std::error_code ec;
    // Compares the files themselves and not the spelling of their paths, so two different paths
    // that lead to one file count as the same. If either file is absent the answer is false.
    return std::filesystem::equivalent(platform::SysPath(a), platform::SysPath(b), ec) && !ec;
}

} // namespace

// Answers 1 when the row is there, 0 when it is not and -1 when the query failed, after showing
// the error. The key comes from doc_station_ and doc_seqno_, which CopyDocument must set before
// the call.
int cTRANSFERDB::DestinationDocRecordExists()
{
    try {
        platform::TADOQuery query(con2_.get());
        query.SetSQL("SELECT STATIONID FROM ORVIK_MAIN  WHERE STATIONID=:STATIONID AND SEQNO=:SEQNO");
        query.Parameters().ParamByName("STATIONID").SetInteger(doc_station_);
        query.Parameters().ParamByName("SEQNO").SetInteger(doc_seqno_);
        query.Open();
        return query.Eof() ? 0 : 1;
    } catch (const std::exception& e) {
        ShowMsgBox(ErrorText(e), platform::MB_OK);
        return -1;
    }
}

// Lists the keys of the chosen days at the source and hands them to CopyDocument one by one. Since
// each document commits on its own, stopping midway leaves the earlier ones copied.
void cTRANSFERDB::TransferDocuments(cTRANSF& files, const cPDFINDEX& destination)
{
    // Remembers, for one run, which property names of which station are already recorded at the
    // destination; a new run starts with none.
    listed_.clear();
    platform::TADOQuery list(con1_.get());
    try {
        // The capture time is CREDAYTIME wherever the programs filed the
        // documents; an older MySQL table without it is read by CREDAYTIRL.
        const std::vector<std::string> src_columns = MainColumns(*con1_);
        // Only columns that both tables have are copied, because one list builds the SELECT at the
        // source and the INSERT or UPDATE at the destination, and a column unknown to either side
        // would make its statement fail.
        const std::vector<std::string> dest_columns = MainColumns(*con2_);
        std::vector<std::string> columns;
        for (const std::string& c : schema::DocumentColumns()) {
            if (HasColumn(src_columns, c) && HasColumn(dest_columns, c))
                columns.push_back(c);
        }
        const bool by_time = HasColumn(src_columns, "CREDAYTIME");
        // A TDateTime counts days, with the time of day as the fraction, so floor gives midnight.
        // From = 45000.6 and To = 45002.3 become 45000 and 45003; the end is exclusive, and the
        // whole last day is included.
        const platform::TDateTime start = std::floor(From);
        const platform::TDateTime end = std::floor(To) + 1;
        if (by_time) {
            list.SetSQL("SELECT STATIONID, SEQNO, CREDAYTIME FROM ORVIK_MAIN WHERE CREDAYTIME>=:DATEFROM AND "
                        "CREDAYTIME<:DATETO");
            list.Parameters().ParamByName("DATEFROM").SetDateTime(start);
            list.Parameters().ParamByName("DATETO").SetDateTime(end);
        } else {
            // The bounds are whole days by now, so the six decimals that %lf prints lose nothing.
            char sql[200];
            std::snprintf(sql, sizeof sql,
                          "SELECT STATIONID, SEQNO, CREDAYTIRL FROM ORVIK_MAIN WHERE CREDAYTIRL>=%lf AND CREDAYTIRL<%lf",
                          start, end);
            list.SetSQL(sql);
        }
        list.Open();
        const int total = list.RecordCount();
        int count = 0;
        while (!list.Eof()) {
            // Asked between documents, so a document already handed to CopyDocument is not cut
            // short here.
            if (Aborted())
                break;
            cDOCKEY key;
            key.StationId = list.FieldByName("STATIONID").AsInteger();
            key.SeqNo = list.FieldByName("SEQNO").AsInteger();
            key.Created = by_time ? list.FieldByName("CREDAYTIME").AsDateTime() : list.FieldByName("CREDAYTIRL").AsFloat();
            // The key is already copied out, so the cursor can move on before CopyDocument, which
            // may delete this very row from the source.
            list.Next();
            char line[300];
            std::snprintf(line, sizeof line, "Processing record %d of %d (%s)", ++count, total,
                          DateTimeText(key.Created).c_str());
            ReportProgress(line, 1);
            std::snprintf(line, sizeof line, "Stationid=%d seqno=%d", key.StationId, key.SeqNo);
            ReportProgress(line);
            // False ends the run: the destination could not be asked, the source row could not be
            // read again or the transactions were rolled back. A document that is skipped or kept
            // at the source gives true and the list goes on.
            const bool go_on = CopyDocument(key, files, destination, columns);
            FlushLog();
            if (!go_on)
                break;
        }
    } catch (const std::exception& e) {
        ReportProgress(ErrorText(e), 2, true);
    }
    // Stands after the catch, so the list is closed after a failure as well as after a normal end.
    list.Close();
}

// Works in a fixed order: read everything from the source, write the files at the destination,
// write the rows in transactions, and delete the source's files after the commit. Until the
// transactions begin, a return leaves the rows of both databases as they were. The result says
// whether the run may go on, not whether the document was copied.
bool cTRANSFERDB::CopyDocument(const cDOCKEY& key, cTRANSF& files, const cPDFINDEX& destination,
                               const std::vector<std::string>& columns)
{
    // DestinationDocRecordExists takes its key from these two members, so they are set first.
    doc_station_ = key.StationId;
    doc_seqno_ = key.SeqNo;
    ReportProgress("Call DestinationDocRecordExists()");
    const int exists = DestinationDocRecordExists();
    ReportProgress("DestinationDocRecordExists() ret=" + std::to_string(exists));
    if (exists < 0)
        return false;
    if (exists > 0 && !Overwrite)
        return true;

    // A document that cannot go whole, with every file it has, is not
    // copied and stays at the source.
    auto keep = [&](const std::string& why) {
        ReportProgress(why + " - the document stays at the source", 2, true);
        return true;
    };

    // Each statement set below is followed by a fresh binding of the key, also when the query
    // object is reused.
    auto bind_key = [&](platform::TADOQuery& q) {
        q.Parameters().ParamByName("STATIONID").SetInteger(key.StationId);
        q.Parameters().ParamByName("SEQNO").SetInteger(key.SeqNo);
    };

    std::vector<cCOLUMNVALUE> values;
    cDOCROW row;
    row.StationId = key.StationId;
    row.SeqNo = key.SeqNo;
    row.Created = key.Created;
    std::string row_bytes;
    {
        // These three are read apart from the shared columns because each is treated in its own
        // way: the text goes through a file, the bytes may move into a catalog, and the kind is
        // worked out anew for the destination.
        std::string sql = "SELECT TEXTIN, PDFOUT, PDFZIP";
        for (const std::string& c : columns)
            sql += ", " + c;
        sql += " FROM ORVIK_MAIN  WHERE STATIONID=:STATIONID AND SEQNO=:SEQNO";
        platform::TADOQuery details(con1_.get());
        details.SetSQL(sql);
        bind_key(details);
        ReportProgress("Check if destination exists");
        details.Open();
        if (details.Eof()) {
            ReportProgress("Could not read record details!", 2, true);
            return false;
        }
        // One path serves every document of the run, so the text of the one before is removed
        // first.
        platform::DeleteFile(files.Text);
        ReportProgress("Call ExportBlob(TEXTIN)");
        std::string error;
        if (!SaveBlobToFile(details.FieldByName("TEXTIN"), files.Text, error))
            return keep("ExportBlob TEXTIN error: " + error);
        row.PdfZip = details.FieldByName("PDFZIP").AsInteger();
        ReportProgress("Call ExportBlob(PDFOUT)");
        // Held in memory because the query ends with this block, while the bytes are needed
        // further down.
        row_bytes = details.FieldByName("PDFOUT").AsBytes();
        row.HasBytes = !row_bytes.empty();
        // IMGSIZE is in the SELECT only when both tables have it, so the list is asked before the
        // field is.
        if (HasColumn(columns, "IMGSIZE") && !details.FieldByName("IMGSIZE").IsNull())
            row.FiledSize = details.FieldByName("IMGSIZE").AsLargeInt();
        for (const std::string& c : columns)
            values.push_back(ReadColumn(details, c));
    }

    // Where the document's files are at the source: its file (row, catalog
    // file or archive entry), and its archive, which goes whole.
    const std::string src_catalog = platform::Trim(SrcCat);
    // Missing with an empty path means that a catalog would be needed and none is set; with a
    // path, the file was expected there and not found.
    const cDOCFILES where = LocateDocumentFiles(row, src_catalog);
    if (where.Place == cDOCPLACE::Missing)
        return keep(where.Path.empty() ? std::string("The document's file lies in a catalog, and no source catalog is set")
                                       : "stat() failed on " + where.Path);
    const std::string archive = src_catalog.empty() ? std::string()
                                                    : DocumentArchive(src_catalog, row.Created, key.StationId, key.SeqNo);
    const bool has_archive = !archive.empty() && platform::FileExists(archive);
    // The source's archive is held while it is copied and, with the
    // source's records, deleted: no writer adds to it in between.
    std::optional<cARCHIVELOCK> source_lock;
    std::string archive_bytes;
    if (has_archive) {
        source_lock.emplace(archive, ArchiveLockTimeoutMs);
        platform::TMemoryStream data;
        if (!source_lock->Locked())
            return keep("Could not lock " + archive + ", error " + std::to_string(source_lock->Error()));
        // An archive of zero bytes counts as unreadable, and the document is kept at the source.
        if (!data.LoadFromFile(archive) || data.Size() == 0)
            return keep("stat() failed on " + archive);
        archive_bytes = data.AsString();
    }
    cDOCFILE file;
    // In any other place the document has no separate file to read: file.Bytes stays empty, and
    // what the archive holds travels with the archive.
    const bool has_file = where.Place == cDOCPLACE::Row || where.Place == cDOCPLACE::Catalog;
    if (has_file) {
        std::string error;
        if (!ReadDocumentFile(row, where, row_bytes, file, error))
            return keep(error);
    }
    char line[400];
    std::snprintf(line, sizeof line, "Got a BLOB of type %d, size %lld bytes", row.PdfZip,
                  static_cast<long long>(file.Bytes.size()));
    ReportProgress(line);

    const std::string catalog = platform::Trim(DestCat);
    // The archive is written only into a catalog. Without one at the destination it would be lost,
    // so the document is kept.
    if (has_archive && catalog.empty())
        return keep("The archive " + archive + " has no place at the destination (no catalog)");
    // Catalog kinds are the plain kind plus 100, and the remainder takes that off: 102 gives 2,
    // while 2 stays 2. With a file and a destination catalog, the value is set again below.
    std::int32_t new_kind = has_file ? file.Kind : row.PdfZip % 100;
    // What is written at the destination: (path, bytes).
    std::vector<std::pair<std::string, const std::string*>> written;
    if (!catalog.empty()) {
        const std::string folder = CatalogDayFolder(catalog, row.Created);
        platform::ForceDirectories(folder);
        if (!platform::DirectoryExists(folder)) {
            ReportProgress("Failed to find or create directory " + folder, 2, true);
            return true;
        }
        if (has_file) {
            // Only the message depends on this; UnpackDocumentFile is called for every kind.
            const bool packed = file.Kind == 1 || file.Kind == 3;
            ReportProgress(packed ? "Uncompressing..." : "No need to uncompress");
            std::string error;
            if (!UnpackDocumentFile(file, error))
                return keep("Failed to uncompress " + (where.Path.empty() ? std::string("the row's file") : where.Path));
            // PDF and XPS under their endings, the other kinds under the
            // name without one: each as its kind's catalog file.
            new_kind = file.Kind + 100;
            const std::string target = CatalogFileName(catalog, row.Created, key.StationId, key.SeqNo, new_kind);
            std::snprintf(line, sizeof line, "Finally got %s of %lld bytes", target.c_str(),
                          static_cast<long long>(file.Bytes.size()));
            ReportProgress(line);
            written.emplace_back(target, &file.Bytes);
        }
        if (has_archive)
            written.emplace_back(DocumentArchive(catalog, row.Created, key.StationId, key.SeqNo), &archive_bytes);
        // A skipped entry stays in the list, so its size is still checked and it is still spared
        // from deletion. The skip also comes before the lock: source_lock already holds that
        // archive when both catalogs are one.
        for (const auto& [target, bytes] : written) {
            // The source's own file, when both catalogs are one, is there.
            if (SameFile(target, archive) || SameFile(target, where.Path))
                continue;
            std::optional<cARCHIVELOCK> lock;
            // The address tells the archive from the document's file. Only the archive is replaced
            // under a lock, which is released at the end of this pass.
            if (bytes == &archive_bytes) {
                lock.emplace(target, ArchiveLockTimeoutMs);
                if (!lock->Locked()) {
                    ReportProgress("Failed to copy file to " + target + " Error: " + platform::ErrorText(lock->Error()), 2,
                                   true);
                    return true;
                }
            }
            // Zero means success. On an error the function leaves before either database is
            // touched.
            if (const platform::DWORD error = platform::ReplaceFileBytes(target, *bytes)) {
                ReportProgress("Failed to copy file to " + target + " Error: " + platform::ErrorText(error), 2, true);
                return true;
            }
        }
    }

    // One value per name: if the source has a name twice, the value read last stays. The check
    // before deletion compares the destination's row count with the size of this map.
    std::map<std::string, std::string> properties;
    std::vector<std::string> words;
    try {
        ReportProgress("Collect properties data");
        platform::TADOQuery q(con1_.get());
        q.SetSQL("SELECT PNAME, PVALUE FROM ORVIK_PROP  WHERE STATIONID=:STATIONID AND SEQNO=:SEQNO");
        bind_key(q);
        q.Open();
        for (; !q.Eof(); q.Next())
            properties[q.FieldByName("PNAME").AsString()] = q.FieldByName("PVALUE").AsString();
        ReportProgress("Collect lexicon data");
        q.SetSQL("SELECT T2.WID, T2.WSTR FROM ORVIK_LEX T1  LEFT JOIN ORVIK_WORD T2 ON (T2.WID=T1.WID)  WHERE "
                 "T1.STATIONID=:STATIONID AND T1.SEQNO=:SEQNO");
        bind_key(q);
        q.Open();
        // The words are carried as text and not by WID, because StoreDocumentsWords finds or makes
        // them in the destination's own word table.
        for (; !q.Eof(); q.Next())
            words.push_back(q.FieldByName("WSTR").AsString());
    } catch (const std::exception& e) {
        ReportProgress(ErrorText(e), 2, true);
        return true;
    }

    ReportProgress("BeginTrans");
    // Declared outside the try block so that the catch can still roll back.
    cTRANSACTIONS transactions(*con1_, *con2_);
    try {
        // The source's rows change only when they are to be deleted, and Begin is told whether
        // that is so.
        transactions.Begin(DeleteSource);

        ReportProgress("Insert/update orvik main");
        // With a catalog the bytes lie in a file and the row gets a literal NULL. The statement
        // then has no PDFOUT parameter, which is why the binding below tests the same condition.
        const std::string pdfout = catalog.empty() ? ":PDFOUT" : "NULL";
        std::string sql;
        // Both forms use the same parameter names, so one set of bindings serves either.
        if (exists > 0) {
            sql = "UPDATE ORVIK_MAIN SET TEXTIN=:TEXTIN, PDFOUT=" + pdfout + ", PDFZIP=:PDFZIP";
            for (const std::string& c : columns)
                sql += ", " + c + "=:" + c;
            sql += " WHERE STATIONID=:STATIONID AND SEQNO=:SEQNO ";
        } else {
            std::string names = "STATIONID, SEQNO, TEXTIN, PDFOUT, PDFZIP";
            std::string params = ":STATIONID, :SEQNO, :TEXTIN, " + pdfout + ", :PDFZIP";
            for (const std::string& c : columns) {
                names += ", " + c;
                params += ", :" + c;
            }
            sql = "INSERT INTO ORVIK_MAIN (" + names + ")  VALUES (" + params + ")";
        }
        platform::TADOQuery command(con2_.get());
        command.SetSQL(sql);
        bind_key(command);
        for (const cCOLUMNVALUE& v : values)
            Bind(command.Parameters().ParamByName(v.Name), v);
        ReportProgress("Call Parameter->LoadFromFile(TEXTIN)");
        // The text as the bytes it is, on either engine.
        command.Parameters().ParamByName("TEXTIN").LoadFromFile(files.Text, platform::ftBlob);
        ReportProgress("After LoadFromFile()");
        // The kind worked out for the destination, not the source's: unpacking or a move between
        // row and catalog may have changed it.
        command.Parameters().ParamByName("PDFZIP").SetInteger(new_kind);
        if (catalog.empty()) {
            if (has_file)
                command.Parameters().ParamByName("PDFOUT").SetBlob(file.Bytes);
            else
                command.Parameters().ParamByName("PDFOUT").SetNull(platform::ftBlob);
        }
        command.ExecSQL();

        // A document new at the destination has no properties or words
        // there to replace.
        if (exists > 0) {
            ReportProgress("Delete existing properties");
            command.SetSQL("DELETE FROM ORVIK_PROP WHERE STATIONID=:STATIONID AND SEQNO=:SEQNO");
            bind_key(command);
            command.ExecSQL();
        }
        ReportProgress("Insert properties");
        std::vector<cPROPERTYROW> rows;
        for (const auto& [name, value] : properties)
            rows.push_back({key.StationId, key.SeqNo, name, value});
        InsertPropertyRows(*con2_, rows);
        // The destination's name index knows them: its query window and
        // its other tools offer what it lists.
        cPROPERTYMAP unlisted;
        // Names recorded earlier in this run for the same station are left out. If station 7 has
        // already had a name recorded, its next document with that name adds nothing.
        for (const auto& [name, value] : properties)
            if (!listed_.count({key.StationId, name}))
                unlisted.emplace(name, value);
        RecordPropertyNames(destination.dbType, *con2_, key.StationId, unlisted);
        if (exists > 0) {
            ReportProgress("Delete existing lexicon");
            command.SetSQL("DELETE FROM ORVIK_LEX WHERE STATIONID=:STATIONID AND SEQNO=:SEQNO");
            bind_key(command);
            command.ExecSQL();
        }
        // The words as filing writes them: known words looked up together,
        // new ones inserted together, the links in one statement.
        ReportProgress("Insert lexicon, recs: " + std::to_string(words.size()));
        cLEXINFO lex(con2_.get(), key.StationId, key.SeqNo, destination.AdoUtf8Encoding);
        // Thrown so that the catch below undoes the row and the properties too; a document without
        // its words is not committed.
        if (!lex.StoreDocumentsWords({{key.StationId, key.SeqNo, words}}))
            throw platform::EDatabaseError("The words of the document could not be stored (see the day log)");

        if (DeleteSource) {
            // The copy is read back before its source goes.
            platform::TADOQuery check(con2_.get());
            check.SetSQL("SELECT TEXTIN, PDFOUT, PDFZIP FROM ORVIK_MAIN WHERE STATIONID=:STATIONID AND SEQNO=:SEQNO");
            bind_key(check);
            check.Open();
            std::int64_t text_size = 0;
            FileSize(files.Text, text_size);
            bool whole = !check.Eof() && check.FieldByName("PDFZIP").AsInteger() == new_kind &&
                         static_cast<std::int64_t>(check.FieldByName("TEXTIN").AsBytes().size()) == text_size;
            // Without a catalog the bytes in the row are compared in full. With one they lie in
            // files, whose sizes are compared in the loop below.
            if (whole && catalog.empty())
                whole = check.FieldByName("PDFOUT").AsBytes() == (has_file ? file.Bytes : std::string());
            for (const auto& [target, bytes] : written) {
                // No byte count equals -1, so a size that was not read cannot match.
                std::int64_t size = -1;
                whole = whole && FileSize(target, size) && size == static_cast<std::int64_t>(bytes->size());
            }
            check.SetSQL("SELECT COUNT(*) FROM ORVIK_PROP WHERE STATIONID=:STATIONID AND SEQNO=:SEQNO");
            bind_key(check);
            check.Open();
            whole = whole && check.Fields(0).AsLargeInt() == static_cast<std::int64_t>(properties.size());
            if (!whole)
                throw platform::EDatabaseError("The copy of the document at the destination is not whole");

            ReportProgress("Delete old record(s)");
            platform::TADOQuery remove(con1_.get());
            // ORVIK_WORD is not among them: its rows are reached by WID from the links of
            // documents, and only this document's links go.
            for (const char* table : {"ORVIK_MAIN", "ORVIK_PROP", "ORVIK_LEX"}) {
                remove.SetSQL(std::string("DELETE FROM ") + table + " WHERE STATIONID=:STATIONID AND SEQNO=:SEQNO");
                bind_key(remove);
                remove.ExecSQL();
            }
        }
        ReportProgress("About to CommitTrans");
        transactions.Commit();
        ReportProgress("CommitTrans() success!");
        // Noted only after the commit. A rollback would take the recorded names back, and later
        // documents would then wrongly leave them out.
        for (const auto& [name, value] : unlisted)
            listed_.insert({key.StationId, name});
        if (DeleteSource) {
            // The records are gone: so go the document's files, unless a
            // copy took the same place (both catalogs one folder).
            for (const std::string& old : DocumentFilesOnDisk(row, src_catalog)) {
                bool kept = false;
                for (const auto& [target, bytes] : written)
                    kept = kept || SameFile(old, target);
                if (kept)
                    continue;
                // Only reported: the records are already committed, and the run goes on.
                if (const platform::DWORD error = platform::DeleteFile(old))
                    ReportProgress("Could not delete " + old + ": " + platform::ErrorText(error));
            }
        }
        return true;
    } catch (const std::exception& e) {
        ReportProgress(ErrorText(e), 2, true);
        // Each part is the error text of its side, empty when that side rolled back without one.
        // If both failed, the source's text is the one reported.
        const auto [source, destination] = transactions.Rollback();
        const std::string failure = !source.empty() ? source : destination;
        ReportProgress(failure.empty() ? "Transaction rolled back!" : "RollbackTrans() error " + failure);
        return false;
    }
}
