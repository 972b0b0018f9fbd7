/*
 * Checks how lines of decimal byte values become escape-sequence rules of three kinds: plain
 * sequences, sequences with a fixed number of parameter bytes, and sequences with a variable part.
 * Single lines and sort orders are tested on strings through ParseEscText, whole files through
 * cTRANSINFO, whose lists must survive a failed load and be replaced by a successful one.
 * cESCFILE, which keeps the rules of a file between calls, is led through a chain of changes to
 * one file while its load counter is watched. SplitTokens is tested by itself at the end.
 */
#include "support/decode/escrulesfile.h"
#include "support/decode/transinfo.h"

#include "decode_testutil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using decodetest::Bytes;
using decodetest::Hex;

namespace {

// Holds the three output lists of one parse, so that each test starts with empty ones.
struct Lists {
    std::vector<std::string> plain;
    std::vector<EscPrm> fixed;
    std::vector<EscPrm> variable;

    // The result tells whether the text held at least one usable rule.
    bool Parse(const std::string& text) { return ParseEscText(text, plain, fixed, variable); }
};

// --- One line at a time ---------------------------------------------------------

enum Kind { DROPPED, PLAIN, FIXED, VARIABLE };

// The fields prm and len_byte are fillers where the kind has no use for them: prm is compared for
// FIXED and VARIABLE, len_byte for VARIABLE alone.
struct LineCase {
    const char* line;
    Kind kind;
    std::string seq;
    int prm;
    bool len_byte;
};

class EscLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(EscLine, Reads)
{
    const LineCase& c = GetParam();
    Lists l;
    // The line end is added here, so even the empty case is a complete line, and the CR must not
    // stick to the last token.
    const bool any = l.Parse(std::string(c.line) + "\r\n");
    EXPECT_EQ(any, c.kind != DROPPED) << c.line;
    switch (c.kind) {
    case DROPPED:
        break;
    case PLAIN:
        ASSERT_EQ(l.plain.size(), 1u) << c.line;
        EXPECT_EQ(Hex(l.plain[0]), Hex(c.seq)) << c.line;
        break;
    case FIXED:
    case VARIABLE: {
        const auto& list = c.kind == FIXED ? l.fixed : l.variable;
        ASSERT_EQ(list.size(), 1u) << c.line;
        EXPECT_EQ(Hex(list[0].Seq), Hex(c.seq)) << c.line;
        EXPECT_EQ(list[0].Prm, c.prm) << c.line;
        if (c.kind == VARIABLE) {
            EXPECT_EQ(list[0].LenByte, c.len_byte) << c.line;
        }
        break;
    }
    }
    // The sum over all three lists catches a rule that was also filed under a second kind, and a
    // dropped line that left something behind.
    EXPECT_EQ(l.plain.size() + l.fixed.size() + l.variable.size(), c.kind == DROPPED ? 0u : 1u) << c.line;
}

// Numbers are decimal bytes from 0 to 255, and one bad token among them drops the whole line. A
// marker ends the sequence and what follows is ignored: "27 ?2 99 foo" is the byte 27 with 2
// parameter bytes. The mark ? makes a fixed rule, # and @ a variable one, with LenByte true for @.
// The number after a marker must be at least 1 but may exceed 255, as in #300. Blanks and tabs
// separate tokens, a vertical tab does not.
INSTANTIATE_TEST_SUITE_P(
    Table, EscLine,
    ::testing::Values(LineCase{"27 64", PLAIN, Bytes({27, 64}), 0, true},
                      LineCase{"27 40 ?3", FIXED, Bytes({27, 40}), 3, true},
                      LineCase{"27 38 #13", VARIABLE, Bytes({27, 38}), 13, false},
                      LineCase{"27 71 @1", VARIABLE, Bytes({27, 71}), 1, true},
                      LineCase{"27 ?2 99 foo", FIXED, Bytes({27}), 2, true},
                      LineCase{" \t 27 \t  64 \t", PLAIN, Bytes({27, 64}), 0, true},
                      LineCase{"0 255", PLAIN, Bytes({0, 255}), 0, true},
                      LineCase{"?5", FIXED, "", 5, true},
                      LineCase{"#300", VARIABLE, "", 300, false},
                      LineCase{"27 x 64", DROPPED, "", 0, true},
                      LineCase{"27 256", DROPPED, "", 0, true},
                      LineCase{"-1", DROPPED, "", 0, true},
                      LineCase{"?0", DROPPED, "", 0, true},
                      LineCase{"?", DROPPED, "", 0, true},
                      LineCase{"#0", DROPPED, "", 0, true},
                      LineCase{"@-2", DROPPED, "", 0, true},
                      LineCase{"27 ?x", DROPPED, "", 0, true},
                      LineCase{"Reset 27 64", DROPPED, "", 0, true},
                      LineCase{"27 64 reset", DROPPED, "", 0, true},
                      LineCase{"27\x0B" "64", DROPPED, "", 0, true},
                      LineCase{"", DROPPED, "", 0, true},
                      LineCase{"   \t  ", DROPPED, "", 0, true}),
    [](const auto& info) { return "line" + std::to_string(info.index); });

// --- Whole files -------------------------------------------------------------------

TEST(EscFile, ReadsTheDefinitionFileInOrder)
{
    cTRANSINFO t;
    ASSERT_TRUE(t.LoadEscFile(decodetest::DataFile("generic.esc")));

    // Plain sequences longest first; the long line came in two pieces, the
    // number 123 cut into 12 and 3 at the seam.
    std::vector<std::string> two, one;
    // Sorted into groups by length, because the order among sequences of equal length is not
    // checked here.
    for (const auto& s : t.Plain)
        (s.size() == 2 ? two : one).push_back(Hex(s));
    ASSERT_EQ(t.Plain.size(), 9u);
    // Seven two-byte entries in front leave the last two places of the nine to the one-byte
    // sequences.
    for (std::size_t i = 0; i < 7; ++i)
        EXPECT_EQ(t.Plain[i].size(), 2u);
    // The last two entries come from the cut number: 12 is 0C and ends the sequence 1B 0C, while 3
    // starts the next one, 03 0A.
    EXPECT_THAT(two, ::testing::UnorderedElementsAre("1B 40", "1B 45", "1B 46", "1B 47", "1B 48", "1B 0C", "03 0A"));
    EXPECT_THAT(one, ::testing::UnorderedElementsAre("0F", "12"));

    ASSERT_EQ(t.Fixed.size(), 5u);
    EXPECT_EQ(Hex(t.Fixed[0].Seq), "1B 2A");
    EXPECT_EQ(t.Fixed[0].Prm, 3);
    EXPECT_EQ(Hex(t.Fixed[1].Seq), "1B 4D");
    EXPECT_EQ(t.Fixed[1].Prm, 2);
    // Fixed rules are ordered by sequence length plus parameter count, longest first: 2 + 3 = 5,
    // then 2 + 2 = 4, then three rules with a total of 3. How those three are ordered among
    // themselves is left open.
    for (std::size_t i = 2; i < 5; ++i)
        EXPECT_EQ(t.Fixed[i].Seq.size() + static_cast<std::size_t>(t.Fixed[i].Prm), 3u);

    ASSERT_EQ(t.Variable.size(), 2u);
    EXPECT_EQ(Hex(t.Variable[0].Seq), "1B 28 73");
    EXPECT_EQ(t.Variable[0].Prm, 88);
    EXPECT_FALSE(t.Variable[0].LenByte);
    EXPECT_EQ(Hex(t.Variable[1].Seq), "1B 47");
    EXPECT_EQ(t.Variable[1].Prm, 1);
    EXPECT_TRUE(t.Variable[1].LenByte);
}

TEST(EscFile, EachLineTakesItsRuleKindFromItself)
{
    Lists l;
    // The # line comes first, so a parser that carried its LenByte of false over to the @ lines
    // would not reach the count of two.
    ASSERT_TRUE(l.Parse("27 38 #13\n27 71 @1\n27 72 @2\n"));
    ASSERT_EQ(l.variable.size(), 3u);
    int len_byte = 0;
    for (const auto& e : l.variable)
        len_byte += e.LenByte ? 1 : 0;
    EXPECT_EQ(len_byte, 2);
}

TEST(EscFile, SortOrders)
{
    Lists l;
    // The plain lines have lengths 1, 3 and 2, so neither the file order nor its reverse would
    // pass for the sorted one.
    ASSERT_TRUE(l.Parse("27\n27 1 2\n27 1\n27 1 2 3 ?1\n27 1 ?5\n"));
    ASSERT_EQ(l.plain.size(), 3u);
    EXPECT_EQ(l.plain[0].size(), 3u);
    EXPECT_EQ(l.plain[1].size(), 2u);
    EXPECT_EQ(l.plain[2].size(), 1u);
    // A 2-byte sequence with 5 parameter bytes comes before a 4-byte one
    // with 1.
    ASSERT_EQ(l.fixed.size(), 2u);
    // The totals decide: 2 + 5 = 7 bytes against 4 + 1 = 5.
    EXPECT_EQ(l.fixed[0].Seq.size(), 2u);
    EXPECT_EQ(l.fixed[1].Seq.size(), 4u);
    EXPECT_EQ(l.variable.size(), 0u);
}

TEST(EscFile, DuplicatesStay)
{
    Lists l;
    ASSERT_TRUE(l.Parse("27 69\n27 69\n"));
    EXPECT_EQ(l.plain.size(), 2u);
}

TEST(EscFile, LineEndsLfOrCrLfAlike)
{
    Lists a, b;
    ASSERT_TRUE(a.Parse("27 64\n27 40 ?3\n"));
    // If the CR stayed on the line, the last tokens would be "64\r" and "?3\r" instead of a number
    // and a marker.
    ASSERT_TRUE(b.Parse("27 64\r\n27 40 ?3\r\n"));
    EXPECT_EQ(a.plain, b.plain);
    EXPECT_EQ(a.fixed.size(), b.fixed.size());
}

TEST(EscFile, NothingUsableKeepsTheListsAsTheyWere)
{
    const std::vector<std::string> paths = {"", decodetest::DataFile("missing.esc"),
                                            decodetest::DataFile("comments.esc"), decodetest::DataFile("")};
    for (const auto& path : paths) {
        cTRANSINFO t;
        // Each list is filled beforehand, so a load that cleared them before finding out that the
        // file has no rules would be noticed.
        t.Plain = {"keep"};
        t.Fixed = {EscPrm{"f", 1, true}};
        t.Variable = {EscPrm{"v", 2, false}};
        EXPECT_FALSE(t.LoadEscFile(path)) << path;
        EXPECT_EQ(t.Plain, std::vector<std::string>{"keep"}) << path;
        ASSERT_EQ(t.Fixed.size(), 1u);
        ASSERT_EQ(t.Variable.size(), 1u);
        EXPECT_EQ(t.Variable[0].Seq, "v");
    }
    decodetest::Scratch scratch;
    WriteFileText(scratch / "empty.esc", "");
    cTRANSINFO t;
    EXPECT_FALSE(t.LoadEscFile(scratch / "empty.esc"));
}

TEST(EscFile, ASuccessReplacesTheLists)
{
    cTRANSINFO t;
    t.Plain = {"old"};
    ASSERT_TRUE(t.LoadEscFile(decodetest::DataFile("generic.esc")));
    // The new rules must take the place of the old ones, not be added to them.
    for (const auto& s : t.Plain)
        EXPECT_NE(s, "old");
}

TEST(EscFile, NewEntryDefaults)
{
    EscPrm e;
    EXPECT_TRUE(e.Seq.empty());
    EXPECT_EQ(e.Prm, 0);
    // LenByte starts as true, so a # rule has to clear it explicitly.
    EXPECT_TRUE(e.LenByte);
    cTRANSINFO t;
    EXPECT_TRUE(t.Plain.empty() && t.Fixed.empty() && t.Variable.empty());
}

// --- Rules kept for the files stripped one after the other --------------------------

// The rules of a definition file are read and indexed once while the file
// stays as it is, and again as soon as it is edited, put in its place by
// another file, removed or brought back; a file without rules is never
// kept.
TEST(EscRulesFile, KeptWhileTheFileStaysAndReadAgainWhenItChanges)
{
    decodetest::Scratch scratch;
    const std::string path = scratch / "site.esc";
    auto plain = [](const std::shared_ptr<const cESCRULES>& rules) {
        return rules ? rules->Plain() : std::vector<std::string>{"<none>"};
    };
    cESCFILE escapes;
    WriteFileText(path, "27 64\r\n");
    const auto first = escapes.Rules(path);
    EXPECT_EQ(plain(first), std::vector<std::string>{"\x1b@"});
    // Comparing shared pointers compares addresses, so equality means the same kept object and not
    // just equal rules.
    EXPECT_EQ(escapes.Rules(path), first);
    EXPECT_EQ(escapes.Rules(path), first);
    EXPECT_EQ(escapes.Loads(), 1);

    struct Step {
        const char* what;
        std::function<void()> change;
        std::vector<std::string> plain;
    };
    // Moves the file's time forward from its present value. Two quick writes of the same length
    // could otherwise carry the same size and time and look like an unchanged file.
    const auto later = [&](int seconds) {
        std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(seconds));
    };
    // The order matters, since each step starts from the file the previous one left. The second
    // and third keep the length of 27 69, so the size cannot reveal the change. The third shifts
    // by 20 seconds because the file it replaces was already 10 seconds ahead.
    const Step steps[] = {
        {"edited, longer", [&] { WriteFileText(path, "27 64\r\n27 69\r\n"); }, {"\x1b@", "\x1b" "E"}},
        {"edited, as long, written later",
         [&] {
             WriteFileText(path, "27 64\r\n27 70\r\n");
             later(10);
         },
         {"\x1b@", "\x1b" "F"}},
        {"another file put in its place, as long, written later",
         [&] {
             WriteFileText(scratch / "new.esc", "27 64\r\n27 71\r\n");
             std::filesystem::rename(scratch / "new.esc", path);
             later(20);
         },
         {"\x1b@", "\x1b" "G"}},
        {"removed", [&] { std::filesystem::remove(path); }, {"<none>"}},
        {"back, without rules", [&] { WriteFileText(path, "only words\r\n"); }, {"<none>"}},
        {"rules again", [&] { WriteFileText(path, "15\r\n"); }, {"\x0f"}},
    };
    int loads = escapes.Loads();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        const auto rules = escapes.Rules(path);
        EXPECT_EQ(plain(rules), step.plain);
        if (rules) {
            // One more load than at the previous step that had rules. The two steps without rules
            // in between must not have raised the counter, or "rules again" would fail here.
            EXPECT_EQ(escapes.Loads(), ++loads);
            EXPECT_EQ(escapes.Rules(path), rules) << "kept until the next change";
            EXPECT_EQ(escapes.Loads(), loads);
        }
    }
    // Another file asked for is another file's rules.
    WriteFileText(scratch / "other.esc", "18\r\n");
    // The number 18 is 12 in hexadecimal. The rules kept for site.esc must not be returned for a
    // different path.
    EXPECT_EQ(plain(escapes.Rules(scratch / "other.esc")), std::vector<std::string>{"\x12"});
    EXPECT_EQ(plain(escapes.Rules("")), std::vector<std::string>{"<none>"});
}

// --- Token splitting ---------------------------------------------------------------

struct SplitCase {
    std::string text;
    std::string delimiters;
    // 0 means no limit. A positive number caps the tokens, and the last one takes the rest of the
    // text as it is; -1 gives the same result as 1.
    int max;
    std::vector<std::string> expected;
};

class Split : public ::testing::TestWithParam<SplitCase> {};

TEST_P(Split, Tokens)
{
    const SplitCase& c = GetParam();
    // The old entry must be gone afterwards, even when the text yields no token at all.
    std::vector<std::string> tokens{"left over"};
    SplitTokens(c.text, c.delimiters, tokens, c.max);
    EXPECT_EQ(tokens, c.expected) << "[" << c.text << "] max " << c.max;
}

// Runs of delimiters count as one and give no empty tokens. With a limit of 2, "  a  b c " loses
// its leading blanks, gives "a", skips the blanks before b and returns "b c " with its trailing
// blank. Without delimiters the text stays one token.
INSTANTIATE_TEST_SUITE_P(
    Table, Split,
    ::testing::Values(SplitCase{"  a  b c ", " ", 0, {"a", "b", "c"}},
                      SplitCase{"  a  b c ", " ", 2, {"a", "b c "}},
                      SplitCase{"  a  b c ", " ", 1, {"a  b c "}},
                      SplitCase{"  a  b c ", " ", -1, {"a  b c "}},
                      SplitCase{"a,b;;c", ",;", 0, {"a", "b", "c"}},
                      SplitCase{"a\tb\r\nc", " \t\r\n", 0, {"a", "b", "c"}},
                      SplitCase{"abc", " ", 5, {"abc"}},
                      SplitCase{"", " ", 0, {}},
                      SplitCase{"   ", " ", 0, {}},
                      SplitCase{"a b", "", 0, {"a b"}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

} // namespace
