/*
 * Checks the table of paper codes as a whole (size, order, gaps) and then sample descriptions to
 * the exact blank, since leading and trailing blanks are part of the text.
 */
#include "support/forms/paper.h"

#include <gtest/gtest.h>

TEST(Paper, TableOfPaperCodes)
{
    const cPAPER papers;
    EXPECT_EQ(papers.size(), 111u);
    EXPECT_EQ(papers.begin()->first, 2);
    EXPECT_EQ(std::prev(papers.end())->first, 118);
    // Codes 2 to 118 make 117 numbers; the six gaps listed here between them leave the 111 entries
    // counted above. 0, 1 and 119 lie just outside the range.
    for (int absent : {0, 1, 48, 49, 59, 62, 67, 68, 119})
        EXPECT_EQ(papers.Find(absent), nullptr) << absent;
    int previous = 0;
    for (const auto& [code, description] : papers) {
        EXPECT_GT(code, previous);
        previous = code;
        EXPECT_EQ(description.back(), ' ') << code;
    }

    const struct {
        int code;
        const char* text;
    } telling[] = {
        {2, "Letter Small, 8 1/2- by 11-inches "},
        {5, "Legal, 8 1/2- by 14-inches "},
        {9, "A4 sheet, 210- by 297-millimeters "},
        {52, "Tabloid, 11.69 x 18-inches "},
        {53, "A4 sheet, 9.27 x 12.69 inches "},
        {57, "SuperA/A4 227 x 356 -millimeters "},
        {76, " A3 rotated sheet, 420- by 297-millimeters "},
        {69, " Double Japanese Postcard, 200- by 148-millimeters  "},
        {81, " Japanese Postcard Rotated, 148- by 100-millimeters  "},
        {82, " Double Japanese Postcard Rotated, 148- by 200-millimeters  "},
        {50, "Letter Extra 9 1/2 x 12 inches.  "},
        {75, "Letter Rotated 11 by 8 1/2 inches  "},
        {118, "Windows 2000/XP: DMPAPER_PENV_10_ROTATED "},
    };
    for (const auto& t : telling) {
        // Stops the test on a missing code, before the next line dereferences the result.
        ASSERT_NE(papers.Find(t.code), nullptr) << t.code;
        EXPECT_EQ(*papers.Find(t.code), t.text);
    }
    // Only the last two characters are compared here, whatever the rest of the description says.
    for (int two_blanks : {43, 50, 51, 56, 75, 107, 110, 113})
        EXPECT_EQ(papers.Find(two_blanks)->substr(papers.Find(two_blanks)->size() - 2), "  ") << two_blanks;
}
