/*
 * Checks PdfLibrary and the device contexts from end to end: small PDFs are made, worked on
 * through the library, and examined as text or as pixels. Text comes back as a listing, which
 * Items turns into boxes for Find to pick from; drawings come back as bitmaps or a raster context
 * probed at single pixels. Tests that change a document save it in an inner block and reopen it
 * with a second PdfLibrary, so the checks see what reached the disk and not the first instance's
 * memory. The origin is set before coordinates are passed or read, because it decides which way y
 * counts.
 */
#include "platform/pdf/pdf.h"
#include "platform/gfx/dc.h"
#include "platform/tests/pdf_fixture.h"
#include "platform/tests/scratch.h"
#include "platform/base/text.h"

#include <gtest/gtest.h>
#include <qrcodegen/qrcodegen.hpp>

#include <sstream>

using namespace platform;
using pdf_fixture::TextRun;

namespace {

std::u16string W(const std::string& utf8)
{
    return WideFromUtf8(utf8);
}

// One line of the text-item listing.
struct Item {
    std::string font;
    // Edges in points, in the origin the library had when the listing was made. With the origin at
    // the top, bottom is greater than top; with it at the foot, top is the greater.
    double size = 0, left = 0, bottom = 0, right = 0, top = 0;
    std::string text;
};

// Splits at commas outside double quotes; quoted fields lose their quotes.
std::vector<std::string> Fields(const std::string& line)
{
    // Starts with one empty field, so out.back() is valid from the first character. A line with n
    // separating commas gives n + 1 fields, and an empty line gives one empty field.
    std::vector<std::string> out(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == '"') {
            // Inside quotes a doubled quote stands for one literal quote, and the extra step skips
            // its second half. For example "a ""b""" gives a "b": the first quote opens, each pair
            // adds one quote, the last one closes.
            if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                out.back() += '"';
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (c == ',' && !quoted) {
            out.emplace_back();
        } else {
            out.back() += c;
        }
    }
    return out;
}

// Turns the listing into Items, one per line. Fields 3 to 10 are the four corners as x, y pairs,
// in the order left-bottom, right-bottom, right-top, left-top, so each edge occurs twice. The
// repeats are compared as text with their first occurrence, which holds only for boxes that lie
// square to the page.
std::vector<Item> Items(const std::u16string& listing)
{
    std::vector<Item> items;
    std::istringstream in(WideToUtf8(listing));
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f = Fields(line);
        // A malformed line fails the test but is skipped, so the indexes up to f[11] below stay in
        // range and the remaining lines are still read.
        if (f.size() != 12) {
            ADD_FAILURE() << "bad item line: " << line;
            continue;
        }
        EXPECT_EQ(f[1], "#0");
        Item it;
        it.font = f[0];
        // std::stod throws when the field does not begin with a number; googletest then reports
        // the exception as a failure of the running test.
        it.size = std::stod(f[2]);
        it.left = std::stod(f[3]);
        it.bottom = std::stod(f[4]);
        it.right = std::stod(f[5]);
        EXPECT_EQ(f[6], f[4]);
        EXPECT_EQ(f[7], f[5]);
        it.top = std::stod(f[8]);
        EXPECT_EQ(f[9], f[3]);
        EXPECT_EQ(f[10], f[8]);
        it.text = f[11];
        items.push_back(it);
    }
    return items;
}

// Returns the first item whose text matches exactly, or null. The pointer leads into the caller's
// vector, so that vector must outlive it and must not grow meanwhile.
const Item* Find(const std::vector<Item>& items, const std::string& text)
{
    for (const Item& it : items) {
        if (it.text == text)
            return &it;
    }
    return nullptr;
}

// A 24-bit bitmap as RenderPdfPage writes it.
struct Bitmap {
    int width = 0, height = 0;
    std::string bytes;
    // Accepts only an uncompressed layout of 54 header bytes followed by the pixel rows. The
    // length is tested first because the offsets 18, 22 and 28 are read without a check of their
    // own, and the last test makes sure that all rows are present before Pixel indexes them.
    bool Load(const std::string& path)
    {
        bytes = ReadFileText(path);
        if (bytes.size() < 54 || bytes.compare(0, 2, "BM") != 0)
            return false;
        width = U32(18);
        height = U32(22);
        return U16(28) == 24 && bytes.size() >= 54 + Row() * static_cast<std::size_t>(height);
    }
    // Bytes in one stored row: three per pixel, rounded up to a multiple of 4 as the format
    // demands. A width of 595 gives 1785, padded to 1788.
    std::size_t Row() const { return (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t(3); }
    // 0xRRGGBB of the pixel x, y counted from the top left.
    unsigned Pixel(int x, int y) const
    {
        // Rows are stored from the bottom up, so y = 0 is the last row in the file. The bytes of a
        // pixel come as blue, green, red. x and y must lie within width and height.
        std::size_t at = 54 + Row() * static_cast<std::size_t>(height - 1 - y) + static_cast<std::size_t>(x) * 3;
        auto b = static_cast<unsigned char>(bytes[at]);
        auto g = static_cast<unsigned char>(bytes[at + 1]);
        auto r = static_cast<unsigned char>(bytes[at + 2]);
        return (unsigned(r) << 16) | (unsigned(g) << 8) | b;
    }
    // Every channel must be below 80, which leaves room for softened edges while a pure colour
    // such as 0x0000FF still does not count as dark.
    bool Dark(int x, int y) const
    {
        unsigned p = Pixel(x, y);
        return ((p >> 16) & 0xFF) < 80 && ((p >> 8) & 0xFF) < 80 && (p & 0xFF) < 80;
    }

private:
    // Numbers are stored low byte first. The casts to unsigned char keep bytes of 0x80 and above
    // from turning negative and spoiling the higher bits.
    unsigned U16(std::size_t at) const
    {
        return static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8);
    }
    int U32(std::size_t at) const { return static_cast<int>(U16(at) | (U16(at + 2) << 16)); }
};

// Renders page 1 of a file at 72 dpi (one pixel per point).
Bitmap Render(const std::string& pdf, const std::string& bmp, int page = 1)
{
    PdfLibrary lib;
    Bitmap b;
    // EXPECT and not ASSERT, since a fatal assertion returns without a value and cannot stand in a
    // function that returns a Bitmap. After a failure the steps go on, and the caller gets
    // whatever Load left in b.
    int h = lib.DAOpenFileReadOnly(W(pdf), u"");
    EXPECT_GT(h, 0);
    int ref = lib.DAFindPage(h, page);
    EXPECT_EQ(lib.DARenderPageToFile(h, ref, 0, 72, W(bmp)), 1);
    EXPECT_TRUE(b.Load(bmp));
    lib.DACloseFile(h);
    return b;
}

class PdfLayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The directory is asked for by the name of the running test, which is known only once the
        // test has started, hence SetUp and not a constant.
        dir = pdf_fixture::OutDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    std::string Path(const std::string& name) const { return dir + "/" + name; }
    std::string dir;
};

} // namespace

TEST_F(PdfLayer, TextItemsJoinWordsOfOneLineAndFontAndKeepColumnsApart)
{
    const std::string file = Path("items.pdf");
    // The first two runs share a baseline but lie 300 points apart, so they must stay two items,
    // while the words within a run must join. The quotes and the comma in the texts also exercise
    // the quoting that Fields undoes.
    pdf_fixture::MakePdf(file, {{TextRun{100, 100, "Τιμολόγιο πώλησης \"Α\"", 12},
                                 TextRun{400, 100, "Σύνολο", 12},
                                 TextRun{100, 200, "ΑΦΜ, 094", 10, true}}});
    PdfLibrary lib;
    ASSERT_EQ(lib.LoadFromFile(W(file), u""), 1);
    ASSERT_EQ(lib.SelectPage(1), 1);
    ASSERT_EQ(lib.SetOrigin(1), 1);
    std::vector<Item> items = Items(lib.GetPageText(4));
    ASSERT_EQ(items.size(), 3u);

    const Item* title = Find(items, "Τιμολόγιο πώλησης \"Α\"");
    ASSERT_NE(title, nullptr);
    EXPECT_NE(title->font.find("LiberationSans"), std::string::npos) << title->font;
    EXPECT_DOUBLE_EQ(title->size, 12);
    EXPECT_NEAR(title->left, 100, 1);
    EXPECT_LT(title->top, 100);
    EXPECT_GT(title->bottom, 100); // the descent lies below the baseline
    // A 12 point line must be less than 20 points high, which rules out a box that has swallowed a
    // neighbouring line.
    EXPECT_LT(title->bottom - title->top, 20);
    EXPECT_LT(title->right, 400);

    const Item* total = Find(items, "Σύνολο");
    ASSERT_NE(total, nullptr);
    EXPECT_NEAR(total->left, 400, 1);

    const Item* bold = Find(items, "ΑΦΜ, 094");
    ASSERT_NE(bold, nullptr);
    EXPECT_NE(bold->font.find("Bold"), std::string::npos) << bold->font;
    EXPECT_DOUBLE_EQ(bold->size, 10);

    // With the origin at the bottom, y counts upwards from the page's foot.
    ASSERT_EQ(lib.SetOrigin(0), 1);
    std::vector<Item> up = Items(lib.GetPageText(4));
    const Item* title_up = Find(up, "Τιμολόγιο πώλησης \"Α\"");
    ASSERT_NE(title_up, nullptr);
    // The page is 842 points high, so the same edge measured from the foot is 842 minus its
    // distance from the top: 90 down would read as 752 up.
    EXPECT_NEAR(title_up->top, 842 - title->top, 0.01);
    EXPECT_NEAR(title_up->bottom, 842 - title->bottom, 0.01);
}

TEST_F(PdfLayer, PlainTextOptionsKeepReadingOrderOrLayout)
{
    const std::string file = Path("plain.pdf");
    pdf_fixture::MakePdf(file, {{TextRun{72, 100, "Αριστερά"}, TextRun{400, 100, "Δεξιά"}, TextRun{72, 300, "Κάτω"}}});
    PdfLibrary lib;
    ASSERT_EQ(lib.LoadFromFile(W(file), u""), 1);
    std::string reading = WideToUtf8(lib.GetPageText(3));
    std::string layout = WideToUtf8(lib.GetPageText(7));
    EXPECT_EQ(reading.find('\f'), std::string::npos);
    EXPECT_EQ(layout.find('\f'), std::string::npos);
    // Laid out, the two words of one line stay on one line with blanks between.
    std::istringstream lines(layout);
    std::string first;
    // Skips blank lines at the start of the layout. If no line has text, first stays empty and the
    // checks below fail with the layout printed.
    while (std::getline(lines, first) && first.empty()) {
    }
    EXPECT_NE(first.find("Αριστερά"), std::string::npos) << layout;
    EXPECT_NE(first.find("Δεξιά"), std::string::npos) << layout;
    EXPECT_NE(reading.find("Κάτω"), std::string::npos);
}

TEST_F(PdfLayer, TextOfARotatedOrCroppedPageIsMeasuredAsDisplayed)
{
    const std::string file = Path("turned.pdf");
    pdf_fixture::MakePdf(file, {{TextRun{100, 100, "Στροφή"}}, {TextRun{100, 100, "Περικοπή"}}});
    // SetPageKey counts pages from 0, whereas SelectPage counts from 1: index 0 here is page 1
    // below.
    pdf_fixture::SetPageKey(file, 0, "/Rotate", "90");
    // The box runs from x 50 to 545 and from y 100 to 800, measured from the foot. It cuts 50
    // points off the left and 842 - 800 = 42 off the top, so a baseline 100 points down ends up 58
    // down.
    pdf_fixture::SetPageKey(file, 1, "/CropBox", "[50 100 545 800]");
    PdfLibrary lib;
    ASSERT_EQ(lib.LoadFromFile(W(file), u""), 1);
    lib.SetOrigin(1);
    lib.SelectPage(1);
    // Turned a quarter clockwise, the text's start lies near the right edge
    // of a page 842 wide, 100 points down, and runs downwards.
    std::vector<Item> turned = Items(lib.GetPageText(4));
    ASSERT_EQ(turned.size(), 1u);
    EXPECT_NEAR(turned[0].top, 100, 1);
    // The baseline, 100 points down before the turn, becomes the vertical line x = 842 - 100 =
    // 742. The descent reaches to its left and the ascent to its right, hence the bounds 730 and
    // 757.
    EXPECT_GT(turned[0].left, 730);
    EXPECT_LT(turned[0].right, 842 - 85);
    // The length of the word now runs down the page, so it shows up as height.
    EXPECT_GT(turned[0].bottom - turned[0].top, 40);
    lib.SelectPage(2);
    std::vector<Item> cropped = Items(lib.GetPageText(4));
    ASSERT_EQ(cropped.size(), 1u);
    EXPECT_NEAR(cropped[0].left, 50, 1);      // 100 - 50
    EXPECT_NEAR(cropped[0].bottom, 58 + 3, 3); // baseline 800 - 742 plus the descent
}

TEST_F(PdfLayer, DrawnTextReadsBackAtItsPositionOnAPageNormalisedFromARotation)
{
    const std::string file = Path("draw.pdf");
    pdf_fixture::MakePdf(file, {{TextRun{72, 72, "Πρώτη"}}, {TextRun{72, 72, "Δεύτερη"}}});
    pdf_fixture::SetPageKey(file, 1, "/Rotate", "90");
    {
        PdfLibrary lib;
        ASSERT_EQ(lib.LoadFromFile(W(file), u""), 1);
        for (int page = 1; page <= 2; ++page) {
            ASSERT_EQ(lib.SelectPage(page), 1);
            // Must come before the drawing: the coordinates passed to DrawText are then those of
            // the page as displayed, on the turned page as on the plain one.
            lib.NormalizePage(0);
            ASSERT_EQ(lib.SetOrigin(1), 1);
            ASSERT_GT(lib.AddTrueTypeSubsettedFont(u"Arial", u"", 0), 0);
            lib.SetTextSize(14);
            ASSERT_EQ(lib.DrawText(300, 400, W("Σφραγίδα ΔΩ")), 1);
        }
        // The normalised page measures as displayed.
        EXPECT_NEAR(lib.GetPageBox(1, 2), 842, 0.01);
        // Page 2 is still selected after the loop. Its 595 x 842 page carried a quarter turn, so
        // it now measures 842 wide and 595 high.
        EXPECT_NEAR(lib.GetPageBox(1, 3), 595, 0.01);
        ASSERT_EQ(lib.SaveToFile(W(file)), 1);
    }
    PdfLibrary lib;
    ASSERT_EQ(lib.LoadFromFile(W(file), u""), 1);
    ASSERT_EQ(lib.PageCount(), 2);
    lib.SetOrigin(1);
    for (int page = 1; page <= 2; ++page) {
        lib.SelectPage(page);
        std::vector<Item> items = Items(lib.GetPageText(4));
        const Item* stamp = Find(items, "Σφραγίδα ΔΩ");
        ASSERT_NE(stamp, nullptr) << "page " << page << ": " << WideToUtf8(lib.GetPageText(4));
        EXPECT_NEAR(stamp->left, 300, 1);
        // The baseline was put at 400, so the bottom edge lies below it by the descent of a 14
        // point font, which is less than 5 points.
        EXPECT_GT(stamp->bottom, 400);
        EXPECT_LT(stamp->bottom, 405);
        EXPECT_NEAR(stamp->size, 14, 0.01);
        // The page's original text must survive both the normalising and the drawing.
        EXPECT_NE(Find(items, page == 1 ? "Πρώτη" : "Δεύτερη"), nullptr);
    }
}

TEST_F(PdfLayer, EnlargingAPageWithTheOriginAtTheTopKeepsItsContentAtTheTop)
{
    const std::string file = Path("tall.pdf");
    pdf_fixture::MakePdf(file, {{TextRun{72, 100, "Κεφαλίδα"}}});
    {
        PdfLibrary lib;
        ASSERT_EQ(lib.LoadFromFile(W(file), u""), 1);
        lib.SelectPage(1);
        lib.SetOrigin(1);
        EXPECT_DOUBLE_EQ(lib.GetPageBox(2, 3), 842);
        // The 158 extra points have to appear at the foot. Were the heading left at its old height
        // above the foot, 742, it would read 1000 - 742 = 258 points down and not 100.
        ASSERT_EQ(lib.SetPageDimensions(595, 1000), 1);
        EXPECT_DOUBLE_EQ(lib.GetPageBox(1, 3), 1000);
        EXPECT_DOUBLE_EQ(lib.GetPageBox(1, 1), 0);
        lib.AddStandardFont(4);
        // 980 points down lies beyond the old foot at 842, so this text has a place only on the
        // enlarged page.
        lib.DrawText(72, 980, u"Footer");
        ASSERT_EQ(lib.SaveToFile(W(file)), 1);
    }
    PdfLibrary lib;
    ASSERT_EQ(lib.LoadFromFile(W(file), u""), 1);
    lib.SetOrigin(1);
    // No page is selected first: a freshly loaded document stands on page 1.
    std::vector<Item> items = Items(lib.GetPageText(4));
    const Item* head = Find(items, "Κεφαλίδα");
    const Item* foot = Find(items, "Footer");
    ASSERT_NE(head, nullptr);
    ASSERT_NE(foot, nullptr);
    EXPECT_LT(head->bottom, 105);
    EXPECT_GT(foot->bottom, 980);
    int h = lib.DAOpenFileReadOnly(W(file), u"");
    EXPECT_DOUBLE_EQ(lib.DAGetPageHeight(h, lib.DAFindPage(h, 1)), 1000);
}

TEST_F(PdfLayer, MergingAppendsTheOtherDocumentsPagesAndLeavesItsFileAlone)
{
    const std::string master = Path("master.pdf"), other = Path("other.pdf");
    pdf_fixture::MakePdf(master, {{TextRun{72, 72, "Μ1"}}, {TextRun{72, 72, "Μ2"}}});
    pdf_fixture::MakePdf(other, {{TextRun{72, 72, "Α1"}}, {TextRun{72, 72, "Α2"}}, {TextRun{72, 72, "Α3"}}});
    // Taken before any library touches the file, for the byte by byte comparison at the end.
    const std::string before = ReadFileText(other);
    {
        PdfLibrary lib;
        ASSERT_EQ(lib.LoadFromFile(W(master), u""), 1);
        // Loading a further document selects it but keeps the earlier one open, so both numbers
        // are noted to switch between them.
        int m = lib.SelectedDocument();
        ASSERT_EQ(lib.LoadFromFile(W(other), u""), 1);
        int o = lib.SelectedDocument();
        EXPECT_NE(m, o);
        // A drawing on the other document goes along with its page.
        lib.SelectPage(3);
        lib.SetOrigin(1);
        lib.DrawText(200, 200, u"stamped");
        // The pages are appended to the selected document, so the master must be selected again
        // before the merge.
        ASSERT_EQ(lib.SelectDocument(m), 1);
        ASSERT_EQ(lib.MergeDocument(o), 1);
        EXPECT_EQ(lib.PageCount(), 5);
        ASSERT_EQ(lib.SaveToFile(W(master)), 1);
    }
    PdfLibrary lib;
    ASSERT_EQ(lib.LoadFromFile(W(master), u""), 1);
    ASSERT_EQ(lib.PageCount(), 5);
    const char* expected[] = {"Μ1", "Μ2", "Α1", "Α2", "Α3"};
    for (int i = 0; i < 5; ++i) {
        lib.SelectPage(i + 1);
        EXPECT_NE(WideToUtf8(lib.GetPageText(3)).find(expected[i]), std::string::npos) << i;
    }
    // Page 3 of the other document follows the master's two pages, so it is page 5 here. The text
    // drawn on it existed only in memory when the merge took place.
    lib.SelectPage(5);
    EXPECT_NE(WideToUtf8(lib.GetPageText(3)).find("stamped"), std::string::npos);
    EXPECT_EQ(before, ReadFileText(other));
}

TEST_F(PdfLayer, BoxesLinesPicturesAndQrCodesShowWhereTheyWereDrawn)
{
    const std::string file = Path("shapes.pdf"), png = Path("red.png");
    pdf_fixture::MakePdf(file, {{}});
    pdf_fixture::MakePng(png, 20, 10, 0xFF0000);
    const std::string payload = "https://example.test/einvoice?mark=400001234567890";
    {
        PdfLibrary lib;
        ASSERT_EQ(lib.LoadFromFile(W(file), u""), 1);
        lib.SelectPage(1);
        lib.SetOrigin(1);
        lib.SetFillColor(0, 0, 1);
        ASSERT_EQ(lib.DrawBox(50, 50, 100, 40, 1), 1);
        lib.SetLineColor(0, 0, 0);
        lib.SetLineWidth(3);
        ASSERT_EQ(lib.DrawLine(50, 150, 250, 150), 1);
        int id = lib.AddImageFromFile(W(png), 0);
        ASSERT_GT(id, 0);
        EXPECT_EQ(lib.ImageWidth(), 20);
        EXPECT_EQ(lib.ImageHeight(), 10);
        // The 20 x 10 pixel picture is stretched over 300..400 x 50..100, which puts the probe at
        // 350, 75 in its middle and the one at 350, 110 below it.
        ASSERT_EQ(lib.DrawImage(300, 50, 100, 50), 1);
        EXPECT_EQ(lib.ReleaseImage(id), 1);
        // Once the picture is released none is selected, and the width reads 0.
        EXPECT_EQ(lib.ImageWidth(), 0);
        ASSERT_EQ(lib.DrawQRCode(300, 300, 200, W(payload), 5, 0), 1);
        // This kind of barcode is refused with 0, and the document can still be saved afterwards.
        EXPECT_EQ(lib.DrawBarcode(50, 600, 200, 50, u"12345", 0, 0), 0);
        ASSERT_EQ(lib.SaveToFile(W(file)), 1);
    }
    Bitmap b = Render(file, Path("shapes.bmp"));
    ASSERT_EQ(b.width, 595);
    ASSERT_EQ(b.height, 842);
    EXPECT_EQ(b.Pixel(100, 70), 0x0000FFu);  // inside the blue box
    EXPECT_EQ(b.Pixel(100, 100), 0xFFFFFFu); // below it
    EXPECT_TRUE(b.Dark(150, 150));           // on the line
    EXPECT_FALSE(b.Dark(150, 160));
    EXPECT_EQ(b.Pixel(350, 75), 0xFF0000u); // inside the picture
    EXPECT_EQ(b.Pixel(350, 110), 0xFFFFFFu);

    // Encodes the same text independently, so the drawn code is compared module by module. The two
    // agree only while the library also uses the medium error correction level.
    const qrcodegen::QrCode code = qrcodegen::QrCode::encodeText(payload.c_str(), qrcodegen::QrCode::Ecc::MEDIUM);
    // The 200 points are divided among the modules alone, with no quiet margin inside the square.
    // This text needs 33 modules a side, about 6.06 pixels each.
    const double module = 200.0 / code.getSize();
    int wrong = 0;
    for (int y = 0; y < code.getSize(); ++y) {
        for (int x = 0; x < code.getSize(); ++x) {
            // Samples the middle of each module, away from its edges: module 0 is probed at 300 +
            // 0.5 * 6.06, which is pixel 303.
            int px = static_cast<int>(300 + (x + 0.5) * module), py = static_cast<int>(300 + (y + 0.5) * module);
            if (b.Dark(px, py) != code.getModule(x, y))
                ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(PdfLayer, OnlyOption6KeepsAPicturesTransparency)
{
    const std::string file = Path("glass.pdf"), png = Path("clear.png");
    pdf_fixture::MakePdf(file, {{}});
    pdf_fixture::MakePng(png, 10, 10, 0x0000FF, 0); // wholly transparent blue
    {
        PdfLibrary lib;
        ASSERT_EQ(lib.LoadFromFile(W(file), u""), 1);
        lib.SetOrigin(1);
        lib.SetFillColor(0, 0, 0);
        // Black under both pictures, so that the three outcomes differ: transparency kept shows
        // black, a white backing shows white, and transparency ignored would show blue.
        lib.DrawBox(0, 0, 300, 100, 1);
        ASSERT_GT(lib.AddImageFromFile(W(png), 6), 0);
        ASSERT_EQ(lib.DrawImage(50, 20, 50, 50), 1);
        ASSERT_GT(lib.AddImageFromFile(W(png), 0), 0);
        ASSERT_EQ(lib.DrawImage(200, 20, 50, 50), 1);
        ASSERT_EQ(lib.SaveToFile(W(file)), 1);
    }
    Bitmap b = Render(file, Path("glass.bmp"));
    EXPECT_EQ(b.Pixel(75, 45), 0x000000u); // the box shows through
    EXPECT_EQ(b.Pixel(225, 45), 0xFFFFFFu); // laid on white
}

TEST_F(PdfLayer, DirectAccessReportsSizesRotationAndRendersAsDisplayed)
{
    const std::string file = Path("direct.pdf");
    pdf_fixture::MakePdf(file, {{TextRun{72, 72, "Α"}}, {TextRun{72, 72, "Β"}}}, 595, 842);
    pdf_fixture::SetPageKey(file, 1, "/Rotate", "270");
    PdfLibrary lib;
    int h = lib.DAOpenFileReadOnly(W(file), u"");
    ASSERT_GT(h, 0);
    EXPECT_EQ(lib.DAGetPageCount(h), 2);
    // Page numbers run from 1 to the page count; outside that range the reference is 0.
    EXPECT_EQ(lib.DAFindPage(h, 3), 0);
    EXPECT_EQ(lib.DAFindPage(h, 0), 0);
    int second = lib.DAFindPage(h, 2);
    ASSERT_GT(second, 0);
    EXPECT_EQ(lib.DAPageRotation(h, lib.DAFindPage(h, 1)), 0);
    EXPECT_EQ(lib.DAPageRotation(h, second), 270);
    // Width and height are those of the page before its rotation, unlike the rendered bitmap
    // below, which is turned.
    EXPECT_DOUBLE_EQ(lib.DAGetPageWidth(h, second), 595);
    EXPECT_DOUBLE_EQ(lib.DAGetPageHeight(h, second), 842);
    // An output format the renderer does not take gives 0.
    EXPECT_EQ(lib.DARenderPageToFile(h, second, 5, 72, W(Path("x.png"))), 0);
    ASSERT_EQ(lib.DARenderPageToFile(h, second, 0, 36, W(Path("p2.bmp"))), 1);
    Bitmap b;
    ASSERT_TRUE(b.Load(Path("p2.bmp")));
    EXPECT_EQ(b.width, 421); // 842 points turned, at half a pixel per point
    // 595 points at 36 dpi make 297.5 pixels, and the part pixel is rounded up.
    EXPECT_EQ(b.height, 298);
    EXPECT_EQ(lib.DACloseFile(h), 1);
    // A closed handle is answered with a count of 0.
    EXPECT_EQ(lib.DAGetPageCount(h), 0);
    EXPECT_EQ(lib.DAOpenFileReadOnly(W(Path("missing.pdf")), u""), 0);
}

// A page of w x h points with a black box of 40 x 20 points whose top-left
// corner is 10, 10 points from the page's top-left corner.
void MakeBoxPage(const std::string& file, double w, double h)
{
    cairo_surface_t* surface = cairo_pdf_surface_create(file.c_str(), w, h);
    cairo_t* cr = cairo_create(surface);
    cairo_rectangle(cr, 10, 10, 40, 20);
    cairo_fill(cr);
    cairo_show_page(cr);
    cairo_destroy(cr);
    // Dropping the last reference finishes the surface and writes the end of the PDF, so the file
    // is complete only from here on. The cairo context also holds a reference and goes first.
    cairo_surface_destroy(surface);
}

// The same threshold as Bitmap::Dark. COLORREF keeps red in the low byte, but as all three
// channels are tested the order makes no difference.
bool DarkAt(const TRasterDC& dc, int x, int y)
{
    const COLORREF c = dc.GetPixel(x, y);
    return (c & 0xFF) < 80 && ((c >> 8) & 0xFF) < 80 && ((c >> 16) & 0xFF) < 80;
}

TEST_F(PdfLayer, PagesRenderOntoADeviceContextAsDisplayedAtItsResolution)
{
    const std::string flat = Path("flat.pdf"), turned = Path("turned.pdf");
    MakeBoxPage(flat, 200, 100);
    MakeBoxPage(turned, 200, 100);
    pdf_fixture::SetPageKey(turned, 0, "/Rotate", "90");

    // Two device pixels per point; the printable area starts 10 pixels in.
    TPageSetup setup;
    setup.ResX = setup.ResY = 144;
    setup.PaperWidth = setup.PaperHeight = 500;
    setup.OffsetX = setup.OffsetY = 10;
    PdfLibrary lib;
    {
        TRasterDC dc(setup);
        const int h = lib.DAOpenFileReadOnly(W(flat), u"");
        // The 600 does not set the size of the result: the box is expected at the context's own
        // two pixels per point.
        ASSERT_EQ(lib.DARenderPageToDC(h, lib.DAFindPage(h, 1), 600, dc), 1);
        EXPECT_TRUE(DarkAt(dc, 21, 21));   // the box: 20..100 x 20..60 pixels
        EXPECT_TRUE(DarkAt(dc, 99, 59));
        EXPECT_FALSE(DarkAt(dc, 101, 40));
        EXPECT_FALSE(DarkAt(dc, 60, 61));
        EXPECT_FALSE(DarkAt(dc, 19, 40));
        // The file has one page, so 2 is no valid reference, and a resolution of 0 is refused too.
        EXPECT_EQ(lib.DARenderPageToDC(h, 2, 600, dc), 0);
        EXPECT_EQ(lib.DARenderPageToDC(h, 1, 0, dc), 0);
    }
    {
        // Turned clockwise: the box lies at 70..90 x 10..50 points.
        TRasterDC dc(setup);
        const int h = lib.DAOpenFileReadOnly(W(turned), u"");
        ASSERT_EQ(lib.DARenderPageToDC(h, lib.DAFindPage(h, 1), 600, dc), 1);
        // In pixels the turned box covers 140..180 x 20..100, and this is its centre. The next
        // probe, 40, 40, lies inside the box as it would be without the turn.
        EXPECT_TRUE(DarkAt(dc, 160, 60));
        EXPECT_FALSE(DarkAt(dc, 40, 40));
    }
}

TEST_F(PdfLayer, PagesRenderedOntoAPdfContextKeepTheirText)
{
    const std::string source = Path("source.pdf"), printed = Path("printed.pdf");
    pdf_fixture::MakePdf(source, {{TextRun{72, 100, "Τιμολόγιο 42", 14}}});
    TPageSetup setup = TPageSetup::FromTenthsMm(2100, 2970, 600, 600);
    auto dc = CreatePdfDC(printed, setup);
    PdfLibrary lib;
    const int h = lib.DAOpenFileReadOnly(W(source), u"");
    // Only on an open page.
    ASSERT_GT(dc->StartDoc("Orvik PDF printout"), 0);
    // The document has been started but no page has, so rendering is refused.
    EXPECT_EQ(lib.DARenderPageToDC(h, 1, 600, *dc), 0);
    ASSERT_GT(dc->StartPage(), 0);
    ASSERT_EQ(lib.DARenderPageToDC(h, 1, 600, *dc), 1);
    // Called with the page still open. It has to complete the file by itself, since the file is
    // read below while dc still exists.
    ASSERT_GT(dc->EndDoc(), 0);

    PdfLibrary check;
    ASSERT_EQ(check.LoadFromFile(W(printed), u""), 1);
    ASSERT_EQ(check.SelectPage(1), 1);
    // The text can be found only if it was passed on as text; a page printed as a picture would
    // have none.
    EXPECT_NE(WideToUtf8(check.GetPageText(7)).find("Τιμολόγιο 42"), std::string::npos);
}

TEST_F(PdfLayer, FilesThatAreNotPdfsDoNotLoad)
{
    const std::string junk = Path("junk.pdf");
    WriteFileText(junk, "not a PDF at all");
    PdfLibrary lib;
    EXPECT_EQ(lib.LoadFromFile(W(junk), u""), 0);
    EXPECT_EQ(lib.LoadFromFile(W(Path("missing.pdf")), u""), 0);
    // A directory exists and has a valid path, yet must be refused like a missing file.
    EXPECT_EQ(lib.LoadFromFile(W(dir), u""), 0);
    EXPECT_EQ(lib.DAOpenFileReadOnly(W(junk), u""), 0);
}

TEST_F(PdfLayer, AFreshInstanceWritesNewPagesOfItsOwn)
{
    const std::string file = Path("new.pdf");
    {
        PdfLibrary lib;
        ASSERT_EQ(lib.SetPageSize(u"A4"), 1);
        ASSERT_EQ(lib.SetOrigin(1), 1);
        ASSERT_GT(lib.AddTrueTypeFont(u"Courier New {1253}", 0), 0);
        lib.SetTextSize(10);
        lib.DrawText(10, 30, W("Γραμμή 1"));
        // A new instance already holds one page, so the first page added is number 2.
        ASSERT_EQ(lib.NewPage(), 2);
        lib.SelectPage(2);
        // Font and size are not set again: both carry over from page 1.
        lib.DrawText(10, 30, W("Γραμμή 2"));
        ASSERT_EQ(lib.SaveToFile(W(file)), 1);
    }
    PdfLibrary lib;
    ASSERT_EQ(lib.LoadFromFile(W(file), u""), 1);
    ASSERT_EQ(lib.PageCount(), 2);
    lib.SetOrigin(1);
    lib.SelectPage(2);
    std::vector<Item> items = Items(lib.GetPageText(4));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].text, "Γραμμή 2");
    EXPECT_NE(items[0].font.find("LiberationMono"), std::string::npos) << items[0].font;
    EXPECT_NEAR(items[0].left, 10, 0.5);
}
