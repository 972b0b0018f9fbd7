// The main property pass: the properties of one station's documents up to
// the Till day rebuilt from their stored text ("All properties"), the
// fiscal signature parts ("Sign only"), the VAT number of retail receipts
// ("AFM (reparce to fill)"), and the fiscal e-file of their archive
// ("E.TXT", "Trim space").
#include "control/dbtools/rebuild/reprop.h"

#include "platform/base/stringlist.h"
#include "platform/base/text.h"
#include "platform/db/db.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "support/documents/docfiles.h"
#include "support/documents/docprops.h"
#include "support/documents/zipextract.h"
#include "support/environ/environ.h"
#include "support/environ/msgbox.h"
#include "support/forms/fieldlist.h"
#include "support/forms/xmlpage.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <stdexcept>

namespace {

constexpr unsigned kWarning = platform::MB_OK | platform::MB_ICONWARNING | platform::MB_TOPMOST;

// The stored text cut at line feeds, each line trimmed of blanks and
// control characters.
std::vector<std::string> TextLines(const std::string& text)
{
    // Empty text gives one empty line and "a\n" gives two, "a" and "". Trimming also takes off the
    // carriage return of a "\r\n" ending.
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Less-or-equal lets the piece after a final line feed be added; the last piece sets start to
    // size + 1, which ends the loop.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(platform::Trim(text.substr(start, end - start)));
        start = end + 1;
    }
    return lines;
}

// Blanks are not folded: "a  b" gives "a", "" and "b". FindSignatureParts relies on this, since a
// doubled blank changes the number of parts.
std::vector<std::string> SplitAtBlanks(const std::string& line)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t blank = line.find(' ', start);
        parts.push_back(line.substr(start, blank == std::string::npos ? std::string::npos : blank - start));
        if (blank == std::string::npos)
            return parts;
        start = blank + 1;
    }
}

// "yyyy-mm-dd" of the day after the day of till.
std::string DayAfter(platform::TDateTime till)
{
    platform::SYSTEMTIME st{};
    // With a day that cannot be converted, the queries ask for captures before 1900, so
    // practically no document is selected rather than all of them.
    if (!platform::DateTimeToSystemTime(std::floor(till) + 1, st))
        return "1900-01-01";
    char text[16];
    // The remainders change no real date; they hold the text to ten characters, which fit the
    // buffer with its terminator.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", st.wYear % 10000, st.wMonth % 100, st.wDay % 100);
    return text;
}

// The format must take the station as %d first and the day as %s second, and hold no other percent
// sign. Text beyond 1023 characters would be cut off without notice.
std::string Format(const char* format, std::int32_t station, const std::string& day)
{
    char text[1024];
    std::snprintf(text, sizeof text, format, station, day.c_str());
    return text;
}

// The count and data query of an item. Documents are selected by their
// capture time CREDAYTIME, which filing writes on both engines.
void ItemQueries(cREPROPWHAT what, std::int32_t station, const std::string& day, std::string& count,
                 std::string& data)
{
    // Both statements of an item must keep the same conditions, or the total shown would not fit
    // the documents visited. The day is compared with "less than" because DayAfter gives the
    // following midnight: for a Till of 2024-03-05 17:30 it is 2024-03-06, so the whole of the 5th
    // is included.
    switch (what) {
    case cREPROPWHAT::AllProperties:
        count = Format("SELECT COUNT(*) FROM ORVIK_MAIN WHERE STATIONID=%d AND CREDAYTIME<'%s'", station, day);
        data = Format("SELECT SEQNO, TEXTIN FROM ORVIK_MAIN WHERE STATIONID=%d AND CREDAYTIME<'%s' ORDER BY SEQNO",
                      station, day);
        break;
    case cREPROPWHAT::SignOnly:
        // Selects documents that have none of the three names; one that holds even a single part
        // is left alone.
        count = Format("SELECT COUNT(*) FROM ORVIK_MAIN T1  LEFT JOIN ORVIK_PROP T2 ON (T2.STATIONID=T1.STATIONID AND "
                       "T2.SEQNO=T1.SEQNO AND T2.PNAME IN ('SIGN_P8', 'SIGN_D10', 'SIGN_S11')) WHERE T1.STATIONID = %d "
                       "AND T1.CREDAYTIME < '%s' AND T2.STATIONID IS NULL",
                       station, day);
        data = Format("SELECT T1.SEQNO, T1.TEXTIN FROM ORVIK_MAIN T1  LEFT JOIN ORVIK_PROP T2 ON "
                      "(T2.STATIONID=T1.STATIONID AND T2.SEQNO=T1.SEQNO AND T2.PNAME IN ('SIGN_P8', 'SIGN_D10', "
                      "'SIGN_S11')) WHERE T1.STATIONID=%d AND T1.CREDAYTIME<'%s' AND T2.STATIONID IS NULL ORDER BY "
                      "T1.SEQNO",
                      station, day);
        break;
    case cREPROPWHAT::Afm:
        count = Format(platform::G("SELECT COUNT(*) FROM ORVIK_MAIN T1  LEFT JOIN ORVIK_PROP T3 ON "
                                   "(T3.STATIONID=T1.STATIONID AND T3.SEQNO=T1.SEQNO AND T3.PNAME='ΑΦΜ') WHERE "
                                   "T1.STATIONID=%d AND T1.CREDAYTIME<'%s' AND T1.SRC='POS' AND T3.STATIONID IS NULL")
                           .c_str(),
                       station, day);
        data = Format(platform::G("SELECT T1.SEQNO, T1.TEXTIN FROM ORVIK_MAIN T1  LEFT JOIN ORVIK_PROP T3 ON "
                                  "(T3.STATIONID=T1.STATIONID AND T3.SEQNO=T1.SEQNO AND T3.PNAME='ΑΦΜ') WHERE "
                                  "T1.STATIONID=%d AND T1.CREDAYTIME<'%s' AND T1.SRC='POS' AND T3.STATIONID IS NULL "
                                  "ORDER BY T1.SEQNO")
                          .c_str(),
                      station, day);
        break;
    default:
        // The e-file items take CREDAYTIME instead of the text, because the archive is found by
        // the capture time.
        count = Format("SELECT COUNT(*) FROM ORVIK_MAIN WHERE STATIONID=%d AND CREDAYTIME<'%s' ", station, day);
        data = Format("SELECT SEQNO, CREDAYTIME FROM ORVIK_MAIN WHERE STATIONID=%d AND CREDAYTIME<'%s' ORDER BY SEQNO",
                      station, day);
        break;
    }
}

// An open transaction that is rolled back unless committed.
class cDOCTRANSACTION {
public:
    // If BeginTrans throws, the object was never built and its destructor does not run, so there
    // is no rollback of a transaction that was not opened.
    explicit cDOCTRANSACTION(platform::TADOConnection& connection) : connection_(connection)
    {
        connection_.BeginTrans();
    }
    // Runs on every way out of the scope, exceptions included. Errors are swallowed because an
    // exception leaving a destructor ends the program.
    ~cDOCTRANSACTION()
    {
        if (connection_.InTransaction()) {
            try {
                connection_.RollbackTrans();
            } catch (const std::exception&) {
            }
        }
    }
    // A copy would roll back the shared transaction when the first of the two objects went out of
    // scope.
    cDOCTRANSACTION(const cDOCTRANSACTION&) = delete;
    cDOCTRANSACTION& operator=(const cDOCTRANSACTION&) = delete;
    void Commit() { connection_.CommitTrans(); }

private:
    platform::TADOConnection& connection_;
};

// Writes the properties with the filing writer and fails when any of them
// was refused.
void WriteProperties(const std::string& engine, platform::TADOConnection& connection, std::int32_t station,
                     std::int32_t seq_no, const cPROPERTYMAP& properties)
{
    // The writer counts refused statements instead of throwing. Throwing here makes the caller's
    // cDOCTRANSACTION roll back, so a document is never committed with part of its properties.
    int failures = 0;
    UpdateMainProperties(engine, connection, station, seq_no, properties, false, &failures);
    if (failures > 0)
        throw std::runtime_error(std::to_string(failures) + " properties were refused (see the day log)");
}

} // namespace

// Searches upward from the end of the text. A signature line is five parts with four blanks
// between them: 40 + 4 + 8 + 10 + 11 + 4 = 77 characters.
void FindSignatureParts(const std::string& text, std::vector<std::string>& lines)
{
    const std::vector<std::string> all = TextLines(text);
    for (auto line = all.rbegin(); line != all.rend(); ++line) {
        // A longer line ends the search, so a signature counts only when it stands below the last
        // line of more than 77 characters; shorter lines are stepped over.
        if (line->size() > 77)
            break;
        if (line->size() != 77)
            continue;
        const std::vector<std::string> parts = SplitAtBlanks(*line);
        if (parts.size() == 5 && parts[0].size() == 40 && parts[1].size() == 4 && parts[2].size() == 8 &&
            parts[3].size() == 10 && parts[4].size() == 11) {
            // The search goes on after a match, so several signature lines each add their three
            // entries, the lowest line's first.
            lines.push_back("SIGN_P8=" + parts[2]);
            lines.push_back("SIGN_D10=" + parts[3]);
            lines.push_back("SIGN_S11=" + parts[4]);
        }
    }
}

// Searches upward, and the lowest line carrying the label from column 60 on decides. The result is
// one "ΑΦΜ=" line or nothing.
void FindAfmValue(const std::string& text, std::vector<std::string>& lines)
{
    static const std::string label = platform::G("Α.Φ.Μ.:");
    const std::vector<std::string> all = TextLines(text);
    for (auto line = all.rbegin(); line != all.rend(); ++line) {
        if (line->size() < 60)
            continue;
        // The length test above guarantees that position 59 exists; substr throws for a start
        // beyond the end.
        const std::string part = platform::Trim(line->substr(59, 100));
        const std::size_t at = part.find(label);
        if (at == std::string::npos)
            continue;
        const std::string rest = part.substr(at + label.size());
        // Two blanks end the value and a single one does not: after the label, " 123456789  ABC"
        // gives "123456789".
        const std::size_t end = rest.find("  ");
        const std::string value = platform::Trim(end == std::string::npos ? rest : rest.substr(0, end));
        // A label without a value adds nothing, yet the search still ends here and does not try
        // the lines above.
        if (!value.empty())
            lines.push_back(platform::G("ΑΦΜ=") + value);
        return;
    }
}

// "12 (340) / 9" means 12 documents handled out of 340 counted, 9 of which yielded something.
void cREPROP::ShowCounts(int processed, int found)
{
    char status[64];
    std::snprintf(status, sizeof status, "%d (%d) / %d", processed, total_, found);
    SetStatus(status);
}

// Replaces or adds one document's properties in a single transaction. On false the error has been
// shown and the document keeps what it had; RebuildProperties ignores the result and goes on to
// the next document.
bool cREPROP::WriteTextProperties(std::int32_t seq_no, const std::vector<std::string>& lines)
{
    const std::int32_t station = StationNumber();
    const auto what = static_cast<cREPROPWHAT>(What);
    cPROPERTYMAP properties;
    IndexLinesToProperties(lines, properties);
    try {
        // Being local to the try block, it is destroyed, and so rolled back, before the handler
        // runs; no transaction stays open while the message box waits for the user.
        cDOCTRANSACTION transaction(*connection_);
        cPROPERTYMAP unlisted;
        // Afm only adds the number to what the document has, so nothing may be deleted for it. The
        // other two items delete first: all rows of the document, or just the three signature
        // names.
        if (what != cREPROPWHAT::Afm) {
            std::string sql = "DELETE FROM ORVIK_PROP WHERE STATIONID=" + std::to_string(station) +
                              " AND SEQNO=" + std::to_string(seq_no);
            if (what == cREPROPWHAT::SignOnly)
                sql += " AND PNAME IN ('SIGN_P8', 'SIGN_D10', 'SIGN_S11')";
            platform::TADOQuery command(connection_.get());
            command.SetSQL(sql);
            command.ExecSQL();
            // The names just deleted are all the document can hold of
            // these: the properties as filing writes them, in one insert,
            // and their names in the index once a pass.
            if (const auto scan = properties.find("SCANPATHNAME"); scan != properties.end())
                UpdatePathname(*connection_, station, seq_no, platform::Trim(scan->second));
            // The empty second argument stands for the names already stored: after the delete
            // there are none to compare with.
            std::vector<cPROPERTYROW> rows;
            for (auto& [name, value] : NewProperties(properties, {}))
                rows.push_back({station, seq_no, name, value});
            InsertPropertyRows(*connection_, rows);
            // Only names not yet recorded in this pass go to the index: if a thousand documents
            // share twenty names, the first document that commits records them and the rest cause
            // no index work.
            for (const cPROPERTYROW& row : rows)
                if (!listed_.count(row.Name))
                    unlisted.emplace(row.Name, row.Value);
            int failures = 0;
            RecordPropertyNames(database_.dbType, *connection_, station, unlisted, &failures);
            if (failures > 0)
                throw std::runtime_error(std::to_string(failures) + " property names were refused (see the day log)");
        } else {
            WriteProperties(database_.dbType, *connection_, station, seq_no, properties);
        }
        transaction.Commit();
        // Only after the commit: a rollback also takes back the index rows, and a name remembered
        // too early would then be missing from the index for the rest of the pass.
        for (const auto& [name, value] : unlisted)
            listed_.insert(name);
        return true;
    } catch (const std::exception& e) {
        ShowMsgBox("Update kelsa_prop error: " + ErrorText(e), platform::MB_OK);
        return false;
    }
}

// Reads the fiscal e-file from the document's archive and adds its properties without deleting
// others. A missing archive or e-file returns false silently, and such documents are not counted
// in processed.
bool cREPROP::WriteEfileProperties(const cIFKEYMAP& definition, std::int32_t seq_no, platform::TDateTime created,
                                   int& processed, int& found)
{
    const std::int32_t station = StationNumber();
    const std::string archive = DocumentArchive(database_.PdfDbCatalog, created, station, seq_no);
    if (!platform::FileExists(archive))
        return false;
    cZIP zip(archive);
    if (!zip.FindItem("*_e.txt"))
        return false;
    platform::TMemoryStream stream;
    // UnzipTo is given no name: it works on the item that FindItem has just found, so the order of
    // the two calls matters.
    if (!zip.UnzipTo(stream)) {
        ShowMsgBox("Extract error: " + zip.GetErrorText(), platform::MB_OK);
        return false;
    }
    // Held in a local because db is an iterator into its AdoMap and is still used for the write
    // further down.
    const auto settings = env_.Settings();
    const auto db = settings->AdoMap.find(definition.TxtDbPref);
    if (db == settings->AdoMap.end()) {
        ShowMsgBox("Can not find RDBMS setup!", platform::MB_OK);
        return false;
    }
    cPROPERTYMAP properties;
    FiscalLineToProperties(stream, properties);
    if (!properties.empty())
        ++found;
    // Counted before the write, so a document whose write fails still appears in both numbers.
    ShowCounts(++processed, found);
    try {
        cDOCTRANSACTION transaction(*connection_);
        WriteProperties(db->second.dbType, *connection_, station, seq_no, properties);
        transaction.Commit();
        return true;
    } catch (const std::exception& e) {
        ShowMsgBox("UpdateMainProperties() error: " + ErrorText(e), platform::MB_OK);
        return false;
    }
}

// Runs the chosen item over the station's documents: finds the print action and its form, counts
// the documents for the status, then handles them one at a time. Each document has its own
// transaction, so an error or a stop leaves the earlier ones done.
void cREPROP::RebuildProperties(const cIFKEYMAP& definition)
{
    const auto what = static_cast<cREPROPWHAT>(What);
    // An index outside the list gives an empty name instead of reading past its end. The first
    // action of that name is taken.
    const std::string type = TypeIndex >= 0 && TypeIndex < static_cast<int>(Types.size()) ? Types[TypeIndex] : "";
    const cPRACTION* action = nullptr;
    for (const cPRACTION& a : definition.Actions)
        if (a.Aname == type) {
            action = &a;
            break;
        }
    if (!action || action->XmlFile.empty()) {
        ShowMsgBox("XML file not available!", kWarning);
        return;
    }
    cXMLPAGEDATA form;
    form.LoadXml(action->XmlFile);
    if (what != cREPROPWHAT::ETxt && what != cREPROPWHAT::Afm && form.Count() == 0) {
        ShowMsgBox("No XML data exist!", platform::MB_OK);
        OkEnabled = true;
        return;
    }

    const std::int32_t station = StationNumber();
    std::string count_sql, data_sql;
    ItemQueries(what, station, DayAfter(Till), count_sql, data_sql);
    int processed = 0, found = 0;
    total_ = 0;
    // The index is kept per station, so names remembered from an earlier pass say nothing about
    // this one.
    listed_.clear();
    platform::TADOQuery query(connection_.get());
    SetStatus("Query 1/2...");
    try {
        query.SetSQL(count_sql);
        query.Open();
        if (!query.Eof())
            total_ = query.Fields(0).AsInteger();
        // The same query object carries the data statement next, so the count is closed first.
        query.Close();
    } catch (const std::exception& e) {
        ShowMsgBox("SELECT COUNT error: " + ErrorText(e), platform::MB_OK);
        return;
    }

    try {
        SetStatus("Query 2/2...");
        query.SetSQL(data_sql);
        query.Open();
        // stop_ is looked at only between documents, so a stop never cuts one short.
        for (; !query.Eof() && !stop_; query.Next()) {
            const std::int32_t seq_no = query.FieldByName("SEQNO").AsInteger();
            if (what == cREPROPWHAT::ETxt || what == cREPROPWHAT::TrimSpace) {
                WriteEfileProperties(definition, seq_no, query.FieldByName("CREDAYTIME").AsDateTime(), processed,
                                     found);
                Pump();
                continue;
            }
            std::string text;
            try {
                text = query.FieldByName("TEXTIN").AsBytes();
            } catch (const std::exception& e) {
                // A text that cannot be read costs only its own document; the outer handler would
                // end the whole pass.
                ShowMsgBox("ExportBlob error: " + ErrorText(e), platform::MB_OK);
                Pump();
                continue;
            }
            std::vector<std::string> lines;
            if (what == cREPROPWHAT::AllProperties) {
                platform::TMemoryStream stream;
                stream.Write(text.data(), static_cast<std::int64_t>(text.size()));
                // Writing leaves the position at the end; without the rewind the extraction would
                // start there and find no text.
                stream.SetPosition(0);
                platform::TStringList list;
                ExtractFieldValues(stream, definition, form, list);
                lines = list.Items();
            } else if (what == cREPROPWHAT::SignOnly) {
                FindSignatureParts(text, lines);
            } else {
                FindAfmValue(text, lines);
            }
            if (!lines.empty())
                ++found;
            ShowCounts(++processed, found);
            // A text that gives no field at all does not wipe what the
            // document has: a form that no longer fits its texts would
            // otherwise strip every document of its properties.
            if (what == cREPROPWHAT::AllProperties && lines.empty()) {
                env_.LogMessage("TFormReProp::RebuildProperties: no field found in the text of " +
                                std::to_string(station) + "/" + std::to_string(seq_no) +
                                "; its properties are kept");
                Pump();
                continue;
            }
            // SignOnly and Afm come here even without lines. Nothing is lost, as their queries
            // selected only documents lacking those names.
            WriteTextProperties(seq_no, lines);
            Pump();
        }
        query.Close();
    } catch (const std::exception& e) {
        ShowMsgBox("SELECT DATA error: " + ErrorText(e), platform::MB_OK);
    }
    ShowMsgBox("Operation completed!", platform::MB_OK);
}
