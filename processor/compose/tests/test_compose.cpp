// Page composition as the print thread runs it, on the private CUPS
// scheduler of the test services: a three-page document composed on a
// small form arrives as one PDF job, which is read back with poppler (texts
// and their places) and rendered for zbar (barcodes and QR codes).
#include "barcode/tests/barcode_testutil.h"
#include "platform/base/text.h"
#include "platform/tests/cupstest.h"
#include "processor/app/runtimelibs.h"
#include "processor/compose/qrcode.h"
#include "processor/print/printthread.h"
#include "processor/tests/processor_fixture.h"

#include <cairo/cairo.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

namespace {

const char kQueue[] = "orvik_compose";

std::string TestData(const std::string& name)
{
    const char* dir = std::getenv("ORVIK_TEST_DATA");
    return std::string(dir ? dir : "processor/compose/tests/data") + "/" + name;
}

// The myDATA text: long enough for a QR code of version 10 or more, with
// Greek letters.
const std::string kMyDataUtf8 =
    "https://mydatapi.example.gr/myDATA/TimologioQR?mark=400001234567890&uid=0A1B2C3D4E5F60718293A4B5C6D7E8F9"
    "01234567&αφμ=094123456&εκδότης=Ωμέγα Εμπορική Α.Ε.&σύνολο=144,60";

// Three invoices of one customer each, one a page, with the marker lines
// of an issuing application after them.
std::string ThreePageDocument()
{
    return platform::G("CUSTOMER Ωμέγα Εμπορική Α.Ε.\r\nNUMBER   0001\r\nTOTAL    124,00\r\n\x0c"
                       "CUSTOMER BETA LTD\r\nNUMBER   0002\r\nTOTAL    17,50\r\n\x0c"
                       "CUSTOMER GAMMA SA\r\nNUMBER   0003\r\nTOTAL    3,10\r\n"
                       "~~~MYUID~~~ UID9\r\n~~~MYAUTHCODE~~~ A1B2\r\n~~~QRCODE~~~ FHM 0123456789 SIGNED\r\n"
                       "~~~MYDATA~~~ ") +
           platform::Utf8ToCp1253(kMyDataUtf8) +
           "\r\n~~~MARKMSG~~~ MARK 400001234567890\r\n~~~MYPROVIDER~~~ PROVIDER SA\r\n"
           "~~~MYBARCODEX~~~ 123456789012\r\n";
}

// The action of the form: A5, the data barcode as Code 39 below the
// fields, the Id barcode, the mark and both QR codes.
std::vector<std::string> FormActionValues(int make_barcode)
{
    return {"\"PageSize\"=dword:0000000b",
            "\"MakeBarcode\"=dword:0000000" + std::to_string(make_barcode),
            "\"Barcode39\"=\"1;120;1400;0;*;*;1;0;Free 3 of 9;10;0;0;0;0\"",
            "\"Barcode128\"=\"1;120;1650;30;1;0;Arial;8;0;0;0;0\"",
            "\"MyMarkPrint\"=dword:00000001",
            "\"MyMarkPosX\"=dword:0000000c",
            "\"MyMarkPosY\"=dword:000000c3",
            "\"MyMarkFont\"=\"161;0;Arial;8;0;0;0;0\"",
            "\"QrCodePosX\"=dword:0000005a",
            "\"QrCodePosY\"=dword:0000008c",
            "\"QrCodeWidth\"=dword:00000014",
            "\"MyQrCodePosX\"=dword:0000005a",
            "\"MyQrCodePosY\"=dword:000000a5",
            "\"MyQrCodeWidth\"=dword:0000001c"};
}

// A poppler page's words with their boxes (points from the top-left).
struct cWORD {
    std::string Utf8;
    poppler::rectf Box;
    double Size = 0; // points
};
std::vector<cWORD> Words(poppler::page& page)
{
    std::vector<cWORD> words;
    for (const poppler::text_box& box : page.text_list(poppler::page::text_list_include_font)) {
        const poppler::byte_array utf8 = box.text().to_utf8();
        words.push_back({std::string(utf8.begin(), utf8.end()), box.bbox(), box.get_font_size()});
    }
    return words;
}
const cWORD* FindWord(const std::vector<cWORD>& words, const std::string& utf8)
{
    for (const cWORD& word : words)
        if (word.Utf8 == utf8)
            return &word;
    return nullptr;
}
std::string AllText(const std::vector<cWORD>& words)
{
    std::string text;
    for (const cWORD& word : words)
        text += word.Utf8 + " ";
    return text;
}

// Points of a form position in tenths of a millimetre.
double Pt(double tenths)
{
    return tenths / 254.0 * 72.0;
}

class Compose : public ProcessorTest {
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        ASSERT_FALSE(CupsServiceEnv("CUPS_SERVER").empty());
        port_ = CupsServiceEnv("ORVIK_TEST_CUPS_COMPOSE_PORT");
        ASSERT_FALSE(port_.empty());
        CupsPurgeQueue(kQueue);
    }

    // Definition 1 with its Master action on the test queue and the values.
    void SeedAction(const std::vector<std::string>& values)
    {
        std::vector<std::string> lines = {Key("maps\\1"), Key("maps\\1\\Master"), Sz("Printer", kQueue)};
        lines.insert(lines.end(), values.begin(), values.end());
        Seed(lines);
    }

    // Prints the document with the settings seeded and the form (none when
    // empty) on a print thread; the result, and the PDF the queue delivered
    // when it printed.
    bool Print(const std::string& document, const std::string& form_file, std::string& pdf,
               const std::string& working_name = "!orvik_0000000042.tx1")
    {
        pdf.clear();
        CupsCapture capture(port_);
        EXPECT_EQ(capture.Error(), "");
        const std::string working = Folder(1) + "/" + working_name;
        WriteFileText(working, document);
        TPrintThread thread;
        thread.Document = cFILEDATA(working, Env().Settings()->Maps.at(0), 1);
        if (!form_file.empty()) {
            EXPECT_TRUE(thread.Form.LoadXml(form_file));
            thread.FormFile = form_file;
        }
        EXPECT_TRUE(thread.Init());
        thread.Resume();
        EXPECT_EQ(thread.DoneEvent->WaitFor(60000), platform::WAIT_OBJECT_0) << "the print did not end";
        if (thread.PrintResult) {
            EXPECT_TRUE(capture.Receive(pdf)) << "the queue's device never delivered the job";
        }
        return thread.PrintResult;
    }

    // What zbar reads on each page of the PDF, rendered at 300 dpi: one
    // "TYPE:data" line per symbol, sorted.
    std::vector<std::set<std::string>> Decode(const std::string& pdf)
    {
        std::vector<std::set<std::string>> pages;
        std::unique_ptr<poppler::document> doc(
            poppler::document::load_from_raw_data(pdf.data(), static_cast<int>(pdf.size())));
        if (!doc) {
            ADD_FAILURE() << "not a PDF";
            return pages;
        }
        poppler::page_renderer renderer;
        for (int i = 0; i < doc->pages(); ++i) {
            std::unique_ptr<poppler::page> page(doc->create_page(i));
            const poppler::image image = renderer.render_page(page.get(), 300, 300);
            const std::string file = scratch_ / ("page" + std::to_string(++rendered_) + ".png");
            EXPECT_TRUE(image.save(file, "png"));
            pages.push_back(ZbarSymbols(file));
        }
        return pages;
    }

    // zbarimg's "TYPE:data" lines of a picture; a zbarimg that cannot run
    // fails the test.
    static std::set<std::string> ZbarSymbols(const std::string& picture)
    {
        std::set<std::string> symbols;
        std::FILE* pipe = popen(("zbarimg -q '" + picture + "' 2>/dev/null; echo \"rc=$?\"").c_str(), "r");
        EXPECT_NE(pipe, nullptr);
        if (!pipe)
            return symbols;
        std::string out;
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, n);
        pclose(pipe);
        const std::size_t rc = out.rfind("rc=");
        EXPECT_TRUE(rc != std::string::npos && (out.compare(rc, 4, "rc=0") == 0 || out.compare(rc, 4, "rc=4") == 0))
            << "zbarimg: " << out;
        std::size_t from = 0;
        for (std::size_t end; (end = out.find('\n', from)) != std::string::npos && from < rc; from = end + 1)
            symbols.insert(out.substr(from, end - from));
        return symbols;
    }

    std::string port_;
    int rendered_ = 0;
};

const std::string kIdBarcode = "CODE-128:7KwoJ0000A3"; // 123456789012 packed
const std::string kFiscalQr = "QR-Code:FHM 0123456789 SIGNED";
const std::string kMyDataQr = "QR-Code:" + kMyDataUtf8;

} // namespace

TEST_F(Compose, ThreePageDocumentOnASmallFormArrivesAsOnePdfWithItsFieldsCodesAndMark)
{
    SeedAction(FormActionValues(1));
    std::string pdf;
    ASSERT_TRUE(Print(ThreePageDocument(), TestData("invoice.xml"), pdf)) << DayLog();
    std::unique_ptr<poppler::document> doc(
        poppler::document::load_from_raw_data(pdf.data(), static_cast<int>(pdf.size())));
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->pages(), 3);

    const char* const customers[] = {"Ωμέγα", "BETA", "GAMMA"};
    const char* const totals[] = {"124,00", "17,50", "3,10"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        std::unique_ptr<poppler::page> page(doc->create_page(i));
        EXPECT_NEAR(page->page_rect().width(), 148 * 72 / 25.4, 0.5); // A5
        EXPECT_NEAR(page->page_rect().height(), 210 * 72 / 25.4, 0.5);
        const std::vector<cWORD> words = Words(*page);
        SCOPED_TRACE(AllText(words));

        const cWORD* title = FindWord(words, "ΤΙΜΟΛΟΓΙΟ");
        ASSERT_NE(title, nullptr);
        EXPECT_NEAR(title->Box.left(), Pt(120), 1.0);
        EXPECT_NEAR(title->Box.top(), Pt(110), 2.0);

        // "Page <PageNo> of <OfPages>" with this page's number.
        const cWORD* page_word = FindWord(words, "Page");
        ASSERT_NE(page_word, nullptr);
        EXPECT_NEAR(page_word->Box.left(), Pt(1000), 1.0);
        EXPECT_NE(AllText(words).find("Page " + std::to_string(i + 1) + " of 3"), std::string::npos);

        const cWORD* customer = FindWord(words, customers[i]);
        ASSERT_NE(customer, nullptr);
        EXPECT_NEAR(customer->Box.left(), Pt(120), 1.0);
        EXPECT_NEAR(customer->Box.top(), Pt(400), 2.0);
        const cWORD* number = FindWord(words, "000" + std::to_string(i + 1));
        ASSERT_NE(number, nullptr);
        EXPECT_NEAR(number->Box.left(), Pt(120), 1.0);
        EXPECT_NEAR(number->Box.top(), Pt(500), 2.0);
        // Trimmed (the line ends with the blank of its CR) and right-aligned
        // in its box, which ends at 130 mm.
        const cWORD* total = FindWord(words, totals[i]);
        ASSERT_NE(total, nullptr);
        EXPECT_NEAR(total->Box.right(), Pt(1300), 1.0);
        EXPECT_NEAR(total->Box.top(), Pt(1200), 2.0);

        // Nothing of the markers is printed, and the mark only on the last
        // page, at 12 mm, 195 mm.
        EXPECT_EQ(FindWord(words, "UID9"), nullptr);
        const cWORD* mark = FindWord(words, "MARK");
        if (i < 2) {
            EXPECT_EQ(mark, nullptr);
        } else {
            ASSERT_NE(mark, nullptr);
            EXPECT_NEAR(mark->Box.left(), 12 * 72 / 25.4, 1.0);
            EXPECT_NEAR(mark->Box.top(), 195 * 72 / 25.4, 2.0);
            EXPECT_NE(AllText(words).find("MARK 400001234567890 Auth:A1B2 UID:UID9 PROVIDER SA"), std::string::npos);
        }
    }

    // The data barcode carries the numbers of all pages, once, on the last
    // page, beside the Id barcode and both QR codes.
    const std::vector<std::set<std::string>> symbols = Decode(pdf);
    ASSERT_EQ(symbols.size(), 3u);
    EXPECT_EQ(symbols[0], std::set<std::string>{});
    EXPECT_EQ(symbols[1], std::set<std::string>{});
    EXPECT_EQ(symbols[2], (std::set<std::string>{"CODE-39:0001 0002 0003", kIdBarcode, kFiscalQr, kMyDataQr}));
    EXPECT_GE(cQRCODE(kMyDataUtf8.c_str()).GetVersion(), 10);

    EXPECT_TRUE(LogHasInOrder({"About to create DC", "CreateDC OK", "Printing page 1", "ResetDC OK", "Printing page 2",
                               "ResetDC OK", "Printing page 3", "ResetDC OK", "Encoded 123456789012 into 7KwoJ0000A3"}));
    EXPECT_EQ(CountLog("Encoded "), 1);
    const auto jobs = CupsQueueJobs(kQueue);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].at("job-name"), "!orvik_0000000042_0_0");
}

TEST_F(Compose, MakeBarcodeChoosesThePagesOfTheDataAndIdBarcodes)
{
    struct Case {
        int make_barcode;
        std::vector<std::set<std::string>> pages;
    } cases[] = {
        {0, {{}, {}, {kFiscalQr, kMyDataQr}}},
        {1, {{}, {}, {"CODE-39:0001 0002 0003", kIdBarcode, kFiscalQr, kMyDataQr}}},
        {2,
         {{"CODE-39:0001", kIdBarcode},
          {"CODE-39:0002", kIdBarcode},
          {"CODE-39:0003", kIdBarcode, kFiscalQr, kMyDataQr}}},
        {3, {{}, {}, {"CODE-39:0003", kIdBarcode, kFiscalQr, kMyDataQr}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("MakeBarcode " + std::to_string(c.make_barcode));
        ResetEnv();
        SeedAction(FormActionValues(c.make_barcode));
        std::string pdf;
        ASSERT_TRUE(Print(ThreePageDocument(), TestData("invoice.xml"), pdf)) << DayLog();
        EXPECT_EQ(Decode(pdf), c.pages);
    }
}

TEST_F(Compose, TheBarcodeWrapperDrawsTheDataBarcodeWhenCode39IsOff)
{
    // The wrapper draws a Code 128 symbol of the data at 20 mm, 150 mm, 60
    // mm wide, as the action's own key says.
    Seed({Sz("BarcDllPath", std::getenv("ORVIK_PROGRAM_BIN")), Key("maps\\1"),
          Key("maps\\1\\Master"), Sz("Printer", kQueue), Dw("PageSize", 11), Dw("MakeBarcode", 1),
          Sz("Barcode39", "0;0;0;0;;;1;0;Arial;10;0;0;0;0"), Sz("Barcode239", "1;120;1400;0;*;*;1;0;F39;10;0;0;0;0"),
          Dw("MRV_Symbology", 5), Dw("MRV_BarX", 200), Dw("MRV_BarY", 1500), Dw("MRV_BarWidth", 600),
          Dw("MRV_AutoSize", 0), Dw("MRV_ShowHRText", 0)});
    cRUNTIMELIBS libs;
    libs.LoadBarcodeWrapper(Env());
    ASSERT_NE(PrintBarcodeEx.load(), nullptr) << DayLog();
    std::string pdf;
    const bool printed = Print(ThreePageDocument(), TestData("invoice.xml"), pdf);
    libs.FreeBarcodeWrapper();
    ASSERT_TRUE(printed) << DayLog();
    EXPECT_EQ(Decode(pdf), (std::vector<std::set<std::string>>{{}, {}, {"CODE-128:0001 0002 0003"}}));
}

TEST_F(Compose, TheActionsFontIsTheDocumentsOwnPageFont)
{
    // No font: Arial 9 points. A job named after a file name without an
    // extension keeps the name, without the definition and action.
    SeedAction({Sz("RawTextInfo", "YES;100;300;50")});
    std::string pdf;
    ASSERT_TRUE(Print("CUSTOMER X\r\n", "", pdf, "!orvik_0000000042")) << DayLog();
    std::unique_ptr<poppler::document> doc(
        poppler::document::load_from_raw_data(pdf.data(), static_cast<int>(pdf.size())));
    ASSERT_TRUE(doc);
    std::unique_ptr<poppler::page> page(doc->create_page(0));
    const std::vector<cWORD> words = Words(*page);
    const cWORD* label = FindWord(words, "CUSTOMER");
    ASSERT_NE(label, nullptr) << AllText(words);
    EXPECT_NEAR(label->Size, 9.0, 0.05);
    const auto jobs = CupsQueueJobs(kQueue);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].at("job-name"), "!orvik_0000000042");
}

TEST_F(Compose, ClearTextPrintsTheLinesAndLeavesOutTheFormButNotItsCodes)
{
    // The page font's name is one character too long: the lines are written
    // in the context's own font (Arial 10 points).
    std::vector<std::string> values = FormActionValues(1);
    values.push_back(Sz("RawTextInfo", "YES;100;300;50"));
    values.push_back(Sz("Font", "161;0;ABCDEFGHIJKLMNOPQRSTUVWXYZ123456;9;0;0;0;0"));
    SeedAction(values);
    std::string pdf;
    ASSERT_TRUE(Print(ThreePageDocument(), TestData("invoice.xml"), pdf)) << DayLog();
    std::unique_ptr<poppler::document> doc(
        poppler::document::load_from_raw_data(pdf.data(), static_cast<int>(pdf.size())));
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->pages(), 3);
    std::unique_ptr<poppler::page> first(doc->create_page(0));
    const std::vector<cWORD> words = Words(*first);
    const cWORD* label = FindWord(words, "CUSTOMER");
    ASSERT_NE(label, nullptr) << AllText(words);
    EXPECT_NEAR(label->Box.left(), Pt(100), 1.0);
    EXPECT_NEAR(label->Size, 10.0, 0.05);
    EXPECT_EQ(FindWord(words, "ΤΙΜΟΛΟΓΙΟ"), nullptr) << "a form text in clear-text printing";
    EXPECT_EQ(FindWord(words, "Page"), nullptr);
    EXPECT_EQ(CountLog("Too long font name, exceeds 32 chars."), 1);

    EXPECT_EQ(Decode(pdf)[2], (std::set<std::string>{"CODE-39:0001 0002 0003", kIdBarcode, kFiscalQr, kMyDataQr}));
}

TEST_F(Compose, TheLastPageCarriesOnlyTheMarkAndCodesThatHaveTextAndPlace)
{
    // The fiscal QR code has no width, the mark is not asked for, and the
    // document brings no myDATA text.
    std::vector<std::string> values = FormActionValues(3);
    values.push_back(Dw("QrCodeWidth", 0));
    values.push_back(Dw("MyMarkPrint", 0));
    SeedAction(values);
    std::string document = ThreePageDocument();
    const std::size_t at = document.find("~~~MYDATA~~~");
    document.erase(at, document.find("~~~MARKMSG~~~") - at);
    std::string pdf;
    ASSERT_TRUE(Print(document, TestData("invoice.xml"), pdf)) << DayLog();
    EXPECT_EQ(Decode(pdf), (std::vector<std::set<std::string>>{{}, {}, {"CODE-39:0003", kIdBarcode}}));
    std::unique_ptr<poppler::document> doc(
        poppler::document::load_from_raw_data(pdf.data(), static_cast<int>(pdf.size())));
    ASSERT_TRUE(doc);
    std::unique_ptr<poppler::page> last(doc->create_page(2));
    EXPECT_EQ(FindWord(Words(*last), "MARK"), nullptr);
}

TEST_F(Compose, OpaqueTextPaintsTheBackgroundOfItsCharacters)
{
    // "PAID" is written in black over a black box: only an opaque
    // background shows it.
    for (bool opaque : {true, false}) {
        SCOPED_TRACE(opaque ? "opaque" : "transparent");
        ResetEnv();
        SeedAction({Dw("PageSize", 11), Dw("OpaqueText", opaque ? 1 : 0)});
        std::string pdf;
        ASSERT_TRUE(Print("CUSTOMER X\r\n", TestData("invoice.xml"), pdf)) << DayLog();
        std::unique_ptr<poppler::document> doc(
            poppler::document::load_from_raw_data(pdf.data(), static_cast<int>(pdf.size())));
        ASSERT_TRUE(doc);
        std::unique_ptr<poppler::page> page(doc->create_page(0));
        poppler::page_renderer renderer;
        const poppler::image image = renderer.render_page(page.get(), 300, 300);
        // The box from 85 mm to 135 mm across, 180 mm to 190 mm down.
        int light = 0;
        for (int y = 180 * 300 * 10 / 254 + 3; y < 190 * 300 * 10 / 254 - 3; ++y) {
            const unsigned char* row = reinterpret_cast<const unsigned char*>(image.const_data()) +
                                       static_cast<std::size_t>(y) * static_cast<std::size_t>(image.bytes_per_row());
            for (int x = 85 * 300 * 10 / 254 + 3; x < 135 * 300 * 10 / 254 - 3; ++x)
                if (row[x * 4] > 128)
                    ++light;
        }
        if (opaque)
            EXPECT_GT(light, 1000);
        else
            EXPECT_EQ(light, 0);
    }
}

TEST_F(Compose, APageThatCannotBeWrittenIsNotReportedAsPrinted)
{
    // Every page carries a picture of noise that does not compress, so
    // each page is far larger than the files of this process may grow
    // while the limit holds: the first page cannot be ended.
    const std::string noise = scratch_ / "noise.png";
    {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 400, 400);
        std::mt19937 random(42);
        unsigned char* data = cairo_image_surface_get_data(surface);
        for (int i = 0; i < cairo_image_surface_get_stride(surface) * 400; ++i)
            data[i] = static_cast<unsigned char>(random());
        cairo_surface_mark_dirty(surface);
        ASSERT_EQ(cairo_surface_write_to_png(surface, noise.c_str()), CAIRO_STATUS_SUCCESS);
        cairo_surface_destroy(surface);
    }
    const std::string form = scratch_ / "noise.xml";
    WriteFileText(form, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<orvik>\n<Bitmap Filename=\"noise.png\" "
                        "Out_X=\"100\" Out_Y=\"100\" Out_Width=\"500\" Out_Height=\"500\"/>\n</orvik>\n");
    SeedAction({Dw("PageSize", 11)});
    Env();
    bool printed = true;
    std::string pdf;
    {
        // The day log may still grow a little meanwhile.
        const platform::SYSTEMTIME now = platform::GetLocalTime();
        char name[32];
        std::snprintf(name, sizeof name, "/%04d%02d%02d.log", now.wYear, now.wMonth, now.wDay);
        FileSizeLimit limit(std::filesystem::file_size(DataDir() + name) + 200000);
        printed = Print("ONE\r\n\x0cTWO\r\n\x0cTHREE\r\n", form, pdf);
    }
    EXPECT_FALSE(printed);
    EXPECT_TRUE(LogHasInOrder({"Printing page 1", "Printing page 2", "EndPage() error 29 for orvik_compose page 2"}));
    EXPECT_EQ(CountLog("Printing page 3"), 0);
    // The job was dropped: nothing reaches the printer.
    const auto jobs = CupsQueueJobs(kQueue);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].at("job-state"), "canceled");
}

TEST_F(Compose, TheRunningProcessorComposesACapturedJobOnItsActionsForm)
{
    CupsCapture capture(port_);
    ASSERT_EQ(capture.Error(), "");
    std::vector<std::string> values = FormActionValues(2);
    values.push_back(Sz("XmlFile", TestData("invoice.xml")));
    SeedAction(values);
    const std::string working = Folder(1) + "/!orvik_0000000090.tx1";
    WriteFileText(Folder(1) + "/orvik_0000000090.txt", ThreePageDocument());
    StartProgram("orvikex");
    ASSERT_TRUE(WaitLog("Did start ")) << DayLog();

    std::string pdf;
    ASSERT_TRUE(capture.Receive(pdf)) << DayLog();
    std::unique_ptr<poppler::document> doc(
        poppler::document::load_from_raw_data(pdf.data(), static_cast<int>(pdf.size())));
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->pages(), 3);
    std::unique_ptr<poppler::page> second(doc->create_page(1));
    EXPECT_NE(AllText(Words(*second)).find("BETA LTD 0002 17,50"), std::string::npos) << AllText(Words(*second));
    EXPECT_EQ(Decode(pdf), (std::vector<std::set<std::string>>{{"CODE-39:0001", kIdBarcode},
                                                               {"CODE-39:0002", kIdBarcode},
                                                               {"CODE-39:0003", kIdBarcode, kFiscalQr, kMyDataQr}}));

    // Printed, the working file and its raw companion go.
    ASSERT_TRUE(WaitLog("Finished printing " + working)) << DayLog();
    for (int i = 0; i < 500 && !FolderNames(Folder(1)).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(FolderNames(Folder(1)), std::vector<std::string>{});
    EXPECT_TRUE(LogHasInOrder({"Printing " + working + " on orvik_compose", "Printing page 1", "Printing page 3",
                               "Finished printing " + working}));
    EXPECT_EQ(CloseProgram("Orvikex.Exe"), 0);
}
