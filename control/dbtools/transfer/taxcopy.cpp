// The copy of taxation records (localindex2 with its maindata2 row) for a
// range of days, in one pair of transactions for the whole run.
#include "control/dbtools/transfer/transferdb.h"

#include "platform/base/memstream.h"
#include "platform/proc/application.h"
#include "support/documents/blobsave.h"
#include "support/environ/msgbox.h"
#include "support/schema/schema.h"

#include <cmath>
#include <cstdio>

namespace {

// Each name serves as column, as parameter and as key in tax_.Fields. A name added here must also
// be added to the SELECT and to the INSERT into localindex2, which spell the columns out.
const char* const kTaxTexts[] = {"s_authno", "s_serial", "s_yymmdd", "s_hhmm",   "s_dayseq", "s_genseq",
                                 "s_digest", "s_nextZ",  "psfname",  "orakey",   "sapkey",   "location"};
// The loops and buffers below count on exactly five names.
const char* const kBodyTexts[] = {"text_a", "text_b", "text_p", "text_i", "text_e"};

// Gives a day as six digits, so 5 March 2024 becomes 240305. The fixed width and leading zeros
// make text comparison follow the order of days within one century.
std::string YyMmDd(platform::TDateTime day)
{
    platform::SYSTEMTIME st{};
    platform::DateTimeToSystemTime(day, st);
    char text[16];
    std::snprintf(text, sizeof text, "%02d%02d%02d", st.wYear % 100, st.wMonth, st.wDay);
    return text;
}

} // namespace

// Looks a record up by four of its fields and not by number, since the copy gets a new number at
// the destination. TransferTaxRecords must have filled tax_.Fields before. Answers 1, 0 or, after
// showing the error, -1.
int cTRANSFERDB::DestinationFiscalRecordExists()
{
    try {
        platform::TADOQuery query(con2_.get());
        query.SetSQL("SELECT RID FROM localindex2  WHERE s_authno=:s_authno AND s_serial=:s_serial AND "
                     "s_nextZ=:s_nextZ AND s_dayseq=:s_dayseq");
        for (const char* name : {"s_authno", "s_serial", "s_nextZ", "s_dayseq"})
            query.Parameters().ParamByName(name).SetString(tax_.Fields[name]);
        query.Open();
        return query.Eof() ? 0 : 1;
    } catch (const std::exception& e) {
        ShowMsgBox(ErrorText(e), platform::MB_OK);
        return -1;
    }
}

// One pair of transactions spans the run: an exception takes back every record copied in it, while
// an abort or a break out of the loop still commits the records finished before.
void cTRANSFERDB::TransferTaxRecords(const cPDFINDEX& destination)
{
    const std::string from = YyMmDd(std::floor(From));
    // The end is exclusive. For 1 to 3 March 2024 the bounds are 240301 and 240304, which takes in
    // all of the third.
    const std::string to = YyMmDd(std::floor(To) + 1);
    cTRANSACTIONS transactions(*con1_, *con2_);
    try {
        // Begun before the highest number is read, because the lock taken by that query lasts only
        // as long as its transaction.
        transactions.Begin();

        // The highest number is read with a lock that keeps another writer
        // from numbering records of its own until this run ends.
        platform::TADOQuery query(con2_.get());
        // SQL Server takes the lock through table hints, the other engines through FOR UPDATE.
        query.SetSQL(schema::EngineOf(destination.dbType) == schema::cENGINE::MsSql
                         ? "SELECT MAX(RID) FROM localindex2 WITH (UPDLOCK, HOLDLOCK)"
                         : "SELECT MAX(RID) FROM localindex2 FOR UPDATE");
        query.Open();
        std::int32_t counter = query.Eof() ? 0 : query.Fields(0).AsInteger();
        query.Close();

        platform::TADOQuery list(con1_.get());
        list.SetSQL("SELECT rid, s_authno, s_serial, s_yymmdd, s_hhmm, s_dayseq, s_genseq, s_digest, s_nextZ,  "
                    "psfname, orakey, sapkey, location  FROM localindex2 WHERE s_yymmdd>=:DATEFROM AND "
                    "s_yymmdd<:DATETO");
        list.Parameters().ParamByName("DATEFROM").SetString(from);
        list.Parameters().ParamByName("DATETO").SetString(to);
        list.Open();
        const int total = list.RecordCount();
        int count = 0;
        while (!list.Eof() && !Aborted()) {
            FlushLog();
            tax_.Rid = list.FieldByName("rid").AsInteger();
            // Emptied and filled for each record; DestinationFiscalRecordExists and both INSERTs
            // read from it.
            tax_.Fields.clear();
            for (const char* name : kTaxTexts)
                tax_.Fields[name] = list.FieldByName(name).AsString();
            char line[300];
            std::snprintf(line, sizeof line, "Processing record %d of %d (%s)", ++count, total,
                          tax_.Fields["s_authno"].c_str());
            ReportProgress(line, 1);
            // Moved on before any branch that continues the loop; otherwise a skipped record would
            // come up again without end.
            list.Next();

            ReportProgress("Call DestinationFiscalRecordExists()");
            const int exists = DestinationFiscalRecordExists();
            ReportProgress("DestinationFiscalRecordExists() ret=" + std::to_string(exists));
            if (exists < 0)
                break;
            // A record already there is left as it is and also stays at the source; Overwrite is
            // not consulted here.
            if (exists > 0)
                continue;

            ReportProgress("Check if destination exists");
            platform::TADOQuery details(con1_.get());
            // The LEFT JOIN gives a row even when maindata2 has none for this number, so an empty
            // result means that the index row itself is gone.
            details.SetSQL("SELECT T2.* FROM localindex2 T1  LEFT JOIN maindata2 T2 ON (T2.RID=T1.RID)  WHERE T1.RID=" +
                           std::to_string(tax_.Rid));
            details.Open();
            if (details.Eof()) {
                ReportProgress("Could not read record details!", 2, true);
                break;
            }
            const std::int32_t is_z = details.FieldByName("is_z").AsInteger();
            platform::TMemoryStream buffers[5];
            bool binary[5] = {};
            std::string unread;
            // Stops at the first text that cannot be read, and the message names that column.
            for (int i = 0; i < 5 && unread.empty(); ++i) {
                std::string error;
                platform::TField& field = details.FieldByName(kBodyTexts[i]);
                // Noted now because the query is closed before the texts are bound.
                binary[i] = field.IsBlob();
                if (!ReadTaxText(field, buffers[i], error))
                    unread = std::string("ExportBlob ") + kBodyTexts[i] + " error: " + error;
            }
            details.Close();
            // A record whose texts cannot all be read is not copied without
            // them: it stays at the source, as a document does.
            if (!unread.empty()) {
                ReportProgress(unread + " - the record stays at the source", 2, true);
                continue;
            }

            // Numbers go up in steps of two from the highest one found: after 100 come 102 and
            // 104. Records skipped above use up no number.
            counter += 2;
            platform::TADOQuery command(con2_.get());
            command.SetSQL("INSERT INTO localindex2 (rid, s_authno, s_serial, s_yymmdd, s_hhmm, s_dayseq, s_genseq, "
                           "s_digest, s_nextZ,  psfname, orakey, sapkey, location)  VALUES(:rid, :s_authno, "
                           ":s_serial, :s_yymmdd, :s_hhmm, :s_dayseq, :s_genseq, :s_digest, :s_nextZ,  :psfname, "
                           ":orakey, :sapkey, :location)");
            command.Parameters().ParamByName("rid").SetInteger(counter);
            for (const char* name : kTaxTexts)
                command.Parameters().ParamByName(name).SetString(tax_.Fields[name]);
            command.ExecSQL();
            command.SetSQL("INSERT INTO maindata2 (rid, is_z, psfname, text_a, text_b, text_p, text_i, text_e)  "
                           "VALUES (:rid, :is_z, :psfname, :text_a, :text_b, :text_p, :text_i, :text_e)");
            // The same number as in localindex2: it is what joins the two rows.
            command.Parameters().ParamByName("rid").SetInteger(counter);
            command.Parameters().ParamByName("is_z").SetInteger(is_z);
            command.Parameters().ParamByName("psfname").SetString(tax_.Fields["psfname"]);
            for (int i = 0; i < 5; ++i) {
                // A binary column's bytes stay bytes.
                command.Parameters().ParamByName(kBodyTexts[i]).LoadFromStream(buffers[i], binary[i] ? platform::ftBlob
                                                                                                       : platform::ftMemo);
            }
            command.ExecSQL();

            if (DeleteSource) {
                // Read back before the source's record goes.
                platform::TADOQuery check(con2_.get());
                // The inner join counts 1 only if both rows are there under the new number.
                check.SetSQL("SELECT COUNT(*) FROM localindex2 T1 JOIN maindata2 T2 ON (T2.rid=T1.rid) WHERE T1.rid=" +
                              std::to_string(counter));
                check.Open();
                // The exception leaves the loop for the catch, so the whole run is rolled back and
                // not just this record.
                if (check.Eof() || check.Fields(0).AsLargeInt() != 1)
                    throw platform::EDatabaseError("The copy of record " + std::to_string(tax_.Rid) +
                                                   " at the destination is not whole");
                ReportProgress("Delete old record(s)");
                platform::TADOQuery remove(con1_.get());
                // Deletes by the source's number in tax_.Rid; counter is valid only at the
                // destination. The deletions belong to the open transactions and come back if a
                // later record throws.
                remove.SetSQL("DELETE FROM localindex2 WHERE rid=" + std::to_string(tax_.Rid));
                remove.ExecSQL();
                remove.SetSQL("DELETE FROM maindata2 WHERE rid=" + std::to_string(tax_.Rid));
                remove.ExecSQL();
            }
        }
        list.Close();
        // Reached after an abort or a break as well, so the records completed by then are kept.
        transactions.Commit();
    } catch (const std::exception& e) {
        ReportProgress(ErrorText(e), 2, true);
        // Both sides are rolled back, and each side's error, if there is one, gets a message of
        // its own.
        const auto [source, destination] = transactions.Rollback();
        if (!source.empty())
            ShowMsgBox("RollbackTrans(1) error: " + source, platform::MB_OK);
        if (!destination.empty())
            ShowMsgBox("RollbackTrans(2) error: " + destination, platform::MB_OK);
    }
}
