/*
 * Gathers name and value pairs from hand-off lines or a fiscal device's line into a map, and
 * writes such a map to the database as the properties of one document. NewProperties applies the
 * rules for names and values and separates what the document lacks from what it has.
 * UpdateMainProperties reads the stored names first, records the scan path, updates stored values
 * if asked, then inserts the new ones, in one statement if possible and singly otherwise. Settings
 * come from the shared TheEnviron, or are defaults when there is none. Transactions are left to
 * the caller.
 */
#include "support/documents/docprops.h"

#include "platform/base/text.h"
#include "platform/base/time.h"
#include "support/environ/environ.h"
#include "support/text/strsplit.h"
#include "support/text/strutil.h"

#include <cstdio>
#include <exception>
#include <set>
#include <utility>
#include <vector>

namespace {


// The format must take exactly two 32-bit integers, in the order a, b. The finished text has to
// stay below 256 characters: snprintf cuts the rest silently, and a shortened statement would go
// to the server.
std::string Format(const char* format, std::int32_t a, std::int32_t b)
{
    char text[256];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// Station 12 and number 345 give "12.345", the form in which log lines name a document.
std::string DocumentKey(std::int32_t station_id, std::int32_t seq_no)
{
    return std::to_string(station_id) + "." + std::to_string(seq_no);
}

// A deadlock: the server has rolled back the caller's whole transaction,
// not one statement, so the properties written before it are gone too and
// the caller must not commit as if they were there.
bool TransactionLost(const std::exception& e)
{
    // SQLSTATE 40001 is the standard's code for a serialization failure, and 1213 is MySQL's own
    // number for a deadlock. An exception that is no EDatabaseError gives false, and the callers
    // then treat it as the failure of one statement.
    const auto* error = dynamic_cast<const platform::EDatabaseError*>(&e);
    return error && (error->SqlState() == "40001" || error->NativeError() == 1213);
}

// The store code, under either of its names.
bool IsBranchName(const std::string& name)
{
    // The literals are converted once and kept. The comparison is exact, so the name has to come
    // trimmed, as NewProperties passes it.
    static const std::string code = platform::G("Κωδ.καταστήματος");
    static const std::string store = platform::G("ΚΑΤΑΣΤΗΜΑ");
    return name == code || name == store;
}

} // namespace

std::vector<std::pair<std::string, std::string>> NewProperties(const cPROPERTYMAP& properties,
                                                              const std::set<std::string, NoCaseCompare>& stored,
                                                              cPROPERTYMAP* writable)
{
    // The shared pointer holds one set of settings for the whole call, so the same rules apply
    // from the first property to the last.
    const std::shared_ptr<const cSETTINGS> settings =
        TheEnviron ? TheEnviron->Settings() : std::make_shared<const cSETTINGS>();
    // What may be written, cut to the widths of PNAME and PVALUE; of two
    // names that become one, the first in the map's order stays.
    cPROPERTYMAP to_write;
    for (const auto& [raw_name, raw_value] : properties) {
        // Trimming comes before the cut, so leading blanks do not use up the 200 characters, and
        // before the exclusions, so " DOCID " is left out like "DOCID".
        const std::string name = platform::Trim(raw_name).substr(0, 200);
        if (settings->Neglected.count(name) || name == "DOCDATE" || name == "DOCID" || name == "Source"
            || name == "SCANPATHNAME")
            continue;
        const std::string value = platform::Trim(raw_value);
        if (IsBranchName(name) && !settings->KeepBranchIdProp)
            continue;
        to_write.emplace(name, value.substr(0, 250));
    }

    // The new ones; a document keeps the values it has stored.
    std::vector<std::pair<std::string, std::string>> fresh;
    // The lookup goes by the stored set's own comparison, not by the byte order of the map, so a
    // spelling the set treats as equal counts as stored.
    for (const auto& entry : to_write)
        if (!stored.count(entry.first))
            fresh.push_back(entry);
    // The map is moved out last, because the loop above still reads it; to_write must not be used
    // after this.
    if (writable)
        *writable = std::move(to_write);
    return fresh;
}

void UpdateMainProperties(const std::string& engine, platform::TADOConnection& connection, std::int32_t station_id,
                          std::int32_t seq_no, const cPROPERTYMAP& properties, bool update, int* failures)
{
    // The counter is optional, so the failure paths go through this instead of testing the pointer
    // themselves.
    const auto failed = [failures] {
        if (failures)
            ++*failures;
    };
    const std::string key = DocumentKey(station_id, seq_no);

    // The names the document has already; an error here reaches the caller
    // before anything is written.
    std::set<std::string, NoCaseCompare> stored;
    {
        // Names are trimmed on the way in because NewProperties looks up trimmed ones. A stored
        // name with trailing blanks would otherwise pass for missing and be inserted again.
        platform::TADOQuery query(&connection);
        query.SetSQL(Format("SELECT PNAME FROM ORVIK_PROP WHERE STATIONID=%d AND SEQNO=%d", station_id, seq_no));
        query.CommandTimeout = 600;
        query.Open();
        for (; !query.Eof(); query.Next())
            stored.insert(platform::Trim(query.FieldByName("PNAME").AsString()));
    }

    // The scan path has a table of its own; NewProperties leaves this name out, so it does not
    // become a row of ORVIK_PROP as well.
    if (const auto scan = properties.find("SCANPATHNAME"); scan != properties.end())
        UpdatePathname(connection, station_id, seq_no, platform::Trim(scan->second));

    cPROPERTYMAP to_write;
    // Both results are needed: fresh feeds the inserts, while to_write also holds the stored
    // names, for the update and for ORVIK_PNAME.
    const std::vector<std::pair<std::string, std::string>> fresh = NewProperties(properties, stored, &to_write);

    if (update) {
        platform::TADOQuery command(&connection);
        command.SetSQL(Format("UPDATE ORVIK_PROP SET PVALUE=:PVALUE WHERE STATIONID=%d AND SEQNO=%d AND PNAME=:PNAME",
                              station_id, seq_no));
        command.CommandTimeout = 600;
        // Names not yet stored are skipped here, since the insert below writes them with their
        // current value.
        for (const auto& [name, value] : to_write) {
            if (!stored.count(name))
                continue;
            // Binding is inside the try too, so a value that cannot be bound costs this one
            // property and the loop goes on. A deadlock ends the call instead, as the earlier
            // updates are gone with it.
            try {
                command.Parameters().ParamByName("PVALUE").SetString(value);
                command.Parameters().ParamByName("PNAME").SetString(name);
                command.ExecSQL();
            } catch (const std::exception& e) {
                if (TransactionLost(e))
                    throw;
                LogToEnviron("UpdateMainProperties: Failed to update orvik_prop id=" + key + " name=" + name +
                             " error: " + e.what());
                failed();
            }
        }
    }
    if (fresh.empty())
        return;

    platform::TADOQuery command(&connection);
    bool at_once = true;
    {
        // One row of values per new property. For document 12, 345 with two of them the list reads
        // (12, 345, :PNAME1, :PVALUE1), (12, 345, :PNAME2, :PVALUE2). Parameter numbers start at 1
        // and fresh at 0, hence fresh[k - 1] below.
        std::string sql = "INSERT INTO ORVIK_PROP (STATIONID, SEQNO, PNAME, PVALUE) VALUES";
        for (std::size_t k = 1; k <= fresh.size(); ++k) {
            char row[128];
            std::snprintf(row, sizeof row, " (%d, %d, :PNAME%zu, :PVALUE%zu)", station_id, seq_no, k, k);
            if (k > 1)
                sql += ",";
            sql += row;
        }
        command.SetSQL(sql);
        for (std::size_t k = 1; k <= fresh.size() && at_once; ++k) {
            try {
                command.Parameters().ParamByName("PNAME" + std::to_string(k)).SetString(fresh[k - 1].first);
                command.Parameters().ParamByName("PVALUE" + std::to_string(k)).SetString(fresh[k - 1].second);
            } catch (const std::exception& e) {
                LogToEnviron("UpdateMainProperties: set ParamValues(" + fresh[k - 1].first + " id=" + key +
                    ") error: " + e.what());
                // This also ends the loop through its condition, and the statement is not executed
                // with parameters missing.
                at_once = false;
            }
        }
        if (at_once) {
            command.CommandTimeout = 600;
            try {
                command.ExecSQL();
            } catch (const std::exception& e) {
                if (TransactionLost(e))
                    throw;
                // Logged but not counted in failures: the single inserts below try the same
                // properties again, and what they cannot write is counted there, once.
                LogToEnviron(std::string("UpdateMainProperties: Update at once error: ") + e.what());
                at_once = false;
            }
        }
    }

    // One by one: every property the server accepts is stored.
    if (!at_once) {
        // The command is given new SQL with unnumbered parameters, which are bound afresh for each
        // property.
        command.SetSQL(Format("INSERT INTO ORVIK_PROP (STATIONID, SEQNO, PNAME, PVALUE)  VALUES(%d, %d, :PNAME, "
                              ":PVALUE)",
                              station_id, seq_no));
        for (const auto& [name, value] : fresh) {
            try {
                command.Parameters().ParamByName("PNAME").SetString(name);
                command.Parameters().ParamByName("PVALUE").SetString(value);
                command.ExecSQL();
            } catch (const std::exception& e) {
                if (TransactionLost(e))
                    throw;
                LogToEnviron("UpdateMainProperties: Failed to insert into orvik_prop id=" + key + " name=" + name +
                    " error: " + e.what());
                failed();
            }
        }
    }

    if (engine == "adomssql") {
        // The statement needs the name twice, so DECLARE takes it from the one parameter into a
        // variable. The station is written into the text twice, once for the test and once for the
        // insert.
        command.SetSQL(Format("DECLARE @PNAME NVARCHAR(200) = :PNAME  IF NOT EXISTS (SELECT * FROM ORVIK_PNAME  "
                              "WHERE STATIONID=%d AND PNAME=@PNAME)  BEGIN   INSERT INTO ORVIK_PNAME (STATIONID, "
                              "PNAME)   VALUES (%d, @PNAME)  END ",
                              station_id, station_id));
        // Goes through to_write, not fresh, so the names the document had stored before are
        // entered for the station as well.
        for (const auto& entry : to_write) {
            try {
                command.Parameters().ParamByName("PNAME").SetString(entry.first);
                command.ExecSQL();
            } catch (const std::exception& e) {
                LogToEnviron(std::string("UpdateMainProperties: 5: ") + e.what());
                failed();
            }
        }
    }
}

void IndexLinesToProperties(const std::vector<std::string>& lines, cPROPERTYMAP& properties)
{
    const std::shared_ptr<const cSETTINGS> settings =
        TheEnviron ? TheEnviron->Settings() : std::make_shared<const cSETTINGS>();
    for (const std::string& line : lines) {
        // The first "=" divides the line, so "a=b=c" gives the name "a" and the value "b=c".
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        // The name is kept untrimmed here; NewProperties trims it before it is stored.
        const std::string name = line.substr(0, eq);
        // Blanks and control characters at both ends go.
        std::string value = platform::Trim(line.substr(eq + 1, 1000));
        // The first entry whose property matches decides. The search ends there even if its table
        // lacks the value, which then stays as read.
        for (const auto& [property, table] : settings->Substitutes) {
            if (!platform::AnsiSameText(property, name))
                continue;
            if (const auto to = table.find(value); to != table.end())
                value = to->second;
            break;
        }
        // emplace leaves an existing entry alone, so names the caller had in the map beforehand
        // also win over the lines.
        properties.emplace(name, value);
    }
}

void UpdatePathname(platform::TADOConnection& connection, std::int32_t station_id, std::int32_t seq_no,
                    const std::string& file_name)
{
    {
        platform::TADOQuery query(&connection);
        query.SetSQL(Format("SELECT COUNT(*) FROM ORVIK_SCANPATH WHERE STATIONID=%d AND SEQNO=%d", station_id, seq_no));
        query.Open();
        // One row is enough to stop: a later scan path does not replace the one recorded first.
        if (!query.Eof() && query.Fields(0).AsLargeInt() >= 1)
            return;
    }
    platform::TADOQuery command(&connection);
    // Binding and executing have separate try blocks, so the log tells which step failed, and a
    // failed binding returns before the insert is run.
    try {
        command.SetSQL("INSERT INTO ORVIK_SCANPATH (STATIONID, SEQNO, FILENAME, SCANDATE) VALUES(:STATIONID, :SEQNO, "
                       ":FILENAME, :SCANDATE)");
        command.Parameters().ParamByName("STATIONID").SetInteger(station_id);
        command.Parameters().ParamByName("SEQNO").SetInteger(seq_no);
        command.Parameters().ParamByName("FILENAME").SetString(file_name);
        command.Parameters().ParamByName("SCANDATE").SetDateTime(platform::Now());
    } catch (const std::exception& e) {
        LogToEnviron("UpdatePathname: set ParamValues(SCANPATHNAME id=" + DocumentKey(station_id, seq_no) + ") error: " +
            e.what());
        return;
    }
    try {
        command.ExecSQL();
    } catch (const std::exception& e) {
        LogToEnviron(std::string("UpdatePathname: Update at once error: ") + e.what());
    }
}

void FiscalLineToProperties(const platform::TMemoryStream& line, cPROPERTYMAP& properties)
{
    struct cFIELD {
        unsigned index;
        const char* name; // UTF-8 here, 1253 in the map
    };
    // Maps positions in the line to property names. Positions 2, 5, 6 and 7 are not listed, so
    // those fields do not reach the map. The highest index is 21, below the 23 given to the
    // splitter; a new row has to respect that limit.
    static const cFIELD fields[] = {
        {0, "ΑΦΜ Εκδότη"},
        {1, "ΑΦΜ Παραλήπτη"},
        {3, "Αριθμός Κάρτας Αποδείξεων Πελάτη"},
        {4, "Ημερομηνία και Ώρα"},
        {8, "Είδος Παρ/κού (ΠΟΛ)"},
        {9, "Σειρά Παραστατικού"},
        {10, "Αριθμός Παραστατικού"},
        {11, "Καθαρό Ποσό Α"},
        {12, "Καθαρό Ποσό Β"},
        {13, "Καθαρό Ποσό Γ"},
        {14, "Καθαρό Ποσό Δ"},
        {15, "Καθαρό Ποσό Ε"},
        {16, "ΦΠΑ Α"},
        {17, "ΦΠΑ Β"},
        {18, "ΦΠΑ Γ"},
        {19, "ΦΠΑ Δ"},
        {20, "Γενικό Σύνολο Παρ/κού"},
        {21, "Κωδικός νομίσματος"},
    };
    const cANSISTRSPLIT parts(line, ";", 23);
    for (const cFIELD& field : fields) {
        const std::string& value = parts[field.index];
        // The customer's card number only when the line has one.
        if (field.index == 3 && value.empty())
            continue;
        // Assignment replaces an earlier value, unlike the emplace in IndexLinesToProperties.
        // Apart from the card number, an empty field still sets its property, to an empty text.
        properties[platform::G(field.name)] = value;
    }
}
