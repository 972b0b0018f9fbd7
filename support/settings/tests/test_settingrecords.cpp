// The records the settings readers fill: what they derive from their
// stored forms.
#include "platform/base/text.h"
#include "support/settings/batchdata.h"
#include "support/settings/einvfield.h"
#include "support/settings/ifkeymap.h"

#include <gtest/gtest.h>

#include <algorithm>

using platform::G;

// Builds settings records from literals and checks what their constructors and helper functions
// derive from them: defaults, key order, copy names, raw or formatted handling, byte lists and the
// one-character codes of e-invoice methods. Where many inputs matter, a table of cases runs
// through one function, so a new case is one more row. The e-invoice tests convert code to methods
// and methods back to code, which ties the two directions together: a change to one has to be
// matched in the other.
TEST(Definitions, ConstructedDefaults)
{
    cIFKEYMAP map(7);
    EXPECT_EQ(map.Alias, "New Id 7");
    EXPECT_EQ(map.Id, 7);
    EXPECT_EQ(map.PageSeparator, 12);
    EXPECT_EQ(map.LinesPerPage, 66);
    EXPECT_EQ(map.TxtDbPref, -1);
    EXPECT_TRUE(map.Actions.empty());
    EXPECT_EQ(cIFKEYMAP(-3).Alias, "New Id -3");

    cPRACTION action("cp4");
    EXPECT_EQ(action.Aname, "cp4");
    EXPECT_EQ(action.MakeEinvCopy, "0;0;Master");
    EXPECT_EQ(action.PrnTimeout, 10000);
    EXPECT_EQ(action.PrintDpi, 300);
    EXPECT_EQ(action.PageSize, 9);
    EXPECT_EQ(action.PaperSource, 7);
    EXPECT_EQ(action.Copies, 1);
    EXPECT_TRUE(action.OpaqueText);
    EXPECT_EQ(action.RawTextInfo.Kind, cRAWTEXTINFO::Formatted);
}

TEST(Definitions, OrderOfDefinitionAndActionKeys)
{
    // Text order would give "1", "10", "2"; the expected order goes by number, with the key that
    // is no number in front.
    std::vector<std::string> maps = {"10", "2", "word", "1"};
    std::stable_sort(maps.begin(), maps.end(), CompareMapKeys);
    EXPECT_EQ(maps, (std::vector<std::string>{"word", "1", "2", "10"}));

    // The number behind the two letters decides, so "cp2" comes before "cp10". The stable sort
    // keeps the input order of keys that compare equal, and "master" already stands before "x" in
    // the input.
    std::vector<std::string> actions = {"cp10", "cp2", "master", "x", "cp1"};
    std::stable_sort(actions.begin(), actions.end(), CompareActionKeys);
    // "x" is too short for a number and counts as 0.
    EXPECT_EQ(actions, (std::vector<std::string>{"master", "x", "cp1", "cp2", "cp10"}));

    // The index counts from 0 and the shown number from 1, so index 2 is "Copy #3"; the first two
    // positions have names without a number.
    const char* names[] = {"Master", "Copy", "Copy #3", "Copy #4"};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(ActionPositionName(i), names[i]);
}

TEST(Definitions, TakesRawData)
{
    struct Case {
        const char* server;
        const char16_t* printer;
        const char* raw_text;
        bool raw;
    };
    // With neither server nor printer the action is raw although its text setting is "No". In the
    // rows that have one of them the text setting decides: "No" and "YES" mean formatted, "RAW"
    // and "PCL" raw.
    const Case cases[] = {
        {"", u"", "No", true},             // neither forwarded nor printed
        {"", u"HP", "No", false},          // printed, formatted
        {"10.0.0.1", u"", "YES;1;2;3", false},
        {"", u"HP", "RAW", true},
        {"10.0.0.1", u"HP", "PCL;1;x;0;0", true},
    };
    for (const Case& c : cases) {
        cPRACTION a("Master");
        a.ServerIp = c.server;
        a.Printer = c.printer;
        a.RawTextInfo = cRAWTEXTINFO(c.raw_text);
        EXPECT_EQ(TakesRawData(a), c.raw) << c.server << " " << c.raw_text;
    }
}

TEST(Definitions, GetCopyName)
{
    const std::map<std::int32_t, std::string> groups = {{1, G("Λογιστήριο")}, {0, "Main"}};
    EXPECT_EQ(GetCopyName(groups, 1), G("Λογιστήριο"));
    EXPECT_EQ(GetCopyName(groups, 0), "Main");
    // A made-up name appears only when the map lacks the id: 0 was "Main" above and is
    // "Mainstream" here, while the missing ids 2 and -1 are put into the text as they are.
    EXPECT_EQ(GetCopyName({}, 0), "Mainstream");
    EXPECT_EQ(GetCopyName(groups, 2), "Additional copy #2");
    EXPECT_EQ(GetCopyName(groups, -1), "Additional copy #-1");
}

TEST(BatchRules, FindTextToBytes)
{
    struct Case {
        const char* text;
        // A std::string rather than a char pointer, because the row "0 255" expects a zero byte,
        // which would end a C string; that row passes its length of 2 for the same reason.
        std::string bytes;
    };
    // The text holds decimal byte values with any mix of spaces, tabs and line ends around them:
    // 27 is 0x1b and 69 is 0x45. One part that is no number from 0 to 255 empties the whole
    // result, so the good 27 in "27 300" is lost too.
    const Case cases[] = {
        {"27 69", "\x1b\x45"},
        {"27  69", "\x1b\x45"},
        {"27\r\n69", "\x1b\x45"},
        {"\t27\t69 ", "\x1b\x45"},
        {"0 255", std::string("\0\xff", 2)},
        {"27 300", ""},
        {"27 E", ""},
        {"27 -1", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindTextToBytes(c.text), c.bytes) << "'" << c.text << "'";
}

TEST(EinvoiceMapping, MethodsFromCode)
{
    struct Case {
        const char* code;
        std::map<std::uint32_t, std::int32_t> methods;
    };
    // The place in the code is the action and the character its method. In "N0X2" action 0 gets
    // -1, action 1 gets 0, X leaves action 2 out of the map and action 3 gets 2. The A of "1A"
    // reads as 0, and the digit 9 is kept although the named methods end at 5.
    const Case cases[] = {
        {"N0X2", {{0, -1}, {1, 0}, {3, 2}}},
        {"", {}},
        {"1A", {{0, 1}, {1, 0}}},
        {"XXX5", {{3, 5}}},
        {"9n", {{0, 9}, {1, 0}}}, // only an upper-case N is the spooler
    };
    for (const Case& c : cases) {
        cEINVFIELD field("a@example.gr", c.code);
        EXPECT_EQ(field.Email, "a@example.gr");
        EXPECT_EQ(field.Methods, c.methods) << c.code;
    }
}

TEST(EinvoiceMapping, StoredCodeOfMethods)
{
    struct Case {
        std::map<std::uint32_t, std::int32_t> methods;
        const char* code;
    };
    // The code reaches up to the highest action in the map, with X for the gaps: actions 2 and 5
    // need six characters, "XX0XXN".
    const Case cases[] = {
        {{{2, 0}, {5, -1}}, "XX0XXN"},
        {{}, ""},
        {{{0, 5}, {1, 4}, {2, 3}, {3, 2}, {4, 1}}, "54321"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cEINVFIELD::MethodCode(c.methods), c.code);
        // What is stored reads back as it was.
        EXPECT_EQ(cEINVFIELD("x", c.code).Methods, c.methods) << c.code;
    }
}

TEST(EinvoiceMapping, StoredCodeOfOldSpoolerBits)
{
    // Each set bit is one action sent to the spooler: 5 is binary 101, so actions 0 and 2 get N
    // and action 1 the X between them.
    EXPECT_EQ(cEINVFIELD::MethodCodeOfApGroup(5), "NXN");
    EXPECT_EQ(cEINVFIELD::MethodCodeOfApGroup(0), "");
    EXPECT_EQ(cEINVFIELD::MethodCodeOfApGroup(1 << 30), std::string(30, 'X') + "N");
    // Bit 31 (a negative number) lies beyond group 30 and is dropped.
    EXPECT_EQ(cEINVFIELD::MethodCodeOfApGroup(-2147483647 - 1), "");
}

TEST(EinvoiceMapping, MethodNamesBothWays)
{
    // The list starts with method -1, so the name of method m lies at index m + 1.
    const char* names[] = {"LevySpooler", "HIGH (Email)", "Low (EINV)", "Single files",
                           "S/F Original filename", "Low (ZIP)", "WEB High"};
    for (std::int32_t m = -1; m <= 5; ++m) {
        EXPECT_STREQ(EinvMethodName(m), names[m + 1]);
        std::int32_t back = 99;
        EXPECT_TRUE(EinvMethodOf(names[m + 1], back));
        EXPECT_EQ(back, m);
    }
    EXPECT_STREQ(EinvMethodName(6), "");
    // A name that is not found, here for its letter case or for being empty, must leave the output
    // untouched; the 99 would show a write.
    std::int32_t none = 99;
    EXPECT_FALSE(EinvMethodOf("levyspooler", none));
    EXPECT_FALSE(EinvMethodOf("", none));
    EXPECT_EQ(none, 99);
}

TEST(EinvoiceMapping, FlagAndAdditionalCode)
{
    EXPECT_EQ(cEINVFIELD("x", true).Methods, (std::map<std::uint32_t, std::int32_t>{{0, -1}}));
    EXPECT_TRUE(cEINVFIELD("x", false).Methods.empty());

    // The flag gives action 0 the spooler; the X of "XN" then takes that entry away and the N adds
    // action 1.
    cEINVFIELD field("x", true);
    cEINVFIELD::ApplyAdditional(field, "XN");
    EXPECT_EQ(field.Methods, (std::map<std::uint32_t, std::int32_t>{{1, -1}}));

    // Actions past the code keep their methods.
    cEINVFIELD wide("x", std::string("1234"));
    // Only action 0 is covered by the code, so its method 1 turns into -1 while 2, 3 and 4 stay.
    cEINVFIELD::ApplyAdditional(wide, "N");
    EXPECT_EQ(wide.Methods, (std::map<std::uint32_t, std::int32_t>{{0, -1}, {1, 2}, {2, 3}, {3, 4}}));
}
