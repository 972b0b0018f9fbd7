// Fiscal signature sets (A, B, E files) and Z reports (C, D, S files) of a
// fiscal signature device: a row per signed document or daily closing,
// found again by its DOCID, its data as properties, its files in its
// archive.
#include "dbprocessor/filing/docfiler.h"

#include "platform/base/memstream.h"
#include "platform/base/text.h"
#include "platform/base/time.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "support/documents/archive.h"
#include "support/documents/zipwriter.h"
#include "support/text/strsplit.h"

#include <cstdio>
#include <exception>
#include <sstream>

namespace {

// Both name layouts fill 25 characters, 11+6+4+4 for a signature set and 11+10+4 for a Z report,
// and end in 6 more such as "_b.txt". Checking for exactly 31 keeps every substr below within the
// name.
constexpr std::size_t kTaxNameLength = 31;

std::string FileNameOf(const std::string& path)
{
    // Only '/' separates folders here; a path without one is already the name and comes back
    // whole.
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "20YY-MM-DD" from the name's positions 12 to 17.
std::string DocDateOf(const std::string& name)
{
    // Counted from zero these are characters 11 to 16, so "240315" there gives "2024-03-15". The
    // caller must have checked the length; whether they are digits is not looked at.
    return "20" + name.substr(11, 2) + "-" + name.substr(13, 2) + "-" + name.substr(15, 2);
}

// "yyyymmdd" of a date and time.
std::string FormatDateTime(platform::TDateTime when)
{
    platform::SYSTEMTIME st;
    if (!platform::DateTimeToSystemTime(when, st))
        return "0000-00-00 00:00:00";
    return platform::FormatSystemTime(st);
}

} // namespace

// Cuts the fixed-width name into properties, overwriting the keys it sets. A name of another
// length returns false and leaves the map as it was. The progressive number is not in the name, so
// the caller supplies it.
bool TaxSetProperties(const std::string& name, const std::string& progressive, cPROPERTYMAP& properties)
{
    if (name.size() != kTaxNameLength)
        return false;
    const std::string serial = name.substr(0, 11);
    properties["Source"] = "TAX";
    // This id is what dbSaveTaxPrepare looks the row up by, so it must come out the same each time
    // one set is filed: serial "ABC01234567" with progressive "58" gives "EAFDSS.ABC01234567.58".
    properties["DOCID"] = "EAFDSS." + serial + "." + progressive;
    // The name of a set holds the day only; four zeros bring it to the ten characters a Z report
    // has, so "240315" becomes "2403150000".
    properties["DateTime"] = name.substr(11, 6) + "0000";
    properties["ZNR"] = name.substr(17, 4);
    properties["DailyNo"] = name.substr(21, 4);
    properties["EAFDSS"] = serial;
    properties["Progressive"] = progressive;
    properties["DOCDATE"] = DocDateOf(name);
    return true;
}

bool ZReportProperties(const std::string& name, cPROPERTYMAP& properties)
{
    if (name.size() != kTaxNameLength)
        return false;
    const std::string serial = name.substr(0, 11);
    properties["Source"] = "TAX";
    // The extra "Z." keeps a closing's id apart from the id of a signed document of the same
    // device, which could otherwise end in the same number.
    properties["DOCID"] = "EAFDSS.Z." + serial + "." + name.substr(21, 4);
    // All ten characters come from the name here, which is why ZNR starts at 21 and not at 17 as
    // in a signature set.
    properties["DateTime"] = name.substr(11, 10);
    properties["ZNR"] = name.substr(21, 4);
    properties["EAFDSS"] = serial;
    properties["DOCDATE"] = DocDateOf(name);
    return true;
}

// Finds the row of the DOCID or inserts one, and stores the properties with it. Returns 1 when
// both are done, 2 when the database is not configured and 0 on any other failure. Callers go on
// to the archive only after 1, as created, seq_no and record are complete only then.
int cDOCFILER::dbSaveTaxPrepare(std::int32_t db, const cPROPERTYMAP& properties, platform::TDateTime& created,
                                std::int32_t& seq_no, cPDFINDEX& record)
{
    const char* label = "TMainForm::dbSaveTaxPrepare";
    const std::shared_ptr<const cSETTINGS> s = env_.Settings();
    const auto def = s->AdoMap.find(db);
    if (def == s->AdoMap.end()) {
        Log(std::to_string(db) + " pref. not in DB list!");
        return 2;
    }
    record = def->second;
    platform::TADOConnection* connection = Connection(db);
    if (!connection)
        return 0;
    // Zero stands for "no row yet"; the lookup below replaces it when it finds one, and the test
    // after it chooses between update and insert.
    seq_no = 0;
    const std::int32_t station = s->StationId;
    const auto id = properties.find("DOCID");
    const std::string doc_id = id == properties.end() ? std::string() : id->second;

    // Without an id there is nothing to search for, so such properties go straight to a new row.
    if (!doc_id.empty()) {
        try {
            // The oldest row of the id (lowest sequence number) is the
            // document's, whatever else later carried the same id.
            platform::TADOQuery query(connection);
            query.SetSQL("SELECT SEQNO, CREDAYTIME FROM ORVIK_MAIN WHERE STATIONID=" + std::to_string(station) +
                         " AND DOCID=:DOCID ORDER BY SEQNO");
            // The id is partly file content, so it is bound as a parameter; the station in the
            // statement text is an integer.
            query.Parameters().ParamByName("DOCID").SetString(doc_id);
            query.CommandTimeout = kFilingTimeout;
            query.Open();
            if (!query.Eof()) {
                seq_no = query.FieldByName("SEQNO").AsInteger();
                // The stored time is handed back, not the present one: the archive folder is
                // derived from it, so a document filed again reaches the archive of its first
                // filing.
                created = query.FieldByName("CREDAYTIME").AsDateTime();
            }
        } catch (const std::exception& e) {
            std::ostringstream line;
            line << "Failed to query on db#" << db << ". Error: " << e.what();
            Log(label, line.str());
            CloseAfterError(connection);
            return 0;
        }
    }
    // The document has its row already, perhaps from a try whose archiving failed. Its properties
    // are brought up to date and no new sequence number is drawn.
    if (seq_no >= 1) {
        try {
            UpdateMainProperties(record.dbType, *connection, station, seq_no, properties);
            return 1;
        } catch (const std::exception& e) {
            Log(label, std::string("Failed to update ORVIK_PROP. Error: ") + e.what());
            CloseAfterError(connection);
            return 0;
        }
    }

    try {
        connection->BeginTrans();
    } catch (const std::exception& e) {
        std::ostringstream line;
        line << "Failed to start transaction for db#" << db << ". Error: " << e.what();
        Log(label, line.str());
        CloseAfterError(connection);
        return 0;
    }
    // Shared way out for failures after BeginTrans. The rollback may itself throw when the
    // connection is broken; that is swallowed so that the connection is still closed and the
    // caller still gets its 0.
    auto abandon = [&] {
        try {
            connection->RollbackTrans();
        } catch (const std::exception&) {
        }
        CloseAfterError(connection);
    };
    // Taken once, so that the row's CREDAYTIME and the archive day computed later by the caller
    // come from the same moment, even around midnight.
    created = platform::Now();
    try {
        seq_no = env_.GetCounter(true);
        // The counter has logged why; without a number there is no row.
        if (seq_no < 1) {
            Log(label, "No sequence number for a new row on db#" + std::to_string(db));
            abandon();
            return 0;
        }
        platform::TADOQuery command(connection);
        command.SetSQL("INSERT INTO ORVIK_MAIN (STATIONID, SEQNO, CREDAYTIME, DOCID, DOCDATE) VALUES (:STATIONID, "
                       ":SEQNO, :CREDAYTIME, :DOCID, :DOCDATE)");
        command.Parameters().ParamByName("STATIONID").SetInteger(station);
        command.Parameters().ParamByName("SEQNO").SetInteger(seq_no);
        command.Parameters().ParamByName("CREDAYTIME").SetString(FormatDateTime(created));
        command.Parameters().ParamByName("DOCID").SetString(doc_id);
        const auto date = properties.find("DOCDATE");
        // A missing DOCDATE is sent as an empty string, since the statement names the parameter in
        // any case.
        command.Parameters().ParamByName("DOCDATE").SetString(date == properties.end() ? std::string() : date->second);
        command.ExecSQL();
        std::ostringstream line;
        line << "Insert OK into ORVIK_MAIN for stationid=" << station << ", seqno=" << seq_no << " on "
             << record.AdoAlias;
        Log(label, line.str());
        // Runs before the commit, so the row and its properties become lasting together; an
        // exception here takes the new row back as well.
        UpdateMainProperties(record.dbType, *connection, station, seq_no, properties);
        connection->CommitTrans();
        return 1;
    } catch (const std::exception& e) {
        std::ostringstream line;
        line << "Failed to insert/update ORVIK_MAIN for CREDAYTIME/RL " << FormatDateTime(created) << " on db#" << db
             << ". Error: " << e.what();
        Log(label, line.str());
        abandon();
        return 0;
    } catch (...) {
        Log(label, "Unknown exception on insert into ORVIK_MAIN...");
        abandon();
        return 0;
    }
}

// Files a whole set, starting from its signature file: the name and the signature text give the
// properties, dbSaveTaxPrepare gives the row, and the signature goes into the archive with those
// companions that exist. True is returned only once the archive has been written; after false the
// same call can be repeated, as the row is found again by its DOCID.
bool cDOCFILER::dbSaveABEtaxFile(const std::string& path, std::int32_t db)
{
    const char* label = "TMainForm::dbSaveABEtaxFile";
    const std::string name = FileNameOf(path);
    if (name.size() != kTaxNameLength) {
        // It would wait for ever: said every time it is tried.
        Log(label, "Name of " + std::to_string(name.size()) + " characters (31 expected), not filed: " + path);
        return false;
    }
    platform::TMemoryStream signature;
    if (!signature.LoadFromFile(path)) {
        Log(label, "LoadFromFile(" + path + ") error: " + platform::ErrorText(platform::GetLastError()));
        return false;
    }
    if (signature.Size() == 0) {
        Log(label, "No contents in file " + path);
        return false;
    }
    cANSISTRSPLIT pieces;
    pieces.SplitStream(signature, " ");
    // The signature must split at blanks into exactly five pieces; the third is the progressive
    // number that completes the DOCID. With another count the piece cannot be relied on, so
    // nothing is filed.
    if (pieces.Count() != 5) {
        Log(label, "Contents error for " + path);
        return false;
    }
    cPROPERTYMAP properties;
    TaxSetProperties(name, pieces[2], properties);

    // Drops the last six characters of the path, so "..._b.txt" leads to "..._a.txt" and
    // "..._e.txt" in the same folder.
    const std::string stem = path.substr(0, path.size() - 6);
    const std::string a_file = stem + "_a.txt";
    const std::string e_file = stem + "_e.txt";
    platform::TMemoryStream fiscal;
    // The e file only adds properties. If it cannot be read, that is logged and the set is filed
    // without them.
    if (fiscal.LoadFromFile(e_file))
        FiscalLineToProperties(fiscal, properties);
    else
        Log(label, "LoadFromFile(" + e_file + ") error: " + platform::ErrorText(platform::GetLastError()));

    platform::TDateTime created = 0;
    std::int32_t seq_no = 0;
    cPDFINDEX record;
    const int prepared = dbSaveTaxPrepare(db, properties, created, seq_no, record);
    // A database that is not configured keeps the set: fiscal records are
    // never deleted unfiled.
    if (prepared != 1)
        return false;

    // Maps the name inside the archive to the path on disk. The signature file is a member in any
    // case; a companion is added only if it exists, so that a missing one does not get in the way
    // of archiving the rest.
    ZipEntryMap members{{platform::WideFrom1253(name), platform::WideFrom1253(path)}};
    if (platform::FileExists(a_file))
        members[platform::WideFrom1253(FileNameOf(a_file))] = platform::WideFrom1253(a_file);
    if (platform::FileExists(e_file))
        members[platform::WideFrom1253(FileNameOf(e_file))] = platform::WideFrom1253(e_file);
    return ArchiveTaxFiles(label, path, record, created, OwnStation(), seq_no, members);
}

// Files a single Z report. Its properties come from the name alone, so the contents are not read
// before they are archived.
bool cDOCFILER::dbSaveZtaxFile(const std::string& path, std::int32_t db)
{
    const char* label = "TMainForm::dbSaveZtaxFile";
    const std::string name = FileNameOf(path);
    if (name.size() != kTaxNameLength) {
        Log(label, "Name of " + std::to_string(name.size()) + " characters (31 expected), not filed: " + path);
        return false;
    }
    cPROPERTYMAP properties;
    ZReportProperties(name, properties);

    platform::TDateTime created = 0;
    std::int32_t seq_no = 0;
    cPDFINDEX record;
    // Both 0 and 2 end here with false, so a report for a database that is not configured is not
    // taken as filed.
    if (dbSaveTaxPrepare(db, properties, created, seq_no, record) != 1)
        return false;
    return ArchiveTaxFiles(label, path, record, created, OwnStation(), seq_no,
                           ZipEntryMap{{platform::WideFrom1253(name), platform::WideFrom1253(path)}});
}

// Puts the members into the archive of an existing row. The path depends only on the archive root,
// the day of created, the station and seq_no, so a repeated try with the same row addresses the
// same archive. Each failure, thrown or returned, is logged and becomes false.
bool cDOCFILER::ArchiveTaxFiles(const char* label, const std::string& path, const cPDFINDEX& record,
                                platform::TDateTime created, std::int32_t station, std::int32_t seq_no,
                                const ZipEntryMap& members)
{
    // Without an archive root the files would land at the top of the file
    // system: they wait (the row and its properties are there already)
    // until the source has one.
    if (record.PdfDbCatalog.empty()) {
        Log(label, "No archive folder (PdfDbCatalog) for " + record.AdoAlias + ", kept: " + path);
        return false;
    }
    const std::string day = ArchiveDayOf(created);
    const std::string archive = ArchivePath(record.PdfDbCatalog, day, station, seq_no);
    try {
        const std::string folder = ArchiveFolder(record.PdfDbCatalog, day);
        // The first document of a day finds no folder yet.
        if (!platform::DirectoryExists(folder))
            platform::ForceDirectories(folder);
        std::string error;
        if (AddFilesToZip(platform::WideFrom1253(archive), members, error))
            return true;
        Log(label, "AddFilesToZip() src=" + path + " error: " + error);
        return false;
    } catch (const std::exception& e) {
        Log(label, "zip " + archive + " update error: " + e.what());
        return false;
    } catch (...) {
        Log(label, "zip " + archive + " update error (unknkown)");
        return false;
    }
}

std::int32_t cDOCFILER::OwnStation() const
{
    return env_.Settings()->StationId;
}
