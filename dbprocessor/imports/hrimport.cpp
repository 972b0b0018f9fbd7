// HR users into orvik_users (imports.h).
#include "dbprocessor/imports/imports.h"

#include "platform/base/stringlist.h"
#include "platform/base/text.h"
#include "platform/base/winerror.h"
#include "platform/fs/fileops.h"
#include "support/text/strsplit.h"
#include "support/text/strutil.h"

#include <exception>

namespace {

const char kScan[] = "TMainForm::processHRScan";
const char kLoad[] = "TMainForm::loadHRData";

// A user the table holds already.
struct cEXISTING {
    // USRTYPE of the row. Type 1 is what this import gives its own users, and only those may be
    // deleted by it.
    std::int32_t Type = 0;
    // Owning station; rows of other stations are not deleted here.
    std::int32_t Station = 0;
};

} // namespace

// Reads lines of store, user id, VAT number and date (day/month/year) into the map, keyed by user
// id. Lines of another shape or with an impossible date are left out without failing the file;
// records tells the caller whether any line was usable.
bool cDBIMPORTS::loadHRData(const std::string& path, cHRMAP& map, int& records)
{
    records = 0;
    platform::TStringList lines;
    if (!lines.LoadFromFile(path)) {
        Log(kLoad, "Could not read " + path + ", error: " + platform::ErrorText(platform::GetLastError()));
        return false;
    }
    // Starts at 1 because the first line is taken as the heading.
    for (int i = 1; i < lines.Count(); ++i) {
        std::vector<std::string> fields = SplitQuotedFields(lines[i], ';');
        // Since empty fields are dropped in splitting, a four-column line with one value missing
        // has three fields and is skipped.
        if (fields.size() != 4)
            continue;
        // Unquoting has to follow the split: the quotes are what protects a ';' inside a field.
        for (std::string& field : fields)
            field = UnquoteField(field);
        const cANSISTRSPLIT date(fields[3], "/");
        if (date.Count() != 3)
            continue;
        // Text that is no number becomes 0, which the range test below refuses.
        const int day = StrToIntDef(date[0], 0);
        const int month = StrToIntDef(date[1], 0);
        const int year = StrToIntDef(date[2], 0);
        platform::SYSTEMTIME st;
        platform::TDateTime check;
        // Tested before the casts to WORD, where a value too large would wrap round to another
        // one.
        const bool in_range = day > 0 && day <= 31 && month > 0 && month <= 12 && year > 0 && year <= 9999;
        if (in_range) {
            st.wYear = static_cast<platform::WORD>(year);
            st.wMonth = static_cast<platform::WORD>(month);
            st.wDay = static_cast<platform::WORD>(day);
        }
        // The range test lets through days that a month lacks, such as 31/2; the conversion is
        // there to catch these, and its result is not used further.
        if (!in_range || !platform::SystemTimeToDateTime(st, check)) {
            Log(kLoad, "Could not translate date: " + fields[3]);
            continue;
        }
        cHRdata record;
        record.StoreId = ShapeStoreCode(fields[0]);
        record.VatNo = fields[2];
        // The date as one number that sorts by time: 15/3/2024 gives 20240000 + 300 + 15 =
        // 20240315.
        record.Date = year * 10000 + month * 100 + day;
        ++records;
        // The first line of a user id wins; a repeated one still counts in records.
        map.emplace(fields[1], record);
    }
    return true;
}

// Brings orvik_users in line with the list: unknown users are inserted, known ones updated, and
// users of this station that came from a list and are no longer on it deleted. Each file is one
// transaction, so a failure part of the way leaves the table as it was.
void cDBIMPORTS::processHRScan()
{
    const std::shared_ptr<const cSETTINGS> s = env_.Settings();
    if (s->ScanHRDir.empty())
        return;
    std::vector<std::string> paths;
    if (!ReadyFiles(s->ScanHRDir, kScan, paths))
        return;

    platform::TADOConnection* connection = nullptr;
    cHRMAP hr;
    std::map<std::string, cEXISTING> existing;
    for (const std::string& path : paths) {
        Log(kScan, "About to process " + path + "...");
        if (!connection) {
            connection = ScanConnection(s->ScanHRDbms, kScan);
            if (!connection)
                break;
        }
        int records = 0;
        if (!loadHRData(path, hr, records))
            continue;
        if (records == 0) {
            // A list without users is no reason to remove everyone.
            Log(kScan, "No users in " + path + ", orvik_users left as it was");
            platform::DeleteFile(path);
            continue;
        }
        // Tells the log how far a failed file came: 0 starting the transaction, 1 reading the
        // table, 2 inserting and updating, 3 deleting, 4 committing.
        int stage = 0;
        try {
            connection->BeginTrans();
            stage = 1;
            {
                platform::TADOQuery query(connection);
                // Reads the users of all stations, so an id that another station holds is not
                // inserted a second time.
                query.SetSQL("SELECT USERID, USRTYPE, STATIONID FROM orvik_users");
                query.Open();
                for (; !query.Eof(); query.Next()) {
                    cEXISTING user;
                    user.Type = query.Fields(1).AsInteger();
                    user.Station = query.Fields(2).AsInteger();
                    // Trimmed so that an id padded with blanks by its column still matches the
                    // listed one; otherwise the user would look new and also look removed.
                    existing.emplace(platform::Trim(query.Fields(0).AsString()), user);
                }
            }
            stage = 2;
            {
                platform::TADOQuery insert(connection);
                insert.SetSQL("INSERT INTO orvik_users (USERID, PASSWD5, STATIONID, STOREID, USRTYPE, VATNO, USRDATE) "
                              "VALUES (:USERID, :PASSWD5, :STATIONID, :STOREID, :USRTYPE, :VATNO, :USRDATE)");
                // Prepared once and executed for each user with fresh parameter values.
                insert.SetPrepared(true);
                for (const auto& [id, record] : hr) {
                    if (existing.count(id))
                        continue;
                    insert.Parameters().ParamByName("USERID").SetString(id);
                    // The list carries no password, so a new user gets the placeholder.
                    insert.Parameters().ParamByName("PASSWD5").SetString(HrPasswordPlaceholder);
                    insert.Parameters().ParamByName("STATIONID").SetInteger(s->StationId);
                    insert.Parameters().ParamByName("STOREID").SetString(record.StoreId);
                    // Type 1 marks the row as the import's own, which lets the deletion step
                    // remove it when a later list omits the user.
                    insert.Parameters().ParamByName("USRTYPE").SetInteger(1);
                    insert.Parameters().ParamByName("VATNO").SetString(record.VatNo);
                    insert.Parameters().ParamByName("USRDATE").SetInteger(record.Date);
                    insert.ExecSQL();
                }
                // Listed users the table had: their data follows the list,
                // their type stays (a user entered by other means is not made
                // one that a later list could delete).
                platform::TADOQuery update(connection);
                update.SetSQL("UPDATE orvik_users SET STOREID = :STOREID, VATNO = :VATNO, USRDATE = :USRDATE WHERE "
                              "USERID = :USERID");
                update.SetPrepared(true);
                for (const auto& [id, record] : hr) {
                    if (!existing.count(id))
                        continue;
                    update.Parameters().ParamByName("STOREID").SetString(record.StoreId);
                    update.Parameters().ParamByName("VATNO").SetString(record.VatNo);
                    update.Parameters().ParamByName("USRDATE").SetInteger(record.Date);
                    update.Parameters().ParamByName("USERID").SetString(id);
                    update.ExecSQL();
                }
            }
            stage = 3;
            {
                platform::TADOQuery remove(connection);
                // The type and station conditions repeat the test in the loop, so a row changed
                // since it was read is not deleted on outdated values.
                remove.SetSQL("DELETE FROM orvik_users WHERE USERID = :USERID AND USRTYPE = 1 AND STATIONID = "
                              ":STATIONID");
                remove.SetPrepared(true);
                for (const auto& [id, user] : existing) {
                    // A user is kept if any one of these holds: entered by other means, owned by
                    // another station, or still on the list.
                    if (user.Type != 1 || user.Station != s->StationId || hr.count(id))
                        continue;
                    remove.Parameters().ParamByName("USERID").SetString(id);
                    remove.Parameters().ParamByName("STATIONID").SetInteger(s->StationId);
                    remove.ExecSQL();
                }
            }
            stage = 4;
            connection->CommitTrans();
            // Follows the commit, so a list that could not be stored remains for another try.
            platform::DeleteFile(path);
        } catch (const std::exception& e) {
            Log(kScan, "stage " + std::to_string(stage) + " error: " + e.what());
            try {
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
