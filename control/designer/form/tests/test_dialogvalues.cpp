/*
 * Pins down how the designer's dialogs turn stored settings into the texts of their edit fields
 * and back. The cases are mostly tables of input and expected result, with the weight on bad
 * input: texts that are no number, separators inside a value, counts below one. Where both
 * directions exist, a text is read, changed and written again, so that the two sides stay in step.
 */
#include "control/designer/form/dialogvalues.h"

#include "support/settings/records.h"

#include <gtest/gtest.h>

// A density that is not a number above 0 falls back to 10 characters or 6 lines per inch, and a
// margin that is no number to 0; a negative margin such as -4 is kept.
TEST(DialogValues, GridTextsReadBack)
{
    const struct {
        const char *cpi, *lpi, *left, *top;
        double want_cpi, want_lpi;
        int want_left, want_top;
    } cases[] = {
        {"10", "6", "0", "0", 10, 6, 0, 0},
        {"0", "-3", "x", "", 10, 6, 0, 0},
        {"word", "8", "25", "-4", 10, 8, 25, -4},
        {"12,5", "7.5", " 3", "2", 12.5, 7.5, 3, 2}, // a comma reads as in the form files
        {"17.142857", "6.000000", "0", "0", 17.142857, 6, 0, 0},
    };
    for (const auto& c : cases) {
        const PageTransform grid = ReadGridTexts({c.cpi, c.lpi, c.left, c.top});
        EXPECT_DOUBLE_EQ(grid.cpi, c.want_cpi) << c.cpi;
        EXPECT_DOUBLE_EQ(grid.lpi, c.want_lpi) << c.lpi;
        EXPECT_EQ(grid.marginLeft, c.want_left) << c.left;
        EXPECT_EQ(grid.marginTop, c.want_top) << c.top;
    }
    // Densities are written with six decimals and margins as whole numbers; the untouched fields
    // show the defaults, 6 lines and margin 0.
    PageTransform grid;
    grid.cpi = 12.5;
    grid.marginTop = 30;
    const cGRIDTEXTS texts = GridTexts(grid);
    EXPECT_EQ(texts.Cpi, "12.500000");
    EXPECT_EQ(texts.Lpi, "6.000000");
    EXPECT_EQ(texts.Left, "0");
    EXPECT_EQ(texts.Top, "30");
}

// The limit lies between 9.99e56, which passes, and 1e57; the message quotes the text as it was
// typed, not the parsed number.
TEST(DialogValues, ADensityTheFormFileCannotHoldIsRefusedNamingItsRow)
{
    const struct {
        const char* text;
        const char* refusal;
    } cases[] = {
        {"12,5", ""},
        {"9.99e56", ""},
        {"word", ""}, // no number: the defaults stand, as before
        {"1e57", "Characters per inch: 1e57 is more than a form file can hold"},
        {"2E+80", "Characters per inch: 2E+80 is more than a form file can hold"},
        {"inf", "Characters per inch: inf is more than a form file can hold"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DensityRefusal(c.text, "Characters per inch"), c.refusal) << c.text;
    EXPECT_EQ(DensityRefusal("1e60", "Lines per inch"), "Lines per inch: 1e60 is more than a form file can hold");
}

// The count includes the first number, so 3 from 5 covers 5, 6 and 7; a count below 1 is treated
// as 1.
TEST(DialogValues, RangeOfNumbers)
{
    EXPECT_EQ(LastOfRange(5, 3), 7);
    EXPECT_EQ(LastOfRange(5, 1), 5);
    EXPECT_EQ(LastOfRange(5, 0), 5);
    EXPECT_EQ(LastOfRange(5, -2), 5);
}

// Widths are matched to columns by position, so reading has to stop at the first bad one: skipping
// the 0 in "80;40;0;70;" would give 70 to the wrong column.
TEST(DialogValues, KeptColumnWidths)
{
    EXPECT_EQ(JoinColumnTexts({"80", "40"}), "80;40;");
    EXPECT_EQ(JoinColumnTexts({}), "");
    const struct {
        const char* kept;
        int columns;
        std::vector<int> widths;
    } cases[] = {
        {"80;40;55;", 15, {40, 55}},   // column 0 keeps its width
        {"80;40;55;", 2, {40}},        // no more than the list has
        {"80;40;0;70;", 15, {40}},     // stops at a width not above 0
        {"80;40;x;70;", 15, {40}},
        {"80;40;55", 15, {40, 55}},    // the last ";" missing
        {"", 15, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ColumnWidthsToApply(c.kept, c.columns), c.widths) << c.kept;
}

// The font has ";" inside its own text, which works only because it is the last field of the
// setting.
TEST(DialogValues, Code39Placement)
{
    const std::string font = "161;0;Arial;10;0;0;0;0";
    cBAR39TEXTS texts = Bar39Texts("1;150;2700;0;;;" + font);
    EXPECT_TRUE(texts.On);
    EXPECT_EQ(texts.X, "150");
    EXPECT_EQ(texts.Y, "2700");
    EXPECT_EQ(texts.Deviation, "0.000000");
    EXPECT_EQ(texts.Prepend, "");
    EXPECT_EQ(texts.Font, font);
    texts.On = false;
    std::string setting, error;
    ASSERT_TRUE(Bar39Setting(texts, setting, error));
    EXPECT_EQ(setting, "0;150;2700;0.000000;;;" + font);
    EXPECT_EQ(cBAR39INFO(setting).Font, font); // the reader finds the same font
    // A ";" would shift every later field: refused, setting untouched.
    for (const auto& [prepend, append] : {std::pair{"A;B", ""}, std::pair{"", ";"}}) {
        // Each pass spoils one of the two free texts in a fresh copy, so both fields are shown to
        // be checked.
        cBAR39TEXTS bad = texts;
        bad.Prepend = prepend;
        bad.Append = append;
        std::string kept = "unchanged";
        EXPECT_FALSE(Bar39Setting(bad, kept, error));
        EXPECT_EQ(kept, "unchanged");
        EXPECT_NE(error.find(';'), std::string::npos);
    }
}

// Here the font follows four fields. Blanks around a typed number are dropped, and the font's
// closing ";" is not written back.
TEST(DialogValues, Code128Placement)
{
    cBAR128TEXTS texts = Bar128Texts("1;100;200;25;161;0;Arial;10;0;0;0;0;");
    EXPECT_TRUE(texts.On);
    EXPECT_EQ(texts.MinWidth, "25");
    texts.X = "  120 ";
    EXPECT_EQ(Bar128Setting(texts), "1;120;200;25;161;0;Arial;10;0;0;0;0");
}

// The prefix is matched without regard to case, and the colon and address after it may be missing;
// a shorter beginning such as "\\EINV" does not count.
TEST(DialogValues, ForwardSetup)
{
    EXPECT_TRUE(IsForeignInvoiceDestination("\\\\EINVFOREIGN:10.0.0.1"));
    EXPECT_TRUE(IsForeignInvoiceDestination("\\\\einvforeign"));
    EXPECT_FALSE(IsForeignInvoiceDestination("10.0.0.1"));
    EXPECT_FALSE(IsForeignInvoiceDestination("\\\\EINV"));
    EXPECT_EQ(ForwardDestination(true), "\\\\EINVFOREIGN:");
    EXPECT_EQ(ForwardDestination(false), "");
}
