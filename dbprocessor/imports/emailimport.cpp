// Customer e-mail addresses into orvik_srv_email (imports.h).
#include "dbprocessor/imports/imports.h"

#include "platform/base/stringlist.h"
#include "platform/base/text.h"
#include "platform/fs/fileops.h"

#include <exception>

namespace {

const char kScan[] = "TMainForm::processEmailScan";

} // namespace

// Reads lines of tax number and address into the map, keyed by the padded number. False means that
// the file could not be read; a file without usable lines gives true with records at 0, which the
// caller treats differently.
bool cDBIMPORTS::loadEmailData(const std::string& path, std::map<std::string, std::string>& map, int& records)
{
    records = 0;
    platform::TStringList lines;
    if (!lines.LoadFromFile(path))
        return false;
    for (int i = 0; i < lines.Count(); ++i) {
        std::string line = lines[i];
        // A UTF-8 byte order mark would become part of the first field, and a quote behind it
        // would no longer be seen as the opening one.
        if (i == 0 && line.compare(0, 3, "\xEF\xBB\xBF") == 0)
            line.erase(0, 3);
        const std::vector<std::string> fields = SplitQuotedFields(platform::Utf8ToCp1253(line), ',');
        // SplitQuotedFields drops empty fields, so "123456789," has one field and is skipped.
        // Fields after the second are ignored.
        if (fields.size() < 2)
            continue;
        ++records;
        // Quotes come off before padding, as they would count towards the nine characters. When a
        // number occurs twice, the first address stays.
        map.emplace(PadTaxNumber(UnquoteField(fields[0])), UnquoteField(fields[1]));
    }
    return true;
}

// Replaces this station's rows in orvik_srv_email from the files that are ready. An empty folder
// setting switches the import off.
void cDBIMPORTS::processEmailScan()
{
    const std::shared_ptr<const cSETTINGS> s = env_.Settings();
    if (s->ScanEmailDir.empty())
        return;
    std::vector<std::string> paths;
    if (!ReadyFiles(s->ScanEmailDir, kScan, paths))
        return;

    platform::TADOConnection* connection = nullptr;
    std::map<std::string, std::string> addresses;
    for (const std::string& path : paths) {
        // The connection is made for the first file only and serves the ones after it; without one
        // the scan ends and the files stay.
        if (!connection) {
            connection = ScanConnection(s->ScanEmailDbms, kScan);
            if (!connection)
                break;
        }
        int records = 0;
        if (!loadEmailData(path, addresses, records))
            continue;
        if (records == 0) {
            // An empty list is no reason to remove every address.
            Log(kScan, "No addresses in " + path + ", orvik_srv_email left as it was");
            platform::DeleteFile(path);
            continue;
        }
        try {
            // Removal and inserts share one transaction, so a failing insert brings the former
            // addresses back.
            connection->BeginTrans();
            platform::TADOQuery query(connection);
            query.SetSQL("DELETE FROM orvik_srv_email WHERE STATIONID = :STATIONID");
            query.Parameters().ParamByName("STATIONID").SetInteger(s->StationId);
            query.ExecSQL();
            query.SetSQL("INSERT INTO orvik_srv_email (STATIONID, AFM, EMAIL) VALUES (:STATIONID, :AFM, :EMAIL)");
            query.SetPrepared(true);
            for (const auto& [afm, email] : addresses) {
                query.Parameters().ParamByName("STATIONID").SetInteger(s->StationId);
                query.Parameters().ParamByName("AFM").SetString(afm);
                query.Parameters().ParamByName("EMAIL").SetString(email);
                query.ExecSQL();
            }
            connection->CommitTrans();
            // Only after the commit: a file whose import failed is still there for a later scan.
            platform::DeleteFile(path);
        } catch (const std::exception& e) {
            Log(kScan, e.what());
            try {
                // False when BeginTrans itself failed, and then there is nothing to roll back.
                if (connection->InTransaction())
                    connection->RollbackTrans();
            } catch (const std::exception&) {
                // The server rolls back a transaction whose connection is gone.
            }
        }
    }
    if (connection) {
        try {
            connection->Close();
        } catch (const std::exception&) {
            // Closed either way; the next user opens it again.
        }
    }
}
