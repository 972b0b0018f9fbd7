/*
 * Draws lists of records into small PDFs with DrawOnPdfPages and judges the saved files in two
 * ways: by the text items read back from a page, and by the pixels of the page rendered at 72 dpi,
 * where one pixel is one point. The fixture makes a new three-page document for each of its tests
 * and sends message boxes into one shared list, so that failures can be compared as text. Drawing
 * works on a library instance, which the tests save to the file before they read anything back.
 * The order of records has a test of its own, because drawing sorts the list by it.
 */
#include "support/documents/pdfdraw.h"

#include "platform/tests/pdf_fixture.h"
#include "platform/tests/scratch.h"
#include "platform/base/text.h"
#include "support/environ/msgbox.h"
#include "support/documents/pdflib.h"

#include <gtest/gtest.h>

#include <sstream>

using platform::WideFromUtf8;
using platform::WideToUtf8;
using pdf_fixture::TextRun;

namespace {

// Shared by the whole file, as the hook is a free function with no object to keep the texts in.
// SetUp empties it.
std::vector<std::string> boxes;

// Answers IDOK at once, so no box waits for a user during the tests.
int RecordBox(platform::HWND, const char* text, const char*, unsigned)
{
    boxes.push_back(text);
    return platform::IDOK;
}

// Type chooses what is drawn: 0 text, 1 boxes and lines, 2 a QR code, 3 a picture, 4 a barcode.
// Positions are in points from the top left corner of the page.
cPDFTEXT Record(int type, int kind, int page, double x, double y, double w = 0, double h = 0)
{
    cPDFTEXT r;
    r.Type = type;
    r.Kind = kind;
    r.Page = page;
    r.X = x;
    r.Y = y;
    r.Width = w;
    r.Height = h;
    return r;
}

// Y is the baseline of the text. An empty font means standard font 4, a number such as "0" the
// standard font of that number, and a name a TrueType font. A positive angle turns
// counter-clockwise.
cPDFTEXT Text(int page, double x, double y, const std::string& text, const std::string& font = "", int size = 12,
              double angle = 0)
{
    cPDFTEXT r = Record(0, 0, page, x, y);
    r.Text = WideFromUtf8(text);
    r.Font = WideFromUtf8(font);
    r.FontSize = size;
    r.Angle = angle;
    return r;
}

// With the origin at the top, y grows downwards, so bottom is the larger number of the two.
struct Item {
    std::string text;
    double left, bottom, right, top;
};

// The text items of one page (1..n), origin top left.
std::vector<Item> Items(const std::string& file, int page)
{
    std::u16string all;
    // Text option 4 gives one line for each piece of text, with its font, its numbers and then the
    // text in quotes.
    EXPECT_TRUE(ExtractPdfText(WideFromUtf8(file), all, 4, page));
    std::vector<Item> items;
    std::istringstream in(WideToUtf8(all));
    std::string line;
    while (std::getline(in, line)) {
        // Pages after the first begin with a form feed even when asked for alone; left in place it
        // would stand before the first item's line.
        if (!line.empty() && line[0] == '\f')
            line.erase(0, 1);
        if (line.empty())
            continue;
        // The text is the last quoted field; the numbers sit before it.
        std::size_t open = line.find(",\"", line.find("\",#") + 3);
        // Ten numbers separated by commas lie between the font's closing quote with the # mark and
        // the opening quote of the text. Indexes 2 and 3 give the left and bottom edge, 4 the
        // right one and 7 the top.
        std::vector<double> n;
        std::istringstream nums(line.substr(line.find("\",#") + 3, open - line.find("\",#") - 3));
        std::string field;
        while (std::getline(nums, field, ','))
            n.push_back(std::stod(field));
        EXPECT_EQ(n.size(), 10u) << line;
        // EXPECT only reports, so a line with another count is skipped here before n[7] is read.
        if (n.size() != 10)
            continue;
        // Skips the comma and the opening quote; the closing quote is taken off next.
        std::string text = line.substr(open + 2);
        text.pop_back();
        items.push_back(Item{text, n[2], n[3], n[4], n[7]});
    }
    return items;
}

// Compares the whole text of an item, not a part of it. Null means that the page has no such text,
// which some tests ask for on purpose.
const Item* Find(const std::vector<Item>& items, const std::string& text)
{
    for (const Item& it : items) {
        if (it.text == text)
            return &it;
    }
    return nullptr;
}

// A BMP with 24 bits per pixel, kept as the bytes of its file. Coordinates count from the top
// left, like those of the records.
struct Bitmap {
    int width = 0, height = 0;
    std::string bytes;
    unsigned Pixel(int x, int y) const
    {
        // Each row is filled up to a multiple of four bytes: 595 pixels take 1785 bytes and are
        // stored in 1788.
        std::size_t row = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t(3);
        // The pixels start after 54 bytes of headers, with the bottom row first, so y is turned
        // round: in a picture 920 high, y 0 is row 919. A pixel is stored as blue, green, red and
        // returned as 0xRRGGBB.
        std::size_t at = 54 + row * static_cast<std::size_t>(height - 1 - y) + static_cast<std::size_t>(x) * 3;
        return (static_cast<unsigned char>(bytes[at + 2]) << 16) | (static_cast<unsigned char>(bytes[at + 1]) << 8) |
               static_cast<unsigned char>(bytes[at]);
    }
    // True when each component is below 128, so softened edges of black lines still count.
    bool Dark(int x, int y) const { return (Pixel(x, y) & 0x808080) == 0; }
    // Within a few steps of rgb in every component (rendering may round).
    bool Near(int x, int y, unsigned rgb) const
    {
        unsigned p = Pixel(x, y);
        // A difference of up to 3 passes: for the green 0x00A000 the middle component may be 157
        // to 163.
        for (int shift : {0, 8, 16}) {
            int a = (p >> shift) & 0xFF, b = (rgb >> shift) & 0xFF;
            if (a - b > 3 || b - a > 3)
                return false;
        }
        return true;
    }
};

Bitmap Render(const std::string& pdf, int page, const std::string& bmp)
{
    Bitmap b;
    EXPECT_GT(RenderPdfPage(WideFromUtf8(pdf), WideFromUtf8(bmp), page, 72), 0);
    b.bytes = ReadFileText(bmp);
    // A file too short for its headers leaves the size at 0 by 0, which the size checks of the
    // tests then report.
    if (b.bytes.size() > 54) {
        // Width and height are little-endian numbers at offsets 18 and 22; their two low bytes are
        // enough for sizes up to 65535.
        b.width = static_cast<unsigned char>(b.bytes[18]) | (static_cast<unsigned char>(b.bytes[19]) << 8);
        b.height = static_cast<unsigned char>(b.bytes[22]) | (static_cast<unsigned char>(b.bytes[23]) << 8);
    }
    return b;
}

class DrawOnPdf : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A folder named after the test keeps the files of the tests apart.
        dir = pdf_fixture::OutDir(std::string("pdfdraw_") +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        boxes.clear();
        MsgBoxHook = RecordBox;
        // The boxes are off when the process starts, and without this the hook would have nothing
        // to record.
        SetPdfErrorBoxes(true);
        file = dir + "/doc.pdf";
        pdf_fixture::MakePdf(file, {{TextRun{72, 72, "Σελίδα 1"}},
                                    {TextRun{72, 72, "Σελίδα 2"}},
                                    {TextRun{72, 72, "Σελίδα 3"}}});
    }
    void TearDown() override
    {
        // Switch and hook belong to the whole process, so both go back to what they were before
        // the next test.
        SetPdfErrorBoxes(false);
        MsgBoxHook = nullptr;
    }
    std::string dir, file;
};

} // namespace

TEST(PdfTextOrder, PageTypeYThenX)
{
    struct Case {
        cPDFTEXT a, b;
        bool before;
    };
    // The first key that differs decides: a box at y 500 comes before a picture at y 10 because
    // its type is lower, and x counts only at equal y.
    const Case cases[] = {
        {Record(0, 0, 1, 0, 0), Record(0, 0, 2, 0, 0), true},
        {Record(0, 0, 2, 0, 0), Record(0, 0, 1, 0, 0), false},
        {Record(0, 0, -1, 0, 0), Record(0, 0, 1, 0, 0), true},  // the last page's records first
        {Record(0, 0, 1, 0, 0), Record(0, 0, -1, 0, 0), false},
        {Record(0, 0, -7, 0, 0), Record(0, 0, -1, 0, 0), false}, // negative pages are all the last page
        {Record(0, 0, -1, 0, 0), Record(0, 0, -7, 0, 0), false},
        {Record(3, 0, 1, 0, 0), Record(1, 0, 1, 0, 0), false},
        {Record(1, 0, 1, 0, 500), Record(3, 0, 1, 0, 10), true},
        {Record(1, 0, 1, 99, 10), Record(1, 0, 1, 0, 20), true},
        {Record(1, 0, 1, 10, 20), Record(1, 0, 1, 20, 20), true},
        {Record(1, 0, 1, 20, 20), Record(1, 0, 1, 20, 20), false},
    };
    // Equal records, and two negative pages in either order, must both give false, since sorting
    // needs a strict order. The index tells which case failed.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].a < cases[i].b, cases[i].before) << i;
}

TEST_F(DrawOnPdf, EveryKindOfRecordLandsOnItsPageAndPosition)
{
    const std::string png = dir + "/stamp.png";
    pdf_fixture::MakePng(png, 200, 100, 0x00A000);
    std::vector<cPDFTEXT> list;
    list.push_back(Text(1, 100, 300, "Τυπική γραμματοσειρά"));           // standard font 4
    list.push_back(Text(1, 100, 330, "Courier δώδεκα", "0", 10));        // standard font 0
    list.push_back(Text(1, 100, 360, "Arial κείμενο", "Arial", 14));      // TrueType
    list.push_back(Text(1, 300, 700, "Περιστροφή", "", 12, 90));          // rotated
    list.push_back(Text(2, 100, 100, ""));                                // empty text: nothing
    list.push_back(Text(0, 100, 100, "Σελίδα μηδέν"));                    // page 0: skipped
    list.push_back(Text(-7, 100, 400, "Τελευταία"));                      // the last page
    list.push_back(Text(9, 100, 400, "Ανύπαρκτη"));                       // no such page
    // Covers x 50 to 150 and y 500 to 540.
    cPDFTEXT filled = Record(1, 0, 2, 50, 500, 100, 40);
    filled.Color = 0x0000FF; // red, 0x00BBGGRR
    list.push_back(filled);
    // Lies within the red box and sorts after it, y 510 against 500, so it is drawn over it. The
    // colour -1 comes out white.
    cPDFTEXT white = Record(1, 0, 2, 60, 510, 20, 20);
    white.Color = -1;
    list.push_back(white);
    list.push_back(Record(1, 1, 2, 300, 500, 100, 40)); // outlined
    list.push_back(Record(1, 2, 2, 50, 600, 200, 0));   // line
    list.push_back(Record(1, 7, 2, 50, 650, 200, 10));  // unknown kind: nothing
    // An X of -1 centres the code: (595 - 95) / 2 puts its left edge at 250.
    cPDFTEXT qr = Record(2, 0, 3, -1, 500, 95);
    qr.Text = u"https://example.test/mark/400001";
    list.push_back(qr);
    cPDFTEXT image = Record(3, 0, 3, 100, 300, 50);
    image.Text = WideFromUtf8(png);
    list.push_back(image);
    // Gives three boxes, one for each step that fails, and the barcode after it is still tried.
    cPDFTEXT missing_image = Record(3, 0, 3, 100, 700, 50);
    missing_image.Text = WideFromUtf8(dir + "/missing.png");
    list.push_back(missing_image);
    cPDFTEXT barcode = Record(4, 20, 3, 100, 750, 200, 40);
    barcode.Text = u"123456";
    list.push_back(barcode);
    list.push_back(Record(9, 0, 3, 0, 0)); // unknown type: nothing

    std::unique_ptr<platform::PdfLibrary> lib = NewPdfLibrary();
    int pages = 0;
    // True although some records could not be drawn: their failures are told in boxes and do not
    // fail the whole call.
    ASSERT_TRUE(DrawOnPdfPages(lib.get(), WideFromUtf8(file), list, false, false, pages));
    EXPECT_EQ(pages, 3);
    // The caller's own list is sorted in place, so its first order is gone afterwards.
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
    ASSERT_EQ(lib->SaveToFile(WideFromUtf8(file)), 1);
    const std::vector<std::string> expected_boxes = {"Failed to load image", "Image could not be selected",
                                                     "Could not get iage dimensions", "Barcode could not be drawn"};
    // Three boxes come from the missing picture and one from the barcode. The skipped pages and
    // the unknown kind and type are passed over without a box.
    EXPECT_EQ(boxes, expected_boxes);

    std::vector<Item> p1 = Items(file, 1);
    struct Expect {
        const char* text;
        double x, baseline;
    };
    for (const Expect& e : {Expect{"Τυπική γραμματοσειρά", 100, 300}, Expect{"Courier δώδεκα", 100, 330},
                            Expect{"Arial κείμενο", 100, 360}}) {
        const Item* it = Find(p1, e.text);
        ASSERT_NE(it, nullptr) << e.text;
        EXPECT_NEAR(it->left, e.x, 1) << e.text;
        // The bottom edge lies below the baseline by the depth of the letters, less than 5 points
        // at these sizes.
        EXPECT_GT(it->bottom, e.baseline) << e.text;
        EXPECT_LT(it->bottom, e.baseline + 5) << e.text;
    }
    // Turned a quarter counter-clockwise, the word runs upwards from its start.
    const Item* turned = Find(p1, "Περιστροφή");
    ASSERT_NE(turned, nullptr);
    // After the turn the height of the item is the length of the word: it starts at y 700 and
    // reaches above 650. The tops of the letters point left, so the box lies mostly to the left of
    // x 300.
    EXPECT_NEAR(turned->bottom, 700, 1);
    EXPECT_LT(turned->top, 650);
    EXPECT_LT(turned->left, 300);
    EXPECT_GT(turned->right, 295);
    EXPECT_EQ(Find(p1, "Σελίδα μηδέν"), nullptr);
    EXPECT_EQ(Find(p1, "Ανύπαρκτη"), nullptr);
    // The empty text must not leave an item behind.
    EXPECT_EQ(Items(file, 2).size(), 1u); // only its own text
    std::vector<Item> p3 = Items(file, 3);
    EXPECT_NE(Find(p3, "Τελευταία"), nullptr);
    EXPECT_EQ(Find(p3, "Ανύπαρκτη"), nullptr);

    Bitmap b2 = Render(file, 2, dir + "/p2.bmp");
    ASSERT_EQ(b2.width, 595);
    // x 120 is in the red box but past the white one, which ends at 80. The record's 0x0000FF has
    // red in the low byte, Pixel has it in the high one.
    EXPECT_EQ(b2.Pixel(120, 520), 0xFF0000u); // the red box
    EXPECT_EQ(b2.Pixel(70, 520), 0xFFFFFFu);  // the white box on it
    EXPECT_TRUE(b2.Dark(300, 520));           // the outline's left edge
    EXPECT_EQ(b2.Pixel(350, 520), 0xFFFFFFu); // inside the outline
    EXPECT_TRUE(b2.Dark(150, 600));           // the line
    EXPECT_EQ(b2.Pixel(150, 655), 0xFFFFFFu);

    Bitmap b3 = Render(file, 3, dir + "/p3.bmp");
    // The QR code, centred on a page 595 wide: from x 250 to 345, y 500 to 595,
    // with its finder pattern's dark corner at the top left.
    EXPECT_TRUE(b3.Dark(251, 501));
    // A QR code has finder patterns in three corners. These points lie 2 inside the right and the
    // lower edge, so a code of another size would miss them.
    EXPECT_TRUE(b3.Dark(343, 501));
    EXPECT_TRUE(b3.Dark(251, 593));
    // Just outside either side, 2 points from the edges at 250 and 345.
    EXPECT_EQ(b3.Pixel(248, 540), 0xFFFFFFu);
    EXPECT_EQ(b3.Pixel(347, 540), 0xFFFFFFu);
    // The picture, 200 x 100 drawn 50 wide, stands on y 300: top 275, height 25.
    EXPECT_TRUE(b3.Near(125, 280, 0x00A000u)) << std::hex << b3.Pixel(125, 280);
    EXPECT_TRUE(b3.Near(125, 298, 0x00A000u)) << std::hex << b3.Pixel(125, 298);
    EXPECT_EQ(b3.Pixel(125, 272), 0xFFFFFFu);
    EXPECT_EQ(b3.Pixel(152, 290), 0xFFFFFFu);
}

TEST_F(DrawOnPdf, ShortPagesAreEnlargedAndEveryPageIsStruckThrough)
{
    // The record's bottom is reckoned as 20 below its y of 900, and that sets the new page height.
    std::vector<cPDFTEXT> list = {Text(2, 72, 900, "Υποσέλιδο")}; // bottom 920
    std::unique_ptr<platform::PdfLibrary> lib = NewPdfLibrary();
    int pages = 0;
    ASSERT_TRUE(DrawOnPdfPages(lib.get(), WideFromUtf8(file), list, true, true, pages));
    ASSERT_EQ(lib->SaveToFile(WideFromUtf8(file)), 1);
    EXPECT_TRUE(boxes.empty());

    for (int page = 1; page <= 3; ++page) {
        std::unique_ptr<platform::PdfLibrary> check = NewPdfLibrary();
        // The sizes are read straight from the saved file by a second library instance, not from
        // the one that drew.
        int h = check->DAOpenFileReadOnly(WideFromUtf8(file), u"");
        int ref = check->DAFindPage(h, page);
        EXPECT_DOUBLE_EQ(check->DAGetPageWidth(h, ref), 595) << page;
        // All three pages grow to 920, although only page 2 has a record.
        EXPECT_DOUBLE_EQ(check->DAGetPageHeight(h, ref), 920) << page;
        // The old content stays at the top of the taller page.
        const Item* head = Find(Items(file, page), "Σελίδα " + std::to_string(page));
        ASSERT_NE(head, nullptr) << page;
        // The baseline was at 72 from the top; a page enlarged at its upper edge would have moved
        // it down.
        EXPECT_LT(head->bottom, 80) << page;
        // One line from the top right corner to the bottom left one.
        Bitmap b = Render(file, page, dir + "/struck.bmp");
        // The points below are worked out for this height, so another one ends the test.
        ASSERT_EQ(b.height, 920);
        // The line passes the middle of the page, 297.5 by 460. Rounding may put it into a
        // neighbouring pixel, so one of three is enough.
        EXPECT_TRUE(b.Dark(297, 460) || b.Dark(298, 460) || b.Dark(297, 459)) << page;
        EXPECT_TRUE(b.Dark(590, 4) || b.Dark(591, 5)) << page;
        // At x 100 the line is far down, near y 765, so this point stays clear.
        EXPECT_FALSE(b.Dark(100, 460)) << page;
    }
    const Item* foot = Find(Items(file, 2), "Υποσέλιδο");
    ASSERT_NE(foot, nullptr);
    EXPECT_GT(foot->bottom, 900);
}

TEST_F(DrawOnPdf, TheLastPageIsSelectedFirst)
{
    // Records for pages 2 and -1 of a three-page document: page 3 gets its
    // record although it sorts first.
    std::vector<cPDFTEXT> list = {Text(2, 72, 400, "Δεύτερη"), Text(-1, 72, 400, "Τρίτη")};
    std::unique_ptr<platform::PdfLibrary> lib = NewPdfLibrary();
    int pages = 0;
    ASSERT_TRUE(DrawOnPdfPages(lib.get(), WideFromUtf8(file), list, false, false, pages));
    // Page -1 sorts before 2, so page 3 is drawn on first and the selection then has to go back to
    // page 2.
    EXPECT_EQ(list[0].Page, -1);
    ASSERT_EQ(lib->SaveToFile(WideFromUtf8(file)), 1);
    EXPECT_NE(Find(Items(file, 2), "Δεύτερη"), nullptr);
    EXPECT_NE(Find(Items(file, 3), "Τρίτη"), nullptr);
    // The second record must not land on the page that was selected before it.
    EXPECT_EQ(Find(Items(file, 3), "Δεύτερη"), nullptr);
}

TEST_F(DrawOnPdf, AFileThatDoesNotLoadIsReported)
{
    std::vector<cPDFTEXT> list = {Text(1, 72, 400, "x")};
    std::unique_ptr<platform::PdfLibrary> lib = NewPdfLibrary();
    // A value no document has: it shows below that a failed call leaves the page count untouched.
    int pages = -5;
    const std::string missing = dir + "/missing.pdf";
    EXPECT_FALSE(DrawOnPdfPages(lib.get(), WideFromUtf8(missing), list, false, false, pages));
    EXPECT_EQ(pages, -5);
    EXPECT_EQ(boxes, std::vector<std::string>{"Failed to load PDF: " + missing});
    // Without a library instance the call gives false as well, even for a file that exists.
    EXPECT_FALSE(DrawOnPdfPages(nullptr, WideFromUtf8(file), list, false, false, pages));
}
