// Retail receipt lists: split at "^^^" into receipts, each stored as text,
// properties and a PDF of its own; a list goes into place whole or not at
// all.
#include "support/parse/parseload.h"

#include "platform/base/text.h"
#include "support/documents/pdflib.h"
#include "support/parse/textobj.h"
#include "support/parse/tests/parse_testutil.h"

#include <gtest/gtest.h>

using platform::G;

namespace {

const std::string kSignature = "0123456789ABCDEF0123456789ABCDEF01234567 0001 00000012 2403051030 ABC12345678";
// 27 characters: the store code at 12 to 15, the date (ddmmyy) at 18 to 23.
const std::string kSourceName = "RECEIPTS_01ST01__050324.pdf";

std::string Receipt(const char* shop, const char* number)
{
    return G("ΑΠΟΔΕΙΞΗ ΛΙΑΝΙΚΩΝ ΣΥΝΑΛΛΑΓΩΝ\r\n") + G("Κατάστη\u00B5α: ") + G(shop) + "\r\n" +
           G("ΣΕΙΡΑ Α ΑΡΙΘΜΟΣ ΠΑΡΑΣΤΑΤΙΚΟΥ ") + number + "\r\n" + G("ΑΡΙΘΜΟΣ ΠΑΡΑΣΤΑΤΙΚΟΥ ") + number +
           "\r\n" + G("ΤΑΜΙΑΣ  Γιώργος \r\n") + G("ΤΑΜΙΑΣ Άλλος\r\n") + G("Ημερομηνία 5/03/24 10:30\r\n") +
           G("ΣΥΝΟΛΟ 12,50\r\n") + kSignature;
}

class Receipts : public ParserTest {
protected:
    std::string SpoolFile(const char* format, int n) const
    {
        char buf[64];
        std::snprintf(buf, sizeof buf, format, n);
        return Spool() + buf;
    }
};

TEST_F(Receipts, EachReceiptIsADocument)
{
    SetCounter(10);
    // An empty piece before the first "^^^" still uses up a number.
    const std::string text = "  \r\n^^^\r\n" + Receipt("Αθήνα 1", "55") + "\r\n~~~\r\n^^^" + Receipt("Πάτρα", "56");
    auto p = Parser();
    ASSERT_TRUE(p->ParseRetailReceipts(text, kSourceName));
    EXPECT_EQ(Counter(), 13u);
    EXPECT_EQ(FilesIn(Spool()), (std::vector<std::string>{"!orvik_0000000012.dbi", "!orvik_0000000012.dbt",
                                                          "!orvik_0000000013.dbi", "!orvik_0000000013.dbt"}));
    EXPECT_EQ(FilesIn(HandOff()), (std::vector<std::string>{"!orvik_0000000012_0.pdf", "!orvik_0000000013_0.pdf"}));

    EXPECT_EQ(ReadFileText(Spool() + "/!orvik_0000000012.dbt"), Receipt("Αθήνα 1", "55"));
    EXPECT_EQ(ReadFileText(Spool() + "/!orvik_0000000012.dbi"),
              G("Source=LIANIKI\r\n"
                "ΠΑΡΑΣΤΑΤΙΚΟ=ΑΠΟΔΕΙΞΗ ΛΙΑΝΙΚΩΝ ΣΥΝΑΛΛΑΓΩΝ\r\n"
                "Κωδ.καταστήματος=ST01\r\n"
                "DOCDATE=2024-03-05\r\n"
                "Κατάστη\u00B5α:=Αθήνα 1\r\n"
                "ΣΕΙΡΑ=Α ΑΡΙΘΜΟΣ ΠΑΡΑΣΤΑΤΙΚΟΥ 55\r\n"
                "ΑΡΙΘΜΟΣ ΠΑΡΑΣΤΑΤΙΚΟΥ=55\r\n"
                "ΤΑΜΙΑΣ=Γιώργος\r\n"
                "DailyNo=0001\r\n"
                "Progressive=00000012\r\n"
                "DateTime=2403051030\r\n"
                "EAFDSS=ABC12345678\r\n"
                "DOCID=EAFDSS.ABC12345678.00000012\r\n"));
    // Nothing half-written stays beside the sets.
    EXPECT_EQ(FilesIn(Spool()).size() + FilesIn(HandOff()).size(), 6u);
}

TEST_F(Receipts, DatesFromLinesWhenTheNameHasNone)
{
    struct {
        std::string name;
        std::vector<std::string> lines;
        std::string date; // empty: no DOCDATE line
    } cases[] = {
        {"RECEIPTS_01ST01__05032", {"x", "5/03/24 y"}, "2024-03-05"},
        {"RECEIPTS_01ST01__310224.pdf", {"1/04/2024"}, "2024-04-01"},  // 31 February in the name
        {"short", {"31/12/99", "1/13/2020", "29/02/2023", "x 7/01/2024 8/01/2024"}, "2024-01-07"},
        {"short", {"31/02/2024"}, ""},
    };
    for (const auto& c : cases) {
        platform::TStringList lines, props;
        for (const auto& l : c.lines)
            lines.Add(l);
        Parser()->RetailProperties(lines, c.name, props);
        std::string found;
        for (const std::string& p : props.Items())
            if (p.rfind("DOCDATE=", 0) == 0)
                found = p.substr(8);
        EXPECT_EQ(found, c.date) << c.name;
    }
}

TEST_F(Receipts, TestOutputWithoutDefinition)
{
    SetCounter(56);
    ASSERT_TRUE(Parser(-1)->ParseRetailReceipts(Receipt("Α", "1"), "r.pdf"));
    EXPECT_EQ(FilesIn(ScanMeta()), (std::vector<std::string>{"57.dbi", "57.img", "57.txt"}));
    EXPECT_EQ(ReadFileText(ScanMeta() + "/57.img").substr(0, 5), "%PDF-");
}

TEST_F(Receipts, WithoutDatabaseTheReceiptHasNoPdf)
{
    Settings([](cSETTINGS& s) { s.AdoMap.clear(); });
    SetCounter(0);
    ASSERT_TRUE(Parser()->ParseRetailReceipts(Receipt("Α", "1"), "r.pdf"));
    EXPECT_EQ(FilesIn(Spool()), (std::vector<std::string>{"!orvik_0000000001.dbi", "!orvik_0000000001.dbt"}));
    EXPECT_TRUE(FilesIn(HandOff()).empty());
}

TEST_F(Receipts, TheReceiptPdf)
{
    // 100 lines: a total in the middle, an empty line that keeps its place.
    platform::TStringList lines;
    for (int i = 0; i < 100; ++i)
        lines.Add(i == 50 ? G("ΣΥΝΟΛΟ 12,50 Δ") : i == 51 ? std::string() : "line " + std::to_string(i));
    const std::string pdf = Parse() + "/r.pdf";
    ASSERT_TRUE(Parser()->WriteReceiptPdf(pdf, lines));

    double height = 0, width = 0;
    int count = 0;
    ASSERT_TRUE(GetPdfPageSize(platform::WideFromUtf8(pdf), height, width, count));
    EXPECT_EQ(count, 3);
    EXPECT_NEAR(width, 595.3, 0.5);
    EXPECT_NEAR(height, 841.9, 0.5);

    cTEXTPAGES pages;
    ASSERT_TRUE(FillTextObjArray(platform::WideFromUtf8(pdf), 4, pages));
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].size(), 46u);
    EXPECT_EQ(pages[1].size(), 45u);
    EXPECT_EQ(pages[2].size(), 8u);
    for (const auto& page : pages)
        for (const cTEXTOBJ& item : page) {
            // A Courier-metric face: every character as wide as 0.6 of the size.
            EXPECT_EQ(item.Font, "LiberationMono") << item.Text;
            EXPECT_NEAR(item.Left, 10, 0.01) << item.Text;
            EXPECT_NEAR((item.Right - item.Left) / item.Text.size(), 0.6 * item.Size, 0.05) << item.Text;
        }
    const cTEXTOBJ& first = pages[0][0];
    EXPECT_EQ(first.Text, "line 0");
    EXPECT_DOUBLE_EQ(first.Size, 10);
    const cTEXTOBJ& total = pages[1][4];
    EXPECT_EQ(total.Text, G("ΣΥΝΟΛΟ 12,50 Δ"));
    EXPECT_DOUBLE_EQ(total.Size, 20);
    // Line k of a page stands 17.5 points under line k - 1; the empty line
    // 51 keeps its place.
    EXPECT_EQ(pages[1][5].Text, "line 52");
    EXPECT_DOUBLE_EQ(pages[1][5].Size, 10);
    EXPECT_NEAR(pages[1][5].Bottom - pages[1][3].Bottom, 3 * 17.5, 0.01);
    EXPECT_NEAR(pages[2][7].Bottom - pages[2][0].Bottom, 7 * 17.5, 0.01);
}

TEST_F(Receipts, GreekDeltaOmegaAndMuAreDrawnAsGreekLettersNotLookAlikeSigns)
{
    // The shop's key carries the micro sign (0xB5) where the word has a mu;
    // the PDF's own text (before any reader maps signs back) holds Greek
    // letters, so a search for the words finds them.
    platform::TStringList lines;
    lines.Add(G("Κατάστη\u00B5α: ΔΩΔΕΚΑΝΗΣΟΣ"));
    lines.Add(G("ΣΥΝΟΛΟ ΩΡΑΙΟ μέλι"));
    const std::string pdf = Parse() + "/greek.pdf";
    ASSERT_TRUE(Parser()->WriteReceiptPdf(pdf, lines));

    platform::PdfLibrary lib;
    ASSERT_EQ(lib.LoadFromFile(platform::WideFromUtf8(pdf), u""), 1);
    ASSERT_EQ(lib.SelectPage(1), 1);
    const std::u16string text = lib.GetPageText(7);
    for (const char* word : {"Κατάστημα: ΔΩΔΕΚΑΝΗΣΟΣ", "ΣΥΝΟΛΟ ΩΡΑΙΟ μέλι"})
        EXPECT_NE(text.find(platform::WideFromUtf8(word)), std::u16string::npos) << word << " in " << platform::WideToUtf8(text);
    for (const char16_t sign : {u'\u2206', u'\u2126', u'\u00B5'})
        EXPECT_EQ(text.find(sign), std::u16string::npos) << "look-alike sign U+" << std::hex << static_cast<int>(sign);
}

// A list that cannot be stored whole keeps its PDF: no receipt of it is
// filed, and the PDF waits in "error" for the people who look after it.
TEST_F(Receipts, ReceiptsThatFailedToStoreKeepTheirPdf)
{
    const std::string pdf = Parse() + "/list.pdf";
    MakeLinesPdf(pdf, {{"ΑΠΟΔΕΙΞΗ ΛΙΑΝΙΚΩΝ ΣΥΝΑΛΛΑΓΩΝ", "ΤΑΜΙΑΣ Α", "^^^", "ΤΑΜΙΑΣ Β", "^^^", "ΤΑΜΙΑΣ Γ"}});
    SetCounter(10);
    // The second receipt's text file name is taken.
    WriteFileText(Spool() + "/!orvik_0000000012.dbt", "someone else's");
    auto p = Parser();
    EXPECT_FALSE(p->ParsePDF(pdf));
    EXPECT_EQ(p->Fate(), cPARSEFATE::SetAside);
    EXPECT_EQ(FilesIn(Spool()), (std::vector<std::string>{"!orvik_0000000012.dbt"}));
    EXPECT_TRUE(FilesIn(HandOff()).empty());
    EXPECT_TRUE(std::filesystem::exists(Parse() + "/error/list.pdf"));
    EXPECT_EQ(LogCount("Could not create file " + Spool() + "/!orvik_0000000012.dbt error 80"), 1);
    EXPECT_EQ(LogCount("Retail receipts not stored: " + pdf), 1);
}

TEST_F(Receipts, ListOfAPdf)
{
    const std::string pdf = Parse() + "/list.pdf";
    MakeLinesPdf(pdf, {{"ΑΠΟΔΕΙΞΗ ΛΙΑΝΙΚΩΝ ΣΥΝΑΛΛΑΓΩΝ", "ΤΑΜΙΑΣ Α", "^^^", "ΤΑΜΙΑΣ Β"}, {"ΤΑΜΙΑΣ Γ"}});
    SetCounter(0);
    auto p = Parser();
    ASSERT_TRUE(p->ParsePDF(pdf));
    EXPECT_EQ(p->Fate(), cPARSEFATE::HandedOff);
    EXPECT_EQ(FilesIn(HandOff()), (std::vector<std::string>{"!orvik_0000000001_0.pdf", "!orvik_0000000002_0.pdf"}));
    const std::string second = ReadFileText(Spool() + "/!orvik_0000000002.dbi");
    EXPECT_NE(second.find(G("ΤΑΜΙΑΣ=Β\r\n")), std::string::npos) << second;
    // The pages of one receipt stay together, the page break inside its text.
    const std::string text = ReadFileText(Spool() + "/!orvik_0000000002.dbt");
    // Line ends are CR LF, as in every text file handed to the database.
    EXPECT_NE(text.find(G("Β\r\n\f")), std::string::npos) << platform::Cp1253ToUtf8(text);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << i;
        }
    }
    // The PDF stays for its owner to delete.
    EXPECT_TRUE(std::filesystem::exists(pdf));
}

// A failed draw never names a receipt -1: the list waits for the next pass.
TEST_F(Receipts, ACounterFailureLeavesTheListForTheNextPass)
{
    const std::string pdf = Parse() + "/list.pdf";
    MakeLinesPdf(pdf, {{"ΑΠΟΔΕΙΞΗ ΛΙΑΝΙΚΩΝ ΣΥΝΑΛΛΑΓΩΝ", "ΤΑΜΙΑΣ Α"}});
    BreakCounter();
    auto p = Parser();
    EXPECT_FALSE(p->ParsePDF(pdf));
    EXPECT_EQ(p->Fate(), cPARSEFATE::LeftInPlace);
    EXPECT_TRUE(std::filesystem::exists(pdf));
    EXPECT_TRUE(FilesIn(Spool()).empty());
    EXPECT_TRUE(FilesIn(HandOff()).empty());
}

} // namespace
