// The parser object: its shared patterns, the move of a document into a
// subfolder, and where its hand-off sets go.
#include "support/parse/parseload.h"

#include "platform/base/text.h"
#include "support/parse/tests/parse_testutil.h"

#include <gtest/gtest.h>

using platform::G;

namespace {

TEST_F(ParserTest, PatternsCompileOnceOnFirstUse)
{
    auto p = Parser();
    // The five pattern fields of a new parser are null until their getters are called.
    EXPECT_FALSE(p->ReSignatureTail || p->ReDateTime || p->ReTime || p->ReSignatureLine || p->ReDate);
    ASSERT_TRUE(p->GetTimeRe());
    const cREGEX* compiled = p->ReTime.get();
    ASSERT_TRUE(p->GetTimeRe());
    // The same address after the second call shows that the getter kept its object instead of
    // compiling again.
    EXPECT_EQ(p->ReTime.get(), compiled);
    EXPECT_FALSE(p->ReDate);
}

// The pattern field indexes the array in the Match test below, so its numbers and the order of
// that array have to change together.
struct PatternCase {
    const char* name;
    int pattern; // 0 tail, 1 line, 2 time, 3 date and time, 4 date
    std::string subject;
    bool matches;
};

class Patterns : public ParserTest, public ::testing::WithParamInterface<PatternCase> {};

TEST_P(Patterns, Match)
{
    const PatternCase& c = GetParam();
    auto p = Parser();
    // The getters run before the array is built, because get() on a field gives null until its
    // pattern has been compiled.
    ASSERT_TRUE(p->GetSignatureTailRe() && p->GetSignatureLineRe() && p->GetTimeRe() && p->GetDateTimeRe() &&
                p->GetDateRe());
    cREGEX* re[] = {p->ReSignatureTail.get(), p->ReSignatureLine.get(), p->ReTime.get(), p->ReDateTime.get(),
                    p->ReDate.get()};
    EXPECT_EQ(re[c.pattern]->Match(c.subject) > 0, c.matches) << c.name;
}

const std::string kHex = "0123456789ABCDEF0123456789ABCDEF01234567";

// Near misses stand beside their matches. In the first line case a blank splits the ten-digit
// group 2403051030 into 24030510 and 30, so it fails, while the same characters run together
// match. The short serial has two letters before its eight digits instead of three. The date with
// time wants a two-digit year; the date alone takes four digits, but not a month without its
// leading zero.
INSTANTIATE_TEST_SUITE_P(
    Table, Patterns,
    ::testing::Values(
        PatternCase{"tail with single blanks", 0, "x 0001 00000012 2403051030 ABC12345678 y", true},
        PatternCase{"tail with two blanks", 0, "0001  00000012 2403051030 ABC12345678", false},
        PatternCase{"tail with a short serial", 0, "0001 00000012 2403051030 AB12345678", false},
        PatternCase{"line without blanks", 1, kHex + "00010000001224030510 30ABC12345678", false},
        PatternCase{"line run together", 1, kHex + "0001000000122403051030ABC12345678", true},
        PatternCase{"line with several blanks", 1, kHex + "   0001  00000012 2403051030    ABC12345678", true},
        PatternCase{"line with small hex digits", 1, "0123456789abcdef0123456789abcdef01234567 0001 00000012 2403051030 ABC12345678", false},
        PatternCase{"time inside a line", 2, "Printed 12:30:45 by", true},
        PatternCase{"time without seconds", 2, "12:30", false},
        PatternCase{"short date and time", 3, "3/7/24 9:05", true},
        PatternCase{"date, two blanks, time", 3, "03/07/24  09:05", true},
        PatternCase{"four-digit year", 3, "03/07/2024 09:05", false},
        PatternCase{"date with a long year", 4, "x 5/03/2024 y", true},
        PatternCase{"date with a one-digit month", 4, "5/3/2024", false}),
    CaseName());

TEST_F(ParserTest, APatternThatDoesNotCompileIsLoggedEachTime)
{
    auto p = Parser();
    EXPECT_FALSE(p->CompileRe("[0-9"));
    EXPECT_FALSE(p->CompileRe("[0-9"));
    // The expression has four characters, so offset 4 is its end, where the closing bracket is
    // missed. Two failed calls give two lines: this message has no once-only guard.
    EXPECT_EQ(LogCount("PCRE compilation failed at expression offset 4: missing terminating ] for character class"),
              2);
}

TEST_F(ParserTest, MoveIntoAMissingSubfolder)
{
    const std::string file = Parse() + "/a.pdf";
    WriteFileText(file, "new");
    EXPECT_TRUE(Parser()->MoveToSubfolder(file, "unknown"));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(ReadFileText(Parse() + "/unknown/a.pdf"), "new");
}

// A document set aside earlier under the same name stays for the people who
// look into the folder; the newcomer gets a free name.
TEST_F(ParserTest, MoveToSubfolderKeepsAnEarlierDocumentOfTheSameName)
{
    std::filesystem::create_directories(Parse() + "/unknown");
    WriteFileText(Parse() + "/unknown/a.pdf", "old");
    WriteFileText(Parse() + "/unknown/a (2).pdf", "older");
    WriteFileText(Parse() + "/a.pdf", "new");
    EXPECT_TRUE(Parser()->MoveToSubfolder(Parse() + "/a.pdf", "unknown"));
    // With a.pdf and a (2).pdf taken, the count goes on to 3. A blank sorts before a dot, which
    // puts the numbered names ahead of a.pdf in this list.
    EXPECT_EQ(FilesIn(Parse() + "/unknown"), (std::vector<std::string>{"a (2).pdf", "a (3).pdf", "a.pdf"}));
    EXPECT_EQ(ReadFileText(Parse() + "/unknown/a.pdf"), "old");
    EXPECT_EQ(ReadFileText(Parse() + "/unknown/a (3).pdf"), "new");
}

TEST_F(ParserTest, AFailedMoveLeavesTheFileAndLogs)
{
    // A file where the subfolder should be: neither folder nor move can be made.
    WriteFileText(Parse() + "/unknown", "in the way");
    const std::string file = Parse() + "/a.pdf";
    WriteFileText(file, "doc");
    EXPECT_FALSE(Parser()->MoveToSubfolder(file, "unknown"));
    EXPECT_EQ(ReadFileText(file), "doc");
    EXPECT_EQ(LogCount("MoveFileEx(" + file + ") into " + Parse() + "/unknown error "), 1);
}

TEST(FreeName, NamesWithoutAndWithExtension)
{
    ScratchFolder scratch;
    WriteFileText(scratch / "README", "");
    WriteFileText(scratch / ".hidden", "");
    WriteFileText(scratch / "a.b.pdf", "");
    // A free name comes back as it is. Otherwise the number goes before the last extension, so
    // a.b.pdf becomes a.b (2).pdf; a name without a dot, or with its one dot in front, gets the
    // number at the end.
    EXPECT_EQ(FreeFileName(scratch.Path(), "new.pdf"), "new.pdf");
    EXPECT_EQ(FreeFileName(scratch.Path(), "README"), "README (2)");
    EXPECT_EQ(FreeFileName(scratch.Path(), ".hidden"), ".hidden (2)");
    EXPECT_EQ(FreeFileName(scratch.Path(), "a.b.pdf"), "a.b (2).pdf");
}

TEST_F(ParserTest, HandOffPlaces)
{
    cHANDOFFPLACE place;
    ASSERT_TRUE(Parser()->HandOffPlace(place, "L"));
    EXPECT_EQ(place.TextName(57), HandOff() + "/!orvik_0000000057_0.dbt");
    EXPECT_EQ(place.PropertiesName(57), HandOff() + "/!orvik_0000000057_0.dbi");
    EXPECT_EQ(place.CopyName(57, ".csv"), HandOff() + "/!orvik_0000000057_0.csv");

    // Without a definition the names go to the scan model folder with the number unpadded, and the
    // copy asked for as .pdf ends in .img.
    ASSERT_TRUE(Parser(-1)->HandOffPlace(place, "L"));
    EXPECT_EQ(place.TextName(57), ScanMeta() + "/57.txt");
    EXPECT_EQ(place.PropertiesName(57), ScanMeta() + "/57.dbi");
    EXPECT_EQ(place.CopyName(57, ".pdf"), ScanMeta() + "/57.img");
}

// The parse folder meets a document of a definition without database at
// every pass: one line says so, not one a pass.
TEST_F(ParserTest, AMissingDatabasePreferenceIsLoggedOnce)
{
    Settings([](cSETTINGS& s) { s.Maps[0].TxtDbPref = 44; });
    cHANDOFFPLACE place;
    // A new parser is made at each pass, so what has been logged must be remembered outside the
    // parser object.
    for (int pass = 0; pass < 3; ++pass)
        EXPECT_FALSE(Parser(0)->HandOffPlace(place, "L"));
    EXPECT_FALSE(Parser(1)->HandOffPlace(place, "L"));
    EXPECT_FALSE(Parser(9)->HandOffPlace(place, "L"));
    EXPECT_EQ(LogCount("L: TXT database preference not set or not found: 44"), 1);
    // Definition 1 still has its default preference and index 9 lies past the three definitions;
    // both are logged as -1. Two lines show that the once-only rule does not go by the preference
    // number alone.
    EXPECT_EQ(LogCount("L: TXT database preference not set or not found: -1"), 2);
}

} // namespace
