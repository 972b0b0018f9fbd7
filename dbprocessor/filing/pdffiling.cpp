// Document files (PDF, XPS, ZIP, CSV, possibly gzipped): into the day's
// archive ZIP of the document or into its row, with an export copy for the
// sources that other systems take documents of.
#include "dbprocessor/filing/docfiler.h"

#include "platform/base/text.h"
#include "platform/base/time.h"
#include "platform/fs/file.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "platform/fs/safename.h"
#include "support/documents/archive.h"
#include "support/documents/zipwriter.h"
#include "support/text/pathnames.h"
#include "support/text/strsplit.h"

#include <cstdio>
#include <exception>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace {

} // namespace

// Stores a document file for a row that must already exist in ORVIK_MAIN. The extension gives a
// type code, the file name gives the key, and the row supplies the creation date and source that
// steer the rest. A source that matches the configured filter first gets an export copy named from
// the document's properties. The file then goes either into the row as a blob or, when a catalog
// folder is configured, into an archive ZIP, with only its size written to the row. A failed
// export copy does not stop the filing, while a failed store answers false.
int DocumentTypeCode(const std::string& name)
{
    const std::string ext = platform::AnsiLowerCase(ExtractFileExt(name));
    if (ext == ".pdf")
        return 0;
    if (ext == ".xps")
        return 2;
    if (ext == ".zip")
        return 4;
    if (ext == ".csv")
        return 8;
    // The last extension of "x.pdf.gz" is just ".gz", so the final 7 characters decide, here
    // ".pdf.gz" and code 1. The length test keeps the subtraction from wrapping below zero for a
    // name like "a.gz", which ends at -1.
    if (ext == ".gz" && name.size() >= 7) {
        const std::string tail = platform::AnsiLowerCase(name.substr(name.size() - 7));
        if (tail == ".pdf.gz")
            return 1;
        if (tail == ".xps.gz")
            return 3;
        if (tail == ".csv.gz")
            return 9;
    }
    return -1;
}

// Replaces each character that could separate folders or is reserved in file names, so "A/B:1"
// becomes "A_B_1". The length stays the same, except that ".." as a whole shrinks to "_".
std::string ExportNamePart(const std::string& value)
{
    std::string part = value;
    for (char& c : part) {
        // Compared as unsigned, because with a signed char the letters above 0x7F would be
        // negative and be taken for control characters.
        const unsigned char b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos)
            c = '_';
    }
    if (part == "." || part == "..")
        part = "_";
    return part;
}

bool cDOCFILER::processPdfFile(const std::string& path, std::int32_t db)
{
    const std::shared_ptr<const cSETTINGS> s = env_.Settings();
    const auto def = s->AdoMap.find(db);
    std::string catalog;
    std::vector<std::string> filters;
    cPDFINDEX record;
    if (def != s->AdoMap.end()) {
        record = def->second;
        catalog = record.PdfDbCatalog;
        // Filters are filled only when an export folder is set as well, so a non-empty list also
        // tells that there is somewhere to copy to.
        if (!record.DexExportDir.empty() && !record.DexSrcFilter.empty()) {
            const cANSISTRSPLIT split(record.DexSrcFilter, ";");
            for (unsigned i = 0; i < split.Count(); ++i)
                filters.push_back(split[i]);
        }
    }
    const std::string name = ExtractFileName(path);
    const int code = DocumentTypeCode(name);
    if (code < 0)
        return false;
    Log("In processPdfFile()");
    std::int32_t station = 0, seq_no = 0;
    if (!DocumentKey(path, station, seq_no))
        return false;
    platform::TADOConnection* connection = Connection(db);
    if (!connection)
        return false;

    platform::TDateTime created = 0;
    std::string source;
    try {
        platform::TADOQuery query(connection);
        query.SetSQL("SELECT CREDAYTIME, SRC FROM ORVIK_MAIN WHERE STATIONID=:STATIONID AND SEQNO=:SEQNO");
        query.Parameters().ParamByName("STATIONID").SetInteger(station);
        query.Parameters().ParamByName("SEQNO").SetInteger(seq_no);
        query.CommandTimeout = kFilingTimeout;
        query.Open();
        // A document printed again took the row of its first print.
        if (query.Eof() && FollowReprint(db, path, station, seq_no)) {
            // The query is closed and run again with the number FollowReprint left in seq_no.
            // Everything below, the export name and archive entry included, uses that number too.
            query.Close();
            query.Parameters().ParamByName("SEQNO").SetInteger(seq_no);
            query.Open();
        }
        if (query.Eof()) {
            Log("processPdfFile(" + path + ") returning FALSE because RecordCount=0");
            return false;
        }
        created = query.FieldByName("CREDAYTIME").AsDateTime();
        source = query.FieldByName("SRC").AsString();
    } catch (const std::exception& e) {
        Log(e.what());
        CloseAfterError(connection);
        return false;
    } catch (...) {
        Log("Unknown exception on select before update...");
        CloseAfterError(connection);
        return false;
    }

    if (!source.empty() && !filters.empty()) {
        std::string joined;
        for (const std::string& f : filters)
            joined += (joined.empty() ? "" : "#") + f;
        Log("Check vfilter for " + source + " and " + joined);
        bool match = false;
        // Compared without case or surrounding blanks, so a filter " abc " matches the source
        // "ABC".
        for (const std::string& f : filters)
            match = match || platform::AnsiSameText(platform::Trim(source), platform::Trim(f));
        if (match) {
            std::map<std::string, std::string> properties;
            // If this query fails, the error is logged and the copy is still made with whatever
            // properties were read, so its name may hold fewer values.
            try {
                platform::TADOQuery query(connection);
                query.SetSQL("SELECT PNAME, PVALUE FROM ORVIK_PROP WHERE STATIONID=:STATIONID AND SEQNO=:SEQNO");
                query.Parameters().ParamByName("STATIONID").SetInteger(station);
                query.Parameters().ParamByName("SEQNO").SetInteger(seq_no);
                query.Open();
                for (; !query.Eof(); query.Next())
                    properties.emplace(query.FieldByName("PNAME").AsString(), query.FieldByName("PVALUE").AsString());
            } catch (const std::exception& e) {
                Log(std::string("SELECT PNAME error: ") + e.what());
            }
            std::vector<std::string> values;
            const cANSISTRSPLIT fields(record.FnExFields, ";");
            // The order of FnExFields sets the order of the values in the name. Fields that the
            // document lacks or has empty are passed over without a placeholder.
            for (unsigned i = 0; i < fields.Count(); ++i) {
                if (fields[i].empty())
                    continue;
                const auto it = properties.find(fields[i]);
                if (it != properties.end() && !it->second.empty())
                    values.push_back(it->second);
            }
            CopyToExportDir(path, record.DexExportDir, station, seq_no, values);
        }
    }

    const std::string where = " WHERE STATIONID=" + std::to_string(station) + " AND SEQNO=" + std::to_string(seq_no);
    // Without a catalog the row holds the document itself, and PDFZIP records its type code for
    // whoever reads the blob.
    if (catalog.empty()) {
        try {
            platform::TADOQuery command(connection);
            command.SetSQL("UPDATE ORVIK_MAIN SET PDFOUT=:PDFOUT, PDFZIP=:PDFZIP" + where);
            command.Parameters().ParamByName("PDFOUT").LoadFromFile(path, platform::ftBlob);
            command.Parameters().ParamByName("PDFZIP").SetInteger(code);
            command.ExecSQL();
        } catch (const std::exception& e) {
            Log(std::string("Failed to update ORVIK_MAIN. Error: ") + e.what());
            CloseAfterError(connection);
            return false;
        }
        std::ostringstream line;
        line << "Update OK ORVIK_MAIN for " << station << "/" << seq_no << " (pdfzip " << code << ") on " << db
             << " pref.";
        Log(line.str());
        return true;
    }

    const std::string day = ArchiveDayOf(created);
    const std::string folder = ArchiveFolder(catalog, day);
    if (!platform::DirectoryExists(folder))
        platform::ForceDirectories(folder);
    // Looks for the folder again instead of relying on the result of creating it, so a folder made
    // meanwhile by another process also counts.
    if (!platform::DirectoryExists(folder)) {
        Log("Could not create folder " + folder);
        return false;
    }
    // Station 12 and number 345 with a ".pdf" file give the entry "12_345_0.pdf".
    const std::string entry = std::to_string(station) + "_" + std::to_string(seq_no) + "_0" + ExtractFileExt(path);
    const std::string archive = ArchivePath(catalog, day, station, seq_no);
    // The archive is written before the row, so a ZIP error leaves the row without an IMGSIZE from
    // this file.
    std::string error;
    if (!AddFilesToZip(platform::WideFrom1253(archive),
                       ZipEntryMap{{platform::WideFrom1253(entry), platform::WideFrom1253(path)}}, error)) {
        Log("ZIP error: " + error);
        return false;
    }
    try {
        // The inner block ends the file handle's life before the UPDATE is sent.
        std::uint64_t size = 0;
        {
            platform::FileHandle file;
            if (const platform::DWORD err =
                    file.Open(path, platform::GENERIC_READ, platform::FILE_SHARE_READ, platform::OPEN_EXISTING))
                throw std::runtime_error(std::string("Cannot open file \"") + path + "\". " + platform::ErrorText(err));
            file.GetSize(size);
        }
        platform::TADOQuery command(connection);
        command.SetSQL("UPDATE ORVIK_MAIN SET IMGSIZE=:IMGSIZE" + where);
        command.Parameters().ParamByName("IMGSIZE").SetInteger(static_cast<std::int64_t>(size));
        command.ExecSQL();
    } catch (const std::exception& e) {
        Log(std::string("Failed to update ORVIK_MAIN. Error: ") + e.what());
        CloseAfterError(connection);
        return false;
    }
    std::ostringstream line;
    // The log adds 100 to the type code for documents kept outside the database: a ".pdf.gz" shows
    // as 101 here and as 1 when it goes into the row.
    line << "Update OK ORVIK_MAIN for " << station << "/" << seq_no << " (pdfzip " << code + 100 << ") on " << db
         << " pref., out of DB";
    Log(line.str());
    return true;
}

// Copies a file lying beside path under the same base name, ".pdf" first and ".xps" second,
// whatever the type of path itself. For "7.csv" it looks for "7.pdf", then "7.xps", and with
// neither it logs and gives up.
void cDOCFILER::CopyToExportDir(const std::string& path, const std::string& export_dir, std::int32_t station,
                                std::int32_t seq_no, const std::vector<std::string>& values)
{
    std::string document = ChangeFileExt(path, ".pdf");
    if (!platform::FileExists(document)) {
        document = ChangeFileExt(path, ".xps");
        if (!platform::FileExists(document)) {
            Log("Did not find doc. for " + path);
            return;
        }
    }
    if (!platform::DirectoryExists(export_dir))
        platform::ForceDirectories(export_dir);
    // The values come from the document: each is only ever a part of this
    // one name, which lands directly in the export folder.
    std::string stem = std::to_string(station) + "_" + std::to_string(seq_no);
    // Station 12, number 345 and the values "A/B" and "7" give the stem "12_345_A_B_7".
    for (const std::string& value : values)
        stem += "_" + ExportNamePart(value);
    std::string folder = export_dir;
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    // The extension is added after the stem has been through SafeFileNameComponent, so it always
    // stays that of the file being copied.
    const std::string target = folder + platform::SafeFileNameComponent(stem, 200) + ExtractFileExt(document);
    if (const platform::DWORD err = platform::CopyFile(document, target, true)) {
        std::ostringstream line;
        line << "Could not copy " << document << " into " << target << ", error " << err;
        Log(line.str());
    }
}
