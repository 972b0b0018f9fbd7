// "Raw text setup": the result text of each choice, and the dialog filled
// from a row's text as the print action page opens it.
#include "control/printactions/rawtext/rawtextsetup.h"

#include <gtest/gtest.h>

namespace {

using C = cRAWTEXTSETUP::cCHOICE;

TEST(RawTextSetup, ResultOfEachChoice)
{
    // Each row sets every field, including those its choice must ignore, so a value leaking into
    // the wrong result would be seen.
    const struct {
        const char* what;
        C choice;
        const char *left, *top, *distance, *next, *pcl_left, *pcl_top;
        int source;
        const char* result;
    } cases[] = {
        {"formatted, whatever the fields hold", C::Formatted, "5", "6", "7", "X", "1", "2", 0, "No"},
        {"clear text", C::ClearText, "50", "30", "", "", "", "", 0, "YES;50;30;0"},
        {"clear text, words read as 0", C::ClearText, "abc", " 12", "4", "", "", "", 0, "YES;0;12;4"},
        {"raw data", C::RawData, "50", "30", "1", "", "", "", 0, "RAW"},
        {"PCL raw", C::PclRaw, "", "", "", "A7", "5", "8", 0, "PCL;0;A7;5;8"},
        {"PCL raw, no source selected", C::PclRaw, "", "", "", "9", "", "x", -1, "PCL;-1;9;0;0"},
    };
    for (const auto& c : cases) {
        // Names the failing row, as all cases share the same two checks.
        SCOPED_TRACE(c.what);
        cRAWTEXTSETUP s;
        s.Choice = c.choice;
        s.LeftMargin = c.left, s.TopMargin = c.top, s.LineDistance = c.distance;
        s.NextId = c.next, s.PclLeftMargin = c.pcl_left, s.PclTopMargin = c.pcl_top;
        s.PclSource = c.source;
        // Accept returns the text and also keeps it in Result; both are compared.
        EXPECT_EQ(s.Accept(), c.result);
        EXPECT_EQ(s.Result, c.result);
    }
}

TEST(RawTextSetup, NoChoiceKeepsThePreviousResult)
{
    cRAWTEXTSETUP s;
    s.Choice = C::RawData;
    // The first Accept stores "RAW"; without it the second would return the initial empty text.
    s.Accept();
    s.Choice = C::None;
    EXPECT_EQ(s.Accept(), "RAW");
}

TEST(RawTextSetup, FilledFromTheRow)
{
    cRAWTEXTSETUP s;
    s.Fill("PCL;0;7;10;20");
    EXPECT_EQ(s.Choice, C::PclRaw);
    // at() throws on an index outside the list, so a source of -1 could not pass unnoticed.
    EXPECT_EQ(s.PclSources.at(static_cast<std::size_t>(s.PclSource)), "DM100/1000");
    EXPECT_EQ(s.NextId, "7");
    EXPECT_EQ(s.PclLeftMargin, "10");
    EXPECT_EQ(s.PclTopMargin, "20");
    EXPECT_TRUE(s.ShowsPclGroup());
    EXPECT_FALSE(s.ShowsClearTextGroup());
    // Unchanged, it gives the row back.
    EXPECT_EQ(s.Accept(), "PCL;0;7;10;20");

    // The same object is filled again, so this also shows that the choice follows the new row and
    // not the earlier PCL one.
    s.Fill("YES;50;30;12");
    EXPECT_EQ(s.Choice, C::ClearText);
    EXPECT_EQ(s.LeftMargin, "50");
    EXPECT_EQ(s.LineDistance, "12");
    EXPECT_TRUE(s.ShowsClearTextGroup());
    EXPECT_EQ(s.Accept(), "YES;50;30;12");

    s.Fill("RAW");
    EXPECT_EQ(s.Choice, C::RawData);
    EXPECT_FALSE(s.ShowsClearTextGroup() || s.ShowsPclGroup());

    // The first part is compared whole and with its case: "yes" and "PCLX" match no known word and
    // fall back to formatted, as an empty row does.
    for (const char* other : {"No", "", "yes;1;2;3", "PCLX"}) {
        SCOPED_TRACE(other);
        s.Fill(other);
        EXPECT_EQ(s.Choice, C::Formatted);
        EXPECT_EQ(s.Accept(), "No");
    }

    // A source that is no number selects the first entry; one past the
    // list selects nothing.
    s.Fill("PCL;x;1;2;3");
    EXPECT_EQ(s.PclSource, 0);
    s.Fill("PCL;4;1;2;3");
    // The list has one entry, so position 4 is outside it and becomes -1.
    EXPECT_EQ(s.PclSource, -1);
}

} // namespace
