// The DOCDATE repair (four passes, one per kind of document source) and the
// property-name index of a station.
#include "control/dbtools/rebuild/reprop.h"

#include "platform/base/text.h"
#include "platform/base/time.h"
#include "platform/db/db.h"
#include "support/environ/environ.h"
#include "support/environ/msgbox.h"
#include "support/parse/parsetext.h"

#include <cstdio>
#include <exception>
#include <utility>

namespace {

// A plain range test, so the high bytes of Greek text, negative where char is signed, simply count
// as non-digits; std::isdigit would need a cast to unsigned char first.
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Digits only, at least one, at most nine.
bool ReadNumber(const std::string& text, int& value)
{
    // Nine digits give at most 999999999, which fits a 32-bit int, so the sum below cannot
    // overflow.
    if (text.empty() || text.size() > 9)
        return false;
    // Written even when the text is refused: "12a" leaves 12 here and returns false, so a caller
    // must not use the value after false.
    value = 0;
    for (char c : text) {
        if (!IsDigit(c))
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// The common end of the three rules. The date is written only together with Date; on Bad it keeps
// what it held. A year outside 1900 to 2099 is Bad before the calendar is asked.
cDATERULE MakeDate(int year, int month, int day, std::string& date)
{
    if (year < 1900 || year > 2099 || !IsCalendarDate(year, month, day))
        return cDATERULE::Bad;
    date = FormatIsoDate(year, month, day);
    return cDATERULE::Date;
}

// Digits from pos on, as far as they go (0 when none).
int LeadingNumber(const std::string& text, std::size_t& pos)
{
    // The caller's pos moves along and ends on the character that stopped the count, so the caller
    // can test it for a slash. A tenth digit is left unread.
    int value = 0;
    for (int n = 0; pos < text.size() && IsDigit(text[pos]) && n < 9; ++pos, ++n)
        value = value * 10 + (text[pos] - '0');
    return value;
}

} // namespace

// None means the value does not have three parts; Bad means it has three that make no day.
// "5/3/24", "05.03.2024" and "2024-03-05" all give 2024-03-05.
cDATERULE DayMonthYearDate(const std::string& value, std::string& date)
{
    // Starts with one empty part so that back() is valid for the first character. An empty value
    // stays one part, giving None, while "5//2024" has three with an empty middle one, giving Bad.
    std::vector<std::string> parts(1);
    for (char c : value) {
        if (c == '-' || c == '/' || c == '.')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    if (parts.size() != 3)
        return cDATERULE::None;
    for (std::string& part : parts)
        part = platform::Trim(part);
    int day = 0, month = 0, year = 0;
    if (!ReadNumber(parts[0], day) || !ReadNumber(parts[1], month) || !ReadNumber(parts[2], year))
        return cDATERULE::Bad;
    // Written year first, as the scan models' date fields may be: read so,
    // not as a day 2024 of the year 5.
    if (parts[0].size() == 4 && parts[1].size() <= 2 && parts[2].size() <= 2)
        std::swap(day, year);
    // Must follow the swap: in "2024-03-05" the last part, 5, would otherwise become 2005 and then
    // be taken for the day. A year of 24 becomes 2024, and 99 becomes 2099.
    if (year < 100)
        year += 2000;
    return MakeDate(year, month, day, date);
}

// Reads the first six characters and ignores the rest: "240305143000" gives 2024-03-05. There is
// no None here: a short value or one with other characters is Bad, and so gets logged.
cDATERULE YymmddDate(const std::string& value, std::string& date)
{
    int year = 0, month = 0, day = 0;
    if (value.size() < 6 || !ReadNumber(value.substr(0, 2), year) || !ReadNumber(value.substr(2, 2), month) ||
        !ReadNumber(value.substr(4, 2), day))
        return cDATERULE::Bad;
    // The two digits give 2000 to 2099, within MakeDate's range, so only the month and day can
    // still fail.
    return MakeDate(2000 + year, month, day, date);
}

// The first line that holds both labels, in either order, decides the outcome, and later lines are
// not looked at. "ΗΜΕΡ: 05/03/2024 ΩΡΑ: 10:15" gives 2024-03-05.
cDATERULE ReceiptDate(const std::string& text, std::string& date)
{
    static const std::string kDate = platform::G("ΗΜΕΡ:");
    static const std::string kTime = platform::G("ΩΡΑ:");
    std::size_t start = 0;
    while (start < text.size()) {
        // A "\r\n" pair yields an extra empty line between its two characters, which has no label
        // and is skipped.
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const std::size_t label = line.find(kDate);
        if (label == std::string::npos || line.find(kTime) == std::string::npos)
            continue;
        // substr stops at the end of the line, so a date shorter than these 20 characters is no
        // error.
        std::string part = line.substr(label + kDate.size(), 20);
        std::size_t pos = part.find_first_not_of(' ');
        if (pos == std::string::npos)
            return cDATERULE::None;
        const int day = LeadingNumber(part, pos);
        // Both stay 0 unless a slash follows the number before them; ++pos steps over that slash
        // before the next number is read.
        int month = 0, year = 0;
        if (pos < part.size() && part[pos] == '/') {
            month = LeadingNumber(part, ++pos);
            if (pos < part.size() && part[pos] == '/')
                year = LeadingNumber(part, ++pos);
        }
        // A missing year is 0 here and "05/03/24" gives 24; both are None, so the row is passed
        // over without a log line, unlike an impossible day in 2024, which is Bad.
        if (year <= 2000)
            return cDATERULE::None;
        return MakeDate(year, month, day, date);
    }
    return cDATERULE::None;
}

// Writes the date as a property and into ORVIK_MAIN in one transaction. The passes select
// documents by the missing property, so a property committed without the column would keep the
// document out of later runs.
bool cREPROP::WriteDocDate(std::int32_t station, std::int32_t seq_no, const std::string& date)
{
    char insert[200], update[200];
    std::snprintf(insert, sizeof insert,
                  "INSERT INTO ORVIK_PROP (STATIONID, SEQNO, PNAME, PVALUE) VALUES(%d, %d, 'DOCDATE', '%s')", station,
                  seq_no, date.c_str());
    std::snprintf(update, sizeof update, "UPDATE ORVIK_MAIN SET DOCDATE='%s' WHERE STATIONID=%d AND SEQNO=%d",
                  date.c_str(), station, seq_no);
    try {
        connection_->BeginTrans();
        platform::TADOQuery command(connection_.get());
        command.SetSQL(insert);
        command.ExecSQL();
        command.SetSQL(update);
        command.ExecSQL();
        connection_->CommitTrans();
        return true;
    } catch (const std::exception& e) {
        // BeginTrans itself may have failed, leaving nothing to roll back. An error of the
        // rollback is dropped so that the first error is the one shown.
        if (connection_->InTransaction()) {
            try {
                connection_->RollbackTrans();
            } catch (const std::exception&) {
            }
        }
        ShowMsgBox(ErrorText(e), platform::MB_OK);
        return false;
    }
}

// Runs the passes in order, each on documents whose DOCDATE property is missing or NULL (the LEFT
// JOIN on t2 with IS NULL), so a later run takes up only what is still undated.
void cREPROP::RepairDocDates()
{
    struct cPASS {
        char letter;
        std::string sql;
        cDATERULE (*rule)(const std::string&, std::string&);
    };
    using platform::G;
    const cPASS passes[4] = {
        {'A',
         G("SELECT /*TOP 1000000*/  m.STATIONID, m.SEQNO, t1.PVALUE FROM ORVIK_MAIN m  LEFT JOIN ORVIK_PROP t1 ON "
           "(t1.STATIONID=m.STATIONID AND t1.SEQNO=m.SEQNO AND t1.PNAME='ΗΜΕΡΟΜΗΝΙΑ ΠΑΡΑΣΤΑΤΙΚΟΥ')  LEFT JOIN "
           "ORVIK_PROP t2 ON (t2.STATIONID=m.STATIONID AND t2.SEQNO=m.SEQNO AND t2.PNAME='DOCDATE')  WHERE m.SRC IN "
           "('SAP', 'ACCOUNTING', 'SUPPLIER') AND t1.PVALUE IS NOT NULL AND t2.PVALUE IS NULL "),
         DayMonthYearDate},
        {'B',
         G("SELECT m.STATIONID, m.SEQNO, t1.PVALUE FROM ORVIK_MAIN m  LEFT JOIN ORVIK_PROP t1 ON "
           "(t1.STATIONID=m.STATIONID AND t1.SEQNO=m.SEQNO AND t1.PNAME='DateTime')  LEFT JOIN ORVIK_PROP t2 ON "
           "(t2.STATIONID=m.STATIONID AND t2.SEQNO=m.SEQNO AND t2.PNAME='DOCDATE')  WHERE m.SRC='ΠΑΡΑΣΤΑΤΙΚΑ "
           "ΚΑΤΑΣΤ.' AND t1.PVALUE IS NOT NULL AND t2.PVALUE IS NULL  ORDER BY m.STATIONID, m.SEQNO DESC"),
         YymmddDate},
        {'C',
         "SELECT /*TOP 1000000*/ m.STATIONID, m.SEQNO, m.TEXTIN FROM ORVIK_MAIN m  LEFT JOIN ORVIK_PROP t2 ON "
         "(t2.STATIONID=m.STATIONID AND t2.SEQNO=m.SEQNO AND t2.PNAME='DOCDATE')  WHERE (m.SRC='LIANIKI') AND "
         "t2.PVALUE IS NULL  ORDER BY m.STATIONID, m.SEQNO DESC",
         ReceiptDate},
        {'D',
         "SELECT /*TOP 1000000*/  m.STATIONID, m.SEQNO, t1.PVALUE FROM ORVIK_MAIN m  LEFT JOIN ORVIK_PROP t1 ON "
         "(t1.STATIONID=m.STATIONID AND t1.SEQNO=m.SEQNO AND t1.PNAME='DateTime')  LEFT JOIN ORVIK_PROP t2 ON "
         "(t2.STATIONID=m.STATIONID AND t2.SEQNO=m.SEQNO AND t2.PNAME='DOCDATE')  WHERE m.SRC IS NULL AND "
         "t1.PVALUE IS NOT NULL AND t2.PVALUE IS NULL  ORDER BY m.STATIONID, m.SEQNO DESC",
         YymmddDate},
    };

    platform::DWORD shown = 0;
    bool ran_c = false;
    for (const cPASS& pass : passes) {
        // A stop request is heeded here before B and C. D asks only whether C was begun; if stop_
        // is set by then, its query opens but the row loop ends at once.
        if (pass.letter == 'B' || pass.letter == 'C') {
            if (stop_)
                break;
        } else if (pass.letter == 'D' && !ran_c) {
            break;
        }
        ran_c = ran_c || pass.letter == 'C';
        SetStatus(std::string("Query ") + pass.letter + "...");
        platform::TADOQuery query(connection_.get());
        int total = 0;
        try {
            query.SetSQL(pass.sql);
            query.CommandTimeout = 3600;
            query.Open();
            total = query.RecordCount();
        } catch (const std::exception& e) {
            // A failed query ends the whole repair, whereas a failed write further down ends only
            // its own pass.
            ShowMsgBox(ErrorText(e), platform::MB_OK);
            return;
        }
        int processed = 0;
        for (; !query.Eof() && !stop_; query.Next()) {
            std::int32_t station = 0, seq_no = 0;
            std::string value;
            try {
                station = query.Fields(0).AsInteger();
                seq_no = query.Fields(1).AsInteger();
                value = pass.letter == 'C' ? query.FieldByName("TEXTIN").AsBytes() : query.Fields(2).AsString();
            } catch (const std::exception& e) {
                ShowMsgBox(ErrorText(e), platform::MB_OK);
                // Leaves only the row loop, so D still follows; in the other passes an unreadable
                // row ends the repair.
                if (pass.letter == 'C')
                    break;
                return;
            }
            std::string date;
            // None matches neither branch below: the row is passed over silently and selected
            // again by the next run.
            const cDATERULE outcome = pass.rule(value, date);
            if (outcome == cDATERULE::Bad) {
                // A value that makes no real day is reported and passed
                // over: the rows after it still get their dates, and a
                // second run does not stop at it again.
                env_.LogMessage(std::string("TFormReProp::RepairDocDates: ") + pass.letter + ": no valid date in " +
                                "the source of " + std::to_string(station) + "/" + std::to_string(seq_no) +
                                ", skipped");
            } else if (outcome == cDATERULE::Date) {
                if (!WriteDocDate(station, seq_no, date))
                    break;
                ++processed;
                const platform::DWORD now = platform::GetTickCount();
                // Refreshes the status about once a second; the second test covers the tick
                // counter's return to 0 after some 49.7 days.
                if (now - shown > 1000 || now < shown) {
                    char status[64];
                    std::snprintf(status, sizeof status, "%c %d/%d", pass.letter, processed, total);
                    SetStatus(status);
                    shown = now;
                }
            }
            Pump();
        }
        query.Close();
    }
}

// The names of the chosen station that the index lacks, on either engine
// (a HAVING on the joined index's column is MS SQL Server's alone), from
// every property row whatever its age.
std::string cREPROP::PropNameStatement(std::int32_t station) const
{
    // The join keeps only names without an index row and GROUP BY folds the repeats: a new name on
    // 500 documents adds one row, and a second run adds none.
    char sql[600];
    std::snprintf(sql, sizeof sql,
                  "INSERT INTO ORVIK_PNAME (STATIONID, PNAME)  SELECT p.STATIONID, p.PNAME FROM ORVIK_PROP p  LEFT "
                  "JOIN ORVIK_PNAME pn ON pn.STATIONID=p.STATIONID AND pn.PNAME=p.PNAME  WHERE p.STATIONID=%d AND "
                  "pn.STATIONID IS NULL  GROUP BY p.STATIONID, p.PNAME",
                  station);
    return sql;
}

void cREPROP::PropNameCount()
{
    SetStatus("1st qurry...");
    try {
        platform::TADOQuery command(connection_.get());
        command.SetSQL(PropNameStatement(StationNumber()));
        command.CommandTimeout = 1800;
        command.ExecSQL();
    } catch (const std::exception& e) {
        ShowMsgBox("TFormReProp::PropNameCount: error updating ORVIK_PNAME: " + ErrorText(e),
                   platform::MB_OK | platform::MB_ICONWARNING | platform::MB_TOPMOST);
    }
}
