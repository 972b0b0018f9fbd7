/*
 * Checks the text, the page size and the page image that the PDF functions give for small
 * documents the tests write themselves. The fixture writes a three-page Greek document before each
 * test and puts a hook in place of the message box, so that the texts of reported failures gather
 * in one shared list. Extracted text is mostly turned into UTF-8 and split at form feeds into
 * pages before it is compared. Whether failures show a box is a setting that outlives a test, so
 * the teardown switches it off again.
 */
#include "support/documents/pdflib.h"

#include "platform/tests/pdf_fixture.h"
#include "platform/tests/scratch.h"
#include "platform/base/text.h"
#include "support/environ/msgbox.h"

#include <gtest/gtest.h>

#include <thread>

using platform::G;
using platform::WideFromUtf8;
using platform::WideToUtf8;
using pdf_fixture::TextRun;

namespace {

// Texts of the boxes shown during the current test, in order. It is a plain vector without a lock,
// so a test that starts threads must keep the error boxes off.
std::vector<std::string> boxes;

// Takes the place of the real box through MsgBoxHook: it checks the flags, keeps the text and
// answers at once, so no test waits for a user.
int RecordBox(platform::HWND, const char* text, const char*, unsigned flags)
{
    EXPECT_EQ(flags, platform::MB_TOPMOST | platform::MB_ICONWARNING);
    boxes.push_back(text);
    return platform::IDOK;
}

class PdfText : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = pdf_fixture::OutDir(std::string("pdflib_") +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        boxes.clear();
        MsgBoxHook = RecordBox;
        // Three pages of Greek text; the second is turned by 90 degrees.
        doc = dir + "/three.pdf";
        pdf_fixture::MakePdf(doc, {{TextRun{72, 100, "Πρώτη σελίδα"}},
                                   {TextRun{72, 100, "Δεύτερη σελίδα"}},
                                   {TextRun{72, 100, "Τρίτη σελίδα"}, TextRun{72, 200, "ΤΕΛΟΣ"}}});
        // The page index counts from 0 here, so 1 is the second page, while ExtractPdfText counts
        // pages from 1.
        pdf_fixture::SetPageKey(doc, 1, "/Rotate", "90");
        wdoc = WideFromUtf8(doc);
    }
    void TearDown() override
    {
        // The test of the reported failures expects boxes to be off at its start, whatever test
        // ran before it.
        SetPdfErrorBoxes(false);
        MsgBoxHook = nullptr;
    }
    std::string dir, doc;
    std::u16string wdoc;
};

std::string Utf8(const std::u16string& s)
{
    return WideToUtf8(s);
}

// Keeps empty parts, so n separators give n + 1 parts: "a,,b" gives "a", "" and "b", and an empty
// text gives one empty part. An ASCII separator cannot fall inside a multi-byte UTF-8 letter, so
// splitting byte by byte is enough.
std::vector<std::string> SplitAt(const std::string& text, char sep)
{
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == sep)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

} // namespace

TEST_F(PdfText, PagesAreJoinedByOneFormFeedAndASinglePageKeepsItsOwn)
{
    std::u16string text;
    ASSERT_TRUE(ExtractPdfText(wdoc, text, 7, 0));
    std::vector<std::string> pages = SplitAt(Utf8(text), '\f');
    // Page 0 asks for the whole document. Exactly three parts mean two form feeds, both between
    // pages, with none before the first or after the last.
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_NE(pages[0].find("Πρώτη σελίδα"), std::string::npos);
    EXPECT_NE(pages[1].find("Δεύτερη σελίδα"), std::string::npos);
    EXPECT_NE(pages[2].find("Τρίτη σελίδα"), std::string::npos);
    EXPECT_NE(pages[2].find("ΤΕΛΟΣ"), std::string::npos);

    struct Case {
        int page;
        const char* expected;
        bool leading_ff;
    };
    // Page -1 gives the last page, the same as 3. A page taken alone keeps the form feed that
    // stands before it in the document, so page 1 has none and the others have one.
    const Case cases[] = {{1, "Πρώτη", false}, {2, "Δεύτερη", true}, {3, "Τρίτη", true}, {-1, "Τρίτη", true}};
    for (const Case& c : cases) {
        std::u16string one;
        ASSERT_TRUE(ExtractPdfText(wdoc, one, 3, c.page)) << c.page;
        EXPECT_EQ(!one.empty() && one[0] == u'\f', c.leading_ff) << c.page;
        EXPECT_EQ(std::count(one.begin(), one.end(), u'\f'), c.leading_ff ? 1 : 0) << c.page;
        EXPECT_NE(Utf8(one).find(c.expected), std::string::npos) << c.page;
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(PdfText, ThreadsExtractAtTheSameTime)
{
    std::u16string expected;
    ASSERT_TRUE(ExtractPdfText(wdoc, expected, 4, 0));
    // The vector has its full size before the threads start and each thread writes to its own
    // element, so the results need no lock.
    std::vector<std::u16string> results(6);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] {
            // The threads make no checks themselves; their texts are compared with the
            // single-threaded one after all have been joined.
            for (int round = 0; round < 5; ++round)
                ExtractPdfText(wdoc, results[i], 4, 0);
        });
    for (std::thread& t : threads)
        t.join();
    for (const std::u16string& r : results)
        EXPECT_EQ(r, expected);
}

TEST_F(PdfText, TheSingleByteFormIsCodePage1253)
{
    std::string text = "unchanged";
    ASSERT_TRUE(ExtractPdfText(wdoc, text, 3, 3));
    EXPECT_NE(text.find(G("Τρίτη σελίδα")), std::string::npos);
    // A form feed in first place shows that the old content was replaced, not added to. The
    // failing call below must leave its string alone instead.
    EXPECT_EQ(text[0], '\f');
    std::string failed = "unchanged";
    EXPECT_FALSE(ExtractPdfText(WideFromUtf8(dir + "/none.pdf"), failed, 3, 0));
    EXPECT_EQ(failed, "unchanged");
}

TEST_F(PdfText, LookAlikeSignsAndDashesAreReplaced)
{
    const std::string mapped = dir + "/mapped.pdf";
    pdf_fixture::MakeMappedCharsPdf(mapped);
    std::u16string text;
    ASSERT_TRUE(ExtractPdfText(WideFromUtf8(mapped), text, 3, 0));
    // A form feed in the page text (which poppler already turns into a
    // blank) must come back as a blank either way.
    EXPECT_NE(Utf8(text).find("xΔxΩx-x-x xx"), std::string::npos) << Utf8(text);
    EXPECT_EQ(text.find(u'\f'), std::u16string::npos);
}

TEST_F(PdfText, MappedGreekDrawnIntoAPdfReadsBackAsGreek)
{
    std::u16string line = WideFromUtf8("ΔΩμ δωμ");
    MapGreekForPdf(line);
    // Capital delta, capital omega and small mu become the increment, ohm and micro signs, one
    // character for one. Small delta and omega keep their Greek code points.
    EXPECT_EQ(line, u"\u2206\u2126\u00B5 \u03B4\u03C9\u00B5");
    const std::string file = dir + "/drawn.pdf";
    {
        // The block ends the library object's life before the saved file is opened for reading.
        std::unique_ptr<platform::PdfLibrary> lib = NewPdfLibrary();
        ASSERT_TRUE(lib);
        lib->SetOrigin(1);
        lib->SelectFont(lib->AddTrueTypeFont(u"Courier New {1253}", 0));
        lib->SetTextSize(10);
        lib->DrawText(10, 30, line);
        ASSERT_EQ(lib->SaveToFile(WideFromUtf8(file)), 1);
    }
    std::u16string text;
    ASSERT_TRUE(ExtractPdfText(WideFromUtf8(file), text, 3, 0));
    EXPECT_NE(Utf8(text).find("ΔΩµ δωµ"), std::string::npos) << Utf8(text);
}

TEST_F(PdfText, TextObjectsOfEveryPageWithBoxesFromTheTopLeft)
{
    std::u16string text;
    ASSERT_TRUE(ExtractPdfText(wdoc, text, 4, 0));
    std::vector<std::string> pages = SplitAt(Utf8(text), '\f');
    ASSERT_EQ(pages.size(), 3u);
    std::vector<std::string> lines = SplitAt(pages[2], '\n');
    // Blank lines and a newline at either end leave empty parts behind. Without them one line per
    // text run remains, two for the third page.
    lines.erase(std::remove(lines.begin(), lines.end(), std::string()), lines.end());
    ASSERT_EQ(lines.size(), 2u);
    // "font",#colour,size,x1,y1,x2,y2,x3,y3,x4,y4,"text"
    std::vector<std::string> f = SplitAt(lines[1], ',');
    // Font, colour and size, four corners of two numbers and the text make 3 + 8 + 1 = 12 fields.
    // Splitting at commas works because neither the word nor the font name holds one.
    ASSERT_EQ(f.size(), 12u) << lines[1];
    EXPECT_NE(f[0].find("LiberationSans\""), std::string::npos) << f[0];
    EXPECT_EQ(f[1], "#0");
    EXPECT_EQ(std::stod(f[2]), 12);
    // The corners start at the bottom left, then bottom right, then the top. With y measured from
    // the top, the first corner's y lies above 200 in value and the third corner's y (field 8)
    // below it.
    EXPECT_NEAR(std::stod(f[3]), 72, 1);            // left
    EXPECT_GT(std::stod(f[4]), 200);                // bottom, below the baseline
    EXPECT_LT(std::stod(f[8]), 200);                // top, above it
    EXPECT_GT(std::stod(f[5]), std::stod(f[3]));    // right
    EXPECT_EQ(f[11], "\"ΤΕΛΟΣ\"");
}

TEST_F(PdfText, FailuresReportTheirReasonOnlyWhileBoxesAreOn)
{
    std::u16string text;
    const std::u16string missing = WideFromUtf8(dir + "/missing.pdf");
    const std::string junk = dir + "/junk.pdf";
    WriteFileText(junk, "%PDF-1.4 but nothing else");

    EXPECT_FALSE(ExtractPdfText(wdoc, text, 3, 5));
    EXPECT_FALSE(ExtractPdfText(WideFromUtf8(junk), text, 3, 0));
    EXPECT_TRUE(boxes.empty()); // off when the process starts

    SetPdfErrorBoxes(true);
    EXPECT_FALSE(ExtractPdfText(wdoc, text, 3, 5));
    EXPECT_TRUE(text.empty() || text == u"\f");
    // The missing file fails without a box, so three failures here leave two messages. The one for
    // page 5 names the page, the one for the damaged file its path.
    EXPECT_FALSE(ExtractPdfText(missing, text, 3, 0));
    EXPECT_FALSE(ExtractPdfText(WideFromUtf8(junk), text, 3, 0));
    const std::vector<std::string> expected = {"Could not select PDF page 5", "Failed to load PDF: " + junk};
    EXPECT_EQ(boxes, expected);
}

TEST_F(PdfText, RenderedPageReadsBackAndMissingPagesFail)
{
    const std::string bmp = dir + "/page.bmp";
    // At 72 dots per inch a pixel is a point, so the 595 x 842 page gives an image of the same
    // numbers. The result 3 is the page asked for and also the page count.
    EXPECT_EQ(RenderPdfPage(wdoc, WideFromUtf8(bmp), 3, 72), 3);
    const std::string bytes = ReadFileText(bmp);
    ASSERT_GT(bytes.size(), 54u);
    ASSERT_EQ(bytes.substr(0, 2), "BM");
    // Reads a little-endian number. Each byte passes through unsigned char first, because a plain
    // char above 0x7F may be negative and would fill the upper bits with ones.
    auto u32 = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(bytes[at]) |
                                     (static_cast<unsigned char>(bytes[at + 1]) << 8) |
                                     (static_cast<unsigned char>(bytes[at + 2]) << 16) |
                                     (static_cast<unsigned char>(bytes[at + 3]) << 24));
    };
    const unsigned w = u32(18), h = u32(22);
    EXPECT_EQ(w, 595u);
    EXPECT_EQ(h, 842u);
    // Somewhere in the word "ΤΕΛΟΣ" (x 72.., baseline 200) some pixel is dark.
    const std::size_t row = (w * 3 + 3) & ~3u;
    int dark = 0;
    for (unsigned y = 190; y < 200; ++y) {
        for (unsigned x = 72; x < 120; ++x) {
            // Pixel data starts after 54 bytes of headers and the bottom row comes first, so y 190
            // is stored row 842 - 1 - 190 = 651. One colour byte is enough to tell dark text from
            // white paper.
            const std::size_t at = 54 + row * (h - 1 - y) + x * 3;
            if (static_cast<unsigned char>(bytes[at]) < 100)
                ++dark;
        }
    }
    EXPECT_GT(dark, 20);

    SetPdfErrorBoxes(true);
    EXPECT_EQ(RenderPdfPage(wdoc, WideFromUtf8(dir + "/none.bmp"), 5, 72), 0);
    // Unlike text extraction, rendering a missing file does show a box, and its text carries no
    // path.
    EXPECT_EQ(RenderPdfPage(WideFromUtf8(dir + "/missing.pdf"), WideFromUtf8(dir + "/none.bmp"), 1, 72), 0);
    const std::vector<std::string> expected = {"Failed to find page", "Failed to open PDF"};
    EXPECT_EQ(boxes, expected);
}

TEST_F(PdfText, PageSizeOfTheFirstPageWithItsRotation)
{
    struct Case {
        const char* rotate;
        double first, second;
    };
    // The height comes first: an upright A4 page gives 842, 595. A quarter turn either way swaps
    // the two, a half turn does not, and -90 counts the same as 270.
    const Case cases[] = {{"0", 842, 595}, {"90", 595, 842}, {"180", 842, 595}, {"270", 595, 842}, {"-90", 595, 842}};
    for (const Case& c : cases) {
        const std::string file = dir + "/size.pdf";
        pdf_fixture::MakePdf(file, {{TextRun{72, 72, "A"}}, {TextRun{72, 72, "B"}}});
        // Only the first page is turned, so sizes taken from the second would fail for the quarter
        // turns.
        pdf_fixture::SetPageKey(file, 0, "/Rotate", c.rotate);
        double first = 0, second = 0;
        int pages = 0;
        ASSERT_TRUE(GetPdfPageSize(WideFromUtf8(file), first, second, pages)) << c.rotate;
        EXPECT_EQ(pages, 2);
        EXPECT_DOUBLE_EQ(first, c.first) << c.rotate;
        EXPECT_DOUBLE_EQ(second, c.second) << c.rotate;
    }
    double first = 0, second = 0;
    int pages = 0;
    EXPECT_FALSE(GetPdfPageSize(WideFromUtf8(dir + "/missing.pdf"), first, second, pages));
}
