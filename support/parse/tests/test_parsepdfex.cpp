// PDF and CSV files read with scan models: profiles tried in order on a
// generated invoice, file rules on a CSV file, the supplier's file name,
// the failures, and the hand-off sets compared byte for byte.
#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif

#include "support/parse/parseload.h"

#include "platform/base/text.h"
#include "platform/fs/file.h"
#include "support/documents/pdflib.h"
#include "support/parse/parsetext.h"
#include "support/parse/scanmodel.h"
#include "support/parse/tests/parse_testutil.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <gtest/gtest.h>

#include <cstdlib>

using pdf_fixture::MakePdf;
using pdf_fixture::TextRun;
using platform::G;

namespace {

class ParsePdfEx : public ParserTest {
protected:
    void SetUp() override
    {
        // The base SetUp has to run first: it makes the scan model folder that the copies go into.
        ParserTest::SetUp();
        // The models are taken from the folder in ORVIK_TEST_DATA, or from the current directory
        // when that is not set. A missing model makes copy_file throw, and the test fails in
        // SetUp.
        const char* data = std::getenv("ORVIK_TEST_DATA");
        for (const char* model : {"invoice.xml", "csv.xml", "acme.xml", "pathname.xml", "broken.xml",
                                  "noprofile.xml"})
            std::filesystem::copy_file(std::string(data ? data : ".") + "/" + model, ScanMeta() + "/" + model);
        // The next number drawn is 57, the one in the names that Set builds.
        SetCounter(56);
    }

    // Three pages as the invoice model expects them.
    std::string Invoice(const std::string& name)
    {
        // The name is part of the test data: values are read from it as well as from the pages, so
        // the same pages give different results under different names.
        const std::string pdf = Parse() + "/" + name;
        MakePdf(pdf, {{TextRun{300, 100, "Invoice No 4711", 12}, TextRun{300, 120, "05.03.2024", 12},
                             TextRun{50, 300, "Ωμέγα Α.Ε.", 12}},
                            {TextRun{300, 60, "Page 2", 10}},
                            {TextRun{300, 700, "ΣΥΝΟΛΟ", 12}, TextRun{400, 700, "1.234,50 EUR", 12}}});
        return pdf;
    }
    std::string Set(const char* ext) const { return HandOff() + "/!orvik_0000000057_0" + ext; }
    static std::string Extracted(const std::string& pdf)
    {
        std::string text;
        EXPECT_TRUE(ExtractPdfText(platform::WideFromUtf8(pdf), text, 7, 0));
        return text;
    }
};

TEST_F(ParsePdfEx, TheSecondProfileReadsTheInvoice)
{
    const std::string pdf = Invoice("12_invoice.pdf");
    auto p = Parser();
    ASSERT_TRUE(p->ParsePDFEx(pdf, "invoice.xml"));
    EXPECT_EQ(p->Fate(), cPARSEFATE::HandedOff);
    EXPECT_EQ(FilesIn(HandOff()),
              (std::vector<std::string>{"!orvik_0000000057_0.dbi", "!orvik_0000000057_0.dbt", "!orvik_0000000057_0.pdf"}));
    // Database values only, in byte order of the names: DOCDATE before
    // SCANPATHNAME and Source, Latin before Greek; no date or filter values.
    EXPECT_EQ(ReadFileText(Set(".dbi")), G("DOCDATE=2024-03-05\r\n"
                                           "SCANPATHNAME=12_invoice.pdf\r\n"
                                           "Source=SCANNED\r\n"
                                           "ΑΡΙΘΜΟΣ=4711\r\n"
                                           "Κωδ.καταστήματος=0012\r\n"
                                           "ΣΥΝΟΛΟ=1.234,50\r\n"));
    const std::string text = ReadFileText(Set(".dbt"));
    EXPECT_EQ(text, WithCrLf(Extracted(pdf)));
    EXPECT_NE(text.find(G("Ωμέγα Α.Ε.")), std::string::npos);
    EXPECT_EQ(ReadFileText(Set(".pdf")), ReadFileText(pdf));
    EXPECT_TRUE(std::filesystem::exists(pdf));
    // One number serves the three files of the set, so the counter moves from 56 to 57.
    EXPECT_EQ(Counter(), 57u);
}

TEST_F(ParsePdfEx, AModelWrittenByTheEditorReadsTheSame)
{
    // The invoice model read and written again as the editor saves it.
    std::vector<cSCANPROFILE> profiles;
    ASSERT_TRUE(ReadScanProfiles(ScanMeta() + "/invoice.xml", profiles));
    ASSERT_EQ(WriteScanProfiles(ScanMeta() + "/invoice.xml", profiles), 0u);
    // Searching backwards from position 0 tests the start of the file. It shows that the written
    // form has replaced the model before the parser reads it; without that the test could merely
    // repeat the one above.
    ASSERT_EQ(ReadFileText(ScanMeta() + "/invoice.xml").rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<scan>", 0), 0u);
    const std::string pdf = Invoice("12_invoice.pdf");
    ASSERT_TRUE(Parser()->ParsePDFEx(pdf, "invoice.xml"));
    EXPECT_EQ(ReadFileText(Set(".dbi")), G("DOCDATE=2024-03-05\r\n"
                                           "SCANPATHNAME=12_invoice.pdf\r\n"
                                           "Source=SCANNED\r\n"
                                           "ΑΡΙΘΜΟΣ=4711\r\n"
                                           "Κωδ.καταστήματος=0012\r\n"
                                           "ΣΥΝΟΛΟ=1.234,50\r\n"));
}

TEST_F(ParsePdfEx, ACsvFileHasFileRulesOnly)
{
    const std::string csv = Parse() + "/report_2024.CSV";
    WriteFileText(csv, "a;b\r\n1;2\r\n");
    {
        // The block closes the handle before the parser opens the file.
        platform::FileHandle h;
        ASSERT_EQ(h.Open(csv, platform::GENERIC_WRITE, 0, platform::OPEN_EXISTING), 0u);
        const platform::FILETIME t = platform::FileTimeFromTimeT(1736942400); // 2025-01-15 12:00 UTC
        ASSERT_EQ(h.SetFileTime(nullptr, nullptr, &t), 0u);
    }
    ASSERT_TRUE(Parser()->ParsePDFEx(csv, "csv.xml"));
    // The file time is 15 January 2025; FROM and DOCDATE are the first and last day of the month
    // before it, across the turn of the year. SCANPATHNAME keeps the capitals of .CSV.
    EXPECT_EQ(ReadFileText(Set(".dbi")), "DOCDATE=2024-12-31\r\n"
                                         "FROM=2024-12-01\r\n"
                                         "SCANPATHNAME=report_2024.CSV\r\n"
                                         "Source=REPORT\r\n"
                                         "YEAR=2024\r\n");
    // The CSV file's content does not go into the text file, yet the set still has one, empty. The
    // copy gets its extension in small letters although the source ends in .CSV.
    EXPECT_EQ(ReadFileText(Set(".dbt")), "");
    EXPECT_EQ(ReadFileText(Set(".csv")), "a;b\r\n1;2\r\n");
}

TEST_F(ParsePdfEx, ASuppliersFileNameStandsInForAProfile)
{
    // The parts of the name between underscores give the values: 12345678 is filled to nine digits
    // as 012345678, A is the series, 100 the number and 20240315 the date 2024-03-15. The 4711 and
    // the date printed on the page are not used.
    const std::string pdf = Invoice("12345678_A_100_20240315.pdf");
    ASSERT_TRUE(Parser()->ParsePDFEx(pdf, "acme.xml"));
    EXPECT_EQ(ReadFileText(Set(".dbi")), G("DOCDATE=2024-03-15\r\n"
                                           "Source=SUPPLIER\r\n"
                                           "ΑΡΙΘΜΟΣ ΠΑΡΑΣΤΑΤΙΚΟΥ=100\r\n"
                                           "ΑΦΜ=012345678\r\n"
                                           "ΣΕΙΡΑ=A\r\n"));
}

TEST_F(ParsePdfEx, NoProfileSetsTheDocumentAside)
{
    // Pages and model are those of the test above; the name lacks the supplier's parts, so nothing
    // matches.
    const std::string pdf = Invoice("invoice.pdf");
    auto p = Parser();
    EXPECT_FALSE(p->ParsePDFEx(pdf, "acme.xml"));
    EXPECT_EQ(p->Fate(), cPARSEFATE::SetAside);
    EXPECT_TRUE(std::filesystem::exists(Parse() + "/unknown/invoice.pdf"));
    EXPECT_EQ(LogCount("cPARSELOAD::ParsePDFEx: Could not satisfy any filter!"), 1);
    EXPECT_TRUE(FilesIn(HandOff()).empty());
    EXPECT_EQ(Counter(), 56u);
}

TEST_F(ParsePdfEx, AnOpenFileNamePatternFailsTheProfile)
{
    // The letter after 12 is what fails the profile: the second file has the same page text and is
    // accepted.
    MakePdf(Parse() + "/INV-12a.pdf", {{TextRun{50, 50, "Invoice", 12}}});
    EXPECT_FALSE(Parser()->ParsePDFEx(Parse() + "/INV-12a.pdf", "pathname.xml"));
    EXPECT_TRUE(std::filesystem::exists(Parse() + "/unknown/INV-12a.pdf"));

    MakePdf(Parse() + "/INV-12.pdf", {{TextRun{50, 50, "Invoice", 12}}});
    ASSERT_TRUE(Parser()->ParsePDFEx(Parse() + "/INV-12.pdf", "pathname.xml"));
    // Set names number 57, so this also shows that the rejected file drew none.
    EXPECT_EQ(ReadFileText(Set(".dbi")), "Any=Invoice\r\nNUMBER=12\r\nSCANPATHNAME=INV-12.pdf\r\n");
}

TEST_F(ParsePdfEx, AMissedExpressionLogsEachTry)
{
    const std::string pdf = Invoice("invoice.pdf");
    // Overwrites the invoice just made, so that one page with a letter in the invoice number is
    // left.
    MakePdf(pdf, {{TextRun{300, 100, "Invoice No 47A", 12}}});
    EXPECT_FALSE(Parser()->ParsePDFEx(pdf, "invoice.xml"));
    // -1 is PCRE's result for no match, so the line reports an ordinary miss and not a failure of
    // the library.
    EXPECT_EQ(LogCount("cPARSELOAD::ParsePDFEx: pcre_exec() returned -1"), 1);
}

TEST_F(ParsePdfEx, AModelThatCannotBeReadLeavesTheFile)
{
    const std::string pdf = Invoice("invoice.pdf");
    const std::string log = DayLog();
    for (const char* model : {"missing.xml", "broken.xml", "noprofile.xml"}) {
        auto p = Parser();
        EXPECT_FALSE(p->ParsePDFEx(pdf, model)) << model;
        EXPECT_EQ(p->Fate(), cPARSEFATE::LeftInPlace) << model;
    }
    EXPECT_TRUE(std::filesystem::exists(pdf));
    // The whole day's log is compared, so a line added for any of the three models would fail the
    // test.
    EXPECT_EQ(DayLog(), log);
}

// A damaged or encrypted PDF goes into "unread" with its log line rather
// than being read again at every pass of the folder.
TEST_F(ParsePdfEx, AnUnreadablePdfGoesToUnread)
{
    const std::string broken = Parse() + "/broken.pdf";
    WriteFileText(broken, "%PDF-1.7\nnot really");
    const std::string locked = Parse() + "/locked.pdf";
    {
        QPDF doc;
        doc.processFile(Invoice("plain.pdf").c_str());
        QPDFWriter writer(doc, locked.c_str());
        writer.setR6EncryptionParameters("secret", "owner", true, true, true, true, true, true, qpdf_r3p_full, true);
        writer.write();
    }
    for (const std::string& pdf : {broken, locked}) {
        auto p = Parser();
        EXPECT_FALSE(p->ParsePDFEx(pdf, "invoice.xml")) << pdf;
        EXPECT_EQ(p->Fate(), cPARSEFATE::SetAside) << pdf;
        EXPECT_FALSE(std::filesystem::exists(pdf)) << pdf;
    }
    EXPECT_EQ(FilesIn(Parse() + "/unread"), (std::vector<std::string>{"broken.pdf", "locked.pdf"}));
    EXPECT_EQ(LogCount("cPARSELOAD::ParsePDFEx: FillTextObjArray() error"), 2);
    // Both documents are found unreadable before a number is drawn, so they leave no gap in the
    // sequence.
    EXPECT_EQ(Counter(), 56u);
}

TEST_F(ParsePdfEx, TestOutputWithoutDefinition)
{
    const std::string pdf = Invoice("12_invoice.pdf");
    ASSERT_TRUE(Parser(-1)->ParsePDFEx(pdf, "invoice.xml"));
    // The set goes into the folder that also holds the six models, so the list has to name both.
    EXPECT_EQ(FilesIn(ScanMeta()), (std::vector<std::string>{"57.dbi", "57.img", "57.txt", "acme.xml", "broken.xml",
                                                             "csv.xml", "invoice.xml", "noprofile.xml", "pathname.xml"}));
    EXPECT_EQ(ReadFileText(ScanMeta() + "/57.img"), ReadFileText(pdf));
}

// A taken text file name fails the document and leaves no part of its set.
TEST_F(ParsePdfEx, ATakenTextFileNameLeavesNoPartOfTheSet)
{
    WriteFileText(Set(".dbt"), "earlier");
    const std::string pdf = Invoice("12_invoice.pdf");
    auto p = Parser();
    EXPECT_FALSE(p->ParsePDFEx(pdf, "invoice.xml"));
    EXPECT_EQ(p->Fate(), cPARSEFATE::LeftInPlace);
    EXPECT_EQ(FilesIn(HandOff()), (std::vector<std::string>{"!orvik_0000000057_0.dbt"}));
    EXPECT_EQ(ReadFileText(Set(".dbt")), "earlier");
    // 80 is ERROR_FILE_EXISTS: the taken name is found when the text file is written, before the
    // commit, which would report 183.
    EXPECT_EQ(LogCount("cPARSELOAD::ParsePDFEx: Could not create file " + Set(".dbt") + " error 80"), 1);
}

TEST_F(ParsePdfEx, WithoutDatabaseTheDocumentWaitsWithoutDrawingNumbers)
{
    Settings([](cSETTINGS& s) { s.Maps[0].TxtDbPref = 97; });
    const std::string pdf = Invoice("12_invoice.pdf");
    for (int pass = 0; pass < 3; ++pass) {
        auto p = Parser(0);
        EXPECT_FALSE(p->ParsePDFEx(pdf, "invoice.xml"));
        EXPECT_EQ(p->Fate(), cPARSEFATE::LeftInPlace);
    }
    // The document would match the model, as in the first test, so the missing database alone
    // holds it back, and no number is used up while it waits.
    EXPECT_EQ(Counter(), 56u);
    EXPECT_EQ(LogCount("cPARSELOAD::ParsePDFEx: TXT database preference not set or not found: 97"), 1);
    EXPECT_TRUE(std::filesystem::exists(pdf));
}

TEST_F(ParsePdfEx, ACounterFailureLeavesTheDocumentForTheNextPass)
{
    const std::string pdf = Invoice("12_invoice.pdf");
    // SetUp has written a counter file; a folder now takes its place, so the draw fails on a
    // document that would otherwise be handed off.
    BreakCounter();
    auto p = Parser();
    EXPECT_FALSE(p->ParsePDFEx(pdf, "invoice.xml"));
    EXPECT_EQ(p->Fate(), cPARSEFATE::LeftInPlace);
    EXPECT_TRUE(FilesIn(HandOff()).empty());
    EXPECT_TRUE(std::filesystem::exists(pdf));
}

} // namespace
