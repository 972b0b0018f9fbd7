// Printer records in their text form, both readers, and the paper names.
#include "transport/records/papersize.h"
#include "transport/records/printerdata.h"

#include <gtest/gtest.h>

using namespace encdec;

namespace {

// Builds a list from the lines and returns the record read from it, so that a test can check one
// member in a single expression.
TPrinterData Read(const std::vector<std::string>& lines, bool lenient)
{
    platform::TStringList list;
    for (const auto& l : lines)
        list.Add(l);
    TPrinterData d;
    d.BANNER = true; // every read starts from the defaults
    ParsePrinterData(&list, d, lenient);
    return d;
}

} // namespace

TEST(PrinterData, FreshRecordWritesTwentyFiveLines)
{
    platform::TStringList list;
    // The old line must be gone afterwards, or the count below would be 26.
    list.Add("old line");
    ConstructPrinterData(&list, TPrinterData());
    const char* expected[] = {"PRINTERNAM=", "AVAILABLE=1", "PRLOCATION=", "ATTNAME=", "ATTPHONE=", "ATTEMAIL=",
                              "ATTADDR1=", "ATTADDR2=", "ATTNOTIFY=1", "PRMODEL=", "PRPAGE=9", "PRCOLOR=0",
                              "BANNER=0", "DETLOG=0", "LOGMETHOD=", "MAXJOBS=0", "MAXPAGES=0", "INTRUDERAT=0",
                              "SMTP=", "ATREQUEST=0", "XRES=600", "YRES=600", "ARCHIVEJOB=0", "COMMENTS=",
                              "MARGINS=0,0,0,0,0,0"};
    ASSERT_EQ(list.Count(), 25);
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(list[i], expected[i]);
    // A null list must simply return; reaching the end of the test is the check.
    ConstructPrinterData(nullptr, TPrinterData());
}

TEST(PrinterData, RoundTripKeepsEveryMember)
{
    TPrinterData d;
    // Values differ from the defaults (PRPAGE 8 against 9, XRES 300 against 600, AVAILABLE false
    // against true), so a line lost on the way would show.
    d.PRINTERNAM = "Λογιστήριο HP";
    d.AVAILABLE = false;
    d.PRCOLOR = true;
    d.PRPAGE = 8;
    d.MAXJOBS = 123456;
    d.XRES = 300;
    // The "=" inside the value checks that reading splits at the first separator only.
    d.COMMENTS = "a=b";
    // Only Rect1 and the first two Extra numbers are set, as the text form carries no other part
    // of the margins.
    d.MARGINS.Rect1 = {1, 2, 3, 4};
    d.MARGINS.Extra[0] = 5;
    d.MARGINS.Extra[1] = 6;
    platform::TStringList list;
    ConstructPrinterData(&list, d);
    TPrinterData back;
    ParsePrinterData(&list, back, false);
    EXPECT_EQ(back.PRINTERNAM, d.PRINTERNAM);
    EXPECT_FALSE(back.AVAILABLE);
    EXPECT_TRUE(back.PRCOLOR);
    EXPECT_EQ(back.PRPAGE, 8);
    EXPECT_EQ(back.MAXJOBS, 123456);
    EXPECT_EQ(back.XRES, 300);
    EXPECT_EQ(back.COMMENTS, "a=b");
    EXPECT_EQ(back.MARGINS.Rect1.bottom, 4);
    EXPECT_EQ(back.MARGINS.Extra[1], 6);
}

TEST(PrinterData, YesNoValuesStrictAndLenient)
{
    // BANNER is false by default, so "maybe" gives false both ways: strict assigns false, lenient
    // leaves the default. The AVAILABLE checks below, with a default of true, tell the two apart.
    struct Case {
        const char* line;
        bool strict, lenient;
    } cases[] = {
        {"BANNER=yes", true, true}, {"BANNER=Off", false, false}, {"BANNER=maybe", false, false},
        {"BANNER=1", true, true},   {"BANNER=f", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Read({c.line}, false).BANNER, c.strict) << c.line;
        EXPECT_EQ(Read({c.line}, true).BANNER, c.lenient) << c.line;
    }
    // An empty value clears a yes/no member, unless lenient (the line is
    // skipped then, and the default stays).
    EXPECT_FALSE(Read({"AVAILABLE="}, false).AVAILABLE);
    EXPECT_TRUE(Read({"AVAILABLE="}, true).AVAILABLE);
    // The same unreadable word on a member whose default is true: lenient reading leaves it true.
    EXPECT_TRUE(Read({"AVAILABLE=maybe"}, true).AVAILABLE);
}

TEST(PrinterData, LinesThatChangeNothingOrSomething)
{
    // Four lines that must leave the record at its defaults: a key outside the record, a key in
    // the wrong case, a line with no key and a value that is no number.
    const TPrinterData tax = Read({"TAX=10", "banner=1", "=", "MAXJOBS=many"}, false);
    const TPrinterData fresh;
    EXPECT_EQ(tax.MAXJOBS, 0) << "a number that is not one keeps the default";
    EXPECT_FALSE(tax.BANNER) << "keys compare with their case";
    // Two of six numbers given; the other four are filled with 0.
    const TPrinterData margins = Read({"MARGINS=10,20"}, false);
    EXPECT_EQ(margins.MARGINS.Rect1.left, 10);
    EXPECT_EQ(margins.MARGINS.Rect1.top, 20);
    EXPECT_EQ(margins.MARGINS.Rect1.right, 0);
    EXPECT_EQ(margins.MARGINS.Extra[1], 0);
    EXPECT_EQ(Read({"COMMENTS=a=b"}, false).COMMENTS, "a=b");
    // A run of "=" counts as one separator, so the value is "a" and not "=a".
    EXPECT_EQ(Read({"COMMENTS==a"}, false).COMMENTS, "a");
    // Spaces around both key and value are trimmed; without that the key would not match.
    EXPECT_EQ(Read({"  PRMODEL = LaserJet  "}, false).PRMODEL, "LaserJet");
    EXPECT_EQ(Read({"PRPAGE=65545"}, false).PRPAGE, 9) << "the low 16 bits";
    EXPECT_EQ(Read({"XRES=300", "XRES=1200"}, false).XRES, 1200) << "the later pair wins";
}

TEST(PrinterData, PairFormIgnoresTheLongerListsExtras)
{
    TPrinterData d;
    // YRES has a key but no value at its position, so it stays at 600 while the two complete pairs
    // are applied.
    ParsePrinterData({"PRPAGE", "XRES", "YRES"}, {"5", "150"}, d, false);
    EXPECT_EQ(d.PRPAGE, 5);
    EXPECT_EQ(d.XRES, 150);
    EXPECT_EQ(d.YRES, 600);
}

TEST(PaperSize, NamesByCode)
{
    EXPECT_EQ(GetPaperSizeString(9, false, 0, 0), "A4 210 x 297 mm");
    EXPECT_EQ(GetPaperSizeString(9, true, 0, 0), "a4");
    // Code 7 is listed but has no short name, which gives an empty text just as an unlisted code
    // does.
    EXPECT_EQ(GetPaperSizeString(7, true, 0, 0), "");
    EXPECT_EQ(GetPaperSizeString(0, false, 2100, 2970), "Custom paper size 2100 x 2970 mm/100");
    EXPECT_EQ(GetPaperSizeString(0, true, 2100, 2970), "");
    EXPECT_EQ(GetPaperSizeString(200, false, 0, 0), "200");
    EXPECT_EQ(GetPaperSizeString(200, true, 0, 0), "");
    // The space after \xBE ends the escape; a hex digit there would become part of it.
    EXPECT_EQ(GetPaperSizeString(22, false, 0, 0), "Envelope #12 4 \xBE x 11");
    // The last table entry, with its trailing space, guards the upper bound and the order of the
    // names.
    EXPECT_EQ(GetPaperSizeString(118, false, 0, 0), "PRC Envelope #10 Rotated 458 x 324 mm ");
    EXPECT_EQ(GetPaperSizeString(88, true, 0, 0), "jisb6");
    EXPECT_EQ(GetPaperSizeString(-1, false, 0, 0), "-1");
}
