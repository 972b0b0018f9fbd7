// The database sources ("ADO" under the settings key) and the e-invoice
// e-mail tables of the source numbered EmailDbIdx: the cache read at start
// and the lookup of one field value.
#include "support/environ/environ.h"
#include "support/environ/sourcetempdir.h"

#include "platform/db/db.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "platform/registry/registry.h"
#include "platform/base/text.h"
#include "support/environ/prodir.h"
#include "support/environ/regvalues.h"

#include <charconv>
#include <exception>
#include <system_error>

struct cEILOOKUP {
    std::mutex Lock;
    std::unique_ptr<platform::TADOConnection> Connection;
};

void cEILOOKUPFREE::operator()(cEILOOKUP* lookup) const
{
    delete lookup;
}

namespace {

// A subkey name as a decimal number, 0 when it is none.
std::int32_t SourceNumber(const std::string& name)
{
    std::int32_t n = 0;
    const char* end = name.data() + name.size();
    const auto [at, ec] = std::from_chars(name.data(), end, n);
    if (ec != std::errc() || at != end)
        return 0;
    return n;
}

// Starts a folder-tree thread; false when it cannot be made or started.
bool StartFolderTree(const std::string& path)
{
    try {
        auto* thread = new TProdirThread(path);
        thread->Resume(); // frees itself when done
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

void cENVIRON::RegReadAdo()
{
    UpdateSettings([this](cSETTINGS& s) { RegReadAdo(s); });
}

void cENVIRON::RegReadAdo(cSETTINGS& s)
{
    s.AdoMap.clear();
    const std::string base = "\\" + RegBase + "\\ADO";
    try {
        cREADREG reg;
        if (!reg.OpenKeyReadOnly(base))
            return;
        const std::vector<std::string> names = reg.GetKeyNames();
        reg.CloseKey();

        for (const std::string& name : names) {
            // The key of the number is read, not that of the name: "01"
            // reads "1", a name that is no number reads "0".
            const std::int32_t n = SourceNumber(name);
            if (!reg.OpenKeyReadOnly(base + "\\" + std::to_string(n)))
                continue;
            cPDFINDEX source;
            cREGVALUES values(reg, *this);
            values.Text("AdoAlias", source.AdoAlias);
            values.Bool("AdoUtf8Encoding", source.AdoUtf8Encoding);
            values.Bool("AdoUseFullTextSearch", source.AdoUseFullTextSearch);

            source.SourceTempDir = SourceTempDirOf(s.RdbmsTempDir, n);
            // A folder that cannot be made shows in the folder-tree
            // thread's line.
            if (!platform::DirectoryExists(source.SourceTempDir))
                platform::ForceDirectories(source.SourceTempDir);

            values.Text("dbType", source.dbType);
            values.Text("AdoCoStr", source.AdoCoStr);
            values.Text("AdoCoStrOld", source.AdoCoStrOld);
            values.Text("AdoCoStrCache", source.AdoCoStrCache);
            values.Text("PdfDbCatalog", source.PdfDbCatalog);
            values.Text("PdfDbCatalog1", source.PdfDbCatalog1);
            values.Text("PdfDbCatalog2", source.PdfDbCatalog2);
            values.Text("PdfDbCatalog3", source.PdfDbCatalog3);
            values.Guarded("PdfSaveDate1", [&] { source.PdfSaveDate1 = reg.ReadDateTime("PdfSaveDate1"); });
            values.Guarded("PdfSaveDate2", [&] { source.PdfSaveDate2 = reg.ReadDateTime("PdfSaveDate2"); });
            values.Guarded("PdfSaveDate3", [&] { source.PdfSaveDate3 = reg.ReadDateTime("PdfSaveDate3"); });
            values.Text("DexSrcFilter", source.DexSrcFilter);
            values.Text("FnExFields", source.FnExFields);
            values.Text("DexExportDir", source.DexExportDir);
            values.Text("DexImgReloadDir", source.DexImgReloadDir);
            values.Int("CacheDays", source.CacheDays);
            values.Int("DexImgPosX", source.DexImgPosX);
            values.Int("DexImgPosY", source.DexImgPosY);
            values.Int("DexImgHeight", source.DexImgHeight);
            values.Bool("DexTransparent", source.DexTransparent);
            // With a catalog folder the documents lie there unpacked.
            if (source.PdfDbCatalog.empty())
                values.Bool("PdfZip", source.PdfZip);

            if (StartFolderTree(source.SourceTempDir))
                StartFolderTree(source.PdfDbCatalog);

            s.AdoMap[n] = std::move(source);
            reg.CloseKey();
        }
    } catch (const std::exception& e) {
        LogMessage(e.what());
    }
}

void cENVIRON::ReadEinvEmails()
{
    UpdateSettings([this](cSETTINGS& s) { ReadEinvEmails(s); });
}

void cENVIRON::ReadEinvEmails(cSETTINGS& s)
{
    s.EinvEmails.clear();
    s.EinvGroups.clear();
    const auto source = s.AdoMap.find(s.EmailDbIdx);
    if (source == s.AdoMap.end() || source->second.AdoCoStr.empty())
        return;
    try {
        platform::TADOConnection connection;
        connection.LoginPrompt = false;
        connection.SetConnectionString(source->second.AdoCoStr);
        connection.Open();

        bool found = false;
        for (const std::string& table : connection.GetTableNames(false))
            if (platform::AnsiSameText(table, "ORVIK_EMAIL"))
                found = true;
        if (!found) {
            LogMessage("Table ORVIK_EMAIL not found!");
            return;
        }

        platform::TADOQuery query(&connection);
        query.SetSQL("SELECT * FROM ORVIK_EMAIL");
        query.Open();
        for (; !query.Eof(); query.Next()) {
            // The row read first keeps its value.
            s.EinvEmails.emplace(query.FieldByName("FLDVALUE").AsString(),
                                 cEINVFIELD(query.FieldByName("EMAIL").AsString(),
                                            query.FieldByName("EMETHOD").AsString()));
        }
        query.SetSQL("SELECT * FROM ORVIK_EGRP");
        query.Open();
        for (; !query.Eof(); query.Next())
            s.EinvGroups.emplace(query.FieldByName("GRPID").AsInteger(), query.FieldByName("GRPNAME").AsString());
    } catch (const std::exception& e) {
        LogMessage(e.what());
    }
}

std::unique_ptr<cEINVFIELD> cENVIRON::EiReadEmail(const std::string& value)
{
    std::call_once(EiLookupOnce, [this] { EiLookup.reset(new cEILOOKUP); });
    // The print threads ask at the same time; the connection serves one
    // lookup after the other.
    std::lock_guard<std::mutex> hold(EiLookup->Lock);
    if (!EiLookup->Connection)
        EiLookup->Connection = std::make_unique<platform::TADOConnection>();
    platform::TADOConnection& connection = *EiLookup->Connection;

    const auto settings = Settings();
    const auto source = settings->AdoMap.find(settings->EmailDbIdx);
    if (source == settings->AdoMap.end()) {
        LogMessage("No connection string set for E-invoice fields");
        return nullptr;
    }
    try {
        if (connection.Connected() && connection.ConnectionString() != source->second.AdoCoStr)
            connection.Close();
        connection.LoginPrompt = false;
        connection.SetConnectionString(platform::Trim(source->second.AdoCoStr));
        if (connection.ConnectionString().empty()) {
            LogMessage("Empty connection string for E-invoice fields");
            return nullptr;
        }
        connection.Open();
        platform::TADOQuery query(&connection);
        query.SetSQL("SELECT EMAIL, EMETHOD FROM ORVIK_EMAIL WHERE FLDVALUE = :FLDVALUE");
        query.Parameters().ParamByName("FLDVALUE").SetString(value);
        query.Open();
        std::unique_ptr<cEINVFIELD> mapping;
        if (!query.Eof())
            mapping = std::make_unique<cEINVFIELD>(query.FieldByName("EMAIL").AsString(),
                                                   query.FieldByName("EMETHOD").AsString());
        query.Close();
        return mapping;
    } catch (const std::exception& e) {
        LogMessage(std::string("EiReadEmail error: ") + e.what());
        // A connection that failed may be dead; the next lookup connects
        // anew instead of failing on it for the rest of the run.
        connection.Close();
        return nullptr;
    }
}
