/*
 * Turns a filter into SQL text with a matching parameter list, and loads both into a query object.
 * The OR and AND builders run alike: select list, joins, WHERE, key, source and date bounds,
 * property conditions, then grouping and order, gathered line by line in cLINES. They differ in
 * the joins: OR tests one property join against all conditions, while AND joins the property table
 * once per condition. Placeholders, and in the AND query the join aliases, carry the grid row
 * number, which ties a condition to its parameters. The "No data" builder reads one table and
 * needs neither parameters nor grouping.
 */
#include "control/dbtools/query/querysql.h"

#include "platform/base/text.h"
#include "platform/db/db.h"
#include "support/text/strutil.h"

#include <cstdlib>
#include <utility>

namespace {

class cLINES {
public:
    void Add(const std::string& line) { sql_ += (sql_.empty() ? "" : "\n") + line; }
    // Moves the text out, so this comes last, after the final Add.
    std::string Take() { return std::move(sql_); }

private:
    std::string sql_;
};

// The pattern must hold "%s": without it, replace gets npos and throws. Only the first one is
// filled in.
std::string Dated(const char* pattern)
{
    std::string text = pattern;
    text.replace(text.find("%s"), 2, kDateColumn);
    return text;
}

// NormalizeWord edits a char buffer in place, hence the added terminator; the result is read up to
// its first NUL. The "%" on both sides finds the word inside longer ones.
std::string LikeOfWord(const std::string& word)
{
    std::string normal = word;
    normal.push_back('\0');
    NormalizeWord(normal.data());
    return "%" + std::string(normal.c_str()) + "%";
}

void AddText(cBUILTQUERY& q, const std::string& name, const std::string& text)
{
    q.Params.push_back({name, text, false, 0});
}

// The value of a property of the join alias as a number, for a range
// of numbers; text that reads as no number never lies in the range.
std::string NumberOf(const std::string& alias, bool ms_sql)
{
    if (ms_sql)
        return "TRY_CAST(REPLACE(" + alias + ".PVALUE, ',', '.') AS DECIMAL(38,10))";
    // MySQL casts text such as "abc" to 0, which would fall in a range like -1 to 1, so the
    // pattern screens it out first. It accepts the same form as PropertyNumber; keep the two in
    // step. In the SQL Server form TRY_CAST gives NULL instead, which BETWEEN rejects.
    return alias + ".PVALUE REGEXP '^ *[-+]?[0-9]+([.,][0-9]+)? *$' AND CAST(REPLACE(" + alias +
           ".PVALUE, ',', '.') AS DECIMAL(38,10))";
}

// One property condition of grid row r on the join alias: its parameters
// bound, the condition's text after "PNAME=:varn<r> AND ".
struct cCONDITION {
    int Row = 0;
    std::string Value; // "T2.PVALUE=:varv12" or the range
};

// With one_alias every condition reads T2, as the OR query has a single property join; otherwise
// the condition of row r reads T<r>, and the caller must add that join.
std::vector<cCONDITION> Conditions(const cQUERYFILTER& f, cBUILTQUERY& q, bool one_alias)
{
    std::vector<cCONDITION> conditions;
    for (std::size_t i = 0; i < f.Properties.size(); ++i) {
        const cPROPFILTER& p = f.Properties[i];
        std::string from = platform::Trim(p.From);
        std::string to = platform::Trim(p.To);
        // A row without a lower value is skipped, even if its upper value is filled in.
        if (from.empty())
            continue;
        // Skipped rows still use up their number. Properties[0] is row 2 with varn2, varv12 and
        // varv22; if row 3 is blank, the next condition is row 4.
        const int r = static_cast<int>(i) + 2;
        const std::string alias = one_alias ? "T2" : "T" + std::to_string(r);
        const std::string n = std::to_string(r);
        AddText(q, "varn" + n, p.Name);
        if (to.empty()) {
            AddText(q, "varv1" + n, from);
            conditions.push_back({r, alias + ".PVALUE=:varv1" + n});
            continue;
        }
        double low = 0, high = 0;
        if (PropertyNumber(from, low) && PropertyNumber(to, high)) {
            if (high < low)
                std::swap(low, high);
            // Only the numbers were swapped: "10" to "9" binds 9 and 10, while Text keeps what was
            // typed. PrepareQuery binds Value for these.
            q.Params.push_back({"varv1" + n, from, true, low});
            q.Params.push_back({"varv2" + n, to, true, high});
            conditions.push_back({r, NumberOf(alias, f.MsSql) + " BETWEEN :varv1" + n + " AND :varv2" + n});
            continue;
        }
        // Reached when at least one bound is not a number; the bounds are ordered as text, because
        // BETWEEN finds nothing when the lower one is greater.
        if (to < from)
            std::swap(from, to);
        AddText(q, "varv1" + n, from);
        AddText(q, "varv2" + n, to);
        conditions.push_back({r, alias + ".PVALUE BETWEEN :varv1" + n + " AND :varv2" + n});
    }
    return conditions;
}

void KeyBounds(const cQUERYFILTER& f, const std::string& alias, cLINES& lines)
{
    if (f.Station > 0)
        lines.Add(" AND " + alias + ".STATIONID=" + std::to_string(f.Station) + " ");
    if (f.SeqFrom > 0)
        lines.Add(" AND " + alias + ".SEQNO>=" + std::to_string(f.SeqFrom) + " ");
    if (f.SeqTo > 0)
        lines.Add(" AND " + alias + ".SEQNO<=" + std::to_string(f.SeqTo) + " ");
}

void SourceCondition(const cQUERYFILTER& f, const std::string& alias, cBUILTQUERY& q, cLINES& lines)
{
    if (f.Source.empty())
        return;
    // An SQL comparison with NULL is never true, so this entry needs IS NULL and binds no
    // parameter.
    if (f.Source == "NULL") {
        lines.Add(" AND " + alias + ".SRC IS NULL ");
        return;
    }
    lines.Add(" AND " + alias + ".SRC=:" + alias + "SRC ");
    AddText(q, alias + "SRC", f.Source);
}

// Both ends are inclusive. With an empty prefix the column stands unqualified, so no other table
// joined in that query may have a column of this name.
void DateBounds(const cQUERYFILTER& f, const std::string& prefix, cLINES& lines)
{
    if (f.FromTicked)
        lines.Add(" AND " + prefix + "CREDAYTIME>='" + f.From + "' ");
    if (f.ToTicked)
        lines.Add(" AND " + prefix + "CREDAYTIME<='" + f.To + "' ");
}

std::string Lengths(const std::string& t, bool ms_sql)
{
    const char* len = ms_sql ? "DATALENGTH" : "LENGTH";
    // The length is cast to text so that both CASE branches have one type; SQL Server would
    // otherwise try to convert 'Outer' to a number.
    return std::string(" ") + len + "(" + t + ".TEXTIN) TLEN, CASE WHEN " + t + ".PDFZIP>=100 THEN 'Outer' ELSE CAST(" +
           len + "(" + t + ".PDFOUT) AS CHAR) END PDFLEN ";
}

// The grouping and the order of the OR (alias T1) and AND (alias TM)
// queries.
void GroupAndOrder(const std::string& t, bool ms_sql, const char* ms_after_case, const char* order_end,
                   cLINES& lines)
{
    // Joins can yield a document several times, once per matching word or property; grouping by
    // all the selected columns folds these into one row.
    lines.Add(" GROUP BY " + t + "." + kDateColumn + ", " + t + ".STATIONID, " + t + ".SEQNO, " + t + ".PDFZIP, ");
    // SQL Server does not accept a select alias in GROUP BY, so the expressions from Lengths are
    // repeated here and must change with them. MySQL accepts PDFLEN.
    lines.Add(ms_sql ? " DATALENGTH(" + t + ".TEXTIN), CASE WHEN " + t + ".PDFZIP>=100 THEN 'Outer' ELSE " +
                           "CAST(DATALENGTH(" + t + ".PDFOUT) AS CHAR) END " + ms_after_case
                     : " LENGTH(" + t + ".TEXTIN), PDFLEN ");
    lines.Add(" ORDER BY " + t + "." + kDateColumn + " DESC, " + t + ".STATIONID, " + t + ".SEQNO DESC" + order_end);
}

} // namespace

// Digits are required on both sides of the separator: "1,5" gives 1.5, while "5.", ".5" and "1e3"
// fail. On failure value stays untouched.
bool PropertyNumber(const std::string& text, double& value)
{
    std::string s = platform::Trim(text);
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        ++i;
    const std::size_t digits = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
        ++i;
    if (i == digits)
        return false;
    if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
        s[i] = '.';
        const std::size_t decimals = ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i;
        if (i == decimals)
            return false;
    }
    if (i != s.size())
        return false;
    value = std::strtod(s.c_str(), nullptr);
    return true;
}

cBUILTQUERY BuildOrQuery(const cQUERYFILTER& f)
{
    cBUILTQUERY q;
    cLINES lines;
    const std::string word = platform::Trim(f.Word);
    lines.Add(Dated("SELECT T1.STATIONID, T1.SEQNO, T1.%s, T1.PDFZIP, "));
    lines.Add(Lengths("T1", f.MsSql));
    if (word.empty())
        lines.Add(" FROM ORVIK_MAIN T1 ");
    else
        lines.Add(" FROM ORVIK_WORD TX             LEFT JOIN ORVIK_LEX T4 ON (T4.WID=TX.WID)             LEFT JOIN "
                  "ORVIK_MAIN T1 ON (T1.STATIONID=T4.STATIONID AND T1.SEQNO=T4.SEQNO) ");

    // The conditions are built early to tell whether the property join is needed. Their parameters
    // wait in a separate list, so that LIKE and the source come first, in the order of the
    // placeholders in the text.
    cBUILTQUERY conditions_params;
    const std::vector<cCONDITION> conditions = Conditions(f, conditions_params, true);
    if (!conditions.empty())
        lines.Add(" LEFT JOIN ORVIK_PROP T2 ON (T2.STATIONID=T1.STATIONID AND T2.SEQNO=T1.SEQNO) ");
    if (word.empty()) {
        // Always true, so that whichever lines follow can start with AND.
        lines.Add(" WHERE 1=1 ");
    } else {
        // A word whose documents are gone would list an empty row.
        lines.Add(" WHERE TX.WSTR LIKE :LIKE AND T1.STATIONID IS NOT NULL ");
        AddText(q, "LIKE", LikeOfWord(word));
    }
    KeyBounds(f, "T1", lines);
    SourceCondition(f, "T1", q, lines);
    DateBounds(f, "", lines);
    for (std::size_t i = 0; i < conditions.size(); ++i) {
        // The brackets keep OR from bypassing the bounds before it. Conditions from rows 2 and 4
        // give "AND ( (row 2) OR (row 4) )".
        lines.Add(i == 0 ? " AND ( " : " OR");
        lines.Add(" (T2.PNAME=:varn" + std::to_string(conditions[i].Row) + " AND " + conditions[i].Value + ")");
    }
    if (!conditions.empty())
        lines.Add(" ) ");
    q.Params.insert(q.Params.end(), conditions_params.Params.begin(), conditions_params.Params.end());
    GroupAndOrder("T1", f.MsSql, "/*DATALENGTH(T1.PDFOUT)*/ ", "", lines);
    q.Sql = lines.Take();
    return q;
}

cBUILTQUERY BuildAndQuery(const cQUERYFILTER& f)
{
    cBUILTQUERY q;
    cLINES lines;
    const std::string word = platform::Trim(f.Word);
    lines.Add(Dated("SELECT TM.STATIONID, TM.SEQNO, TM.%s, TM.PDFZIP, "));
    lines.Add(Lengths("TM", f.MsSql));
    lines.Add(" FROM ORVIK_MAIN TM ");
    if (!word.empty())
        lines.Add(" LEFT JOIN ORVIK_LEX TX ON             (TX.STATIONID=TM.STATIONID AND TX.SEQNO=TM.SEQNO)        "
                  "     LEFT JOIN ORVIK_WORD TW ON (TW.WID=TX.WID) ");
    cBUILTQUERY conditions_params;
    const std::vector<cCONDITION> conditions = Conditions(f, conditions_params, false);
    // One property record holds one name, so a single join could never meet two conditions on
    // different names; each condition gets its own.
    for (const cCONDITION& c : conditions) {
        const std::string t = "T" + std::to_string(c.Row);
        lines.Add(" LEFT JOIN ORVIK_PROP " + t + " ON (" + t + ".STATIONID=TM.STATIONID             AND " + t +
                  ".SEQNO=TM.SEQNO)");
    }
    if (word.empty()) {
        lines.Add(" WHERE 1=1 ");
    } else {
        lines.Add(" WHERE TW.WSTR LIKE :LIKE ");
        AddText(q, "LIKE", LikeOfWord(word));
    }
    KeyBounds(f, "TM", lines);
    SourceCondition(f, "TM", q, lines);
    DateBounds(f, "TM.", lines);
    // A document without the property has NULLs from its LEFT JOIN and fails these comparisons, so
    // it drops out.
    for (const cCONDITION& c : conditions) {
        const std::string t = "T" + std::to_string(c.Row);
        lines.Add(" AND " + t + ".PNAME=:varn" + std::to_string(c.Row) + " AND " + c.Value + " ");
    }
    q.Params.insert(q.Params.end(), conditions_params.Params.begin(), conditions_params.Params.end());
    GroupAndOrder("TM", f.MsSql, "", " ", lines);
    q.Sql = lines.Take();
    return q;
}

// Uses only the engine flag and the dates of the filter; word, properties, station, numbers and
// source have no effect. Rows with PDFZIP of 100 or more, which Lengths shows as 'Outer', are left
// out.
cBUILTQUERY BuildNoDataQuery(const cQUERYFILTER& f)
{
    cBUILTQUERY q;
    cLINES lines;
    lines.Add(Dated("SELECT T1.STATIONID, T1.SEQNO, T1.%s, "));
    lines.Add(f.MsSql ? " DATALENGTH(T1.TEXTIN) TLEN, DATALENGTH(T1.PDFOUT) PDFLEN "
                      : " LENGTH(T1.TEXTIN) TLEN, LENGTH(T1.PDFOUT) PDFLEN ");
    lines.Add(std::string(" FROM ORVIK_MAIN T1          WHERE T1.PDFZIP<100 AND (T1.PDFOUT IS NULL OR ") +
              (f.MsSql ? " DATALENGTH(T1.PDFOUT)=0) " : " LENGTH(T1.PDFOUT)=0) "));
    DateBounds(f, "", lines);
    lines.Add(Dated(" ORDER BY T1.%s DESC, T1.STATIONID, T1.SEQNO DESC"));
    q.Sql = lines.Take();
    return q;
}

void PrepareQuery(platform::TADOQuery& query, const cBUILTQUERY& built)
{
    query.SetSQL(built.Sql);
    for (const cQUERYPARAM& p : built.Params) {
        platform::TParameter& param = query.Parameters().ParamByName(p.Name);
        if (p.Number)
            param.SetFloat(p.Value);
        else
            param.SetString(p.Text);
    }
}
