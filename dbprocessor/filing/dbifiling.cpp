// Document properties: the ".dbi" hand-off file into ORVIK_PROP.
#include "dbprocessor/filing/docfiler.h"

#include "dbprocessor/scan/readahead.h"

#include "platform/base/stringlist.h"
#include "platform/base/text.h"
#include "support/environ/logstream.h"

#include <exception>
#include <sstream>

// The result tells only whether the file could be read. A file without properties also gives true,
// so both callers test properties.empty() themselves.
bool LoadIndexFile(const std::string& path, cPROPERTYMAP& properties, cREADAHEAD* ahead)
{
    platform::TStringList lines;
    std::string bytes;
    // Bytes read in advance take the place of the file, which is then not opened at all.
    if (ahead && ahead->Take(path, bytes)) {
        lines.SetText(bytes);
    } else if (!lines.LoadFromFile(path)) {
        LogToEnviron("Failed to load " + path + " Error: Cannot open file \"" + path + "\". " +
                     platform::ErrorText(platform::GetLastError()));
        return false;
    }
    IndexLinesToProperties(lines.Items(), properties);
    return true;
}

bool cDOCFILER::processDbIdxFile(const std::string& path, std::int32_t db)
{
    const std::shared_ptr<const cSETTINGS> s = env_.Settings();
    std::int32_t station = 0, seq_no = 0;
    if (!DocumentKey(path, station, seq_no))
        return false;
    cPROPERTYMAP properties;
    if (!LoadIndexFile(path, properties, ReadAhead))
        return false;
    // True without asking the database: there is nothing to write, so a retry would gain nothing.
    if (properties.empty()) {
        Log("No index data for " + path);
        return true;
    }
    platform::TADOConnection* connection = Connection(db);
    if (!connection)
        return false;
    const auto def = s->AdoMap.find(db);
    // A source number that is not listed gives an empty engine name and does not fail here.
    const std::string engine = def == s->AdoMap.end() ? std::string() : def->second.dbType;

    const char* label = "TMainForm::processDbIdxFile";
    try {
        platform::TADOQuery query(connection);
        query.SetSQL("SELECT 1 FROM ORVIK_MAIN WHERE STATIONID=" + std::to_string(station) +
                     " AND SEQNO=" + std::to_string(seq_no));
        query.CommandTimeout = kFilingTimeout;
        query.Open();
        // Properties belong to a row of ORVIK_MAIN. While that row is missing the file is turned
        // down before a transaction is begun.
        if (query.Eof() || query.Fields(0).AsInteger() < 1) {
            Log("DBI: did not find master record for sequence " + std::to_string(seq_no));
            return false;
        }
    } catch (const std::exception& e) {
        Log(label, std::string("SELECT error: ") + e.what());
        CloseAfterError(connection);
        return false;
    }
    // In a group the group's transaction holds the properties.
    const bool grouped = InGroup(connection);
    // Only a transaction begun here is committed here; that of a group stays open, and its commit
    // is left to the group.
    try {
        if (!grouped)
            connection->BeginTrans();
    } catch (const std::exception& e) {
        std::ostringstream line;
        line << "Failed to start transaction for db#" << db << ". Error: " << e.what();
        Log(label, line.str());
        CloseAfterError(connection);
        return false;
    }
    try {
        UpdateMainProperties(engine, *connection, station, seq_no, properties);
        if (!grouped)
            connection->CommitTrans();
        std::ostringstream line;
        line << CLR(label) << "Update ORVIK_PROP done for StationId=" << station << ", seqno=" << seq_no;
        // Inside a group this line goes to group_written_, because the write is not committed yet.
        LogWritten(connection, line.str());
        return true;
    } catch (const std::exception& e) {
        Log(std::string("Failed to update ORVIK_PROP. Error: ") + e.what());
        // Closing ends the uncommitted transaction, so no half-written set of properties remains.
        // In a group, the group is marked broken as well.
        CloseAfterError(connection);
        return false;
    }
}
