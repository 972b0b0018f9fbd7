// Fiscal signature and e-mail recipients: the ".dbe" hand-off file into
// SIGNATURE and EMAILS of the document's row.
#include "dbprocessor/filing/docfiler.h"

#include "platform/base/stringlist.h"
#include "platform/base/text.h"

#include <exception>

namespace {

} // namespace

void ReadDbeLines(const std::vector<std::string>& lines, std::string& signature, std::string& emails)
{
    for (const std::string& line : lines) {
        const std::size_t eq = line.find('=');
        const std::string key = line.substr(0, eq);
        const std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
        if (key == "SIGNATURE") {
            signature = value;
        } else if (key == "EMAIL") {
            if (!emails.empty())
                emails += ';';
            emails += value;
        }
    }
}

bool cDOCFILER::processDbeFile(const std::string& path, std::int32_t db)
{
    platform::TStringList lines;
    if (!lines.LoadFromFile(path)) {
        Log("Failed to load " + path + " Error: Cannot open file \"" + path + "\". " +
            platform::ErrorText(platform::GetLastError()));
        return false;
    }
    if (lines.Count() == 0) {
        Log("No E-Invoice data for " + path);
        return true;
    }
    // The value is everything after the first "=": a signature (base64
    // text, which may end in "=") is stored whole.
    std::string signature, emails;
    ReadDbeLines(lines.Items(), signature, emails);

    std::int32_t station = 0, seq_no = 0;
    if (!DocumentKey(path, station, seq_no))
        return false;
    platform::TADOConnection* connection = Connection(db);
    if (!connection)
        return false;
    try {
        platform::TADOQuery query(connection);
        auto present = [&] {
            query.Close();
            query.SetSQL("SELECT COUNT(*) FROM ORVIK_MAIN WHERE STATIONID=" + std::to_string(station) +
                         " AND SEQNO=" + std::to_string(seq_no));
            query.CommandTimeout = kFilingTimeout;
            query.Open();
            return !query.Eof() && query.Fields(0).AsInteger() != 0;
        };
        // A document printed again took the row of its first print.
        if (!present() && (!FollowReprint(db, path, station, seq_no) || !present())) {
            Log("Not yet in main table");
            return false;
        }
        query.Close();
        const std::string key = "STATIONID=" + std::to_string(station) + " AND SEQNO=" + std::to_string(seq_no);
        query.SetSQL("UPDATE ORVIK_MAIN SET SIGNATURE=:SIGNATURE, EMAILS=:EMAILS WHERE " + key);
        query.Parameters().ParamByName("SIGNATURE").SetString(signature);
        // EMAILS is a binary column (LONGBLOB, IMAGE): the list's bytes as
        // the document wrote them.
        query.Parameters().ParamByName("EMAILS").SetBlob(emails);
        query.ExecSQL();
        return true;
    } catch (const std::exception& e) {
        Log(std::string("Failed to update ORVIK_MAIN. Error: ") + e.what());
        CloseAfterError(connection);
        return false;
    }
}
