// The print action page's rows: a record shown and read back, the rows'
// conversions with stored values out of range, the additional e-invoice
// copy text, the barcode texts rewritten, change tracking, the printer
// drop-down, and the rules of the value dialogs.
#include "control/printactions/page/actionpage.h"
#include "control/printactions/page/valuerows.h"

#include "platform/base/text.h"
#include "platform/tests/scratch.h"
#include "support/forms/paper.h"

#include <gtest/gtest.h>

#include <cstdlib>

using platform::G;

namespace {

// Gives the page tests a shared set of lists and a context. gtest builds a new fixture for each
// test, so a change made to either in one test does not reach the next.
class ActionPage : public ::testing::Test {
protected:
    ActionPage()
    {
        // The ids are chosen to meet the lookups below: definitions 5 and 12 and group 3 have
        // names, while group 2 has none and has to fall back to a made-up caption. The name of 12
        // is Greek, so it also checks the conversion to the UTF-8 the rows hold.
        context.DefinitionId = 5;
        context.InitialWord = "AB";
        context.Definitions = {{5, "Invoices"}, {12, G("Τιμολόγια")}};
        context.EinvGroups = {{3, "Third"}};
    }

    // The record as the page gives it back after showing it.
    cPRACTION RoundTrip(const cPRACTION& in)
    {
        // The second argument is false for a copy and true for the master action, whose alias row
        // is read-only.
        cACTIONPAGE page(lists, false);
        ShowPrintAction(page, in, context);
        // The record starts under another name, so a matching Aname afterwards proves that saving
        // wrote it rather than that it was there from the start.
        cPRACTION out("x");
        EXPECT_TRUE(SavePrintAction(page, context.InitialWord, out));
        return out;
    }

    // Left as constructed: a printer name or a paper source has to survive showing and saving
    // without being in these lists.
    cPREFLISTS lists;
    cACTIONCONTEXT context;
};

TEST_F(ActionPage, NewActionShowsTheDefaults)
{
    // A record given only its name carries the defaults, so this pins both the defaults and the
    // text in which each checked row shows them.
    cACTIONPAGE page(lists, false);
    ShowPrintAction(page, cPRACTION("Copy"), context);
    EXPECT_EQ(page.Caption, "Copy");
    EXPECT_EQ(page.Value(rowTimeout), "10000");
    EXPECT_EQ(page.Value(rowDpi), "300");
    // Code 9 is the default page size. Its name comes from the paper table in code page 1253,
    // while the row holds UTF-8, hence the conversion.
    EXPECT_EQ(page.Value(rowPageSize), platform::Cp1253ToUtf8(*cPAPER().Find(9)));
    EXPECT_EQ(page.Value(rowPaperSource), "Auto");
    EXPECT_EQ(page.Value(rowCopies), "1");
    EXPECT_EQ(page.Value(rowOpaque), "Yes");
    EXPECT_EQ(page.Value(rowEinvCopy), "Without;0# ;Master");
    EXPECT_EQ(page.Value(rowBarcodeSetup), kBarcodeSetupText);
    EXPECT_EQ(page.Value(rowRawText), "No");
}

TEST_F(ActionPage, EveryValueSurvivesShowAndSave)
{
    // Fields are set away from the defaults where these are known, such as 2500 against 10000 for
    // the timeout and 600 against 300 for the resolution, so that a row dropped on the way through
    // the page shows up as a mismatch.
    cPRACTION a("Copy #3");
    a.ServerIp = "10.0.0.7:20004";
    a.Printer = platform::WideFromUtf8("Büro Laser ☃"); // as CUPS spells it, no 1253 form
    a.PrnTimeout = 2500;
    a.PrnOutDir = platform::WideFromUtf8("/srv/out/Ελληνικά");
    a.PrnOutCopy = "/srv/copy";
    a.PrnExType = ".TX1";
    a.PrnCpyFilterKey = G("ΑΠΟΔΕΙΞΗ");
    a.PrnCpyFilterType = 2;
    a.PrnOutZip = true;
    // The page shows this as "3# Third;12# Τιμολόγια;Copy" and must find the three numbers again
    // in that text.
    a.MakeEinvCopy = "3;12;1";
    a.PrintDpi = 600;
    // A named paper, not the user-defined size 0, yet the width and height set next to it must be
    // kept too.
    a.PageSize = 8;
    a.UserWidth = 100;
    a.UserHeight = 200;
    // Survives although the lists are empty, unlike the unknown source 99 in the out-of-range
    // test, which falls back to 7.
    a.PaperSource = 260;
    a.Orientation = 2;
    a.Duplex = 3;
    a.Copies = 4;
    a.Font = "161;0;Courier New;10;1;0;0;0;";
    a.OpaqueText = false;
    a.XmlFile = "inv.xml";
    a.RawTextInfo = cRAWTEXTINFO("PCL;0;A7;5;8");
    a.MakeBarcode = 3;
    a.Barcode39 = cBAR39INFO("1;150;2700;0;*;*;161;0;Arial;8;0;0;0;0;");
    // Stops after the append text, so a placement without a font part goes through the page as
    // well.
    a.Barcode239 = cBAR39INFO("0;1;2;90;a;b;");
    a.BarDataSep = "59";
    a.Barcode128 = cBAR128INFO("1;120;300;40;161;0;Arial;8;0;0;0;0;");
    a.EmailFinding = 2;
    a.SubstitutionWord = "AB";
    a.QrCodePosX = 10, a.QrCodePosY = 20, a.QrCodeWidth = 30;
    a.MyQrCodePosX = 40, a.MyQrCodePosY = 50, a.MyQrCodeWidth = 60;
    a.MyMarkPrint = true;
    a.MyMarkPosX = 70, a.MyMarkPosY = 80;
    a.MyMarkFont = "161;0;Arial;9;0;0;0;0;";

    const cPRACTION b = RoundTrip(a);
    EXPECT_EQ(b.Aname, a.Aname);
    EXPECT_EQ(b.ServerIp, a.ServerIp);
    EXPECT_EQ(b.Printer, a.Printer);
    EXPECT_EQ(b.PrnTimeout, 2500);
    EXPECT_EQ(b.PrnOutDir, a.PrnOutDir);
    EXPECT_EQ(b.PrnOutCopy, a.PrnOutCopy);
    EXPECT_EQ(b.PrnExType, ".TX1");
    EXPECT_EQ(b.PrnCpyFilterKey, a.PrnCpyFilterKey);
    EXPECT_EQ(b.PrnCpyFilterType, 2);
    EXPECT_TRUE(b.PrnOutZip);
    EXPECT_EQ(b.MakeEinvCopy, "3;12;1");
    EXPECT_EQ(b.PrintDpi, 600);
    EXPECT_EQ(b.PageSize, 8);
    EXPECT_EQ(b.UserWidth, 100);
    EXPECT_EQ(b.UserHeight, 200);
    EXPECT_EQ(b.PaperSource, 260);
    EXPECT_EQ(b.Orientation, 2);
    EXPECT_EQ(b.Duplex, 3);
    EXPECT_EQ(b.Copies, 4);
    EXPECT_EQ(b.Font, a.Font);
    EXPECT_FALSE(b.OpaqueText);
    EXPECT_EQ(b.XmlFile, "inv.xml");
    EXPECT_EQ(RawTextInfoToStr(b.RawTextInfo), "PCL;0;A7;5;8");
    EXPECT_EQ(b.MakeBarcode, 3);
    // The barcode records are compared through their text form, so both sides are written by the
    // same routine and a part left out of the input text compares equal.
    EXPECT_EQ(Bar39InfoToStr(b.Barcode39), Bar39InfoToStr(a.Barcode39));
    EXPECT_EQ(Bar39InfoToStr(b.Barcode239), Bar39InfoToStr(a.Barcode239));
    EXPECT_EQ(b.BarDataSep, "59");
    EXPECT_EQ(Bar128InfoToStr(b.Barcode128), Bar128InfoToStr(a.Barcode128));
    EXPECT_EQ(b.EmailFinding, 2);
    EXPECT_EQ(b.SubstitutionWord, "AB");
    // Compares the three fields at once: a tuple of references to the record's members against a
    // tuple of the expected numbers.
    EXPECT_EQ(std::tie(b.QrCodePosX, b.QrCodePosY, b.QrCodeWidth), std::make_tuple(10, 20, 30));
    EXPECT_EQ(std::tie(b.MyQrCodePosX, b.MyQrCodePosY, b.MyQrCodeWidth), std::make_tuple(40, 50, 60));
    EXPECT_TRUE(b.MyMarkPrint);
    EXPECT_EQ(std::tie(b.MyMarkPosX, b.MyMarkPosY), std::make_tuple(70, 80));
    EXPECT_EQ(b.MyMarkFont, a.MyMarkFont);
}

// Stored values out of range: what the row shows, and what saving the
// page unchanged stores.
TEST_F(ActionPage, OutOfRangeStoredValues)
{
    // One row of the table: set plants the stored value, shown is the text expected in the row,
    // and stored reads back the field that must equal saved. The lambdas capture nothing, so they
    // convert to plain function pointers. The fallback depends on the field and is not a general
    // clamp: orientation 7 becomes 2 and -1 becomes 0, but filter type 9 and barcode creation 4
    // both become 0.
    struct Case {
        const char* what;
        void (*set)(cPRACTION&);
        int row;
        const char* shown;
        std::int32_t (*stored)(const cPRACTION&);
        std::int32_t saved;
    } cases[] = {
        {"filter type 2", [](cPRACTION& a) { a.PrnCpyFilterType = 2; }, rowFilterType, "Normal, exclude",
         [](const cPRACTION& a) { return a.PrnCpyFilterType; }, 2},
        {"filter type 9", [](cPRACTION& a) { a.PrnCpyFilterType = 9; }, rowFilterType, "Normal, required",
         [](const cPRACTION& a) { return a.PrnCpyFilterType; }, 0},
        {"orientation 7", [](cPRACTION& a) { a.Orientation = 7; }, rowOrientation, "Landscape",
         [](const cPRACTION& a) { return a.Orientation; }, 2},
        {"orientation -1", [](cPRACTION& a) { a.Orientation = -1; }, rowOrientation, "Automatic",
         [](const cPRACTION& a) { return a.Orientation; }, 0},
        {"duplex 12", [](cPRACTION& a) { a.Duplex = 12; }, rowDuplex, "Vertical flip",
         [](const cPRACTION& a) { return a.Duplex; }, 3},
        {"barcode creation 4", [](cPRACTION& a) { a.MakeBarcode = 4; }, rowMakeBarcode, "No",
         [](const cPRACTION& a) { return a.MakeBarcode; }, 0},
        {"email finding 5", [](cPRACTION& a) { a.EmailFinding = 5; }, rowEmailFinding, "Not needed",
         [](const cPRACTION& a) { return a.EmailFinding; }, 2},
        {"page size 4711", [](cPRACTION& a) { a.PageSize = 4711; }, rowPageSize, "User defined",
         [](const cPRACTION& a) { return a.PageSize; }, 0},
        {"paper source 99", [](cPRACTION& a) { a.PaperSource = 99; }, rowPaperSource, "Auto",
         [](const cPRACTION& a) { return a.PaperSource; }, 7},
    };
    for (const Case& c : cases) {
        // Names the case in a failure message, since all cases share the same expectations.
        SCOPED_TRACE(c.what);
        cPRACTION a("Copy");
        c.set(a);
        cACTIONPAGE page(lists, false);
        ShowPrintAction(page, a, context);
        EXPECT_EQ(page.Value(c.row), c.shown);
        cPRACTION out("Copy");
        // Nothing is edited between showing and saving, so a changed value comes from the
        // conversions alone: page size 4711 is shown as "User defined" and is therefore stored as
        // 0.
        SavePrintAction(page, "", out);
        EXPECT_EQ(c.stored(out), c.saved);
    }
}

TEST_F(ActionPage, NumberRowsReadTheLeadingNumber)
{
    // Leading blanks are skipped and reading stops at the first character that is no digit, so "
    // 42abc" gives 42. Text without a leading number gives 0 instead of an error.
    const struct {
        const char* text;
        std::int32_t value;
    } cases[] = {{"100", 100}, {"  42abc", 42}, {"-7", -7}, {"abc", 0}, {"", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        cACTIONPAGE page(lists, false);
        ShowPrintAction(page, cPRACTION("Copy"), context);
        // SetValue takes the text as it is, without the checks SetByUser makes, which is how "abc"
        // can get into a number row here.
        page.SetValue(rowUserWidth, c.text);
        cPRACTION out("Copy");
        SavePrintAction(page, "", out);
        EXPECT_EQ(out.UserWidth, c.value);
    }
}

TEST_F(ActionPage, AdditionalEinvoiceCopyText)
{
    // The three parts are the group, the definition and the action. Group 0 shows as "Without" and
    // has no number, while definition 0 keeps its number with an empty name after it.
    EXPECT_EQ(EinvCopyShown("0;0;Master", context), "Without;0# ;Master");
    EXPECT_EQ(EinvCopyShown("3;12;1", context), "3# Third;12# Τιμολόγια;Copy");
    // Group 2 is not in the context, so its caption is built from the number.
    EXPECT_EQ(EinvCopyShown("2;5;0", context), "2# Additional copy #2;5# Invoices;Master");
    // With an empty stored text the definition's number is empty too, which gives "# " where a
    // stored 0 gives "0# ".
    EXPECT_EQ(EinvCopyShown("", context), "Without;# ;Master");

    // Only the number before "#" is read back. The name is ignored: 12 is stored here although the
    // context has another name for that definition.
    EXPECT_EQ(EinvCopyStored("3# Third;12# Invoices;Copy"), "3;12;1");
    EXPECT_EQ(EinvCopyStored("Without;0# ;Master"), "0;0;0");
    // Only "Master" exactly is the master action; a part missing reads 0.
    EXPECT_EQ(EinvCopyStored("1# x;5# y;master"), "1;5;1");
    EXPECT_EQ(EinvCopyStored(";;Master"), "0;0;0");
}

TEST_F(ActionPage, BarcodeRowsAreRewrittenWithTheirFullText)
{
    // Saving also writes to the page: it parses each barcode row and puts the complete text back,
    // so the rows have to be read after SavePrintAction.
    cACTIONPAGE page(lists, false);
    ShowPrintAction(page, cPRACTION("Copy"), context);
    page.SetValue(rowBarcode39, "1;150;2700");
    page.SetValue(rowBarcode128, "1;5");
    cPRACTION out("Copy");
    SavePrintAction(page, "", out);
    EXPECT_EQ(page.Value(rowBarcode39), Bar39InfoToStr(out.Barcode39));
    // Guards against a save that leaves the short text alone, since the missing parts must have
    // been filled in.
    EXPECT_NE(page.Value(rowBarcode39), "1;150;2700");
    EXPECT_TRUE(out.Barcode39.Enabled);
    EXPECT_EQ(out.Barcode39.Y, 2700);
    EXPECT_EQ(page.Value(rowBarcode128), Bar128InfoToStr(out.Barcode128));
    // The raw text row keeps what was put there; the record takes its reading.
    page.SetValue(rowRawText, "YES;50;30");
    // Three parts were typed and the record gives back four, the missing last one read as 0.
    SavePrintAction(page, "", out);
    EXPECT_EQ(page.Value(rowRawText), "YES;50;30");
    EXPECT_EQ(RawTextInfoToStr(out.RawTextInfo), "YES;50;30;0");
}

TEST_F(ActionPage, SubstitutionWordLongerThanTheInitialWordWarnsAndIsKept)
{
    // Surrounding blanks are dropped before the length is judged: "XYZ   " counts as 3 against the
    // 2 of "AB". That is one warning, and the word is stored all the same.
    cACTIONPAGE page(lists, false);
    ShowPrintAction(page, cPRACTION("Copy"), context);
    page.SetValue(rowSubstitution, "XYZ   ");
    page.SetValue(rowMyMarkFont, "  161;0;Arial;9;0;0;0;0;  ");
    cPRACTION out("Copy");
    std::vector<std::string> warnings;
    SavePrintAction(page, "AB", out, &warnings);
    EXPECT_EQ(out.SubstitutionWord, "XYZ");
    EXPECT_EQ(out.MyMarkFont, "161;0;Arial;9;0;0;0;0;");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Substitution string longer then initial word!");
    // Bytes in code page 1253: three Greek letters are three bytes.
    warnings.clear();
    // In UTF-8 these letters take six bytes, which would exceed the three of "ABC". Counted in
    // code page 1253 the lengths are equal, and equal is allowed.
    page.SetValue(rowSubstitution, G("ΑΒΓ"));
    SavePrintAction(page, "ABC", out, &warnings);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(ActionPage, ChangeTrackingAndTheTabCaption)
{
    // Counts the calls of OnChanged. The handler is set after the page is filled, so the count
    // covers only the edits made below.
    int marks = 0;
    cACTIONPAGE copy(lists, false);
    ShowPrintAction(copy, cPRACTION("Copy"), context);
    copy.OnChanged = [&] { ++marks; };
    // True means the text was accepted, not that it changed anything.
    EXPECT_TRUE(copy.SetByUser(rowTimeout, "10000"));
    EXPECT_EQ(marks, 0) << "the same text is no change";
    // The alias is also the caption of the tab, so an edit of that row must move both.
    EXPECT_TRUE(copy.SetByUser(rowAlias, "Archive"));
    EXPECT_EQ(copy.Caption, "Archive");
    EXPECT_EQ(marks, 1);
    // Masked and choose-only rows refuse what they cannot hold.
    EXPECT_FALSE(copy.SetByUser(rowCopies, "123"));
    std::string refused;
    EXPECT_FALSE(copy.SetByUser(rowCopies, "x", &refused));
    EXPECT_EQ(refused, "Copies: \"x\" is not a number. Type digits only, at most 2.");
    // The row showed 1 before, so this counts as the second change. Trimming comes before the
    // digit check, otherwise the blanks would be refused.
    EXPECT_TRUE(copy.SetByUser(rowCopies, " 3 "));
    EXPECT_EQ(copy.Value(rowCopies), "3") << "the digits without the blanks";
    EXPECT_FALSE(copy.SetByUser(rowOrientation, "Sideways"));
    EXPECT_TRUE(copy.SetByUser(rowOrientation, "Landscape"));
    // The alias, the copies and the orientation make three. The refused texts must not have called
    // the handler.
    EXPECT_EQ(marks, 3);

    // On the master action the alias is fixed, so the edit is refused and the caption stays.
    cACTIONPAGE master(lists, true);
    ShowPrintAction(master, cPRACTION("Master"), context);
    EXPECT_TRUE(master.ReadOnly(rowAlias));
    EXPECT_FALSE(master.SetByUser(rowAlias, "Other"));
    EXPECT_EQ(master.Caption, "Master");
}

TEST_F(ActionPage, CopyValuesWithOrWithoutTheAlias)
{
    // The two pages start with different aliases, so the test can tell whether the last argument
    // carried the alias across. When it does, the caption follows.
    cPRACTION a("Copy");
    a.Copies = 3;
    a.XmlFile = "a.xml";
    cACTIONPAGE source(lists, false), target(lists, false);
    ShowPrintAction(source, a, context);
    ShowPrintAction(target, cPRACTION("Copy #3"), context);
    CopyValuesFrom(target, source, false);
    EXPECT_EQ(target.Value(rowAlias), "Copy #3");
    EXPECT_EQ(target.Value(rowCopies), "3");
    EXPECT_EQ(target.Value(rowXmlForm), "a.xml");
    CopyValuesFrom(target, source, true);
    EXPECT_EQ(target.Caption, "Copy");
}

TEST(PrinterList, SortedWithoutRegardToCaseAndOnceEach)
{
    // "Alpha" and "ALPHA" differ only in case and collapse to one entry under the spelling listed
    // first, so five names give four. The names arrive as UTF-16 and come back as UTF-8.
    const std::vector<std::u16string> names = {u"zeta", u"Alpha", u"ALPHA", u"beta@host", u"Ωmega"};
    const auto sorted = SortedPrinterNames(names);
    // An assertion rather than an expectation, because the lines below index up to 3.
    ASSERT_EQ(sorted.size(), 4u);
    EXPECT_EQ(sorted[0], "Alpha");
    EXPECT_EQ(sorted[1], "beta@host");
    EXPECT_EQ(sorted[2], "zeta");
    EXPECT_EQ(sorted[3], "Ωmega");
}

TEST(ValueRows, ForwardSetup)
{
    // In these literals each pair of backslashes is one character, so the prefix really starts
    // with two backslashes. The text with a single one is refused.
    EXPECT_TRUE(ForwardIsEinvForeign("\\\\einvforeign:"));
    EXPECT_TRUE(ForwardIsEinvForeign("\\\\EINVFOREIGN:x"));
    EXPECT_FALSE(ForwardIsEinvForeign("10.0.0.7:20004"));
    EXPECT_FALSE(ForwardIsEinvForeign("\\EINVFOREIGN:"));
    // Confirmed unchanged: the typed host and port stay.
    EXPECT_EQ(ForwardResult("10.0.0.7:20004", false), "10.0.0.7:20004");
    // The choice agrees with the row, so the lower-case spelling is kept and not replaced by the
    // standard text.
    EXPECT_EQ(ForwardResult("\\\\einvforeign:", true), "\\\\einvforeign:");
    // A change of choice.
    EXPECT_EQ(ForwardResult("\\\\EINVFOREIGN:", false), "");
    EXPECT_EQ(ForwardResult("10.0.0.7:20004", true), "\\\\EINVFOREIGN:");
}

TEST(ValueRows, SeparatorPromptStoresTheCodeOfTheCharacterConfirmed)
{
    // Starts with a text that is no code, to show that a successful prompt replaces whatever was
    // there.
    std::string row = "old";
    ASSERT_TRUE(SeparatorFromPrompt(";", row));
    EXPECT_EQ(row, "59");
    // The prompt starts from the character the row's code stands for, so
    // confirming it unchanged keeps the code.
    EXPECT_EQ(SeparatorPromptText("59"), ";");
    ASSERT_TRUE(SeparatorFromPrompt(SeparatorPromptText("59"), row));
    EXPECT_EQ(row, "59");
    // Only the first character counts, so the "x" is dropped. The sign takes two bytes in UTF-8
    // but has the single code 167 in 1253.
    ASSERT_TRUE(SeparatorFromPrompt("§x", row));
    EXPECT_EQ(row, "167");
    // A code above 127 must come out as 217 and not as a negative number, and the next check turns
    // it back into the same letter.
    ASSERT_TRUE(SeparatorFromPrompt("Ω", row));
    EXPECT_EQ(row, "217");
    EXPECT_EQ(SeparatorPromptText("217"), "Ω");
    // Not a decimal number, so the prompt starts from the text itself.
    EXPECT_EQ(SeparatorPromptText("|"), "|");
    ASSERT_TRUE(SeparatorFromPrompt("", row));
    EXPECT_EQ(row, "");
    // A character without a 1253 code leaves the row as it was.
    row = "59";
    EXPECT_FALSE(SeparatorFromPrompt("☃", row));
    EXPECT_EQ(row, "59");
}

TEST(ValueRows, FontTextRoundTripKeepsItsCharset)
{
    // The parts are charset, colour, name, size and the four style flags, in that order.
    platform::TFont font;
    ASSERT_TRUE(FontFromRow("161;255;Courier New;12;1;0;1;0;", font));
    EXPECT_EQ(font.Charset, 161);
    EXPECT_EQ(font.Color, 255);
    EXPECT_EQ(font.Name, "Courier New");
    EXPECT_EQ(font.Size, 12);
    // The dialog changes the size; charset and colour stay.
    font.Size = 14;
    EXPECT_EQ(FontRow(font), "161;255;Courier New;14;1;0;1;0;");
    platform::TFont untouched;
    // A marker value: a refused row must leave the font as the caller had it, even when the later
    // parts name one, as in ";0;Arial;8".
    untouched.Size = 99;
    EXPECT_FALSE(FontFromRow("", untouched));
    EXPECT_FALSE(FontFromRow(";0;Arial;8", untouched));
    EXPECT_EQ(untouched.Size, 99);
}

TEST(ValueRows, BarcodeSetupKeyAndLibraryPath)
{
    // The settings key is not set here, so the expected text begins with the context's default
    // one.
    cACTIONCONTEXT context;
    context.DefinitionId = 5;
    context.ProgramFolder = "/opt/orvik";
    EXPECT_EQ(BarcodeSetupKey(context, "Copy #2"), "Software\\Tesk Marlov\\Orvik\\maps\\5\\Copy #2");
    EXPECT_EQ(BarcodeWrapperPath(context), "/opt/orvik/libbarwrap.so");
    // Ends in a slash already, so the joined path must not get a second one.
    context.BarcDllPath = "/usr/lib/orvik/";
    EXPECT_EQ(BarcodeWrapperPath(context), "/usr/lib/orvik/libbarwrap.so");
    // A folder that is no absolute path is not searched.
    context.BarcDllPath = "lib";
    EXPECT_EQ(BarcodeWrapperPath(context), "/opt/orvik/libbarwrap.so");
}

TEST(ValueRows, BarcodeSetupFailuresAreReported)
{
    // The variable must hold the absolute path of the folder with the built libraries. Without it
    // the test stops here, because a string cannot be made from a null pointer.
    const char* bin = std::getenv("ORVIK_PROGRAM_BIN");
    ASSERT_NE(bin, nullptr);
    std::string message;
    EXPECT_FALSE(RunBarcodeSetup("/nowhere/libbarwrap.so", "k", message));
    EXPECT_EQ(message, "Could not load library barwrap!");
    // A bare name is refused before any load is tried, so the system's search order is never used.
    EXPECT_FALSE(RunBarcodeSetup("libbarwrap.so", "k", message));
    EXPECT_EQ(message, "Could not load library barwrap!");
    // A library that is not the barcode wrapper.
    EXPECT_FALSE(RunBarcodeSetup(std::string(bin) + "/libztaxapi.so", "k", message));
    EXPECT_EQ(message, "Could not get proc. address for _dll_initialize!");
}

} // namespace
