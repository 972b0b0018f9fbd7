// The statements of the "Query database" window as the MS SQL Server text
// each filter makes (the MySQL forms run against MariaDB in test_query),
// where operator input is bound, and the storage type column's texts.
#include "control/dbtools/query/querydb.h"
#include "control/dbtools/query/querysql.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;

namespace {

// Word, one exact value, a row without a condition, a range of numbers
// given high to low and a range of texts given high to low; station,
// sequence from, source and both dates.
cQUERYFILTER EveryFilter()
{
    // The four rows are numbered from 2 in the statements, so KIND becomes varn2, NAME would be 3,
    // TOTAL is 4 and CODE is 5. A row left out still uses up its number, which is why 3 appears
    // nowhere in the expected texts.
    cQUERYFILTER f;
    f.MsSql = true;
    f.Word = " alpha ";
    f.Properties = {{"KIND", "A", ""}, {"NAME", "", "x"}, {"TOTAL", "10", "9"}, {"CODE", "b", "a"}};
    f.Station = 3;
    f.SeqFrom = 5;
    f.Source = "Sales";
    f.FromTicked = true;
    f.From = "2026-12-17 00:00:00";
    f.ToTicked = true;
    f.To = "2026-12-17 23:59:59";
    return f;
}

// Bound parameters as one line in binding order, so a single comparison covers name, order, type
// and value. A number gets a leading # and the first four characters of its to_string form: 9
// gives "9.000000" and so #9.00, while 10 gives #10.0.
std::string Params(const cBUILTQUERY& q)
{
    std::string text;
    for (const cQUERYPARAM& p : q.Params)
        text += p.Name + "=" + (p.Number ? "#" + std::to_string(p.Value).substr(0, 4) : p.Text) + ";";
    return text;
}

} // namespace

// The property table is joined once and the conditions are alternatives on that one alias. A
// document with several matching properties would come out several times, and the GROUP BY folds
// these rows into one. Word and source are bound, while station, sequence number and dates stand
// in the text.
TEST(QuerySql, OrQueryOnMsSql)
{
    const cBUILTQUERY q = BuildOrQuery(EveryFilter());
    EXPECT_EQ(q.Sql,
              "SELECT T1.STATIONID, T1.SEQNO, T1.CREDAYTIME, T1.PDFZIP, \n"
              " DATALENGTH(T1.TEXTIN) TLEN, CASE WHEN T1.PDFZIP>=100 THEN 'Outer' ELSE CAST(DATALENGTH(T1.PDFOUT) AS "
              "CHAR) END PDFLEN \n"
              " FROM ORVIK_WORD TX             LEFT JOIN ORVIK_LEX T4 ON (T4.WID=TX.WID)             LEFT JOIN "
              "ORVIK_MAIN T1 ON (T1.STATIONID=T4.STATIONID AND T1.SEQNO=T4.SEQNO) \n"
              " LEFT JOIN ORVIK_PROP T2 ON (T2.STATIONID=T1.STATIONID AND T2.SEQNO=T1.SEQNO) \n"
              " WHERE TX.WSTR LIKE :LIKE AND T1.STATIONID IS NOT NULL \n"
              " AND T1.STATIONID=3 \n"
              " AND T1.SEQNO>=5 \n"
              " AND T1.SRC=:T1SRC \n"
              " AND CREDAYTIME>='2026-12-17 00:00:00' \n"
              " AND CREDAYTIME<='2026-12-17 23:59:59' \n"
              " AND ( \n"
              " (T2.PNAME=:varn2 AND T2.PVALUE=:varv12)\n"
              " OR\n"
              " (T2.PNAME=:varn4 AND TRY_CAST(REPLACE(T2.PVALUE, ',', '.') AS DECIMAL(38,10)) BETWEEN :varv14 AND "
              ":varv24)\n"
              " OR\n"
              " (T2.PNAME=:varn5 AND T2.PVALUE BETWEEN :varv15 AND :varv25)\n"
              " ) \n"
              " GROUP BY T1.CREDAYTIME, T1.STATIONID, T1.SEQNO, T1.PDFZIP, \n"
              " DATALENGTH(T1.TEXTIN), CASE WHEN T1.PDFZIP>=100 THEN 'Outer' ELSE CAST(DATALENGTH(T1.PDFOUT) AS CHAR) "
              "END /*DATALENGTH(T1.PDFOUT)*/ \n"
              " ORDER BY T1.CREDAYTIME DESC, T1.STATIONID, T1.SEQNO DESC");
    // The bounds were entered as 10 to 9 and b to a but are bound low first, because BETWEEN finds
    // nothing when its lower bound is the greater one. In varv14 the first digit is the bound (1
    // low, 2 high) and the rest is the row number.
    EXPECT_EQ(Params(q), "LIKE=%alpia%;T1SRC=Sales;varn2=KIND;varv12=A;varn4=TOTAL;varv14=#9.00;varv24=#10.0;"
                         "varn5=CODE;varv15=a;varv25=b;");
}

// One property row cannot carry two names at once, so conditions that must all hold need a join of
// their own for each row: T2, T4 and T5, numbered like the parameters. The filter is the same as
// in the OR test, so the two expected texts can be compared line by line.
TEST(QuerySql, AndQueryOnMsSql)
{
    const cBUILTQUERY q = BuildAndQuery(EveryFilter());
    EXPECT_EQ(q.Sql,
              "SELECT TM.STATIONID, TM.SEQNO, TM.CREDAYTIME, TM.PDFZIP, \n"
              " DATALENGTH(TM.TEXTIN) TLEN, CASE WHEN TM.PDFZIP>=100 THEN 'Outer' ELSE CAST(DATALENGTH(TM.PDFOUT) AS "
              "CHAR) END PDFLEN \n"
              " FROM ORVIK_MAIN TM \n"
              " LEFT JOIN ORVIK_LEX TX ON             (TX.STATIONID=TM.STATIONID AND TX.SEQNO=TM.SEQNO)             "
              "LEFT JOIN ORVIK_WORD TW ON (TW.WID=TX.WID) \n"
              " LEFT JOIN ORVIK_PROP T2 ON (T2.STATIONID=TM.STATIONID             AND T2.SEQNO=TM.SEQNO)\n"
              " LEFT JOIN ORVIK_PROP T4 ON (T4.STATIONID=TM.STATIONID             AND T4.SEQNO=TM.SEQNO)\n"
              " LEFT JOIN ORVIK_PROP T5 ON (T5.STATIONID=TM.STATIONID             AND T5.SEQNO=TM.SEQNO)\n"
              " WHERE TW.WSTR LIKE :LIKE \n"
              " AND TM.STATIONID=3 \n"
              " AND TM.SEQNO>=5 \n"
              " AND TM.SRC=:TMSRC \n"
              " AND TM.CREDAYTIME>='2026-12-17 00:00:00' \n"
              " AND TM.CREDAYTIME<='2026-12-17 23:59:59' \n"
              " AND T2.PNAME=:varn2 AND T2.PVALUE=:varv12 \n"
              " AND T4.PNAME=:varn4 AND TRY_CAST(REPLACE(T4.PVALUE, ',', '.') AS DECIMAL(38,10)) BETWEEN :varv14 AND "
              ":varv24 \n"
              " AND T5.PNAME=:varn5 AND T5.PVALUE BETWEEN :varv15 AND :varv25 \n"
              " GROUP BY TM.CREDAYTIME, TM.STATIONID, TM.SEQNO, TM.PDFZIP, \n"
              " DATALENGTH(TM.TEXTIN), CASE WHEN TM.PDFZIP>=100 THEN 'Outer' ELSE CAST(DATALENGTH(TM.PDFOUT) AS CHAR) "
              "END \n"
              " ORDER BY TM.CREDAYTIME DESC, TM.STATIONID, TM.SEQNO DESC ");
    EXPECT_EQ(Params(q), "LIKE=%alpia%;TMSRC=Sales;varn2=KIND;varv12=A;varn4=TOTAL;varv14=#9.00;varv24=#10.0;"
                         "varn5=CODE;varv15=a;varv25=b;");
}

// The filter sets word, station, source and properties too, but the no-data statement takes over
// just the two dates. These are written into the text, so its parameter list is empty.
TEST(QuerySql, NoDataAndTheBareQueriesOnMsSql)
{
    EXPECT_EQ(BuildNoDataQuery(EveryFilter()).Sql,
              "SELECT T1.STATIONID, T1.SEQNO, T1.CREDAYTIME, \n"
              " DATALENGTH(T1.TEXTIN) TLEN, DATALENGTH(T1.PDFOUT) PDFLEN \n"
              " FROM ORVIK_MAIN T1          WHERE T1.PDFZIP<100 AND (T1.PDFOUT IS NULL OR  DATALENGTH(T1.PDFOUT)=0) \n"
              " AND CREDAYTIME>='2026-12-17 00:00:00' \n"
              " AND CREDAYTIME<='2026-12-17 23:59:59' \n"
              " ORDER BY T1.CREDAYTIME DESC, T1.STATIONID, T1.SEQNO DESC");
    EXPECT_TRUE(BuildNoDataQuery(EveryFilter()).Params.empty());

    // Without a word the statement starts at ORVIK_MAIN and needs no word or property joins. WHERE
    // 1=1 lets each further condition begin with AND, whichever of them comes first.
    cQUERYFILTER bare;
    bare.MsSql = true;
    bare.Source = "NULL";
    const cBUILTQUERY q = BuildOrQuery(bare);
    EXPECT_EQ(q.Sql,
              "SELECT T1.STATIONID, T1.SEQNO, T1.CREDAYTIME, T1.PDFZIP, \n"
              " DATALENGTH(T1.TEXTIN) TLEN, CASE WHEN T1.PDFZIP>=100 THEN 'Outer' ELSE CAST(DATALENGTH(T1.PDFOUT) AS "
              "CHAR) END PDFLEN \n"
              " FROM ORVIK_MAIN T1 \n"
              " WHERE 1=1 \n"
              " AND T1.SRC IS NULL \n"
              " GROUP BY T1.CREDAYTIME, T1.STATIONID, T1.SEQNO, T1.PDFZIP, \n"
              " DATALENGTH(T1.TEXTIN), CASE WHEN T1.PDFZIP>=100 THEN 'Outer' ELSE CAST(DATALENGTH(T1.PDFOUT) AS CHAR) "
              "END /*DATALENGTH(T1.PDFOUT)*/ \n"
              " ORDER BY T1.CREDAYTIME DESC, T1.STATIONID, T1.SEQNO DESC");
    EXPECT_TRUE(q.Params.empty());
    // In small letters the word is an ordinary source name and is bound like one, instead of
    // turning into IS NULL.
    bare.Source = "null";
    EXPECT_EQ(Params(BuildAndQuery(bare)), "TMSRC=null;") << "only the capitals mean no source";
}

// A number may have blanks around it, a sign, and a comma or point as decimal mark with digits on
// both sides. Exponents, digit grouping and inner blanks make it a text, so "1.234,5" is not read
// as 1234.5.
TEST(QuerySql, NumbersOfPropertyRanges)
{
    const struct {
        const char* Text;
        bool Number;
        // Compared for the accepted texts only; the 0 in the other rows is a filler.
        double Value;
    } cases[] = {{"9", true, 9},     {" 10 ", true, 10},  {"-2,5", true, -2.5}, {"+3.25", true, 3.25},
                 {"9.", false, 0},   {".5", false, 0},    {"1e5", false, 0},    {"1.234,5", false, 0},
                 {"", false, 0},     {"abc", false, 0},   {"12 34", false, 0}};
    for (const auto& c : cases) {
        double v = 0;
        EXPECT_EQ(PropertyNumber(c.Text, v), c.Number) << c.Text;
        if (c.Number) {
            EXPECT_DOUBLE_EQ(v, c.Value) << c.Text;
        }
    }
    // One bound that is no number: both compared as texts, swapped
    // byte-wise.
    cQUERYFILTER f;
    // "10x" is no number, so the whole range is compared as text. Byte-wise '1' sorts before '9',
    // hence "10x" becomes the lower bound although 9 was entered first.
    f.Properties = {{"TOTAL", "9", "10x"}};
    EXPECT_EQ(Params(BuildOrQuery(f)), "varn2=TOTAL;varv12=10x;varv22=9;");
}

// Known codes give the same text with 100 added, as 1 and 101 do. An unknown code is shown whole
// after the #, so 108 reads "#108" and not "#8".
TEST(QuerySql, StorageTypeTexts)
{
    const std::pair<int, const char*> cases[] = {{0, "PDF"},    {100, "PDF"}, {1, "PDF.GZ"}, {101, "PDF.GZ"},
                                                 {2, "XPS"},    {3, "XPS.GZ"}, {4, "ZIP"},   {104, "ZIP"},
                                                 {8, "#8"},     {9, "#9"},     {108, "#108"}};
    for (const auto& [code, text] : cases)
        EXPECT_EQ(cQUERYDB::StorageTypeText(code), text) << code;
}
