// Printers on the private CUPS scheduler of the test services: opening
// queues, RAW jobs, and the printer device context's jobs and output files.
// The queues (scripts/services/start-cups.sh): orvik_print is a raw queue
// whose device is this test's capture server, orvik_psfile prints to files
// as PostScript, orvik_reject refuses every job, orvik_ppd has a driver.
#include "platform/print/printer.h"
#include "platform/print/printer_dc.h"
#include "platform/print/cupsqueue_private.h"

#include "platform/base/text.h"
#include "platform/fs/file.h"
#include "platform/gfx/dc_c.h"
#include "platform/tests/cupstest.h"
#include "platform/tests/scratch.h"

#include <gtest/gtest.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page.h>

#include <sys/un.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

using namespace platform;

namespace {

const char* const kQueue = "orvik_print";
const char* const kPsQueue = "orvik_psfile";
const char* const kRejecting = "orvik_reject";

std::u16string W(const char* utf8)
{
    return WideFromUtf8(utf8);
}

// Shared setup for the queue tests: it checks that the test services are there, learns the capture
// port and empties the two queues whose jobs the tests count or capture.
class PrintQueue : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use port_
        // without checking it again.
        ASSERT_FALSE(CupsServiceEnv("CUPS_SERVER").empty());
        port_ = CupsServiceEnv("ORVIK_TEST_CUPS_PRINT_PORT");
        ASSERT_FALSE(port_.empty());
        // Jobs left over from an earlier test could reach the next capture or upset the counts
        // that expect zero. orvik_psfile is not emptied, which is why the test that uses it
        // compares its job count before and after.
        CupsPurgeQueue(kQueue);
        CupsPurgeQueue(kRejecting);
    }

    // The bytes of the next job the queue sends to its printer.
    std::string Captured(CupsCapture& capture)
    {
        std::string bytes;
        // ASSERT_TRUE cannot stand in a function that returns a value. After a failed receive the
        // test therefore goes on with whatever bytes holds, and its own checks fail as well.
        EXPECT_TRUE(capture.Receive(bytes)) << "the queue's device never delivered the job";
        return bytes;
    }

    std::string port_;
};

// Every byte value, printer escapes and Greek in code page 1253: a RAW job
// carries them untouched.
std::string RawPayload(std::size_t size)
{
    std::string payload;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // not end.
    for (int c = 0; c < 256; ++c)
        payload += static_cast<char>(c);
    payload += "\x1b@\x1b(s3B\x1b%-12345X@PJL\r\n\f";
    payload += G("Καλημέρα");
    // A fixed seed gives the same filler on each run. Unsigned arithmetic wraps at 32 bits: seed 7
    // becomes 3429651764, whose top byte is 204, the first filler byte.
    std::uint32_t seed = 7;
    while (payload.size() < size) {
        seed = seed * 1103515245u + 12345u;
        // The top byte is taken because the low bits of such a generator repeat after a short
        // period.
        payload += static_cast<char>(seed >> 24);
    }
    // This matters when size is smaller than the fixed part above: the loop then adds nothing and
    // the payload is cut. Otherwise the length is already exact.
    payload.resize(size);
    return payload;
}

// A settings record as a print action gives it.
DEVMODE ActionRecord(int orientation, int paper, int duplex, int source, int copies)
{
    DEVMODE m;
    // Paper and source are flagged whatever their value, while orientation, duplex and copies are
    // flagged only when they carry a real choice. Landscape A4 with duplex 0 and one copy thus
    // sets three flags: paper, source and orientation.
    m.dmFields = DM_PAPERSIZE | DM_DEFAULTSOURCE;
    m.dmPaperSize = static_cast<std::int16_t>(paper);
    m.dmDefaultSource = static_cast<std::int16_t>(source);
    if (orientation == 1 || orientation == 2) {
        m.dmFields |= DM_ORIENTATION;
        m.dmOrientation = static_cast<std::int16_t>(orientation);
    }
    if (duplex) {
        m.dmFields |= DM_DUPLEX;
        m.dmDuplex = static_cast<std::int16_t>(duplex);
    }
    if (copies > 1) {
        m.dmFields |= DM_COPIES;
        m.dmCopies = static_cast<std::int16_t>(copies);
    }
    return m;
}

LOGFONT Arial(int pixels)
{
    LOGFONT f;
    // A negative height asks for the size of the characters without the extra leading of the cell.
    // 100 pixels at 600 dpi make a 12-point font.
    f.lfHeight = -pixels;
    SetFaceName(f, "Arial");
    return f;
}

std::string PageText(poppler::page& page)
{
    // The UTF-8 bytes come as an array without a closing zero, so the string is built from its
    // range.
    const auto utf8 = page.text().to_utf8();
    return std::string(utf8.begin(), utf8.end());
}

TEST_F(PrintQueue, OpenPrinterFindsQueuesByNameInAnyCase)
{
    struct Case {
        const char* name;
        DWORD error;
    } cases[] = {
        {"orvik_print", ERROR_SUCCESS},
        {"ORVIK_Print", ERROR_SUCCESS},
        {"no_such_queue", ERROR_INVALID_PRINTER_NAME},
        {"", ERROR_INVALID_PRINTER_NAME},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TPrinter> printer;
        // Open reports the same code twice, as its result and as the last error, and success must
        // set the last error too. An empty name counts as an invalid one and does not stand for
        // the default printer.
        EXPECT_EQ(TPrinter::Open(W(c.name), printer), c.error);
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(printer != nullptr, c.error == ERROR_SUCCESS);
        if (printer) {
            // The name is the queue's own spelling, not the one that was asked for.
            EXPECT_EQ(printer->Name(), u"orvik_print");
        }
    }
}

TEST_F(PrintQueue, PrinterListHasTheQueues)
{
    std::vector<std::u16string> names;
    ASSERT_EQ(EnumPrinters(names), ERROR_SUCCESS);
    // The list may hold further queues; what counts is that these five are in it.
    for (const char* queue : {kQueue, kPsQueue, kRejecting, "orvik_ppd", "orvik_raw"})
        EXPECT_NE(std::find(names.begin(), names.end(), W(queue)), names.end()) << queue;
}

TEST_F(PrintQueue, DefaultPrinterIsTheUsersChoiceOrNone)
{
    // libcups reads these once per thread: each case runs in a thread of
    // its own.
    ScratchFolder home;
    // An empty home folder keeps a default printer from the user's own CUPS options out of the
    // test, and LPDEST is cleared because libcups looks at it before PRINTER.
    EnvVar home_var("HOME", home.Path().c_str());
    EnvVar lpdest("LPDEST", nullptr);
    DWORD error = 0;
    std::u16string name;
    {
        EnvVar printer_var("PRINTER", nullptr);
        // The join comes before error and name are read, since the thread writes both through
        // references.
        std::thread([&] { error = GetDefaultPrinter(name); }).join();
        EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
        EXPECT_TRUE(name.empty());
    }
    EnvVar printer_var("PRINTER", "ORVIK_PRINT");
    std::thread([&] { error = GetDefaultPrinter(name); }).join();
    EXPECT_EQ(error, ERROR_SUCCESS);
    // PRINTER was given in capitals, yet the result is the queue's own spelling.
    EXPECT_EQ(name, u"orvik_print");
}

TEST_F(PrintQueue, NoSchedulerIsServerUnavailable)
{
    ScratchFolder scratch;
    EnvVar server("CUPS_SERVER", (scratch.Path() + "/no-scheduler.sock").c_str());
    DWORD open = 0, create = 0, list = 0;
    // A new thread makes libcups read the changed CUPS_SERVER; the main thread may have kept the
    // name of the real scheduler. The socket path lies in a fresh scratch folder where nothing
    // listens.
    std::thread([&] {
        std::unique_ptr<TPrinter> printer;
        open = TPrinter::Open(W(kQueue), printer);
        std::unique_ptr<TPrinterDC> dc;
        create = TPrinterDC::Create(W(kQueue), nullptr, dc);
        std::vector<std::u16string> names;
        list = EnumPrinters(names);
    }).join();
    EXPECT_EQ(open, RPC_S_SERVER_UNAVAILABLE);
    EXPECT_EQ(create, RPC_S_SERVER_UNAVAILABLE);
    EXPECT_EQ(list, RPC_S_SERVER_UNAVAILABLE);
}

TEST_F(PrintQueue, RawQueueDefaultsAreA4)
{
    std::unique_ptr<TPrinter> printer;
    ASSERT_EQ(TPrinter::Open(W(kQueue), printer), ERROR_SUCCESS);
    DEVMODE mode;
    ASSERT_EQ(printer->DocumentProperties(mode), ERROR_SUCCESS);
    // The raw queue has no driver to name a paper, so the A4 default must come with its flag set,
    // or readers of dmFields would pass over it.
    EXPECT_TRUE(mode.dmFields & DM_PAPERSIZE);
    EXPECT_EQ(mode.dmPaperSize, DMPAPER_A4);
    // The driver kind decides what a print to file contains: PrintToFileFollowsTheDriverKind
    // expects a PDF from this queue and PostScript from orvik_psfile.
    EXPECT_EQ(printer->DriverKind(), TDriverKind::Pdf);

    std::unique_ptr<TPrinter> ps;
    ASSERT_EQ(TPrinter::Open(W(kPsQueue), ps), ERROR_SUCCESS);
    EXPECT_EQ(ps->DriverKind(), TDriverKind::PostScript);
}

// A queue behind a driver reports its resolution, papers and margins: the
// sheet of its device context follows them.
TEST_F(PrintQueue, DrivenQueueGivesResolutionAndMargins)
{
    std::unique_ptr<TPrinter> printer;
    ASSERT_EQ(TPrinter::Open(W("orvik_ppd"), printer), ERROR_SUCCESS);
    DEVMODE defaults;
    ASSERT_EQ(printer->DocumentProperties(defaults), ERROR_SUCCESS);
    EXPECT_EQ(defaults.dmPaperSize, DMPAPER_LETTER); // the driver's default paper
    EXPECT_EQ(printer->Facts().ResX, 300);

    // The driver's A4 is 595 x 842 points with 12-point margins all round.
    const DEVMODE a4 = ActionRecord(DMORIENT_PORTRAIT, DMPAPER_A4, 0, DMBIN_AUTO, 1);
    std::unique_ptr<TPrinterDC> dc;
    ASSERT_EQ(TPrinterDC::Create(W("orvik_ppd"), &a4, dc), ERROR_SUCCESS);
    EXPECT_EQ(dc->GetDeviceCaps(LOGPIXELSX), 300);
    // The expected sizes fit the millimetres of A4 with the fraction dropped: 210 / 25.4 * 300 is
    // 2480.3 and 297 / 25.4 * 300 is 3507.9, giving 2480 and 3507. The 595 points of the driver
    // would give 2479.
    EXPECT_EQ(dc->GetDeviceCaps(PHYSICALWIDTH), 2480);
    // 12 points at 300 dpi are 12 / 72 * 300 = 50 pixels. The printable width loses that margin on
    // both sides, hence the 100 below.
    EXPECT_EQ(dc->GetDeviceCaps(PHYSICALOFFSETX), 50);
    EXPECT_EQ(dc->GetDeviceCaps(PHYSICALOFFSETY), 50);
    EXPECT_EQ(dc->GetDeviceCaps(HORZRES), 2480 - 100);
    TRect clip;
    ASSERT_EQ(dc->GetClipBox(clip), SIMPLEREGION);
    // The clip box is measured from the printable area, so its bottom is the sheet height less
    // both margins.
    EXPECT_EQ(clip.bottom, 3507 - 100);

    const DEVMODE landscape = ActionRecord(DMORIENT_LANDSCAPE, DMPAPER_A4, 0, DMBIN_AUTO, 1);
    // Reset works on a context without a document as well. Turning the sheet swaps width and
    // height, while the equal margins still take 100 pixels.
    ASSERT_TRUE(dc->Reset(landscape));
    EXPECT_EQ(dc->GetDeviceCaps(PHYSICALWIDTH), 3507);
    EXPECT_EQ(dc->GetDeviceCaps(HORZRES), 3507 - 100);
}

TEST_F(PrintQueue, RawJobArrivesByteForByte)
{
    // The capture has to be in place before the job starts, because the queue's device delivers to
    // this port.
    CupsCapture capture(port_);
    ASSERT_EQ(capture.Error(), "");
    // 10,000 bytes in blocks of 4096, as the print thread sends a file.
    const std::string payload = RawPayload(10000);
    std::unique_ptr<TPrinter> printer;
    ASSERT_EQ(TPrinter::Open(std::string(kQueue), printer), ERROR_SUCCESS);
    int job = 0;
    ASSERT_EQ(printer->StartDocPrinter("!orvik_0000000042", &job), ERROR_SUCCESS);
    ASSERT_GT(job, 0);
    // The payload goes out as 4096, 4096 and 1808 bytes, so the last, shorter block is covered
    // too.
    for (std::size_t at = 0; at < payload.size(); at += 4096) {
        const std::size_t n = std::min<std::size_t>(4096, payload.size() - at);
        std::size_t written = 0;
        ASSERT_EQ(printer->WritePrinter(payload.data() + at, n, &written), ERROR_SUCCESS);
        EXPECT_EQ(written, n);
    }
    ASSERT_EQ(printer->EndDocPrinter(), ERROR_SUCCESS);
    ASSERT_EQ(printer->Close(), ERROR_SUCCESS);
    // A closed handle refuses new jobs with an error of its own.
    EXPECT_EQ(printer->StartDocPrinter("closed"), ERROR_INVALID_HANDLE);

    const std::string received = Captured(capture);
    EXPECT_EQ(received.size(), payload.size());
    // Comparing inside EXPECT_TRUE keeps a failure from printing both 10,000-byte strings.
    EXPECT_TRUE(received == payload) << "the job's bytes were changed on the way";
    const auto attributes = CupsJobAttributes(job);
    EXPECT_EQ(attributes.at("job-name"), "!orvik_0000000042");
    // This is the format that CUPS passes to the device without filtering, which the byte-for-byte
    // comparison relies on.
    EXPECT_EQ(attributes.at("document-format-supplied"), "application/vnd.cups-raw");
}

TEST_F(PrintQueue, EmptyRawJobIsNoError)
{
    std::unique_ptr<TPrinter> printer;
    ASSERT_EQ(TPrinter::Open(W(kQueue), printer), ERROR_SUCCESS);
    int job = 0;
    // The job exists on the scheduler from this call on, so it has an id to ask about although no
    // byte is ever written.
    ASSERT_EQ(printer->StartDocPrinter("Test Print", &job), ERROR_SUCCESS);
    ASSERT_EQ(printer->EndDocPrinter(), ERROR_SUCCESS);
    // Nothing to print: the job does not wait in the queue.
    EXPECT_EQ(CupsJobAttributes(job)["job-state"], "canceled");
}

TEST_F(PrintQueue, RejectingQueueIsBusy)
{
    std::unique_ptr<TPrinter> printer;
    // Opening a queue that refuses jobs succeeds; the refusal first shows when a job is started.
    ASSERT_EQ(TPrinter::Open(W(kRejecting), printer), ERROR_SUCCESS);
    EXPECT_EQ(printer->StartDocPrinter("refused"), ERROR_BUSY);
    EXPECT_EQ(GetLastError(), ERROR_BUSY);
    // Starting at 1 makes it visible that the failed write sets the count to zero.
    std::size_t written = 1;
    EXPECT_EQ(printer->WritePrinter("x", 1, &written), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(written, 0u);
    // Aborting when no job was started is not an error.
    EXPECT_EQ(printer->AbortPrinter(), ERROR_SUCCESS);
    EXPECT_EQ(CupsJobCount(kRejecting), 0);
}

TEST_F(PrintQueue, AbortedOrUnendedRawJobsAreCancelled)
{
    const std::string payload = RawPayload(5000);
    int aborted = 0, unended = 0;
    {
        // The inner block destroys the printer before the job states are read, so the destructor
        // has to cancel the job left open.
        std::unique_ptr<TPrinter> printer;
        ASSERT_EQ(TPrinter::Open(W(kQueue), printer), ERROR_SUCCESS);
        ASSERT_EQ(printer->StartDocPrinter("aborted", &aborted), ERROR_SUCCESS);
        ASSERT_EQ(printer->WritePrinter(payload.data(), payload.size()), ERROR_SUCCESS);
        // The job is cancelled although it already holds 5000 written bytes.
        EXPECT_EQ(printer->AbortPrinter(), ERROR_SUCCESS);
        // The handle takes a new job afterwards.
        ASSERT_EQ(printer->StartDocPrinter("unended", &unended), ERROR_SUCCESS);
        ASSERT_EQ(printer->WritePrinter(payload.data(), 100), ERROR_SUCCESS);
        // Closed without EndDocPrinter.
    }
    for (int job : {aborted, unended}) {
        SCOPED_TRACE(job);
        EXPECT_EQ(CupsJobAttributes(job)["job-state"], "canceled");
    }
}

TEST_F(PrintQueue, ComposedPagesArriveAsOnePdfJobWithTheRecordsOptions)
{
    CupsCapture capture(port_);
    ASSERT_EQ(capture.Error(), "");
    ScratchFolder spool;
    // The PDF is spooled in a folder of the test's own, so the last check can tell whether it was
    // removed.
    EnvVar tmpdir("TMPDIR", spool.Path().c_str());

    const DEVMODE mode = ActionRecord(DMORIENT_PORTRAIT, DMPAPER_A4, DMDUP_VERTICAL, DMBIN_UPPER, 2);
    std::unique_ptr<TPrinterDC> dc;
    ASSERT_EQ(TPrinterDC::Create(std::string(kQueue), &mode, dc), ERROR_SUCCESS);
    EXPECT_EQ(dc->GetDeviceCaps(LOGPIXELSX), 600);
    // With no driver the context runs at 600 dpi: 210 mm give 4960.6 and 297 mm give 7015.7
    // pixels, with the fraction dropped.
    EXPECT_EQ(dc->GetDeviceCaps(PHYSICALWIDTH), 4960);
    EXPECT_EQ(dc->GetDeviceCaps(PHYSICALHEIGHT), 7015);
    TRect clip;
    EXPECT_EQ(dc->GetClipBox(clip), SIMPLEREGION);
    // The clip box is as wide as the sheet, since this queue reports no margins.
    EXPECT_EQ(clip.right, 4960);

    ASSERT_GT(dc->StartDoc(G("Τιμολόγιο 42")), 0);
    // The job has its id as soon as StartDoc returns, before a page is drawn.
    const int job = dc->JobId();
    ASSERT_GT(job, 0);
    ASSERT_GT(dc->StartPage(), 0);
    dc->SelectFont(Arial(100));
    dc->TextOut(300, 300, "Orvik invoice");
    ASSERT_GT(dc->EndPage(), 0);
    // Between two pages Reset is allowed, and the document goes on in the same job even if the
    // settings stay the same.
    ASSERT_TRUE(dc->Reset(mode));
    ASSERT_GT(dc->StartPage(), 0);
    dc->TextOut(300, 300, G("Σύνολο"));
    // The barcode library draws through the C handle.
    orvik_dc* handle = dc->Handle();
    EXPECT_EQ(orvik_dc_get_device_caps(handle, LOGPIXELSY), 600);
    orvik_dc_fill_rect(handle, 300, 600, 900, 800, 0x000000);
    EXPECT_GT(orvik_dc_text_out(handle, 300, 1000, "BARCODE 128", "Arial", 80, 0, 0), 0);
    ASSERT_GT(dc->EndPage(), 0);
    ASSERT_GT(dc->EndDoc(), 0);
    // EndDoc leaves the id readable, unlike AbortDoc, which sets it back to 0.
    EXPECT_EQ(dc->JobId(), job);

    const std::string pdf = Captured(capture);
    // rfind with position 0 looks at the start of the string and nowhere else, so it works as a
    // test for a prefix.
    ASSERT_EQ(pdf.rfind("%PDF-", 0), 0u) << "the job is not the composed PDF";
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_raw_data(pdf.data(), static_cast<int>(pdf.size())));
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->pages(), 2);
    std::unique_ptr<poppler::page> first(doc->create_page(0)), second(doc->create_page(1));
    // A4 in points: 210 / 25.4 * 72 = 595.3 and 297 / 25.4 * 72 = 841.9.
    EXPECT_NEAR(first->page_rect().width(), 595.3, 0.5);
    EXPECT_NEAR(first->page_rect().height(), 841.9, 0.5);
    EXPECT_NE(PageText(*first).find("Orvik invoice"), std::string::npos);
    EXPECT_NE(PageText(*second).find("Σύνολο"), std::string::npos);
    EXPECT_NE(PageText(*second).find("BARCODE 128"), std::string::npos);

    // The settings record arrives as job options: vertical duplex becomes two-sided-long-edge, the
    // upper bin becomes top, and the two copies are left to the scheduler, as the PDF holds each
    // page once.
    const auto attributes = CupsJobAttributes(job);
    // The title was given in code page 1253 and reaches the scheduler as UTF-8.
    EXPECT_EQ(attributes.at("job-name"), "Τιμολόγιο 42");
    EXPECT_EQ(attributes.at("document-format-supplied"), "application/pdf");
    EXPECT_EQ(attributes.at("media"), "iso_a4_210x297mm");
    EXPECT_EQ(attributes.at("orientation-requested"), "portrait");
    EXPECT_EQ(attributes.at("sides"), "two-sided-long-edge");
    EXPECT_EQ(attributes.at("media-source"), "top");
    EXPECT_EQ(attributes.at("copies"), "2");
    EXPECT_TRUE(std::filesystem::is_empty(spool.Path())) << "the spooled PDF was left behind";
}

TEST_F(PrintQueue, LandscapeUserSizeTurnsThePages)
{
    CupsCapture capture(port_);
    ASSERT_EQ(capture.Error(), "");
    DEVMODE mode = ActionRecord(DMORIENT_LANDSCAPE, DMPAPER_USER, DMDUP_HORIZONTAL, DMBIN_AUTO, 1);
    // A user size needs both flags, or the two measures below would not count as set.
    mode.dmFields |= DM_PAPERLENGTH | DM_PAPERWIDTH;
    // Both measures are in tenths of a millimetre: 1000 and 1500 stand for a sheet of 100 x 150
    // mm.
    mode.dmPaperWidth = 1000;
    mode.dmPaperLength = 1500;
    std::unique_ptr<TPrinterDC> dc;
    ASSERT_EQ(TPrinterDC::Create(W(kQueue), &mode, dc), ERROR_SUCCESS);
    // The record describes the upright sheet; landscape is what makes the context wider than high.
    EXPECT_GT(dc->GetDeviceCaps(HORZRES), dc->GetDeviceCaps(VERTRES));
    ASSERT_GT(dc->StartDoc("label"), 0);
    ASSERT_GT(dc->StartPage(), 0);
    dc->TextOut(100, 100, "wide");
    // No EndPage came before this: EndDoc finishes the open page, which is then found in the PDF.
    ASSERT_GT(dc->EndDoc(), 0);

    std::unique_ptr<poppler::document> doc;
    const std::string pdf = Captured(capture);
    doc.reset(poppler::document::load_from_raw_data(pdf.data(), static_cast<int>(pdf.size())));
    ASSERT_TRUE(doc);
    std::unique_ptr<poppler::page> page(doc->create_page(0));
    // The page is turned: the 150 mm side becomes the width, 425.2 points, and the 100 mm side the
    // height, 283.5 points.
    EXPECT_NEAR(page->page_rect().width(), 150 * 72 / 25.4, 0.5);
    EXPECT_NEAR(page->page_rect().height(), 100 * 72 / 25.4, 0.5);
    const auto attributes = CupsJobAttributes(dc->JobId());
    // The medium keeps its upright name and size; the turn is told by orientation-requested alone.
    EXPECT_EQ(attributes.at("media"), "om_small-photo_100x150mm");
    EXPECT_EQ(attributes.at("orientation-requested"), "landscape");
    EXPECT_EQ(attributes.at("sides"), "two-sided-short-edge");
    EXPECT_EQ(attributes.at("media-source"), "auto");
}

TEST_F(PrintQueue, RejectingQueueFailsStartDocWithBusy)
{
    ScratchFolder spool;
    EnvVar tmpdir("TMPDIR", spool.Path().c_str());
    std::unique_ptr<TPrinterDC> dc;
    // A null record means the queue's own defaults. As with TPrinter, creating the context
    // succeeds and the refusal comes at StartDoc.
    ASSERT_EQ(TPrinterDC::Create(W(kRejecting), nullptr, dc), ERROR_SUCCESS);
    EXPECT_EQ(dc->StartDoc("refused"), 0);
    EXPECT_EQ(GetLastError(), ERROR_BUSY);
    // After a failed StartDoc there is no document, so a page cannot be opened, and the spool
    // folder must be empty again.
    EXPECT_EQ(dc->StartPage(), 0);
    EXPECT_EQ(dc->JobId(), 0);
    EXPECT_EQ(CupsJobCount(kRejecting), 0);
    EXPECT_TRUE(std::filesystem::is_empty(spool.Path()));
}

TEST_F(PrintQueue, AbortDocCancelsTheJob)
{
    ScratchFolder spool;
    EnvVar tmpdir("TMPDIR", spool.Path().c_str());
    int aborted = 0, dropped = 0;
    {
        std::unique_ptr<TPrinterDC> dc;
        ASSERT_EQ(TPrinterDC::Create(W(kQueue), nullptr, dc), ERROR_SUCCESS);
        ASSERT_GT(dc->StartDoc("aborted"), 0);
        // The id is saved here because AbortDoc clears it.
        aborted = dc->JobId();
        ASSERT_GT(dc->StartPage(), 0);
        dc->TextOut(10, 10, "never printed");
        EXPECT_GT(dc->AbortDoc(), 0);
        EXPECT_EQ(dc->JobId(), 0);
        // A context destroyed in the middle of a document cancels it too.
        ASSERT_GT(dc->StartDoc("dropped"), 0);
        dropped = dc->JobId();
        // The page is still open when the block ends, so the destructor meets both an open page
        // and an open document.
        ASSERT_GT(dc->StartPage(), 0);
    }
    for (int job : {aborted, dropped}) {
        SCOPED_TRACE(job);
        // An id of 0 would mean that no job was made, and asking for its state would prove
        // nothing.
        ASSERT_GT(job, 0);
        EXPECT_EQ(CupsJobAttributes(job)["job-state"], "canceled");
    }
    EXPECT_TRUE(std::filesystem::is_empty(spool.Path()));
}

TEST_F(PrintQueue, PrintToFileFollowsTheDriverKind)
{
    ScratchFolder scratch;
    struct Case {
        const char* queue;
        const char* file;
        const char* starts;
    } cases[] = {
        {kQueue, "out.pdf", "%PDF-"},
        {kPsQueue, "out.psa", "%!PS-Adobe-3.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.queue);
        // The count is taken first and compared later, because a queue may hold jobs from before.
        const int jobs = CupsJobCount(c.queue);
        const std::string file = scratch / c.file;
        std::unique_ptr<TPrinterDC> dc;
        ASSERT_EQ(TPrinterDC::Create(W(c.queue), nullptr, dc), ERROR_SUCCESS);
        ASSERT_GT(dc->StartDoc("to file", file), 0);
        // Output to a file goes past the scheduler, so StartDoc succeeds while the job id stays 0.
        EXPECT_EQ(dc->JobId(), 0);
        for (int page = 1; page <= 3; ++page) {
            ASSERT_GT(dc->StartPage(), 0);
            dc->TextOut(100, 100, "Page " + std::to_string(page));
            ASSERT_GT(dc->EndPage(), 0);
        }
        ASSERT_GT(dc->EndDoc(), 0);
        EXPECT_EQ(ReadFileText(file).rfind(c.starts, 0), 0u);
        EXPECT_EQ(CupsJobCount(c.queue), jobs) << "a file output made a job";
    }
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(scratch / "out.pdf"));
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->pages(), 3);
    // The page total in the PostScript output must match the three pages drawn in the loop.
    EXPECT_NE(ReadFileText(scratch / "out.psa").find("%%Pages: 3"), std::string::npos);
}

TEST_F(PrintQueue, HalfWrittenOutputFileIsHeldFromItsTakers)
{
    ScratchFolder scratch;
    const std::string file = scratch / "queued.bin";
    std::unique_ptr<TPrinterDC> dc;
    ASSERT_EQ(TPrinterDC::Create(W(kQueue), nullptr, dc), ERROR_SUCCESS);
    ASSERT_GT(dc->StartDoc("held", file), 0);
    ASSERT_GT(dc->StartPage(), 0);
    // The probe of the programs that take such files: an open that shares
    // nothing, or only reading.
    FileHandle reader;
    // The document is open for writing, so a reader that does not share writing has to be turned
    // away. That is how a program waiting for the file can tell that it is unfinished.
    EXPECT_EQ(reader.Open(file, GENERIC_READ, 0, OPEN_EXISTING), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(reader.Open(file, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING), ERROR_SHARING_VIOLATION);
    ASSERT_GT(dc->EndDoc(), 0);
    // EndDoc alone lets go of the file; the context itself still exists here.
    EXPECT_EQ(reader.Open(file, GENERIC_READ, 0, OPEN_EXISTING), ERROR_SUCCESS);

    // An aborted document leaves no file.
    const std::string aborted = scratch / "aborted.pdf";
    ASSERT_GT(dc->StartDoc("aborted", aborted), 0);
    ASSERT_GT(dc->StartPage(), 0);
    dc->AbortDoc();
    EXPECT_FALSE(std::filesystem::exists(aborted));
}

TEST_F(PrintQueue, ContextOfAnUnknownPrinterIsRefused)
{
    std::unique_ptr<TPrinterDC> dc;
    EXPECT_EQ(TPrinterDC::Create(W("no_such_queue"), nullptr, dc), ERROR_INVALID_PRINTER_NAME);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
    // A failed Create leaves the caller's pointer empty.
    EXPECT_EQ(dc, nullptr);
}

TEST_F(PrintQueue, ResetWhileAPageIsOpenIsRefused)
{
    ScratchFolder scratch;
    std::unique_ptr<TPrinterDC> dc;
    ASSERT_EQ(TPrinterDC::Create(W(kQueue), nullptr, dc), ERROR_SUCCESS);
    ASSERT_GT(dc->StartDoc("reset", scratch / "reset.pdf"), 0);
    ASSERT_GT(dc->StartPage(), 0);
    const DEVMODE a3 = ActionRecord(DMORIENT_PORTRAIT, DMPAPER_A3, 0, DMBIN_AUTO, 1);
    EXPECT_FALSE(dc->Reset(a3));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // The refused Reset must leave the settings as they were: the context was created with the
    // queue's default, A4, and still has it.
    EXPECT_EQ(dc->Mode().dmPaperSize, DMPAPER_A4);
    ASSERT_GT(dc->EndPage(), 0);
    // Between pages the next sheet changes.
    ASSERT_TRUE(dc->Reset(a3));
    ASSERT_GT(dc->StartPage(), 0);
    // The second page is finished by EndDoc, which gives the two pages counted below.
    ASSERT_GT(dc->EndDoc(), 0);
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(scratch / "reset.pdf"));
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->pages(), 2);
    std::unique_ptr<poppler::page> second(doc->create_page(1));
    // A3 is 420 mm high, 420 / 25.4 * 72 = 1190.55 points; an A4 page would show 841.9.
    EXPECT_NEAR(second->page_rect().height(), 1190.5, 0.5);
}

} // namespace

namespace {

// A scheduler that takes the connection and never answers must not hold
// the caller past its time limit.
// --- Kept look-ups of queues -------------------------------------------------------

class QueueLookup : public PrintQueue {};

TEST_F(QueueLookup, KeptLookUpServesTheNextCallsWithoutTheScheduler)
{
    // The test keeps its look-ups in an object of its own, apart from those the process shares, so
    // the counts start at zero. Ten minutes are far longer than the test runs, so nothing expires.
    TQueueLookups lookups(std::chrono::minutes(10));
    TCupsConnection connection;
    TCupsDest first;
    ASSERT_EQ(first.Find(connection, kQueue, lookups), ERROR_SUCCESS);
    ASSERT_NE(first.Dest(), nullptr);
    // Found again in another spelling over a connection never made: the
    // scheduler was not asked.
    TCupsConnection unused;
    TCupsDest again;
    ASSERT_EQ(again.Find(unused, "ORVIK_Print", lookups), ERROR_SUCCESS);
    EXPECT_EQ(unused.Get(), nullptr);
    // The same pointer shows that both hold one kept record and not two equal ones.
    EXPECT_EQ(again.Dest(), first.Dest());
    EXPECT_EQ(again.Name(), kQueue);
    EXPECT_EQ(again.Facts().ResX, first.Facts().ResX);
    // The two spellings share one entry.
    EXPECT_EQ(lookups.Count(), 1u);
}

TEST_F(QueueLookup, LookUpsThatFailAreNotKept)
{
    TQueueLookups lookups(std::chrono::minutes(10));
    TCupsConnection connection;
    TCupsDest dest;
    EXPECT_EQ(dest.Find(connection, "no_such_queue", lookups), ERROR_INVALID_PRINTER_NAME);
    EXPECT_EQ(dest.Find(connection, "", lookups), ERROR_INVALID_PRINTER_NAME);
    EXPECT_EQ(dest.Dest(), nullptr);
    // Failures leave no entry, so a queue added later is found at the next call instead of after
    // the lifetime.
    EXPECT_EQ(lookups.Count(), 0u);
}

TEST_F(QueueLookup, LookUpOlderThanItsLifetimeIsAskedAgain)
{
    const auto lifetime = std::chrono::milliseconds(200);
    TQueueLookups lookups(lifetime);
    TCupsConnection connection;
    TCupsDest first;
    ASSERT_EQ(first.Find(connection, kQueue, lookups), ERROR_SUCCESS);
    // The time is taken after the look-up has finished, so it cannot be earlier than the moment
    // the look-up was kept, and waiting from here is long enough.
    const auto found = std::chrono::steady_clock::now();
    // The steady clock decides: the look-up is past its lifetime once this
    // much time went by, however loaded the machine.
    std::this_thread::sleep_until(found + lifetime + std::chrono::milliseconds(50));
    TCupsDest again;
    ASSERT_EQ(again.Find(connection, kQueue, lookups), ERROR_SUCCESS);
    // Another pointer means that the scheduler was asked and a new record made. It takes the place
    // of the old one, so the count stays at 1.
    EXPECT_NE(again.Dest(), first.Dest());
    EXPECT_EQ(lookups.Count(), 1u);
}

TEST_F(QueueLookup, JobThatFailsDropsTheKeptLookUp)
{
    TQueueLookups lookups(std::chrono::minutes(10));
    TCupsConnection connection;
    ASSERT_EQ(connection.Connect(), ERROR_SUCCESS);
    TCupsDest rejecting, printing;
    ASSERT_EQ(rejecting.Find(connection, kRejecting, lookups), ERROR_SUCCESS);
    ASSERT_EQ(printing.Find(connection, kQueue, lookups), ERROR_SUCCESS);
    ASSERT_EQ(lookups.Count(), 2u);
    {
        TCupsJob job(connection, rejecting);
        // The refusal by the scheduler is what drops the entry; the look-up of this queue had
        // itself succeeded.
        EXPECT_EQ(job.Create("refused", {}), ERROR_BUSY);
    }
    // The refusing queue is asked again next time; the other stays kept.
    EXPECT_EQ(lookups.Count(), 1u);
    TCupsConnection unused;
    TCupsDest again;
    // This look-up runs over a connection that is not made, so it can succeed only from the kept
    // entry. The refusing queue below needs the real connection.
    ASSERT_EQ(again.Find(unused, kQueue, lookups), ERROR_SUCCESS);
    EXPECT_EQ(unused.Get(), nullptr);
    ASSERT_EQ(again.Find(connection, kRejecting, lookups), ERROR_SUCCESS);
    EXPECT_NE(again.Dest(), rejecting.Dest());
}

TEST_F(QueueLookup, DefaultPrinterIsKeptForEachChoiceOfTheUser)
{
    ScratchFolder home;
    EnvVar home_var("HOME", home.Path().c_str());
    EnvVar lpdest("LPDEST", nullptr);
    TQueueLookups lookups(std::chrono::minutes(10));
    std::string name;
    DWORD error = 0;
    // libcups reads the variables once per thread: each choice in a thread
    // of its own.
    auto ask = [&](TCupsConnection& connection) {
        std::thread([&] { error = lookups.DefaultName(connection, name); }).join();
    };
    {
        EnvVar printer_var("PRINTER", "ORVIK_PRINT");
        TCupsConnection connection;
        ask(connection);
        EXPECT_EQ(error, ERROR_SUCCESS);
        EXPECT_EQ(name, kQueue);
        TCupsConnection unused;
        ask(unused);
        EXPECT_EQ(error, ERROR_SUCCESS);
        EXPECT_EQ(name, kQueue);
        EXPECT_EQ(unused.Get(), nullptr);
    }
    {
        // No choice, and the scheduler has no default: none, kept too.
        EnvVar printer_var("PRINTER", nullptr);
        TCupsConnection connection;
        ask(connection);
        EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
        EXPECT_TRUE(name.empty());
        TCupsConnection unused;
        ask(unused);
        EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(unused.Get(), nullptr);
    }
    {
        EnvVar printer_var("PRINTER", "no_such_queue");
        TCupsConnection connection;
        ask(connection);
        // A choice that names a missing queue reads as no default printer, not as an invalid name.
        EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
    }
}

// The calls of one print (the handle, its settings, the device context)
// share the process's look-up, also across threads.
TEST_F(QueueLookup, PrintCallsOnSeveralThreadsShareTheProcesssLookUp)
{
    // This first call puts the queue into the process's look-ups before the threads start.
    std::unique_ptr<TPrinter> opened;
    ASSERT_EQ(TPrinter::Open(W(kQueue), opened), ERROR_SUCCESS);
    std::vector<std::thread> threads;
    // Starting from an error makes a thread that stores no result show up as a failure.
    std::vector<DWORD> results(4, ERROR_GEN_FAILURE);
    std::vector<std::u16string> names(4);
    // Both vectors have their full size before the threads start, and each thread writes its own
    // element, so no lock is needed. The index is captured by value because the loop goes on
    // changing it.
    for (std::size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] {
            std::unique_ptr<TPrinterDC> dc;
            results[i] = TPrinterDC::Create(W(kQueue), nullptr, dc);
            std::unique_ptr<TPrinter> printer;
            if (results[i] == ERROR_SUCCESS)
                results[i] = TPrinter::Open(W("ORVIK_PRINT"), printer);
            if (printer)
                names[i] = printer->Name();
        });
    // The threads refer to the local vectors, so they must end before the results are read and
    // before the test returns.
    for (auto& t : threads)
        t.join();
    for (std::size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i], ERROR_SUCCESS);
        EXPECT_EQ(names[i], W(kQueue));
    }
    TCupsConnection unused;
    TCupsDest kept;
    // Without a third argument Find uses the process's look-ups. Success over an unmade connection
    // shows that the entry is still kept.
    ASSERT_EQ(kept.Find(unused, kQueue), ERROR_SUCCESS);
    EXPECT_EQ(unused.Get(), nullptr);
}

TEST(CupsConnection, SilentSchedulerEndsAtTheTimeLimit)
{
    ScratchFolder scratch;
    const std::string path = scratch / "silent.sock";
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The socket listens but accept is never called: the system completes the connection from the
    // waiting queue, so Connect succeeds while the request gets no answer.
    ASSERT_EQ(listen(fd, 4), 0);
    EnvVar server("CUPS_SERVER", path.c_str());
    DWORD connect = 0, find = 0;
    std::thread([&] {
        TCupsConnection connection;
        connect = connection.Connect(1000);
        TCupsDest dest;
        // Find is given no limit here, yet it must come back with a time-out and not hang on the
        // silent socket.
        find = dest.Find(connection, "orvik_print");
    }).join();
    // The socket stays open until the thread has ended; closing it sooner would break the
    // connection and give another error than the time-out.
    close(fd);
    EXPECT_EQ(connect, ERROR_SUCCESS);
    EXPECT_EQ(find, ERROR_TIMEOUT);
}

} // namespace
