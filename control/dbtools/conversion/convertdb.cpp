#include "control/dbtools/conversion/convertdb.h"

#include "control/dbtools/shared/catalogfile.h"
#include "control/widgets/messageignore.h"
#include "platform/base/text.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "platform/fs/folders.h"
#include "support/decode/escstrip.h"
#include "support/decode/gzipfile.h"
#include "support/documents/blobsave.h"
#include "support/environ/environ.h"
#include "support/environ/msgbox.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::int64_t SizeOf(const std::string& path)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? -1 : static_cast<std::int64_t>(size);
}

std::string Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The temporary file a compressed export is written to before it is
// unpacked into the catalog; deleted when the run ends, however it ends.
class cTEMPFILE {
public:
    cTEMPFILE()
    {
        const std::string folder = platform::TempFolder();
        if (folder.empty()) {
            Error = "GetTempPath() failed! Error " + std::to_string(platform::ERROR_PATH_NOT_FOUND);
            return;
        }
        if (const platform::DWORD error = platform::GetTempFileName(folder, "ocv", Name)) {
            Name.clear();
            Error = "GetTempFileName() failed! Error " + std::to_string(error);
        }
    }
    ~cTEMPFILE()
    {
        if (!Name.empty())
            platform::DeleteFile(Name);
    }
    cTEMPFILE(const cTEMPFILE&) = delete;
    cTEMPFILE& operator=(const cTEMPFILE&) = delete;
    std::string Name;
    std::string Error;
};

// A transaction still open after a failure ends without its changes.
void RollBack(platform::TADOConnection& c)
{
    if (!c.InTransaction())
        return;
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
    query_.SetPrepared(true);
}

bool cFEXPORT::ExportFile(std::int32_t station, std::int32_t seq_no, const std::string& file_name)
{
    bool written = false;
    try {
        query_.Close();
        query_.Parameters().ParamByName("STATIONID").SetInteger(station);
        query_.Parameters().ParamByName("SEQNO").SetInteger(seq_no);
        query_.Open();
        if (!query_.Eof()) {
            written = SaveBlobToFile(query_.Fields(0), file_name, ErrorText);
            if (!written)
                CreateEmptyFile(file_name);
        }
        query_.Close();
    } catch (const std::exception& e) {
        ShowMessage(::ErrorText(e));
    }
    return written;
}

cCONVERTDB::cCONVERTDB(cENVIRON& env, cDBTOOLHOST host)
    : To(std::floor(platform::Now())), env_(env), host_(std::move(host)), connection_(NewToolConnection(host_))
{
}

cCONVERTDB::~cCONVERTDB()
{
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
    DbIndex = index < 0 || index >= static_cast<int>(Aliases.size()) ? 0 : index;
    std::int32_t number = 0;
    cPDFINDEX source;
    if (FindDatabase(env_, Aliases[static_cast<std::size_t>(DbIndex)], number, source))
        Catalog = source.PdfDbCatalog;
}

void cCONVERTDB::Abort()
{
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
    if (Progress.Pump)
        Progress.Pump();
}

void cCONVERTDB::Ok()
{
    if (running_ || DbIndex < 0 || DbIndex >= static_cast<int>(Aliases.size()))
        return;
    cPDFINDEX source;
    if (!SourceOfAlias(env_, Aliases[static_cast<std::size_t>(DbIndex)], source))
        return;
    // An empty catalog would put the day folders at the file system's
    // root: it counts as a folder that does not exist.
    const std::string catalog = platform::Trim(Catalog);
    if (catalog.empty() || !platform::DirectoryExists(catalog)) {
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
    cTEMPFILE temp;
    if (!temp.Error.empty()) {
        ShowMessage(temp.Error);
        return;
    }
    if (!ConnectToSource(*connection_, source))
        return;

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
        const std::string column = CaptureColumn(*connection_);
        const platform::TDateTime start = std::floor(From);
        const platform::TDateTime end = std::floor(To) + 1;
        platform::TADOQuery list(connection_.get());
        const std::string kinds = Export ? "<100" : ">=100";
        if (column == "CREDAYTIME") {
            list.SetSQL("SELECT STATIONID, SEQNO, CREDAYTIME, PDFZIP FROM ORVIK_MAIN  WHERE CREDAYTIME>=:DATEFROM AND "
                        "CREDAYTIME<:DATETO AND PDFZIP" +
                        kinds);
            list.Parameters().ParamByName("DATEFROM").SetDateTime(start);
            list.Parameters().ParamByName("DATETO").SetDateTime(end);
        } else {
            char sql[200];
            std::snprintf(sql, sizeof sql,
                          "SELECT STATIONID, SEQNO, CREDAYTIRL, PDFZIP FROM ORVIK_MAIN  WHERE CREDAYTIRL>=%lf AND "
                          "CREDAYTIRL<%lf AND PDFZIP",
                          start, end);
            list.SetSQL(sql + kinds);
        }
        list.Open();
        const int total = list.RecordCount();
        int count = 0;
        for (; !list.Eof() && !Aborted(); list.Next()) {
            cROW row;
            row.StationId = list.FieldByName("STATIONID").AsInteger();
            row.SeqNo = list.FieldByName("SEQNO").AsInteger();
            row.Created = CaptureTime(list.FieldByName(column));
            row.PdfZip = list.FieldByName("PDFZIP").AsInteger();
            char line[80];
            std::snprintf(line, sizeof line, "Processing record %d of %d", ++count, total);
            SetLine(line);
            if (Aborted())
                break;
            const int kind = row.PdfZip % 100;
            if (kind < 0 || kind > 3) {
                ShowMessage("PDFZIP " + std::to_string(row.PdfZip) + " not supported!");
                continue;
            }
            if (!(Export ? ExportRow(row, catalog, writer, temp.Name) : ImportRow(row, catalog)))
                break;
        }
        list.Close();
    } catch (const std::exception& e) {
        ShowMessage(ErrorText(e));
    }
    ProgressVisible = false;
    if (Progress.Show)
        Progress.Show(false);
    running_ = false;
    ShowMessage("Job finished");
}

bool cCONVERTDB::ExportRow(const cROW& row, const std::string& catalog, cFEXPORT& writer, const std::string& temp)
{
    const std::string folder = CatalogDayFolder(catalog, row.Created);
    if (!platform::DirectoryExists(folder))
        platform::ForceDirectories(folder);
    if (!platform::DirectoryExists(folder)) {
        ShowMessage("Could not find or create directory " + folder);
        return false;
    }
    const std::string file = CatalogFile(catalog, row.Created, row.StationId, row.SeqNo, row.PdfZip);
    const int kind = row.PdfZip % 100;
    const bool packed = kind == 1 || kind == 3;
    const std::string written = packed ? temp : file;
    if (!writer.ExportFile(row.StationId, row.SeqNo, written) || SizeOf(written) <= 0)
        return true;
    if (packed && (!GunzipFile(platform::WideFrom1253(temp), platform::WideFrom1253(file)) || SizeOf(file) <= 0)) {
        ShowMessage("Failed to uncompress file " + file);
        return true;
    }
    if (DeleteWhenDone) {
        platform::TADOConnection& c = *connection_;
        try {
            c.BeginTrans();
            platform::TADOQuery command(&c);
            command.SetSQL("UPDATE ORVIK_MAIN SET PDFZIP=:PDFZIP, PDFOUT=NULL  WHERE STATIONID=:STATIONID AND "
                           "SEQNO=:SEQNO");
            command.Parameters().ParamByName("PDFZIP").SetInteger(kind < 2 ? 100 : 102);
            command.Parameters().ParamByName("STATIONID").SetInteger(row.StationId);
            command.Parameters().ParamByName("SEQNO").SetInteger(row.SeqNo);
            command.ExecSQL();
            c.CommitTrans();
        } catch (const std::exception& e) {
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
    if (ignore_all_)
        return true;
    const int answer = AskAbortIgnore ? AskAbortIgnore(text) : ABORT_RESULT;
    if (answer == IGNORE_ALL_RESULT)
        ignore_all_ = true;
    return answer == IGNORE_ONE_RESULT || answer == IGNORE_ALL_RESULT;
}

bool cCONVERTDB::ImportRow(const cROW& row, const std::string& catalog)
{
    const std::string folder = CatalogDayFolder(catalog, row.Created);
    if (!platform::DirectoryExists(folder))
        return Missing("Could not find directory " + folder);
    const std::string file = CatalogFile(catalog, row.Created, row.StationId, row.SeqNo, row.PdfZip);
    if (!platform::FileExists(file))
        return Missing("File does not exist: " + file);

    // The row takes the file's bytes and reads them back before the
    // commit; only a committed row lets the file go.
    platform::TADOConnection& c = *connection_;
    try {
        const std::string bytes = Bytes(file);
        c.BeginTrans();
        platform::TADOQuery command(&c);
        command.SetSQL(
            "UPDATE ORVIK_MAIN SET PDFZIP=:PDFZIP, PDFOUT=:PDFOUT  WHERE STATIONID=:STATIONID AND SEQNO=:SEQNO");
        command.Parameters().ParamByName("PDFZIP").SetInteger(row.PdfZip % 100 < 2 ? 0 : 2);
        command.Parameters().ParamByName("PDFOUT").SetBlob(bytes);
        command.Parameters().ParamByName("STATIONID").SetInteger(row.StationId);
        command.Parameters().ParamByName("SEQNO").SetInteger(row.SeqNo);
        command.ExecSQL();
        platform::TADOQuery check(&c);
        check.SetSQL("SELECT PDFOUT FROM ORVIK_MAIN WHERE STATIONID=:STATIONID AND SEQNO=:SEQNO");
        check.Parameters().ParamByName("STATIONID").SetInteger(row.StationId);
        check.Parameters().ParamByName("SEQNO").SetInteger(row.SeqNo);
        check.Open();
        if (check.Eof() || check.Fields(0).AsBytes() != bytes)
            throw platform::EDatabaseError("The stored PDFOUT differs from " + file);
        check.Close();
        c.CommitTrans();
    } catch (const std::exception& e) {
        RollBack(c);
        ShowMessage(ErrorText(e));
        return true;
    }
    if (DeleteWhenDone)
        platform::DeleteFile(file);
    ++Converted;
    return true;
}
