// The codes and marks of a composed page, drawn on pages in memory and read
// back: barcode data joined from form fields, the Code 39 data barcodes and
// the barcode wrapper call, the Code 128 Id barcode, the QR codes and the
// e-invoicing mark; and the form objects of one page.
#include "processor/compose/barcodedata.h"
#include "processor/compose/code39.h"
#include "processor/compose/einvmark.h"
#include "processor/compose/formobjects.h"
#include "processor/compose/idbarcode.h"
#include "processor/compose/qrcode.h"

#include "barcode/tests/barcode_testutil.h"
#include "platform/base/text.h"
#include "processor/tests/processor_fixture.h"
#include "support/forms/code128.h"

#include <cmath>

namespace {

// At this resolution 12 points are exactly 100 pixels and a tenth of a millimetre is about 2.36,
// which is where the pixel tolerances of the tests come from.
constexpr int kRes = 600;

// A white page of 12 x 12 cm at 600 dpi whose printable area starts 50 pixels from
// the left and 40 from the top, as a printer reports it; the drawing
// context set up as the composition sets it up.
struct cPAGE {
    // The offsets 50 and 40 must equal those set in the body: the drawing code subtracts them and
    // the raster context adds them again, and Sheet relies on the two cancelling.
    cPAGE()
        : dc(std::make_unique<platform::TRasterDC>(platform::TPageSetup::FromTenthsMm(1200, 1200, kRes, kRes, 50, 40))),
          page(dc.get())
    {
        page.ResX = page.ResY = kRes;
        page.OffsetX = 50;
        page.OffsetY = 40;
    }
    // Sheet pixel of a form position (tenths of a millimetre): the offsets
    // cancel out on paper.
    static int Sheet(double tenths) { return static_cast<int>(tenths * kRes / 254); }

    // Declared before page because members are initialised in this order and page is built from
    // dc.get(); it is also destroyed after page.
    std::unique_ptr<platform::TRasterDC> dc;
    cPRINTDC page;
};

// Only the listed properties are set, so whatever a test leaves out is seen by the code as
// missing.
cOBJECT Object(std::uint8_t kind, std::map<std::string, std::string> properties)
{
    cOBJECT object(1, 1);
    object.Kind = kind;
    object.Properties = std::move(properties);
    return object;
}

// What zbar reads on the page (the page saved in folder).
std::string Read(const cPAGE& page, const std::string& folder, const char* name = "page.png")
{
    return barcode_test::DecodePage(*page.dc, folder + "/" + name);
}

// The one call a fake barcode wrapper received.
struct cWRAPPERCALL {
    int Count = 0;
    std::string Key, Data;
    orvik_dc* Dc = nullptr;
};
// Global because the wrapper is a plain function pointer without a context argument; SetUp clears
// it for each test.
cWRAPPERCALL wrapper_call;
// Records its arguments and paints nothing, so a dark pixel on a page handed to it comes from
// other code. A null text is stored as an empty one.
int FakeWrapper(const char* key, orvik_dc* dc, const char* data)
{
    ++wrapper_call.Count;
    wrapper_call.Key = key ? key : "";
    wrapper_call.Dc = dc;
    wrapper_call.Data = data ? data : "";
    return 1;
}

// Base of the tests that draw or log; the plain TEST cases need neither a page nor the
// environment.
class Codes : public ProcessorTest {
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        Env();
        wrapper_call = {};
    }
};

} // namespace

// --- Barcode data ------------------------------------------------------------------

TEST(BarcodeData, PiecesJoinInSequenceOrderWithTheirSeparators)
{
    struct Piece {
        const char* sequence;
        const char* after;
        const char* text;
    };
    // In the rows with equal numbers, the piece numbered 0 does not appear in the result:
    // numbering starts at 1. The blank-text row shows that an empty piece leaves no separator in
    // front of "B".
    struct Case {
        const char* name;
        std::vector<Piece> pieces;
        const char* data_text;
    } cases[] = {
        {"numbers order, a blank by default", {{"2", "", "B"}, {"1", "", "A"}}, "A B"},
        {"nothing joins", {{"1", "nothing", "A"}, {"2", "", "B"}}, "AB"},
        {"\\t is a TAB", {{"1", " \\t ", "A"}, {"2", "", "B"}}, "A\tB"},
        {"\\n is a line feed", {{"1", "\\n", "A"}, {"2", "", "B"}}, "A\nB"},
        {"any other text is itself", {{"1", "/", "A"}, {"2", "", "B"}}, "A/B"},
        {"equal numbers keep the order of the visit", {{"1", "", "X"}, {"1", "", "Y"}, {"0", "", "never"}}, "X Y"},
        {"texts are trimmed", {{"1", "", "  A \r"}, {"2", "", "\tB  "}}, "A B"},
        {"a blank text is an empty piece", {{"1", "", "   "}, {"2", "", "B"}}, "B"},
        {"no number, no piece", {{"", "", "A"}, {"x", "", "B"}, {"-1", "", "C"}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBarcodePieces data;
        // Pieces are collected in the order of the table, not of their numbers, so the first row
        // gives "A B" only if the join sorts them.
        for (const Piece& p : c.pieces)
            CollectBarcodeData(data, Object(OBJ_SOURCE, {{"BarSequence", p.sequence}, {"BarAfter", p.after}}),
                               p.text);
        EXPECT_EQ(BarcodeDataText(data), c.data_text);
    }
}

// Base, "maps", number and action name form one path. The blank and the # of "Copy #3" are kept as
// they are, since the name is part of the key.
TEST(BarcodeData, TheWrapperReadsTheActionsOwnKey)
{
    EXPECT_EQ(BarcodeWrapperKey("Software\\Tesk Marlov\\Orvik", 12, "Copy #3"),
              "Software\\Tesk Marlov\\Orvik\\maps\\12\\Copy #3");
}

TEST_F(Codes, DataBarcodeOneIsACode39AtItsPlaceAndTwoRepeatsIt)
{
    cPAGE p;
    cPRACTION action("Master");
    // 300 and 500 are the place in tenths of a millimetre and 12 the size in points, as the box
    // checks below confirm. The two asterisks go around the data as start and stop characters.
    action.Barcode39 = cBAR39INFO("1;300;500;0;*;*;1;0;Free 3 of 9;12;0;0;0;0");
    action.Barcode239 = cBAR39INFO("1;300;800;0;*;*;1;0;Free 3 of 9;12;0;0;0;0");
    TBarcodePieces data;
    // Number 2 is collected first on purpose; the dash comes from the BarAfter of number 1, giving
    // "INV-0042".
    CollectBarcodeData(data, Object(OBJ_SOURCE, {{"BarSequence", "2"}}), "0042");
    CollectBarcodeData(data, Object(OBJ_SOURCE, {{"BarSequence", "1"}, {"BarAfter", "-"}}), "INV");
    DrawDataBarcodes(p.page, action, data, "key", FakeWrapper);

    // zbar tells two symbols of the same data as one.
    EXPECT_EQ(Read(p, scratch_.Path()), "INV-0042");
    EXPECT_EQ(wrapper_call.Count, 0) << "the wrapper is for data barcodes not drawn as Code 39";

    // The first symbol where the text would start: bars as tall as 12
    // points, a character (13 modules) as wide as that.
    const double em = 12.0 * kRes / 72;
    // The symbols start at 500 and 800 and are 100 pixels high, about 42 tenths, so a cut at 700
    // lies between them and each box holds one symbol.
    const barcode_test::Box first = barcode_test::DarkBox(*p.dc, 0, 0, -1, cPAGE::Sheet(700));
    EXPECT_NEAR(first.left, cPAGE::Sheet(300), 1);
    EXPECT_NEAR(first.top, cPAGE::Sheet(500), 1);
    EXPECT_NEAR(first.Height(), em, 1.5);
    // Eight data characters plus start and stop make ten cells of 13 modules. The gap behind the
    // last cell is white, hence one module less: 129 modules of 100/13 pixels, about 992 pixels.
    EXPECT_NEAR(first.Width(), (10 * 13 - 1) * Code39ModuleWidth(em), 2); // * INV-0042 *
    const barcode_test::Box second = barcode_test::DarkBox(*p.dc, 0, cPAGE::Sheet(700));
    EXPECT_NEAR(second.top, cPAGE::Sheet(800), 1);
    EXPECT_EQ(second.Width(), first.Width());
}

TEST_F(Codes, ATurnedDataBarcodeStandsUpFromItsPlace)
{
    cPAGE p;
    cPRACTION action("Master");
    // The fourth value, 90, turns the text so that it runs up the page from (500, 1100).
    action.Barcode39 = cBAR39INFO("1;500;1100;90;*;*;1;0;Free 3 of 9;12;0;0;0;0");
    TBarcodePieces data;
    CollectBarcodeData(data, Object(OBJ_SOURCE, {{"BarSequence", "1"}}), "12345");
    // A null wrapper does no harm here because a Code 39 symbol is drawn without it.
    DrawDataBarcodes(p.page, action, data, "key", nullptr);
    EXPECT_EQ(Read(p, scratch_.Path()), "12345");
    const barcode_test::Box box = barcode_test::DarkBox(*p.dc);
    const double em = 12.0 * kRes / 72;
    // After the turn the symbol's top is the left edge of the box and its start is the bottom
    // edge, so the place is checked against left and bottom, and width and height change roles.
    EXPECT_NEAR(box.left, cPAGE::Sheet(500), 1);
    EXPECT_NEAR(box.bottom, cPAGE::Sheet(1100), 1);
    EXPECT_NEAR(box.Width(), em, 1.5);
    // Five digits with start and stop are seven cells: 90 modules, about 692 pixels.
    EXPECT_NEAR(box.Height(), (7 * 13 - 1) * Code39ModuleWidth(em), 2);
}

TEST_F(Codes, WithoutDataBarcodeOneTheWrapperDrawsAndDataBarcodeTwoIsNot)
{
    cPAGE p;
    cPRACTION action("Master");
    // Only the second data barcode is set. It merely repeats the first, so without the first the
    // data goes to the wrapper instead.
    action.Barcode239 = cBAR39INFO("1;300;500;0;*;*;1;0;Free 3 of 9;12;0;0;0;0");
    TBarcodePieces data;
    // The blanks around the text are there to be trimmed; the wrapper must receive "ABC".
    CollectBarcodeData(data, Object(OBJ_TEXT, {{"BarSequence", "1"}}), " ABC ");
    const std::string key = BarcodeWrapperKey(Env().RegBase, 3, "Master");
    DrawDataBarcodes(p.page, action, data, key, FakeWrapper);
    EXPECT_EQ(wrapper_call.Count, 1);
    EXPECT_EQ(wrapper_call.Key, "Software\\Tesk Marlov\\Orvik\\maps\\3\\Master");
    EXPECT_EQ(wrapper_call.Data, "ABC");
    EXPECT_EQ(wrapper_call.Dc, p.dc->Handle());
    // The fake paints nothing, so a blank page proves that the second barcode was not drawn
    // either.
    EXPECT_TRUE(barcode_test::DarkBox(*p.dc).Empty());

    // No wrapper loaded: nothing, and nothing said.
    DrawDataBarcodes(p.page, action, data, key, nullptr);
    EXPECT_TRUE(barcode_test::DarkBox(*p.dc).Empty());
    EXPECT_EQ(CountLog("Code 39"), 0);
}

TEST_F(Codes, DataThatCode39CannotCarryIsLoggedNotDrawn)
{
    cPAGE p;
    cOBJECT box = Object(OBJ_TEXT, {{"Out_X", "300"}, {"Out_Y", "300"}, {"Font", "1;0;Free 3 of 9;12;0;0;0;0"}});
    // The outer asterisks are taken as start and stop, which leaves Greek letters as the data here
    // and nothing at all in the next call. Both must be refused before a pixel is painted.
    EXPECT_FALSE(DrawCode39Text(p.page, box, platform::G("*ΑΒΓ*")));
    EXPECT_FALSE(DrawCode39Text(p.page, box, "**"));
    EXPECT_TRUE(barcode_test::DarkBox(*p.dc).Empty());
    // One log entry for each refusal; the successful call further down comes after this count.
    EXPECT_EQ(CountLog("Code 39 barcode not drawn: "), 2) << DayLog();

    // Small letters are the capitals' bars, as in a Code 39 font.
    EXPECT_TRUE(DrawCode39Text(p.page, box, "*abc 12*"));
    EXPECT_EQ(Read(p, scratch_.Path()), "ABC 12");
}

TEST_F(Codes, ACode39WithoutAFontOfItsOwnTakesTheContextsFont)
{
    cPAGE p;
    platform::LOGFONT font;
    font.lfHeight = -150; // 18 points at 600 dpi
    platform::SetFaceName(font, "Arial");
    p.dc->SelectFont(font);
    EXPECT_TRUE(DrawCode39Text(p.page, Object(OBJ_TEXT, {{"Out_X", "300"}, {"Out_Y", "300"}}), "*7*"));
    EXPECT_EQ(Read(p, scratch_.Path()), "7");
    // The symbol is as high as the selected font's character height, so the absolute value of
    // lfHeight is the expected number of pixels.
    EXPECT_NEAR(barcode_test::DarkBox(*p.dc).Height(), 150, 1.5);
}

// --- The Id barcode ----------------------------------------------------------------

TEST(IdBarcode, ScaleIsTheWholeNumberThatReachesTheMinimumWidth)
{
    struct Case {
        double mm;
        int res, width, scale;
    } cases[] = {
        {30, 600, 150, 5}, // 708.7 pixels needed
        {30, 600, 161, 5}, // 805 >= 708.7
        {30, 300, 161, 3}, // 354.3 needed
        {10, 600, 236, 2}, // 236.2: just over one bitmap width
        {1, 600, 161, 1},
        {0, 600, 161, 1},  // no minimum: the bitmap's own pixels
        {-5, 600, 161, 1},
    };
    // The row of 236 pixels would give 1 if the quotient were rounded to the nearest. For 0 and -5
    // mm the rounded quotient is 0, and the lower limit turns it into 1.
    for (const Case& c : cases)
        EXPECT_EQ(IdBarcodeScale(c.mm, c.res, c.width), c.scale) << c.mm << " mm at " << c.res << " dpi, " << c.width;
}

TEST_F(Codes, IdBarcodeIsThePackedIdentifierInCode128WithItsTextBelow)
{
    cPAGE p;
    // The place is (200, 300) in tenths of a millimetre, but 30, the minimum width, is in whole
    // millimetres.
    const cBAR128INFO placement("1;200;300;30;161;0;Arial;10;0;0;0;0");
    DrawIdBarcode(p.page, placement, "123456789012");
    EXPECT_TRUE(LogHasInOrder({"Encoded 123456789012 into 7KwoJ0000A3"}));
    EXPECT_EQ(Read(p, scratch_.Path()), "7KwoJ0000A3");

    // The bitmap of 11 characters is 161 pixels wide, scaled by 5 to reach
    // 30 mm; its last 5 columns are white.
    const int scale = 5;
    const int top = cPAGE::Sheet(300);
    // The search stops at the last row of the symbol, 250 pixels below its top, so that the
    // caption cannot enlarge the box.
    const barcode_test::Box bars = barcode_test::DarkBox(*p.dc, 0, 0, -1, top + 50 * scale);
    EXPECT_EQ(bars.left, cPAGE::Sheet(200));
    EXPECT_EQ(bars.top, top);
    // 156 dark-to-dark columns at scale 5 are 780 pixels.
    EXPECT_EQ(bars.Width(), (161 - 5) * scale);
    EXPECT_EQ(bars.Height(), 50 * scale);
    // The caption starts a tenth of the symbol's height below it.
    const barcode_test::Box caption = barcode_test::DarkBox(*p.dc, 0, top + 50 * scale);
    ASSERT_FALSE(caption.Empty());
    // 55 * scale is the symbol's height times 1.1. The two pixels of slack cover the caption's
    // place being cut to a whole tenth of a millimetre, up to 2.4 pixels at 600 dpi.
    EXPECT_GE(caption.top, top + 55 * scale - 2);
    // The 30 pixels leave room for the white space that the font has above its digits and
    // capitals.
    EXPECT_LT(caption.top, top + 55 * scale + 30);
    EXPECT_GT(caption.left, bars.left + 50) << "the text follows four blanks";
}

TEST_F(Codes, AnIdBarcodeWithoutMinimumWidthIsStillDrawn)
{
    cPAGE p;
    DrawIdBarcode(p.page, cBAR128INFO("1;200;300;0;0;0;Arial;10;0;0;0;0"), "1");
    // At scale 1 the bitmap is 50 rows high, so the search ends there, above the caption.
    const barcode_test::Box bars = barcode_test::DarkBox(*p.dc, 0, 0, -1, cPAGE::Sheet(300) + 50);
    // Eleven modules for each character, and 40 for the start and check characters, the stop and
    // the 5 white columns, which are then taken off: 101 pixels. The same sum with 11 characters
    // gives the 161 of the test before.
    EXPECT_EQ(bars.Width(), 11 * 6 + 40 - 5) << "000011: 6 characters, 1 pixel a module";
}

// --- QR codes and the mark -------------------------------------------------------

TEST(QrCode, ModuleSizeMakesTheSymbolAtLeastAsWideAsAsked)
{
    struct Case {
        double mm;
        int res, size, module;
    } cases[] = {
        {20, 600, 25, 19}, // 472.4 / 25
        {1, 300, 21, 1},
        {40, 600, 57, 17}, // 944.9 / 57 = 16.6
        {25.4, 300, 25, 12},
    };
    // Besides the listed value, the two comparisons pin the result from both sides: this module
    // size reaches the width, one pixel less does not. In the last row 300 pixels divide evenly
    // into 12 a module, so nothing may be added, while 11 would give only 275.
    for (const Case& c : cases) {
        EXPECT_EQ(QrModuleSize(c.mm, c.res, c.size), c.module) << c.mm << " mm at " << c.res << " dpi";
        EXPECT_GE(QrModuleSize(c.mm, c.res, c.size) * c.size, c.mm / 25.4 * c.res);
        EXPECT_LT((QrModuleSize(c.mm, c.res, c.size) - 1) * c.size, c.mm / 25.4 * c.res);
    }
}

TEST(QrCode, SymbolIsPaintedModuleByModule)
{
    // Capitals, digits and these signs fit the denser alphanumeric mode. In small letters the same
    // text would be encoded as bytes and need version 3, which breaks the sizes below.
    cQRCODE symbol("HTTPS://EXAMPLE.ORG/A1B2C3");
    ASSERT_TRUE(symbol.Ok);
    ASSERT_EQ(symbol.GetSize(), 25) << "version 2";
    platform::TBitmap bitmap;
    ASSERT_TRUE(symbol.Draw(bitmap, 19, true));
    EXPECT_EQ(bitmap.Width(), 475);
    EXPECT_EQ(bitmap.Height(), 475);
    // Samples the first and last pixel of each module, (0, 0) and (18, 18) within its 19 x 19
    // square, so a module painted too small or out of place shows up against a neighbour of the
    // other colour.
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 25; ++c)
            for (auto [dx, dy] : {std::pair{0, 0}, std::pair{18, 18}})
                ASSERT_EQ(bitmap.GetPixel(c * 19 + dx, r * 19 + dy), symbol.IsDark(c, r) ? 0u : 0xFFFFFFu)
                    << "module " << c << "," << r;
    // The finder pattern's corner: a dark column of 7 modules, then light.
    EXPECT_TRUE(symbol.IsDark(6, 0));
    EXPECT_FALSE(symbol.IsDark(7, 0));

    // A module size below 1 counts as 1.
    platform::TBitmap small;
    // The bitmap is then as wide as the symbol has modules, and the monochrome flag makes no
    // difference to its size.
    ASSERT_TRUE(symbol.Draw(small, 0, false));
    EXPECT_EQ(small.Width(), 25);
}

TEST(QrCode, RenderCentresTheSymbolAcross)
{
    cQRCODE symbol("X");
    ASSERT_EQ(symbol.GetSize(), 21);
    platform::TBitmap bitmap;
    symbol.Render(bitmap, 100, 42, false); // modules of 2, the symbol 42 wide from x 29
    ASSERT_EQ(bitmap.Width(), 100);
    // Both ends of a symbol's top row are corners of finder patterns and dark whatever the text or
    // mask, so row 0 is enough to find the edges: dark from 29 to 70, white on either side.
    EXPECT_EQ(bitmap.GetPixel(28, 0), 0xFFFFFFu);
    EXPECT_EQ(bitmap.GetPixel(29, 0), 0u);
    EXPECT_EQ(bitmap.GetPixel(29 + 42 - 1, 0), 0u);
    EXPECT_EQ(bitmap.GetPixel(29 + 42, 0), 0xFFFFFFu);
}

TEST(QrCode, ATextBeyondVersion40IsNotEncodedAndSaysNothingMore)
{
    // Far beyond the capacity of the largest symbol at the quartile level. The encoder's exception
    // is caught in the constructor, so the object can still be asked for its size.
    const std::string text(8000, 'x');
    cQRCODE symbol(text.c_str());
    EXPECT_FALSE(symbol.Ok);
    EXPECT_EQ(symbol.Error, "");
    EXPECT_EQ(symbol.GetSize(), 0);
}

TEST_F(Codes, MyDataQrCodeCarriesGreekAsUtf8AtItsPlaceAndSize)
{
    cPAGE p;
    cPRACTION action("Master");
    action.MyQrCodePosX = 20;
    action.MyQrCodePosY = 30;
    action.MyQrCodeWidth = 40;
    cFILEDATA document;
    const std::string url = "https://mydata.example.gr/invoice?uid=0A1B2C3D4E5F60718293A4B5C6D7E8F901234567&mark="
                            "400001234567890&ΑΦΜ=094123456&Πελάτης=Ωμέγα Εμπορική Α.Ε.&σύνολο=124,00";
    // The document holds the text in code page 1253 and the drawing code converts it back to
    // UTF-8. A letter lost on either way would make the decoded text differ from url.
    document.MyData = platform::G(url);
    // Encoded straight from the UTF-8 text, so it has the same number of modules as the drawn
    // symbol and supplies the expected size.
    cQRCODE probe(url.c_str());
    // Keeps the test on a large symbol, at least 57 modules a side; a shorter url would check much
    // less.
    ASSERT_GE(probe.GetVersion(), 10);
    DrawMyQRcode(p.page, action, document);

    EXPECT_EQ(Read(p, scratch_.Path()), url);
    const barcode_test::Box box = barcode_test::DarkBox(*p.dc);
    const int size = probe.GetSize();
    const int module = QrModuleSize(40, kRes, size);
    // 20 mm are 472.4 pixels, cut to 472. The comparison is exact because the printable area's
    // offset is a whole number of pixels and cancels out.
    EXPECT_EQ(box.left, static_cast<int>(20 / 25.4 * kRes));
    EXPECT_EQ(box.top, static_cast<int>(30 / 25.4 * kRes));
    // Modules are whole pixels, so the width is exact and may exceed the 40 mm asked for, but by
    // less than one pixel a module.
    EXPECT_EQ(box.Width(), module * size);
    EXPECT_GE(box.Width(), 40 / 25.4 * kRes);
}

TEST_F(Codes, FiscalQrCodeFailureIsLoggedAndDrawsNothing)
{
    cPAGE p;
    cPRACTION action("Master");
    action.QrCodePosX = action.QrCodePosY = 10;
    action.QrCodeWidth = 20;
    cFILEDATA document;
    // Digits take the least room of all characters, yet 8000 of them still exceed the largest
    // symbol.
    document.QrCode = std::string(8000, '7');
    DrawFhmQRcode(p.page, action, document);
    EXPECT_TRUE(barcode_test::DarkBox(*p.dc).Empty());
    EXPECT_EQ(CountLog(" DrawFhmQRcode error:"), 1) << DayLog();

    // The same page and action are used again: a failed code leaves nothing behind that hinders
    // the next one, and only the new symbol is read.
    document.QrCode = "FISCAL 1234";
    DrawFhmQRcode(p.page, action, document);
    EXPECT_EQ(Read(p, scratch_.Path()), "FISCAL 1234");
}

TEST(Mark, TextJoinsMessageAuthUidAndProvider)
{
    struct Case {
        const char *msg, *auth, *uid, *provider, *text;
    } cases[] = {
        {"M", "A", "", "P", "M Auth:A P"},
        {"M", "", "U", "P", "M UID:U P"},
        {"M", "A", "U", "", "M Auth:A UID:U "},
        {"M", "", "", "", "M "},
    };
    // The rows without a provider end in a blank, so trimming the mark's text would fail them.
    for (const Case& c : cases) {
        cFILEDATA document;
        document.MarkMsg = c.msg;
        document.MyAuthCode = c.auth;
        document.MyUid = c.uid;
        document.MyProvider = c.provider;
        EXPECT_EQ(MarkText(document), c.text);
    }
}

TEST_F(Codes, MarkStandsAtItsPlaceInMillimetres)
{
    cPAGE p;
    cPRACTION action("Master");
    // Whole millimetres, unlike the tenths of a form object; DrawMyMark multiplies by ten, so the
    // text box is placed at 150 and 400.
    action.MyMarkPosX = 15;
    action.MyMarkPosY = 40;
    action.MyMarkFont = "161;0;Arial;12;0;0;0;0";
    cFILEDATA document;
    document.MarkMsg = "MARK";
    DrawMyMark(p.page, action, document);
    const barcode_test::Box box = barcode_test::DarkBox(*p.dc);
    ASSERT_FALSE(box.Empty());
    EXPECT_NEAR(box.left, 15 / 25.4 * kRes, 12); // the M's side bearing
    EXPECT_GE(box.top, static_cast<int>(40 / 25.4 * kRes));
    // 12 points are 100 pixels, and the factor 1.3 allows for the line being higher than the
    // characters. Text that wrapped to a second line would end lower.
    EXPECT_LT(box.bottom, 40 / 25.4 * kRes + 12.0 * kRes / 72 * 1.3);
}

// --- Form objects --------------------------------------------------------------------

TEST(FormObjects, PageNumbersArePutInWhateverTheirCase)
{
    // Tags match in any mixture of cases, while the text around them keeps its own: the capital of
    // "Page" must survive the lower-case search.
    EXPECT_EQ(ReplacePageNumbers("Page <PAGENO> of <ofpages>", 2, 5), "Page 2 of 5");
    EXPECT_EQ(ReplacePageNumbers("<PageNo>/<OfPages> <pageno>", 12, 30), "12/30 12");
    // A blank inside the tag or a missing closing bracket makes it ordinary text, which is left
    // alone.
    EXPECT_EQ(ReplacePageNumbers("<page no> <ofpages", 1, 1), "<page no> <ofpages");
    EXPECT_EQ(ReplacePageNumbers("", 1, 1), "");
}

TEST_F(Codes, FieldsAreDrawnAndCollectedOnlyWhereThePageHasThem)
{
    const std::string form_file = scratch_ / "form.xml";
    // On the line "INV 0042 X7" the first field cuts out "0042", the second starts behind the end,
    // and the third asks for four characters from column 10 but finds only "X7", which its filter
    // reduces to "7". The text and the rectangle lie to the right, away from the area where the
    // fields are searched.
    WriteFileText(form_file,
                  "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<orvik>\n"
                  "<Source Line=\"1\" Col=\"5\" Width=\"4\" Out_X=\"100\" Out_Y=\"100\" Out_Width=\"500\" "
                  "Out_Height=\"60\" NoRect=\"1\" BarSequence=\"1\"/>\n"
                  "<Source Line=\"1\" Col=\"12\" Width=\"4\" Out_X=\"100\" Out_Y=\"300\" Out_Width=\"500\" "
                  "Out_Height=\"60\" NoRect=\"1\" BarSequence=\"2\"/>\n"
                  "<Source Line=\"1\" Col=\"10\" Width=\"4\" Out_X=\"100\" Out_Y=\"500\" Out_Width=\"500\" "
                  "Out_Height=\"60\" NoRect=\"1\" BarSequence=\"3\" Regex_Filter=\"[0-9]+\"/>\n"
                  "<Text Text=\"p. &lt;PageNo&gt;\" Out_X=\"800\" Out_Y=\"100\" Out_Width=\"500\" Out_Height=\"60\" "
                  "NoRect=\"1\" BarSequence=\"4\"/>\n"
                  "<Rectangle Out_X=\"800\" Out_Y=\"800\" Out_Width=\"200\" Out_Height=\"100\" "
                  "Inside_color=\"0\"/>\n"
                  "</orvik>\n");
    cXMLPAGEDATA form;
    ASSERT_TRUE(form.LoadXml(form_file));
    // Col 12 is one past the end of the line.
    const char* line = "INV 0042 X7";
    const TDocPage lines{line};
    cFORMPAGE what;
    what.Form = &form;
    what.FormFile = form_file;
    what.Lines = &lines;
    what.PageNumber = 2;
    what.PageCount = 3;

    // Both modes share one form and one set of lines; page and barcode pieces are new each time,
    // so nothing carries over from the first round.
    for (bool raw : {false, true}) {
        SCOPED_TRACE(raw ? "clear text" : "composed");
        cPAGE p;
        what.RawMode = raw;
        TBarcodePieces data;
        DrawFormObjects(p.page, what, data);
        // The second field gives no piece, so "0042" and "7" are separated by a single blank. In
        // raw mode the page number is not put in and the tag reaches the barcode data as written.
        EXPECT_EQ(BarcodeDataText(data), raw ? "0042 7 p. <PageNo>" : "0042 7 p. 2");
        const barcode_test::Box rect = barcode_test::DarkBox(*p.dc, cPAGE::Sheet(750), cPAGE::Sheet(750));
        // A band from 250 to 450 down and as far as 750 across: it surrounds the second field's
        // place at 300 and excludes the other fields and the text.
        const barcode_test::Box field = barcode_test::DarkBox(*p.dc, 0, cPAGE::Sheet(250), cPAGE::Sheet(750),
                                                              cPAGE::Sheet(450));
        EXPECT_TRUE(field.Empty()) << "a field past the line's end";
        if (raw) {
            EXPECT_TRUE(barcode_test::DarkBox(*p.dc).Empty()) << "clear text draws no form object";
        } else {
            EXPECT_EQ(rect.left, cPAGE::Sheet(800));
            EXPECT_NEAR(rect.Height(), cPAGE::Sheet(100), 1);
            EXPECT_FALSE(barcode_test::DarkBox(*p.dc, 0, cPAGE::Sheet(450), cPAGE::Sheet(750), cPAGE::Sheet(650))
                             .Empty())
                << "the filtered field";
        }
    }
    // One entry from each round: the filter runs before the raw-mode check, since the barcode data
    // needs the filtered text too. "0042" has no filter and is not logged.
    EXPECT_EQ(CountLog("Converted 'X7' into: 7"), 2);
}
