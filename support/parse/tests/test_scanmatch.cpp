// Matching scan-model rules on text items and on the document file: boxes,
// start and end texts, filters, page roles, profiles, file-name rules,
// file-time dates and the document date.
#include "support/parse/scanmatch.h"

#include "platform/base/text.h"
#include "platform/fs/file.h"
#include "support/parse/tests/parse_testutil.h"

#include <gtest/gtest.h>

#include <optional>

using platform::G;

namespace {

// Takes the corners in the order left, top, right, bottom, with y growing downwards: the tail of a
// page below has its top at 700. Fields not set here keep their defaults.
cTEXTOBJ Item(double left, double top, double right, double bottom, const std::string& text)
{
    cTEXTOBJ item;
    item.Left = left;
    item.Top = top;
    item.Right = right;
    item.Bottom = bottom;
    item.Text = text;
    return item;
}

// Holds a rule whose defaults suit most page cases, so that a case names just what it varies. The
// start and end modes default to 2, under which the text is taken uncut.
struct Rule {
    int pgtyp = SCAN_FIRST;
    double x = 100, y = 100, width = 200, height = 50;
    std::string fieldname = "F";
    std::string filterstr;
    bool isregex = false;
    int starthow = 2, endhow = 2;
    std::string startstr, endstr;
    int fieldtype = SCAN_DATABASE;

    // Copies the settings into the record that the matcher reads. `Matched` is left at the
    // record's own default, since it is a result of matching and not a setting. The page role is
    // narrowed to one byte, so it must fit in 0 to 255.
    cSCANRECORD Record() const
    {
        cSCANRECORD r;
        r.pgtyp = static_cast<std::uint8_t>(pgtyp);
        r.x = x;
        r.y = y;
        r.width = width;
        r.height = height;
        r.fieldname = fieldname;
        r.filterstr = filterstr;
        r.isregex = isregex;
        r.starthow = starthow;
        r.endhow = endhow;
        r.startstr = startstr;
        r.endstr = endstr;
        r.fieldtype = fieldtype;
        return r;
    }
};

// Items inside the default box (100..300 x 100..150).
cTEXTOBJ In(const std::string& text, double left = 110)
{
    // With the default left edge the item covers 110..150 x 110..120. A second item is put at left
    // 200, to the right of the first, so the two don't overlap and both lie within the box.
    return Item(left, 110, left + 40, 120, text);
}

// Describes one page, one rule and the expected outcome. Value and flag are separate expectations,
// because text is stored even when the filter misses.
struct PageCase {
    const char* name;
    std::vector<cTEXTOBJ> items;
    Rule rule;
    std::optional<std::string> value; // none: nothing stored
    bool matched;
};

class OnePage : public ::testing::TestWithParam<PageCase> {};

// Runs one rule over one page that plays the first-page role, with an empty sink so no log is
// needed. The record is a copy because matching writes its `Matched` flag.
TEST_P(OnePage, Value)
{
    const PageCase& c = GetParam();
    std::vector<cSCANRECORD> records = {c.rule.Record()};
    cSCANVALUES values;
    MatchRecordsOnPage(records, c.items, SCAN_FIRST, values, cSCANSINK{});
    // The count is checked before `values["F"]` is read, since the index operator would create a
    // missing entry and hide that nothing was stored.
    if (c.value) {
        ASSERT_EQ(values.count("F"), 1u) << c.name;
        EXPECT_EQ(values["F"].Text, *c.value) << c.name;
        EXPECT_EQ(values["F"].FieldType, c.rule.fieldtype) << c.name;
    } else {
        // Expects no value at all, so a stray entry under another name fails the case too.
        EXPECT_TRUE(values.empty()) << c.name;
    }
    EXPECT_EQ(records[0].Matched, c.matched) << c.name;
}

// Mode 0 takes what follows the start text, mode 1 keeps the start text as well, and mode 2
// ignores it. If the text isn't found, the value stays as it was, outer blanks included.
Rule Start(const std::string& text, int how)
{
    Rule r;
    r.startstr = text;
    r.starthow = how;
    return r;
}
// Mode 0 cuts before the end text. An empty end text cuts nothing under mode 0, but under mode 1
// it leaves the first word: "12,50 EUR" becomes "12,50". A text that isn't found leaves the value
// whole.
Rule End(const std::string& text, int how)
{
    Rule r;
    r.endstr = text;
    r.endhow = how;
    return r;
}
// The filter decides the `Matched` flag and not what is stored: a missed filter still leaves the
// box's text in the value.
Rule Filter(const std::string& text, bool regex)
{
    Rule r;
    r.filterstr = text;
    r.isregex = regex;
    return r;
}
Rule Role(int pgtyp)
{
    Rule r;
    r.pgtyp = pgtyp;
    return r;
}
// The date type doesn't change the text at this stage: "05.03.2024" is stored as read, and
// `SetDocDate` converts it later.
Rule DateRule()
{
    Rule r;
    r.fieldtype = SCAN_DATE;
    return r;
}

// The default box ends at x = 100 + 200 = 300, so an item that starts at 300 merely touches it and
// is left out, while one covering 290..340 x 140..160 shares a 10 x 10 corner and is taken whole.
// For "the last item decides", the expression fits "12,50" but no longer fits once "EUR" has
// joined, so the flag ends false.
INSTANTIATE_TEST_SUITE_P(
    Table, OnePage,
    ::testing::Values(
        PageCase{"two items join with a blank", {In("Total"), In("12,50", 200)}, Rule{}, "Total 12,50", false},
        PageCase{"after the start text", {In("Total 12,50")}, Start("Total", 0), "12,50", false},
        PageCase{"from the start text on", {In("Total 12,50")}, Start("Total", 1), "Total 12,50", false},
        PageCase{"start text missing leaves the text", {In(" Sum 12,50 ")}, Start("Total", 0), " Sum 12,50 ", false},
        PageCase{"no start rule", {In(" Total 12,50")}, Start("Total", 2), " Total 12,50", false},
        PageCase{"start rule applies to the joined text", {In("Total"), In("12,50", 200)}, Start("Total", 0),
                 " 12,50", false},
        PageCase{"first word under end rule 1", {In("12,50 EUR")}, End("", 1), "12,50", false},
        PageCase{"empty end text under end rule 0 cuts nothing", {In("12,50 EUR")}, End("", 0), "12,50 EUR", false},
        PageCase{"before the end text", {In("12,50 EUR")}, End("EUR", 0), "12,50", false},
        PageCase{"end text missing", {In("12,50 EUR")}, End("USD", 1), "12,50 EUR", false},
        PageCase{"a box that only touches", {Item(300, 110, 340, 120, "x")}, Rule{}, std::nullopt, false},
        PageCase{"an item outside", {Item(400, 400, 440, 420, "x")}, Rule{}, std::nullopt, false},
        PageCase{"overlap by a part", {Item(290, 140, 340, 160, "x")}, Rule{}, "x", false},
        PageCase{"plain filter found", {In(G("ΑΦΜ 094123456"))}, Filter(G("ΑΦΜ"), false), G("ΑΦΜ 094123456"), true},
        PageCase{"plain filter counts case", {In("afm 1")}, Filter("AFM", false), "afm 1", false},
        PageCase{"regular expression found", {In("No 123/2024")}, Filter("[0-9]+/[0-9]{4}", true),
                 "No 123/2024", true},
        PageCase{"regular expression missed", {In("No number")}, Filter("[0-9]+", true), "No number", false},
        PageCase{"the last item decides", {In("12,50"), In("EUR", 200)}, Filter("^[0-9,]+$", true), "12,50 EUR",
                 false},
        PageCase{"another page role", {In("x")}, Role(SCAN_LAST), std::nullopt, false},
        PageCase{"a date value keeps its type", {In("05.03.2024")}, DateRule(), "05.03.2024", false}),
    CaseName());

// The flag starts as true so that a reset would show. A rule without a filter has nothing to
// decide, and matching must leave what the caller set.
TEST(ScanMatch, ARuleWithoutFilterKeepsItsFlag)
{
    std::vector<cSCANRECORD> records = {Rule{}.Record()};
    records[0].Matched = true;
    cSCANVALUES values;
    MatchRecordsOnPage(records, {In("x")}, SCAN_FIRST, values, cSCANSINK{});
    EXPECT_TRUE(records[0].Matched);
}

// The rule's edges and the second item lie far beyond the range of the built-in integer types. The
// ordinary item must still be found, and the far one must add nothing to the value.
TEST(ScanMatch, HugeCoordinatesDoNotOverflow)
{
    Rule r;
    r.x = -1e300;
    r.width = 1e308;
    r.y = -1e300;
    r.height = 1e308;
    std::vector<cSCANRECORD> records = {r.Record()};
    cSCANVALUES values;
    MatchRecordsOnPage(records, {Item(0, 0, 10, 10, "x"), Item(1e300, 1e300, 1e308, 1e308, "y")}, SCAN_FIRST, values,
                       cSCANSINK{});
    EXPECT_EQ(values["F"].Text, "x");
}

// Adds the environment whose log and PCRE tables the expression tests need.
class MatchLog : public EnvironTest {};

// The expression is tried after each item on the text joined so far: first "abc", then "abc 123".
// Both miss, which gives two log lines; "123" tried alone would have matched and left one. The -1
// is PCRE's code for no match.
TEST_F(MatchLog, AMissedExpressionLogsTheEngineMessage)
{
    std::vector<cSCANRECORD> records = {Filter("^[0-9]+$", true).Record()};
    cSCANVALUES values;
    MatchRecordsOnPage(records, {In("abc"), In("123", 200)}, SCAN_FIRST, values, cSCANSINK{env_.get(), "L"});
    EXPECT_EQ(LogCount("L: pcre_exec() returned -1"), 2);
    // The pattern has six characters and its group is still open at the end, hence offset 6. A
    // pattern that can't be compiled is logged and doesn't stop the program.
    std::vector<cSCANRECORD> broken = {Filter("([0-9]", true).Record()};
    MatchRecordsOnPage(broken, {In("abc")}, SCAN_FIRST, values, cSCANSINK{env_.get(), "L"});
    EXPECT_EQ(LogCount("L: PCRE compilation failed at expression offset 6: missing closing parenthesis"), 1);
}

// Runs the same rule before and after the environment gets its own character tables. With PCRE's
// default tables the Greek letters are not word characters, so `\w` misses them.
TEST_F(MatchLog, GreekLettersAreLettersWithTheProgramsTables)
{
    std::vector<cSCANRECORD> records = {Filter("^\\w+$", true).Record()};
    cSCANVALUES values;
    MatchRecordsOnPage(records, {In(G("Αθήνα"))}, SCAN_FIRST, values, cSCANSINK{env_.get(), "L"});
    EXPECT_FALSE(records[0].Matched);
    env_->PcreTables.reset(MakeGreekPcreTables());
    // Matching adds to a value that is already there. Without this, the old and new words could be
    // joined by a blank, which `^\w+$` doesn't accept.
    values.clear();
    MatchRecordsOnPage(records, {In(G("Αθήνα"))}, SCAN_FIRST, values, cSCANSINK{env_.get(), "L"});
    EXPECT_TRUE(records[0].Matched);
}

// --- Page roles and profiles ---------------------------------------------------

// A rule that finds `text` anywhere on a page of its role.
cSCANRECORD Finds(int pgtyp, const std::string& field, const std::string& text)
{
    Rule r;
    r.pgtyp = pgtyp;
    // This box, 0..600 x 0..900, covers the items the profile tests place, so page role and filter
    // text alone decide the result.
    r.x = 0;
    r.y = 0;
    r.width = 600;
    r.height = 900;
    r.fieldname = field;
    r.filterstr = text;
    return r.Record();
}

// For this role the filter string is the value itself and not something to search for. The field
// type is deliberately not `SCAN_DATABASE`, so that a test can see it being replaced.
cSCANRECORD Constant(const std::string& field, const std::string& value)
{
    Rule r;
    r.pgtyp = SCAN_ADDITIONAL;
    r.fieldname = field;
    r.filterstr = value;
    r.fieldtype = SCAN_FILTER;
    return r.Record();
}

std::vector<cTEXTOBJ> PageWith(const std::string& text)
{
    return {Item(50, 50, 100, 60, text)};
}

// A single page must serve both roles, or the profile could not find both texts. The value is
// "HEAD TAIL" and not just "TAIL", because a rule collects all items in its box and the filter
// merely looks for its text among them.
TEST(Profiles, OnePageIsFirstAndLastPage)
{
    const cTEXTPAGES one = {{Item(50, 50, 100, 60, "HEAD"), Item(50, 700, 100, 710, "TAIL")}};
    std::vector<cSCANPROFILE> profiles = {
        cSCANPROFILE{"p", {Finds(SCAN_FIRST, "h", "HEAD"), Finds(SCAN_LAST, "t", "TAIL")}}};
    cSCANVALUES values;
    EXPECT_TRUE(MatchScanProfiles(one, profiles, values));
    EXPECT_EQ(values["t"].Text, "HEAD TAIL");
}

// Two pages leave no middle page, so the rule finds nothing and stores nothing. The same `values`
// serves all three calls: the last result is "MID MID 2" without the earlier "MID", so each call
// starts from an empty set.
TEST(Profiles, MiddlePagesOnlyBetweenFirstAndLast)
{
    std::vector<cSCANPROFILE> profiles = {cSCANPROFILE{"p", {Finds(SCAN_MIDDLE, "m", "MID")}}};
    cSCANVALUES values;
    EXPECT_FALSE(MatchScanProfiles({PageWith("MID"), PageWith("MID")}, profiles, values));
    EXPECT_TRUE(values.empty());
    EXPECT_TRUE(MatchScanProfiles({PageWith("A"), PageWith("MID"), PageWith("B")}, profiles, values));
    EXPECT_EQ(values["m"].Text, "MID");
    // Every middle page adds to the value.
    EXPECT_TRUE(MatchScanProfiles({PageWith("A"), PageWith("MID"), PageWith("MID 2"), PageWith("B")}, profiles,
                                  values));
    EXPECT_EQ(values["m"].Text, "MID MID 2");
}

// A rule without a filter asks for nothing that could be missing, so it can't fail a profile. With
// no pages it stores no value either, which leaves the constant as the single entry.
TEST(Profiles, RulesWithoutFilterMatchEvenWithoutPages)
{
    cSCANRECORD unfiltered = Finds(SCAN_FIRST, "a", "");
    std::vector<cSCANPROFILE> profiles = {cSCANPROFILE{"p", {unfiltered, Constant("K", "v")}}};
    cSCANVALUES values;
    EXPECT_TRUE(MatchScanProfiles({}, profiles, values));
    EXPECT_EQ(values.size(), 1u);
    // The constant is a database value whatever its rule says.
    EXPECT_EQ(values["K"], cSCANVALUE(SCAN_DATABASE, "v"));
}

// The first profile fails because "MISSING" isn't on the page. By then it has a constant and the
// page text under "a", and both must be gone before the second profile's values are returned.
TEST(Profiles, TheSecondProfileReplacesTheFirstOnesValues)
{
    std::vector<cSCANPROFILE> profiles = {
        cSCANPROFILE{"first", {Constant("K1", "one"), Finds(SCAN_FIRST, "a", "MISSING")}},
        cSCANPROFILE{"second", {Constant("K2", "two"), Finds(SCAN_FIRST, "b", "HERE")}}};
    cSCANVALUES values;
    EXPECT_TRUE(MatchScanProfiles({PageWith("HERE 05.03.2024")}, profiles, values));
    EXPECT_EQ(values.count("K1"), 0u);
    EXPECT_EQ(values.count("a"), 0u);
    EXPECT_EQ(values["K2"].Text, "two");
    EXPECT_EQ(values["b"].Text, "HERE 05.03.2024");
    // The found flags of the caller's profiles stay as they were.
    EXPECT_FALSE(profiles[1].records[1].Matched);
}

// A false result does not mean empty values: the constant and the collected text of the last
// profile tried remain, although its filter "Y" missed. Callers must therefore go by the return
// value.
TEST(Profiles, NoProfileLeavesTheLastOnesValues)
{
    std::vector<cSCANPROFILE> profiles = {cSCANPROFILE{"first", {Constant("K1", "one"), Finds(0, "a", "X")}},
                                          cSCANPROFILE{"second", {Constant("K2", "two"), Finds(0, "b", "Y")}}};
    cSCANVALUES values;
    EXPECT_FALSE(MatchScanProfiles({PageWith("Z")}, profiles, values));
    EXPECT_EQ(values.count("K1"), 0u);
    EXPECT_EQ(values["K2"].Text, "two");
    EXPECT_EQ(values["b"].Text, "Z");
}

// `MatchScanProfiles` also derives the document date from the values it collects. "5/1/24" is read
// day first with a short year, giving 2024-01-05, and is stored as a database value although its
// source is a date value.
TEST(Profiles, ADateCompletesTheMatch)
{
    cSCANRECORD date = Finds(SCAN_FIRST, "D", "");
    date.fieldtype = SCAN_DATE;
    std::vector<cSCANPROFILE> profiles = {cSCANPROFILE{"p", {date}}};
    cSCANVALUES values;
    EXPECT_TRUE(MatchScanProfiles({PageWith("5/1/24")}, profiles, values));
    EXPECT_EQ(values["DOCDATE"], cSCANVALUE(SCAN_DATABASE, "2024-01-05"));
}

// --- The document date ---------------------------------------------------------

struct DateCase {
    const char* name;
    std::string text;
    std::optional<std::string> docdate;
};

class DocDate : public ::testing::TestWithParam<DateCase> {};

// Calls `SetDocDate` directly on one date value, without pages or rules, so a failure points at
// the date reading itself.
TEST_P(DocDate, FromADateValue)
{
    const DateCase& c = GetParam();
    cSCANVALUES values = {{"D", cSCANVALUE(SCAN_DATE, c.text)}};
    SetDocDate(values);
    if (c.docdate) {
        EXPECT_EQ(values["DOCDATE"], cSCANVALUE(SCAN_DATABASE, *c.docdate)) << c.name;
    } else {
        EXPECT_EQ(values.count("DOCDATE"), 0u) << c.name;
    }
}

// The text is split into three pieces, and the year may come first or last. Digits at the start of
// a piece count, so "12a/5b/24" gives 12, 5 and 24, read as 2024-05-12. The length of the year
// piece counts as well: "2024c" has five characters and is refused although it starts with a
// usable year. Years 1999 and 2033 fall outside the accepted window.
INSTANTIATE_TEST_SUITE_P(
    Table, DocDate,
    ::testing::Values(DateCase{"day month year", "31.12.2024", "2024-12-31"},
                      DateCase{"year month day", "2024-01-05", "2024-01-05"},
                      DateCase{"short year", "5/1/24", "2024-01-05"},
                      DateCase{"three-digit year", "1/2/123", std::nullopt},
                      DateCase{"blanks after the points", "12. 05. 2024", "2024-05-12"},
                      DateCase{"words around", "Date: 12/05/2024 Time", std::nullopt},
                      DateCase{"leading digits count", "12a/5b/24", "2024-05-12"},
                      DateCase{"five-character year", "12/05/2024c", std::nullopt},
                      DateCase{"two pieces", "12/2024", std::nullopt},
                      DateCase{"year past the window", "01/01/2033", std::nullopt},
                      DateCase{"year before the window", "31/12/1999", std::nullopt},
                      DateCase{"leap day", "29.02.2024", "2024-02-29"},
                      DateCase{"month 13", "01.13.2024", std::nullopt}),
    CaseName());

// A day 0 or 31 February is no day of the calendar: the document gets no
// date rather than one that no database takes.
TEST(DocDate, SetDocDateRefusesDaysTheCalendarLacks)
{
    // The list mixes day-first and year-first texts, a short year and a 29 February outside a leap
    // year, so the calendar check has to work on the date as finally read, whatever its form.
    for (const std::string text : {"00.05.2024", "31.02.2024", "29.02.2023", "31/04/24", "2024-06-31"}) {
        cSCANVALUES values = {{"D", cSCANVALUE(SCAN_DATE, text)}};
        SetDocDate(values);
        EXPECT_EQ(values.count("DOCDATE"), 0u) << text;
    }
}

// "A" is skipped because 31 February doesn't exist, "B" then wins over "C", and "N" is not
// considered because it isn't typed as a date.
TEST(DocDate, TheFirstValidDateInNameOrderWins)
{
    cSCANVALUES values = {{"A", cSCANVALUE(SCAN_DATE, "31.02.2024")},
                          {"B", cSCANVALUE(SCAN_DATE, "01.03.2024")},
                          {"C", cSCANVALUE(SCAN_DATE, "02.03.2024")},
                          {"N", cSCANVALUE(SCAN_DATABASE, "03.03.2024")}};
    SetDocDate(values);
    EXPECT_EQ(values["DOCDATE"].Text, "2024-03-01");

    // A DOCDATE that is already present is kept, even though "D" holds a valid date.
    cSCANVALUES own = {{"DOCDATE", cSCANVALUE(SCAN_DATABASE, "mine")}, {"D", cSCANVALUE(SCAN_DATE, "01.03.2024")}};
    SetDocDate(own);
    EXPECT_EQ(own["DOCDATE"].Text, "mine");
}

// --- Supplier file names -------------------------------------------------------------

TEST(Supplier, NameGivesTheValues)
{
    // The entry "left" shows that a successful call replaces the caller's values and doesn't add
    // to them. The eight-digit first part is padded to nine digits, "012345678"; the date part
    // 20240315 is turned into "15.03.2024" and typed as a date, so that `SetDocDate` can use it.
    // The upper-case extension is accepted.
    cSCANVALUES values = {{"left", cSCANVALUE(0, "over")}};
    ASSERT_TRUE(SupplierFromFileName("/in/12345678_A_100_20240315.PDF", values));
    const cSCANVALUES expected = {{"Source", cSCANVALUE(0, "SUPPLIER")},
                                  {G("ΑΦΜ"), cSCANVALUE(0, "012345678")},
                                  {G("ΣΕΙΡΑ"), cSCANVALUE(0, "A")},
                                  {G("ΑΡΙΘΜΟΣ ΠΑΡΑΣΤΑΤΙΚΟΥ"), cSCANVALUE(0, "100")},
                                  {G("ΗΜΕΡΟΜΗΝΙΑ ΠΑΡΑΣΤΑΤΙΚΟΥ"), cSCANVALUE(SCAN_DATE, "15.03.2024")}};
    EXPECT_EQ(values, expected);
}

// The names fail by extension, by the number of parts, or by the length of the first or the date
// part. A refusal must leave the caller's values untouched, since other rules may still be applied
// to them.
TEST(Supplier, OtherNamesAreNoSupplierDocuments)
{
    for (const std::string name : {"12345678_A_100_20240315.csv", "12345678_A_20240315.pdf",
                                   "1234567_A_100_20240315.pdf", "1234567890_A_100_20240315.pdf",
                                   "123456789_A_100_2024031.pdf", "123456789_A_100_20240315_x.pdf", ".pdf"}) {
        cSCANVALUES values = {{"kept", cSCANVALUE(0, "v")}};
        EXPECT_FALSE(SupplierFromFileName("/in/" + name, values)) << name;
        EXPECT_EQ(values.size(), 1u) << name;
    }
    // Lengths and the number of parts decide, not the contents: an empty series and eight letters
    // in place of the date still pass.
    cSCANVALUES values;
    EXPECT_TRUE(SupplierFromFileName("/in/123456789__x_abcdefgh.pdf", values));
    EXPECT_EQ(values[G("ΣΕΙΡΑ")].Text, "");
}

// --- File rules ----------------------------------------------------------------------

class FileRules : public EnvironTest {
protected:
    // Creates a real file, because the date rules read its time from disk. Using the same name
    // again rewrites it.
    std::string File(const std::string& name)
    {
        const std::string path = scratch_ / name;
        WriteFileText(path, "x");
        return path;
    }
    // For this role `x` and `width` are a character position and a length within the file name,
    // not a box on a page. They matter when the pattern is empty.
    cSCANRECORD Pathname(const std::string& field, const std::string& pattern, double x = 0, double width = 0,
                         int fieldtype = SCAN_DATABASE)
    {
        Rule r;
        r.pgtyp = SCAN_PATHNAME;
        r.fieldname = field;
        r.filterstr = pattern;
        r.x = x;
        r.width = width;
        r.fieldtype = fieldtype;
        return r.Record();
    }
    cSCANSINK Sink() { return cSCANSINK{env_.get(), "L"}; }
};

// Positions count from 1: in "INV-0042.pdf" position 5 is the first "0", and 0 also means the
// start. A width past the end is cut to what is there. A pattern gives its last group, so
// `(I)NV-([0-9])([0-9]+)` yields "042", or the whole match if it has no group. The pattern `pdf`
// finds nothing, although a cut by position does reach the extension.
TEST_F(FileRules, PiecesOfTheFileName)
{
    const std::string path = File("INV-0042.pdf");
    struct {
        cSCANRECORD rule;
        std::string value;
        int open;
    } cases[] = {
        {Pathname("F", "", 0, 4), "INV-", 0},
        {Pathname("F", "", 5, 100), "0042.pdf", 0},
        {Pathname("F", "INV-([0-9]+)"), "0042", 0},
        {Pathname("F", "(I)NV-([0-9])([0-9]+)"), "042", 0},
        {Pathname("F", "[0-9]+"), "0042", 0},
        {Pathname("F", "pdf"), "", 1},
        {Pathname("F", "INV-(X)?([0-9]+)"), "0042", 0},
    };
    for (const auto& c : cases) {
        cSCANVALUES values;
        // The return value counts the rules that were left without a value.
        EXPECT_EQ(ApplyFileRecords({c.rule}, path, values, Sink()), c.open) << c.rule.filterstr;
        // The full file name is stored whether or not the rule finds anything.
        EXPECT_EQ(values["SCANPATHNAME"], cSCANVALUE(0, "INV-0042.pdf"));
        if (c.value.empty())
            EXPECT_EQ(values.count("F"), 0u) << c.rule.filterstr;
        else
            EXPECT_EQ(values["F"].Text, c.value) << c.rule.filterstr;
    }
}

// This field name gets special treatment: the code is padded with zeros on the left or cut to its
// first four characters, so "12" becomes "0012" and "123456" becomes "1234".
TEST_F(FileRules, StoreCodeIsFourCharacters)
{
    const std::string field = G("ΚΩΔ.ΚΑΤΑΣΤΉΜΑΤΟΣ");
    for (const auto& [name, code] : std::vector<std::pair<std::string, std::string>>{
             {"12_store.pdf", "0012"}, {"123456_store.pdf", "1234"}}) {
        cSCANVALUES values;
        ApplyFileRecords({Pathname(field, "^([0-9]+)")}, File(name), values, Sink());
        EXPECT_EQ(values[field].Text, code) << name;
    }
}

// The result 1 stands for the broken pattern alone, as a constant is always filled. The constant's
// rule says `SCAN_DATE`, yet the value is stored as a database value.
TEST_F(FileRules, ConstantsAndABrokenPattern)
{
    Rule constant;
    constant.pgtyp = SCAN_ADDITIONAL;
    constant.fieldname = "K";
    constant.filterstr = "value";
    constant.fieldtype = SCAN_DATE;
    cSCANVALUES values;
    EXPECT_EQ(ApplyFileRecords({constant.Record(), Pathname("F", "(x")}, File("a.pdf"), values, Sink()), 1);
    EXPECT_EQ(values["K"], cSCANVALUE(SCAN_DATABASE, "value"));
    EXPECT_EQ(values.count("F"), 0u);
    EXPECT_EQ(LogCount("L: PCRE compilation failed at expression offset 2: missing closing parenthesis"), 1);
}

// The dates come from the file's last write time and keep the type given by the rule. The last two
// times are one second apart on either side of a month boundary, so a calculation in local time
// would give the wrong month in zones away from UTC. The first case crosses a year, and the second
// ends in a leap February.
TEST_F(FileRules, DatesOfThePreviousMonthInUtc)
{
    Rule first, last;
    first.pgtyp = SCAN_PREVMONTH_1ST;
    first.fieldname = "From";
    last.pgtyp = SCAN_PREVMONTH_END;
    last.fieldname = "To";
    last.fieldtype = SCAN_DATE;
    struct {
        std::time_t written;
        const char* from;
        const char* to;
    } cases[] = {
        {1736942400, "2024-12-01", "2024-12-31"}, // 2025-01-15 12:00 UTC
        {1709251200, "2024-02-01", "2024-02-29"}, // 2024-03-01 00:00 UTC
        {1709251199, "2024-01-01", "2024-01-31"}, // 2024-02-29 23:59:59 UTC
    };
    for (const auto& c : cases) {
        const std::string path = File("dated.csv");
        {
            // The handle is opened without sharing, so the block must end and close it before
            // `ApplyFileRecords` opens the same file.
            platform::FileHandle h;
            ASSERT_EQ(h.Open(path, platform::GENERIC_WRITE, 0, platform::OPEN_EXISTING), 0u);
            const platform::FILETIME t = platform::FileTimeFromTimeT(c.written);
            // Sets just the last write time; the null arguments leave creation and access times
            // alone.
            ASSERT_EQ(h.SetFileTime(nullptr, nullptr, &t), 0u);
        }
        cSCANVALUES values;
        ApplyFileRecords({first.Record(), last.Record()}, path, values, Sink());
        EXPECT_EQ(values["From"], cSCANVALUE(SCAN_DATABASE, c.from));
        EXPECT_EQ(values["To"], cSCANVALUE(SCAN_DATE, c.to));
    }
    cSCANVALUES values;
    // A file that can't be opened has no time to work from, so no date is stored and the failure
    // is logged with error 2, file not found.
    ApplyFileRecords({first.Record()}, scratch_ / "missing.csv", values, Sink());
    EXPECT_EQ(values.count("From"), 0u);
    EXPECT_EQ(LogCount("L: open " + scratch_ / "missing.csv" + " error 2"), 1);
}

} // namespace
