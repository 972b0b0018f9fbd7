// Rendering: symbols drawn on pages and read back with zbar (ZXing for the
// bytes of binary frames), their layout, binary frames, image files, and
// the failures that leave nothing behind.
#include "barcode/render.h"
#include "barcode/symbol.h"

#include "barcode/payload.h"
#include "barcode/tests/barcode_testutil.h"

#include "platform/base/text.h"

#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <thread>

namespace {

using barcode_test::Box;
using barcode_test::DarkBox;
using barcode_test::Decode;
using barcode_test::DecodePage;
using barcode_test::Page;
using barcode_test::ScratchMachine;

constexpr int kRes = 300;

int Px(double tenths_mm, int res = kRes)
{
    return static_cast<int>(std::floor(tenths_mm * res / 254.0 + 0.5));
}

// The first row from y down that holds no dark pixel.
int WhiteRowFrom(const platform::TRasterDC& page, int y)
{
    for (; y < page.Page().Height(); ++y) {
        if (DarkBox(page, 0, y, -1, y + 1).Empty())
            return y;
    }
    return y;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The frame bytes of a digit-group text, as the reader takes them back.
std::string FrameBytes(const std::string& text)
{
    std::string bytes;
    const std::size_t count = std::stoul(text.substr(2, 6));
    for (std::size_t at = 8; at + 16 <= text.size(); at += 16) {
        const unsigned long v = std::stoul(text.substr(at + 10, 6)) * 4096 + (std::stoul(text.substr(at + 2, 6)) & 0xFFF);
        bytes += static_cast<char>(v & 0xFF);
        bytes += static_cast<char>((v >> 8) & 0xFF);
        bytes += static_cast<char>((v >> 16) & 0xFF);
    }
    bytes.resize(count);
    return bytes;
}

std::string NoiseText(std::size_t n, unsigned seed)
{
    // Printable bytes that gzip cannot shorten much at these sizes.
    std::mt19937 gen(seed);
    std::string text(n, ' ');
    for (char& c : text)
        c = static_cast<char>('!' + gen() % 90);
    return text;
}

// The bytes of the symbol ZXing reads in a picture file (a frame bitmap),
// put on a white sheet with a quiet zone around it; empty when it reads
// none.
std::string SymbolBytes(const std::string& file)
{
    platform::TBitmap bitmap;
    std::string error;
    if (!bitmap.LoadFromFile(file, error)) {
        ADD_FAILURE() << error;
        return {};
    }
    constexpr int kQuiet = 40;
    const int width = bitmap.Width() + 2 * kQuiet, height = bitmap.Height() + 2 * kQuiet;
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(width) * height, 0xFF);
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x)
            grey[static_cast<std::size_t>(y + kQuiet) * width + x + kQuiet] = bitmap.GetPixel(x, y) & 0xFF;
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::PDF417 | ZXing::BarcodeFormat::DataMatrix);
    hints.setTryHarder(true);
    const ZXing::Result result =
        ZXing::ReadBarcode(ZXing::ImageView(grey.data(), width, height, ZXing::ImageFormat::Lum), hints);
    if (!result.isValid())
        return {};
    const ZXing::ByteArray& bytes = result.bytes();
    return std::string(bytes.begin(), bytes.end());
}

class Render : public ScratchMachine {
protected:
    cMRV Plain(int symbology)
    {
        cMRV s;
        s.symbology = symbology;
        s.x = 100;
        s.y = 100;
        s.width = 600;
        s.bar_height = 500;
        s.out_dir = scratch_ / "out";
        return s;
    }
    // Code 128 frames of a few bytes each, 40 mm wide, without text.
    cMRV Frames(int frame_size)
    {
        cMRV s = Plain(5);
        s.binary_encode = true;
        s.frame_size = frame_size;
        s.show_text = false;
        s.width = 400;
        return s;
    }
};

TEST_F(Render, SymbolsDrawnOnAPageDecodeToTheirData)
{
    // Symbols that begin and end with a bar fill the width exactly; EAN
    // and UPC carry their quiet zones inside it.
    struct Case {
        int symbology;
        const char* data;
        const char* decoded;
        bool bar_edges;
    } cases[] = {
        {0, "ABC-123", "ABC-123", true},
        {4, "CODE 93", "CODE 93", true},
        {5, "Orvik 42/7", "Orvik 42/7", true},
        {7, "12345678", "12345678", true},
        {3, "A123456B", "A123456B", false},
        {10, "590123412345", "5901234123457", false},
        {11, "9638507", "96385074", false},
        {8, "03600029145", "0036000291452", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbology);
        auto page = Page(2100, 1000);
        EXPECT_EQ(PrintBarcodeImages(Plain(c.symbology), page->Handle(), c.data, false), 1);
        EXPECT_EQ(DecodePage(*page, scratch_ / ("sym" + std::to_string(c.symbology) + ".png")), c.decoded);
        // Drawn from the settings' position at the settings' width.
        const Box box = DarkBox(*page);
        EXPECT_EQ(box.top, Px(100));
        if (c.bar_edges) {
            EXPECT_EQ(box.left, Px(100));
            EXPECT_NEAR(box.Width(), Px(600), 1);
        } else {
            EXPECT_GE(box.left, Px(100));
            EXPECT_LE(box.right, Px(700));
        }
    }
}

TEST_F(Render, PrependAndAppendDataAreTrimmedAroundTheText)
{
    cMRV s = Plain(5);
    s.prepend = "  <";
    s.append = "> ";
    auto page = Page(2100, 1000);
    ASSERT_EQ(PrintBarcodeImages(s, page->Handle(), " x ", false), 1);
    EXPECT_EQ(DecodePage(*page, scratch_ / "pre.png"), "< x >");
}

TEST_F(Render, NaturalSizeAndRotation)
{
    // Width 0: ten-mil modules, 64 of them for "ABC" in Code 39.
    cMRV s = Plain(0);
    s.width = 0;
    s.show_text = false;
    auto page = Page(2100, 1000);
    ASSERT_EQ(PrintBarcodeImages(s, page->Handle(), "ABC", false), 1);
    const Box natural = DarkBox(*page);
    EXPECT_EQ(natural.Width(), 64 * 3);
    EXPECT_NEAR(natural.Height(), Px(127), 1); // bars of 500 mils

    // 90 degrees: the turned symbol's corner at the same place; 45 draws
    // unturned.
    for (const char* angle : {"90", "90.0", "45"}) {
        s.rotation = ParseRotation(angle);
        auto turned_page = Page(2100, 1000);
        ASSERT_EQ(PrintBarcodeImages(s, turned_page->Handle(), "ABC", false), 1);
        const Box turned = DarkBox(*turned_page);
        EXPECT_EQ(turned.left, natural.left) << angle;
        EXPECT_EQ(turned.top, natural.top) << angle;
        if (s.rotation == 90.0) {
            EXPECT_NEAR(turned.Width(), natural.Height(), 1) << angle;
            EXPECT_NEAR(turned.Height(), natural.Width(), 1) << angle;
        } else {
            EXPECT_EQ(turned.Width(), natural.Width()) << angle;
        }
        EXPECT_EQ(DecodePage(*turned_page, scratch_ / "turned.png"), "ABC") << angle;
    }
}

TEST_F(Render, FramesSideBySideThenANewRowUnderTheTallestOfTheRowBefore)
{
    // Seven bytes in frames of three: two long symbols, then a short one
    // which at the same width is the tallest. The page's printable area is
    // 100 mm wide: two 40 mm symbols fit, 5 mm apart; the third starts a
    // new row under the first row's height and 5 mm.
    const std::string text = "k7#Qz!p";
    std::string payload;
    PackPayload(text, payload, false, "");
    ASSERT_EQ(payload, text);
    const int res = 600; // modules of two pixels and more, for zbar
    auto page = Page(1000, 2970, res);
    ASSERT_EQ(PrintBarcodeImages(Frames(3), page->Handle(), text, true), 1);

    const int left = Px(100, res), top = Px(100, res), width = Px(400, res);
    const int gap = static_cast<int>(res * 5 / 25.4);
    const int first_row_end = WhiteRowFrom(*page, top);
    const Box first = DarkBox(*page, 0, 0, left + width, first_row_end);
    const Box second = DarkBox(*page, left + width, 0, -1, first_row_end);
    EXPECT_EQ(first.left, left);
    EXPECT_EQ(first.top, top);
    EXPECT_EQ(second.left, left + width + gap);
    EXPECT_EQ(second.top, top);
    const Box third = DarkBox(*page, 0, first_row_end);
    EXPECT_GT(third.Height(), first.Height());
    EXPECT_EQ(third.left, left);
    EXPECT_NEAR(third.top, top + std::max(first.Height(), second.Height()) + gap, 1);

    // The three symbols carry the frames of the payload.
    std::vector<std::string> frames = Lines(DecodePage(*page, scratch_ / "frames.png"));
    ASSERT_EQ(frames.size(), 3u);
    std::string joined;
    std::sort(frames.begin(), frames.end(), [](const std::string& a, const std::string& b) {
        return static_cast<unsigned char>(FrameBytes(a)[0]) < static_cast<unsigned char>(FrameBytes(b)[0]);
    });
    const unsigned char headers[] = {0x13, 0x23, 0x33};
    for (std::size_t k = 0; k < frames.size(); ++k) {
        const std::string bytes = FrameBytes(frames[k]);
        EXPECT_EQ(static_cast<unsigned char>(bytes[0]), headers[k]);
        EXPECT_EQ(bytes[1], '\0');
        joined += bytes.substr(2);
    }
    EXPECT_EQ(joined, text);
}

TEST_F(Render, BinaryFramesOfTheDefaultSizeReachTheSymbolAsBytesAndDecodeToThePayload)
{
    // A payload of three frames at the default 580 bytes: as digit-group
    // text (over 3,000 characters a frame) it fit no symbology; PDF 417 and
    // DataMatrix hold each frame's bytes, which decode back to the header
    // and the payload's bytes.
    const std::string text = NoiseText(1500, 11);
    std::string payload;
    PackPayload(text, payload, false, "");
    ASSERT_GT(payload.size(), 2u * 580u);
    ASSERT_LE(payload.size(), 3u * 580u);
    for (const int symbology : {40, 41}) {
        SCOPED_TRACE(symbology);
        cMRV s = Plain(symbology);
        s.binary_encode = true;
        ASSERT_EQ(s.frame_size, 580);
        s.out_dir = scratch_ / ("frames" + std::to_string(symbology));
        ASSERT_EQ(MakeBarcodeFilesAt(s, kRes, "f", text), 3) << DayLog();
        std::string joined;
        for (int k = 1; k <= 3; ++k) {
            const std::string bytes = SymbolBytes(s.out_dir + "/f" + std::to_string(k) + ".bmp");
            ASSERT_GE(bytes.size(), 2u) << "frame " << k << " did not decode";
            EXPECT_EQ(static_cast<unsigned char>(bytes[0]), (k << 4) | 3);
            EXPECT_EQ(bytes[1], '\0');
            EXPECT_EQ(bytes.size(), 2 + (k < 3 ? 580u : payload.size() - 2 * 580u));
            joined += bytes.substr(2);
        }
        EXPECT_EQ(joined, payload);
    }
}

TEST_F(Render, APayloadTooBigFailsWithAReasonInsteadOfASizeTooBigSymbol)
{
    cMRV s = Frames(50);
    const std::string text = NoiseText(120, 5);
    std::string payload;
    PackPayload(text, payload, false, "");
    auto page = Page(2100, 2970);
    // One symbol allowed: three frames' worth does not fit.
    EXPECT_EQ(PrintBarcodeImages(s, page->Handle(), text, false), 0);
    EXPECT_TRUE(DarkBox(*page).Empty());
    EXPECT_NE(DayLog().find("Payload too big: " + std::to_string(payload.size()) +
                            " bytes do not fit 1 symbol of 50 bytes"),
              std::string::npos)
        << DayLog();
    EXPECT_EQ(DayLog().find("Size too big"), std::string::npos);

    // More than fifteen frames never fit either.
    s.frame_size = 5;
    EXPECT_EQ(PrintBarcodeImages(s, page->Handle(), text, true), 0);
    EXPECT_NE(DayLog().find("do not fit 15 symbols of 5 bytes"), std::string::npos) << DayLog();
    EXPECT_TRUE(DarkBox(*page).Empty());
}

TEST_F(Render, ARefusedCharacterIsNamedAndLeavesNoFile)
{
    struct Case {
        const char* data; // 1253 after conversion
        int code;
    } cases[] = {
        {"ABCD~EF", 126},
        {"ABCDΑ12", 913}, // Greek capital alpha
    };
    for (const Case& c : cases) {
        cMRV s = Plain(0);
        EXPECT_EQ(MakeBarcodeFilesAt(s, kRes, "x", platform::Utf8ToCp1253(c.data)), 0);
        EXPECT_NE(DayLog().find(" Incorrect character " + std::to_string(c.code) + "\r\n"), std::string::npos)
            << DayLog();
        EXPECT_TRUE(FolderNames(s.out_dir).empty());
    }
    // Binary frames need the tilde, which Code 39 lacks.
    cMRV s = Plain(0);
    s.binary_encode = true;
    EXPECT_EQ(MakeBarcodeFilesAt(s, kRes, "x", "abc"), 0);
    EXPECT_NE(DayLog().find(" Incorrect character 126\r\n"), std::string::npos);
    EXPECT_TRUE(FolderNames(s.out_dir).empty());
}

TEST_F(Render, TextsTheSymbologyCannotTakeAreReportedWithTheReason)
{
    cMRV s = Plain(5);
    auto page = Page(2100, 1000);
    EXPECT_EQ(PrintBarcodeImages(s, page->Handle(), std::string(200, 'A'), false), 0);
    EXPECT_NE(DayLog().find("too long"), std::string::npos) << DayLog();
    s.symbology = 10;
    EXPECT_EQ(PrintBarcodeImages(s, page->Handle(), "12345", false), 0);
    EXPECT_NE(DayLog().find("Data of 5 characters; the symbology takes 12 to 13"), std::string::npos) << DayLog();
    s.symbology = 99;
    EXPECT_EQ(PrintBarcodeImages(s, page->Handle(), "1", false), 0);
    EXPECT_NE(DayLog().find("Unknown symbology 99"), std::string::npos) << DayLog();
    s = Frames(0);
    EXPECT_EQ(PrintBarcodeImages(s, page->Handle(), "1", false), 0);
    EXPECT_NE(DayLog().find("Data frame size 0 cannot split a payload"), std::string::npos) << DayLog();
    EXPECT_TRUE(DarkBox(*page).Empty());
    // Nothing at all to draw is no failure to report.
    const std::string before = DayLog();
    EXPECT_EQ(PrintBarcodeImages(Plain(5), page->Handle(), "", false), 0);
    EXPECT_EQ(DayLog(), before);
}

TEST(Symbol, EmptyDataIsRefusedWithTheSymbologysReason)
{
    // Code 39 Full ASCII refuses empty data as invalid: there is no
    // character to name, and nothing to cut.
    cMRV s;
    s.symbology = 1;
    cBARCODE symbol(s);
    EXPECT_EQ(symbol.SetMessageChecked(""), -1);
    EXPECT_FALSE(symbol.Error().empty());
}

TEST_F(Render, SettingsOfOneCallDoNotCarryOverIntoTheNext)
{
    // A call whose font setting names only a face draws as it does on its
    // own, whatever size and symbology an earlier call used.
    cMRV lean = Plain(0);
    lean.text_font = "Arial";
    cMRV big = Plain(5);
    big.text_font = "Arial,1,30";
    big.bar_height = 0;
    big.border_width = 20;

    auto alone = Page(2100, 1000);
    ASSERT_EQ(PrintBarcodeImages(lean, alone->Handle(), "ABC", false), 1);
    auto first = Page(2100, 1000);
    ASSERT_EQ(PrintBarcodeImages(big, first->Handle(), "ABC", false), 1);
    auto after = Page(2100, 1000);
    ASSERT_EQ(PrintBarcodeImages(lean, after->Handle(), "ABC", false), 1);
    for (int y = 0; y < alone->Page().Height(); y += 3)
        for (int x = 0; x < alone->Page().Width(); x += 3)
            ASSERT_EQ(alone->GetPixel(x, y), after->GetPixel(x, y)) << x << "," << y;
}

TEST_F(Render, WithoutADeviceContextTheReasonIsLogged)
{
    // A default printer that no scheduler knows.
    EnvVar lpdest("LPDEST", "orvik_nowhere");
    EnvVar printer("PRINTER", "orvik_nowhere");
    EXPECT_EQ(PrintBarcodeImages(Plain(0), nullptr, "ABC", false), 0);
    EXPECT_NE(DayLog().find("Could not print the barcode on a job of its own: no default printer: "), std::string::npos)
        << DayLog();
}

TEST_F(Render, FrameBitmapsAreNamedWithThePrefixAndDecode)
{
    cMRV s = Frames(3);
    s.show_text = true; // image files show only the caption lines
    const std::string text = "Qz!p7#";
    ASSERT_EQ(MakeBarcodeFilesAt(s, kRes, "inv7_", text), 2);
    ASSERT_EQ(FolderNames(s.out_dir), (std::vector<std::string>{"inv7_1.bmp", "inv7_2.bmp"}));
    for (int k = 1; k <= 2; ++k) {
        const std::string file = s.out_dir + "/inv7_" + std::to_string(k) + ".bmp";
        const std::string bytes = FrameBytes(Decode(file));
        EXPECT_EQ(static_cast<unsigned char>(bytes[0]), (k << 4) | 2);
        EXPECT_EQ(bytes.substr(2), text.substr((k - 1) * 3, 3));
        platform::TBitmap bitmap;
        std::string error;
        ASSERT_TRUE(bitmap.LoadFromFile(file, error)) << error;
        // Monochrome: black and white only; the caption lines below the
        // symbol make the picture wider than a few-module symbol.
        for (int y = 0; y < bitmap.Height(); y += 2)
            for (int x = 0; x < bitmap.Width(); x += 2) {
                const platform::COLORREF c = bitmap.GetPixel(x, y);
                ASSERT_TRUE(c == 0 || c == 0xFFFFFF) << x << "," << y;
            }
    }
}

TEST_F(Render, APlainSymbolBecomesTheFirstFreeMetafile)
{
    cMRV s = Plain(5);
    std::filesystem::create_directories(s.out_dir);
    WriteFileText(s.out_dir + "/0.emf", "");
    WriteFileText(s.out_dir + "/1.emf", "");
    ASSERT_EQ(MakeBarcodeFilesAt(s, kRes, "inv7_", "ABC"), 1);
    EXPECT_EQ(FolderNames(s.out_dir), (std::vector<std::string>{"0.emf", "1.emf", "2.emf"}));
    const std::string emf = ReadFileText(s.out_dir + "/2.emf");
    ASSERT_GT(emf.size(), 44u);
    EXPECT_EQ(emf.substr(40, 4), " EMF");
}

TEST_F(Render, AnEmptyOutputFolderMeansTheTemporaryFolder)
{
    cMRV s = Frames(3);
    ApplyEsDefaults(s);
    s.binary_encode = true;
    s.symbology = 5;
    ASSERT_TRUE(s.out_dir.empty());
    ASSERT_EQ(MakeBarcodeFilesAt(s, kRes, "es", "abc"), 1);
    EXPECT_EQ(FolderNames(Tmp() + "/Tesk Encoder"), (std::vector<std::string>{"es1.bmp"}));
}

TEST_F(Render, RenderingsFromSeveralThreadsAtOnceKeepApart)
{
    constexpr int kThreads = 4;
    std::vector<std::unique_ptr<platform::TRasterDC>> pages;
    for (int i = 0; i < kThreads; ++i)
        pages.push_back(Page(2100, 1000));
    const cMRV s = Plain(5);
    std::vector<int> printed(kThreads), made(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            printed[i] = PrintBarcodeImages(s, pages[i]->Handle(), "T" + std::to_string(i), false);
            made[i] = MakeBarcodeFilesAt(s, kRes, nullptr, "F" + std::to_string(i));
        });
    }
    for (std::thread& t : threads)
        t.join();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(printed[i], 1);
        EXPECT_EQ(made[i], 1);
        EXPECT_EQ(DecodePage(*pages[i], scratch_ / ("thread" + std::to_string(i) + ".png")), "T" + std::to_string(i));
    }
    // Each metafile got a number of its own.
    EXPECT_EQ(FolderNames(s.out_dir), (std::vector<std::string>{"0.emf", "1.emf", "2.emf", "3.emf"}));
}

} // namespace
