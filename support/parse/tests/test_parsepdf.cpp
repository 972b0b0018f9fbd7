// PDFs without scan model, told by their text: every branch of the
// classification with a PDF made in the test, and the hand-off sets it
// leaves compared byte for byte.
#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif

#include "support/parse/parseload.h"

#include "platform/base/text.h"
#include "support/documents/pdflib.h"
#include "support/parse/tests/parse_testutil.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <gtest/gtest.h>

using platform::G;

namespace {

// Greek letters where a store's document has blanks or other text: with no
// blank inside, the laid-out page text keeps the columns of the line.
std::string Fill(int count)
{
    // The count is in characters, not bytes: Fill(5) gives five columns but ten bytes of UTF-8.
    std::string s;
    for (int i = 0; i < count; ++i)
        s += "Ω";
    return s;
}

const char* const kHeading = "Σ Τ Ο Ι Χ Ε Ι Α   Π Ε Λ Α Τ Η";

class ParsePdf : public ParserTest {
protected:
    // The laid-out text of a PDF as the text file holds it: its lines, each
    // ended by CR LF.
    static std::string TextFile(const std::string& pdf)
    {
        std::string text;
        EXPECT_TRUE(ExtractPdfText(platform::WideFromUtf8(pdf), text, 7, 0));
        platform::TStringList lines;
        lines.SetText(text);
        return lines.Text();
    }
    // Names the set numbered 57, so a test that reads it first sets the counter to 56 and then
    // draws one number.
    std::string Set(const char* ext) const { return HandOff() + "/!orvik_0000000057_0" + ext; }
};

TEST_F(ParsePdf, DateStampedStoreDocument)
{
    // The store code and the document date come from the file name: STR1 is its first four
    // characters, and 050324 read as day, month, year gives 2024-03-05, not the 12/05/24 printed
    // on the page.
    const std::string pdf = Parse() + "/STR1xx050324.pdf";
    // Customer name from column 24, type, series and number from column 80.
    MakeLinesPdf(pdf, {{"12/05/24 10:30 " + Fill(5), kHeading,
                        Fill(23) + "ΠΕΛΑΤΗΣ" + Fill(43) + Fill(6) + "ΤΙΜΟΛΟΓΙΟ   Α  Β"}});
    SetCounter(56);
    auto p = Parser();
    ASSERT_TRUE(p->ParsePDF(pdf));
    EXPECT_EQ(p->Fate(), cPARSEFATE::HandedOff);
    EXPECT_EQ(FilesIn(HandOff()),
              (std::vector<std::string>{"!orvik_0000000057_0.dbi", "!orvik_0000000057_0.dbt", "!orvik_0000000057_0.pdf"}));
    EXPECT_EQ(ReadFileText(Set(".dbi")), G("Source=ΠΑΡΑΣΤΑΤΙΚΑ ΚΑΤΑΣΤ.\r\n"
                                           "Κωδ.καταστήματος=STR1\r\n"
                                           "DOCDATE=2024-03-05\r\n"
                                           "ΕΠΩΝΥΜΙΑ=ΠΕΛΑΤΗΣ") +
                                         G(Fill(43).c_str()) +
                                         G("\r\nΠΑΡΑΣΤΑΤΙΚΟ=ΤΙΜΟΛΟΓΙΟ\r\n"
                                           "ΣΕΙΡΑ=Α\r\n"
                                           "ΑΡΙΘΜΟΣ=Β\r\n"));
    const std::string text = ReadFileText(Set(".dbt"));
    EXPECT_EQ(text, TextFile(pdf));
    EXPECT_EQ(text.rfind("12/05/24 10:30", 0), 0u);
    EXPECT_EQ(ReadFileText(Set(".pdf")), ReadFileText(pdf));
    // The document stays for its owner, who deletes it.
    EXPECT_TRUE(std::filesystem::exists(pdf));
}

TEST_F(ParsePdf, TimeStampedStoreDocument)
{
    const std::string pdf = Parse() + "/ST02-time.pdf";
    // A time with seconds on the first line is enough for a store document, though this one yields
    // neither a date nor customer fields. The second page is there for the form feed checked
    // below.
    MakeLinesPdf(pdf, {{"10:30:15", "ΠΕΛΑΤΗΣ"}, {"ΣΕΛΙΔΑ 2"}});
    SetCounter(56);
    ASSERT_TRUE(Parser()->ParsePDF(pdf));
    EXPECT_EQ(ReadFileText(Set(".dbi")), G("Source=ΠΑΡΑΣΤΑΤΙΚΑ ΚΑΤΑΣΤ.\r\nΚωδ.καταστήματος=ST02\r\n"));
    EXPECT_EQ(ReadFileText(Set(".dbt")), TextFile(pdf));
    EXPECT_NE(ReadFileText(Set(".dbt")).find('\f'), std::string::npos);
    EXPECT_EQ(ReadFileText(Set(".pdf")), ReadFileText(pdf));
}

TEST_F(ParsePdf, AnOrderIsDroppedWithoutFiles)
{
    const std::string pdf = Parse() + "/order.pdf";
    // The layout is that of the store document: 79 filler letters put the type in column 80, where
    // this word makes the parser drop the document.
    MakeLinesPdf(pdf, {{"12/05/24 10:30", kHeading, Fill(79) + "ΠΑΡΑΓΓΕΛΙΑ   Α  Β"}});
    SetCounter(56);
    auto p = Parser();
    // True covers a dropped document as well as one handed off, so a caller that needs to know
    // which has to ask Fate.
    EXPECT_TRUE(p->ParsePDF(pdf));
    EXPECT_EQ(p->Fate(), cPARSEFATE::Dropped);
    EXPECT_TRUE(FilesIn(HandOff()).empty());
    EXPECT_TRUE(std::filesystem::exists(pdf));
}

TEST_F(ParsePdf, TheRetailTitleAnywhereMakesReceipts)
{
    const std::string pdf = Parse() + "/list.pdf";
    MakeLinesPdf(pdf, {{"12/05/24 10:30", "x", "ΑΠΟΔΕΙΞΗ ΛΙΑΝΙΚΩΝ ΣΥΝΑΛΛΑΓΩΝ"}});
    SetCounter(56);
    ASSERT_TRUE(Parser()->ParsePDF(pdf));
    // One number names both parts of the result: the copy goes to the database folder with the _0
    // ending, the text and the properties go to the spool folder of definition number 7 without
    // it.
    EXPECT_EQ(FilesIn(HandOff()), (std::vector<std::string>{"!orvik_0000000057_0.pdf"}));
    EXPECT_EQ(FilesIn(Spool()), (std::vector<std::string>{"!orvik_0000000057.dbi", "!orvik_0000000057.dbt"}));
}

TEST_F(ParsePdf, TestOutputWithoutDefinition)
{
    const std::string pdf = Parse() + "/t.pdf";
    MakeLinesPdf(pdf, {{"10:30:15"}});
    SetCounter(56);
    ASSERT_TRUE(Parser(-1)->ParsePDF(pdf));
    EXPECT_EQ(FilesIn(ScanMeta()), (std::vector<std::string>{"57.dbi", "57.img", "57.txt"}));
    EXPECT_EQ(ReadFileText(ScanMeta() + "/57.img"), ReadFileText(pdf));
    EXPECT_TRUE(FilesIn(HandOff()).empty());
}

struct AsideCase {
    const char* name;
    std::vector<std::vector<std::string>> pages; // empty: not a PDF
    const char* folder;
    const char* log;
};

class SetAside : public ParsePdf, public ::testing::WithParamInterface<AsideCase> {};

TEST_P(SetAside, IntoItsSubfolder)
{
    const AsideCase& c = GetParam();
    const std::string pdf = Parse() + "/doc.pdf";
    // The no-text case holds two empty pages, so its list is not empty and it is drawn as a real
    // PDF without words.
    if (c.pages.empty())
        WriteFileText(pdf, "%PDF-1.4\n1 0 obj broken");
    else
        MakeLinesPdf(pdf, c.pages);
    SetCounter(56);
    auto p = Parser();
    EXPECT_FALSE(p->ParsePDF(pdf));
    EXPECT_EQ(p->Fate(), cPARSEFATE::SetAside);
    EXPECT_FALSE(std::filesystem::exists(pdf));
    EXPECT_TRUE(std::filesystem::exists(Parse() + "/" + c.folder + "/doc.pdf"));
    EXPECT_EQ(LogCount(std::string(c.log) + pdf), 1);
    EXPECT_TRUE(FilesIn(HandOff()).empty());
}

// The stamp has to open the first line: a date and time on line two does not help, and 10:30
// followed by a word lacks the seconds that a time needs when it stands without a date.
INSTANTIATE_TEST_SUITE_P(
    Branches, SetAside,
    ::testing::Values(AsideCase{"not a PDF", {}, "unread", "Error reading PDF (7): "},
                      AsideCase{"a word first", {{"ΤΙΜΟΛΟΓΙΟ", "12/05/24 10:30"}}, "unknown", "Unknown type: "},
                      AsideCase{"a time without seconds", {{"10:30 ΤΙΜΟΛΟΓΙΟ"}}, "unknown", "Unknown type: "},
                      AsideCase{"no text", {{}, {}}, "unknown", "Unknown type (no lines or empty lines): "}),
    CaseName());

TEST_F(ParsePdf, AnEncryptedPdfIsUnread)
{
    const std::string plain = scratch_ / "plain.pdf";
    MakeLinesPdf(plain, {{"10:30:15"}});
    const std::string pdf = Parse() + "/locked.pdf";
    {
        // The block ends the writer and the reader, so the encrypted file is complete and closed
        // before the parser opens it.
        QPDF doc;
        doc.processFile(plain.c_str());
        QPDFWriter writer(doc, pdf.c_str());
        // The file needs a password to open and the parser is given none, so reading fails and is
        // logged with the same 7 as a broken file.
        writer.setR6EncryptionParameters("secret", "owner", true, true, true, true, true, true, qpdf_r3p_full, true);
        writer.write();
    }
    auto p = Parser();
    EXPECT_FALSE(p->ParsePDF(pdf));
    EXPECT_TRUE(std::filesystem::exists(Parse() + "/unread/locked.pdf"));
    EXPECT_EQ(LogCount("Error reading PDF (7): " + pdf), 1);
}

// A definition whose database is not configured: one log line, and no
// number is drawn while the document waits for the configuration.
TEST_F(ParsePdf, WithoutDatabaseTheDocumentWaitsWithoutDrawingNumbers)
{
    Settings([](cSETTINGS& s) { s.Maps[1].TxtDbPref = 98; });
    const std::string pdf = Parse() + "/doc.pdf";
    MakeLinesPdf(pdf, {{"10:30:15"}});
    SetCounter(56);
    for (int pass = 0; pass < 3; ++pass) {
        auto p = Parser(1);
        EXPECT_FALSE(p->ParsePDF(pdf));
        EXPECT_EQ(p->Fate(), cPARSEFATE::LeftInPlace);
    }
    // The missing database is noticed before a number is drawn: three passes leave the counter at
    // 56.
    EXPECT_EQ(Counter(), 56u);
    EXPECT_TRUE(std::filesystem::exists(pdf));
    EXPECT_EQ(LogCount("cPARSELOAD::ParsePDF: TXT database preference not set or not found: 98"), 1);
}

// A failed draw never names a set -1: the document waits for the next pass.
TEST_F(ParsePdf, ACounterFailureLeavesTheDocumentForTheNextPass)
{
    const std::string pdf = Parse() + "/doc.pdf";
    MakeLinesPdf(pdf, {{"10:30:15"}});
    BreakCounter();
    auto p = Parser();
    EXPECT_FALSE(p->ParsePDF(pdf));
    // The fault lies outside the document, so it is left in place and not moved to a subfolder as
    // an unreadable or unknown one is.
    EXPECT_EQ(p->Fate(), cPARSEFATE::LeftInPlace);
    EXPECT_TRUE(std::filesystem::exists(pdf));
    EXPECT_TRUE(FilesIn(HandOff()).empty());
}

} // namespace
