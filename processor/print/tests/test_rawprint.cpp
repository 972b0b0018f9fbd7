// The raw roads of a print on the private CUPS scheduler: a RAW action's
// raw companion reaching the printer byte for byte, a PDF document's pages
// printed on the sheets they fit, and the PCL text of a PCL document drawn
// at its PCL positions, page by page.
#include "platform/fs/file.h"
#include "platform/print/printer_dc.h"
#include "platform/tests/cupstest.h"
#include "processor/print/printthread.h"
#include "processor/tests/processor_fixture.h"
#include "support/forms/printdc.h"
#include "support/settings/records.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page.h>

#include <cmath>
#include <chrono>
#include <filesystem>
#include <thread>

namespace {

// Test cases built on one fixture that drive a print thread, or in the last case the whole running
// processor, against test CUPS queues. A case seeds the settings, writes a spool file, prints it,
// and then compares what the capture received, the jobs the queue lists and the day log with what
// it expects. The PDF and PCL inputs are composed in memory, and printed PDF output is read back
// with poppler to measure page sizes, text positions and fonts. The queue and its capture port are
// shared between cases, so the fixture purges the queue before each one.
const char kQueue[] = "orvik_targets";

// A page of a PDF fixture: its size in points, its rotation and one line of
// text near its top-left corner.
struct cPDFPAGE {
    // Width and Height go into the MediaBox as they stand, before rotation: 842 x 1191 with Rotate
    // 90 is seen as a landscape page of 1191 x 842.
    int Width;
    int Height;
    int Rotate;
    // Placed unescaped in a PDF string literal, so it must hold no backslash or unbalanced
    // parenthesis.
    std::string Text;
};

// A small PDF of the pages, each with its text in Helvetica.
std::string MakePdf(const std::vector<cPDFPAGE>& pages)
{
    std::vector<std::string> objects;
    std::string kids;
    // Objects 1 to 3 are the catalog, the page tree and the font. Page i then takes object 4 + 2i
    // and its content stream 5 + 2i, so three pages are objects 4, 6 and 8. The order of the
    // push_back calls below must keep to this numbering, because the references are written as
    // plain numbers.
    for (std::size_t i = 0; i < pages.size(); ++i)
        kids += std::to_string(4 + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const cPDFPAGE& p = pages[i];
        // PDF measures y upwards from the bottom edge, so the baseline one inch below the top of
        // an 842 point page is at 770.
        const std::string content = "BT /F1 20 Tf 72 " + std::to_string(p.Height - 72) + " Td (" + p.Text + ") Tj ET";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(p.Width) + " " +
                          std::to_string(p.Height) + "] /Rotate " + std::to_string(p.Rotate) +
                          " /Resources << /Font << /F1 3 0 R >> >> /Contents " + std::to_string(5 + 2 * i) +
                          " 0 R >>");
        // Length counts the content alone; the line break before endstream is not part of it.
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                          "\nendstream");
    }
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended, so it points at the first digit of "N
        // 0 obj", which is where a cross-reference entry has to point.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    // The table has one entry more than there are objects, because entry 0 is the head of the free
    // list. The trailer's Size counts it too.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        char line[24];
        // A cross-reference entry must be exactly 20 bytes: ten digits, a space, five digits, a
        // space, the letter n, and a two-byte line end, here space and newline. The buffer has
        // room for these and the terminating null.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// The document reads from the caller's bytes without copying them, so the string must outlive the
// returned document; callers declare it first. The result is null when the bytes cannot be loaded
// as a PDF, which is why callers assert on it before use.
std::unique_ptr<poppler::document> LoadPdf(const std::string& bytes)
{
    return std::unique_ptr<poppler::document>(
        poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
}

std::string PageText(const poppler::page& page)
{
    // The UTF-8 bytes come as an array without a terminating null, so the string is built from its
    // two ends.
    const auto utf8 = page.text().to_utf8();
    return std::string(utf8.begin(), utf8.end());
}

// The text boxes of a page with their fonts.
std::vector<poppler::text_box> Boxes(const poppler::page& page)
{
    // Without the font option the boxes carry no font information, and the font name checks of the
    // PCL test would have nothing to read.
    return page.text_list(poppler::page::text_list_include_font);
}

// Finds the first box whose whole text equals the word, or null if there is none. The pointer
// leads into the caller's vector, so that vector must stay alive and unchanged while the pointer
// is used.
const poppler::text_box* BoxOf(const std::vector<poppler::text_box>& boxes, const std::string& word)
{
    for (const auto& box : boxes)
        if (box.text().to_latin1() == word)
            return &box;
    return nullptr;
}

class RawRoads : public ProcessorTest {
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        ASSERT_FALSE(CupsServiceEnv("CUPS_SERVER").empty());
        port_ = CupsServiceEnv("ORVIK_TEST_CUPS_TARGETS_PORT");
        ASSERT_FALSE(port_.empty());
        // Tests expect exact job counts and read jobs by index from 0, so a job left by an earlier
        // test would shift or fail them.
        CupsPurgeQueue(kQueue);
    }

    // Definition 1 with the actions (each the values of its key).
    void SeedActions(const std::vector<std::vector<std::string>>& actions, const std::vector<std::string>& definition = {})
    {
        // Values belong to the key line before them, so the definition's own values must come
        // before the first action's key.
        std::vector<std::string> lines{Key("maps\\1")};
        lines.insert(lines.end(), definition.begin(), definition.end());
        for (std::size_t i = 0; i < actions.size(); ++i) {
            // The first action is "Master" and later ones count from 2: three actions give Master,
            // Copy #2 and Copy #3.
            lines.push_back(Key("maps\\1\\" + std::string(i == 0 ? "Master" : "Copy #" + std::to_string(i + 1))));
            lines.insert(lines.end(), actions[i].begin(), actions[i].end());
        }
        Seed(lines);
    }

    // Prints the document file for action index (from 0) in a print
    // thread; its result.
    bool Print(const std::string& document, int index = 0)
    {
        Env();
        auto thread = std::make_unique<TPrintThread>();
        thread->CopyTabNo = index;
        EXPECT_TRUE(thread->Init());
        // The file data is built from the thread's definition, so this comes after Init; it comes
        // before Resume so that the document is in place when the thread runs. The action number
        // given here counts from 1, while CopyTabNo counts from 0.
        thread->Document = cFILEDATA(document, thread->Definition, index + 1);
        thread->Resume();
        // An EXPECT, because the ASSERT macros return without a value and cannot be used in a
        // function that returns bool.
        EXPECT_EQ(thread->DoneEvent->WaitFor(60000), platform::WAIT_OBJECT_0) << "the print did not end";
        return thread->PrintResult;
    }

    // The port of the capture, read from the environment in SetUp and handed to each CupsCapture.
    std::string port_;
};

} // namespace

TEST_F(RawRoads, TheRawCompanionReachesThePrinterByteForByteAsAJobOfItsName)
{
    // Set up before the print starts, so that it is there when the job arrives.
    CupsCapture capture(port_);
    ASSERT_EQ(capture.Error(), "");
    const std::vector<std::string> raw{Sz("Printer", kQueue), Sz("RawTextInfo", "RAW")};
    SeedActions({raw, raw, raw});
    // Printer language with every byte value, longer than one block.
    std::string bytes = "\x1b" "E\x1b&l26A";
    // 40 rounds of 256 values are 10240 bytes, nulls and line ends included; with the 8 bytes
    // before and the 3 after, the job is 10251 bytes long.
    for (int i = 0; i < 40; ++i)
        for (int b = 0; b < 256; ++b)
            bytes += static_cast<char>(b);
    bytes += "\x0c\x1b" "E";
    const std::string working = Folder(1) + "/!orvik_0000000042.tx3";
    // The working file gets a text that differs from the companion, so sending the wrong file
    // would show in the comparison.
    WriteFileText(working, "the stripped text that is not sent\r\n");
    WriteFileText(Folder(1) + "/!orvik_0000000042.bin3", bytes);

    // Index 2 is the third action, Copy #3, which matches the 3 that ends both the .tx3 and the
    // .bin3 name.
    ASSERT_TRUE(Print(working, 2)) << DayLog();
    std::string received;
    ASSERT_TRUE(capture.Receive(received)) << DayLog();
    EXPECT_EQ(received.size(), bytes.size());
    // Compared inside EXPECT_TRUE so that a failure does not print ten thousand binary bytes; the
    // size check before it tells a cut job from an altered one.
    EXPECT_TRUE(received == bytes) << "the printer got other bytes than the companion's";
    const auto jobs = CupsQueueJobs(kQueue);
    ASSERT_EQ(jobs.size(), 1u);
    // The job is named after the working file without its folder and extension.
    EXPECT_EQ(jobs[0].at("job-name"), "!orvik_0000000042");
    EXPECT_TRUE(LogHasInOrder({"About to print raw data on orvik_targets"}));
    // The companion stays for the dispatch to delete with its working file.
    EXPECT_TRUE(Exists(Folder(1) + "/!orvik_0000000042.bin3"));
}

TEST_F(RawRoads, RawPrintsThatCannotBeMadeAnswerFailure)
{
    // One failing print: the files to lay out and the log lines it must leave, in order. {F} in a
    // line stands for the spool folder, which is filled in when the case runs.
    struct Case {
        const char* name;
        std::string printer;
        std::string document;  // name in the spool folder
        std::string companion; // "" for none
        std::vector<std::string> lines;
    } cases[] = {
        // Reported as printed, the document would be deleted unprinted.
        {"a missing companion fails the action", kQueue, "!orvik_0000000042.tx1", "",
         {"Raw printing aborting: missing file {F}/!orvik_0000000042.bin1"}},
        {"a name without \".tx\" looks for \".bin0\"", kQueue, "doc.prn", "",
         {"Raw printing aborting: missing file {F}/doc.bin0"}},
        {"a printer that takes no jobs", "orvik_reject", "!orvik_0000000043.tx1", "bytes",
         {"StartDocPrinter failed for orvik_reject :, error 170", "Printer is busy: orvik_reject"}},
        {"no such printer", "no_such_queue", "!orvik_0000000044.tx1", "bytes",
         {"OpenPrinter failed for no_such_queue, error 1801"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case seeds its own printer, so it starts from a fresh environment.
        ResetEnv();
        SeedActions({{Sz("Printer", c.printer), Sz("RawTextInfo", "RAW")}});
        const std::string working = Folder(1) + "/" + c.document;
        WriteFileText(working, "text\r\n");
        // Dropping the last four characters turns "!orvik_0000000043.tx1" into the stem for
        // ".bin1". This holds for the cases with a companion, whose documents all end in ".tx1".
        if (!c.companion.empty())
            WriteFileText(Folder(1) + "/" + c.document.substr(0, c.document.size() - 4) + ".bin1", c.companion);
        EXPECT_FALSE(Print(working));
        std::vector<std::string> lines;
        for (std::string line : c.lines) {
            if (const auto at = line.find("{F}"); at != std::string::npos)
                line.replace(at, 3, Folder(1));
            lines.push_back(line);
        }
        EXPECT_TRUE(LogHasInOrder(lines));
    }
    // The two cases with a missing companion name a working printer, so this shows that they gave
    // up without leaving a job there.
    EXPECT_EQ(CupsJobCount(kQueue), 0);
    // The refused job was cancelled.
    for (const auto& job : CupsQueueJobs("orvik_reject"))
        EXPECT_NE(job.at("job-state"), "pending");
}

TEST(PaperName, IsTheIsoASizeWithinOnePercentInEitherOrientation)
{
    // The two sides of a page in points, in either order, and the name expected for them.
    struct Case {
        double side, other;
        const char* name;
    } cases[] = {
        {595, 842, "A4"},  {842, 595, "A4"},     {842, 1191, "A3"},     {1191, 842, "A3"},     {612, 792, "Unknown"},
        {589.05, 833.58, "A4"}, {589, 842, "Unknown"}, {4768, 6741, "4A0"}, {74, 105, "A10"}, {0, 0, "Unknown"},
    };
    // 589.05 x 833.58 is 99 percent of 595 x 842 on both sides and still counts as A4. 589 x 842
    // does not, though its long side is exact, because 589 is just over one percent short of 595:
    // both sides must fit.
    for (const Case& c : cases) {
        // The name starts empty, so "Unknown" has to be written by the call and is not a value
        // left standing.
        std::string name;
        TPrintThread::GetPaperName(name, c.side, c.other);
        EXPECT_EQ(name, c.name) << c.side << " x " << c.other;
    }
}

TEST_F(RawRoads, EachPdfPageIsPrintedOnTheA3OrA4SheetItFits)
{
    CupsCapture capture(port_);
    ASSERT_EQ(capture.Error(), "");
    // With Encoding 2020 on the definition the RAW action prints the document's own pages: no
    // .bin1 companion is written in this test, yet the print succeeds.
    SeedActions({{Sz("Printer", kQueue), Sz("RawTextInfo", "RAW")}}, {Dw("Encoding", 2020)});
    const std::string working = Folder(1) + "/!orvik_0000000042.tx1";
    // The second page is an upright A3 turned by 90 degrees, so it has to come out landscape. The
    // Letter page matches neither size and is expected on A4.
    WriteFileText(working, MakePdf({{595, 842, 0, "FIRST A4"}, {842, 1191, 90, "SECOND A3"}, {612, 792, 0, "THIRD LETTER"}}));
    ASSERT_TRUE(Print(working)) << DayLog();

    // What each job should be, in page order; the entries are matched by index with both the
    // received jobs and the queue's list. The first and last pages share A4 but stay separate
    // jobs, since the A3 page lies between them.
    struct Expected {
        double width, height;
        const char* text;
        const char* media;
        const char* orientation;
    } expected[] = {
        {595, 842, "FIRST A4", "iso_a4_210x297mm", "portrait"},
        {1191, 842, "SECOND A3", "iso_a3_297x420mm", "landscape"},
        {595, 842, "THIRD LETTER", "iso_a4_210x297mm", "portrait"},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.text);
        std::string job;
        ASSERT_TRUE(capture.Receive(job)) << DayLog();
        auto doc = LoadPdf(job);
        ASSERT_TRUE(doc);
        ASSERT_EQ(doc->pages(), 1);
        std::unique_ptr<poppler::page> page(doc->create_page(0));
        // ISO sizes are not whole points (A4 is about 595.28 x 841.89), hence the tolerance.
        EXPECT_NEAR(page->page_rect().width(), e.width, 1.5);
        EXPECT_NEAR(page->page_rect().height(), e.height, 1.5);
        EXPECT_NE(PageText(*page).find(e.text), std::string::npos) << PageText(*page);
    }
    const auto jobs = CupsQueueJobs(kQueue);
    ASSERT_EQ(jobs.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(jobs[i].at("job-name"), "Orvik PDF printout");
        EXPECT_EQ(jobs[i].at("media"), expected[i].media);
        EXPECT_EQ(jobs[i].at("orientation-requested"), expected[i].orientation);
    }
}

// A PDF printed with one job per page could never be printed on both sides,
// and its pages all went to A4 whatever the action's paper.
TEST_F(RawRoads, PdfPrintingKeepsTheActionsDuplexAndPaperWhereThePagesFitThem)
{
    CupsCapture capture(port_);
    ASSERT_EQ(capture.Error(), "");
    // Duplex, copies and paper source are expected on both jobs below, while the action's paper is
    // kept just for the pages that fit it.
    SeedActions({{Sz("Printer", kQueue), Sz("RawTextInfo", "RAW"), Dw("PageSize", 1), Dw("Duplex", 3),
                  Dw("Copies", 2), Dw("PaperSource", 2)}},
                {Dw("Encoding", 2020)});
    const std::string working = Folder(1) + "/!orvik_0000000042.tx1";
    // The two Letter pages follow each other on the same paper and share one job, which lets them
    // be printed on two sides of a sheet. The A4 page needs other paper and so starts a second
    // job.
    WriteFileText(working, MakePdf({{612, 792, 0, "LETTER ONE"}, {612, 792, 0, "LETTER TWO"}, {595, 842, 0, "A FOUR"}}));
    ASSERT_TRUE(Print(working)) << DayLog();

    // Both strings are declared before the documents loaded from them, which read from their
    // memory.
    std::string first, second;
    ASSERT_TRUE(capture.Receive(first)) << DayLog();
    ASSERT_TRUE(capture.Receive(second)) << DayLog();
    auto letters = LoadPdf(first);
    ASSERT_TRUE(letters);
    ASSERT_EQ(letters->pages(), 2);
    // Pages count from 0, so this is the second page of the first job.
    std::unique_ptr<poppler::page> two(letters->create_page(1));
    EXPECT_NE(PageText(*two).find("LETTER TWO"), std::string::npos);
    EXPECT_NEAR(two->page_rect().width(), 612, 1.5);
    EXPECT_NEAR(two->page_rect().height(), 792, 1.5);
    auto a4 = LoadPdf(second);
    ASSERT_TRUE(a4);
    ASSERT_EQ(a4->pages(), 1);

    const auto jobs = CupsQueueJobs(kQueue);
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].at("media"), "na_letter_8.5x11in");
    EXPECT_EQ(jobs[1].at("media"), "iso_a4_210x297mm");
    for (const auto& job : jobs) {
        EXPECT_EQ(job.at("sides"), "two-sided-long-edge");
        EXPECT_EQ(job.at("copies"), "2");
        EXPECT_EQ(job.at("media-source"), "bottom");
    }
}

// Three ways a PDF print fails: content that is no PDF, a file held open by a writer, and an
// unknown printer. Each must answer false with its own log line, and none may leave a job in the
// queue.
TEST_F(RawRoads, PdfPrintsThatCannotBeMadeAnswerFailure)
{
    SeedActions({{Sz("Printer", kQueue), Sz("RawTextInfo", "RAW")}}, {Dw("Encoding", 2020)});
    const std::string not_pdf = Folder(1) + "/!orvik_0000000042.tx1";
    WriteFileText(not_pdf, "INVOICE as text\r\n");
    EXPECT_FALSE(Print(not_pdf));
    EXPECT_TRUE(LogHasInOrder({"TPrintThread::print_raw_data_pdf: DAOpenFileReadOnly error"}));

    const std::string held = Folder(1) + "/!orvik_0000000043.tx1";
    WriteFileText(held, MakePdf({{595, 842, 0, "HELD"}}));
    {
        // The open write handle makes the print's own locking open fail with error 32, a sharing
        // violation. The block ends the handle's scope before the same file is printed again
        // below, where the printer is to be the cause of failure.
        platform::FileHandle writer;
        ASSERT_EQ(writer.Open(held, platform::GENERIC_WRITE, platform::FILE_SHARE_READ, platform::OPEN_EXISTING), 0u);
        EXPECT_FALSE(Print(held));
    }
    EXPECT_TRUE(LogHasInOrder({"TPrintThread::print_raw_data_pdf: Could not open-lock " + held + ", error 32"}));

    ResetEnv();
    SeedActions({{Sz("Printer", "no_such_queue"), Sz("RawTextInfo", "RAW")}}, {Dw("Encoding", 2020)});
    EXPECT_FALSE(Print(held));
    // The PDF road opens the printer while preparing its device mode, so the message differs from
    // the one the companion road logs for the same error 1801.
    EXPECT_TRUE(LogHasInOrder({"TPrintThread::PrepareDevmode: OpenPrinter failed for no_such_queue, system error 1801"}));
    EXPECT_EQ(CupsJobCount(kQueue), 0);
}

// --- PCL pages --------------------------------------------------------------------------

namespace {

// Four pages of PCL: positions in decipoints and in units, fonts, rules,
// job language, and a unit of measure of 0 on the last page.
std::string PclFixture()
{
    // Kept as a string of its own, so that letters such as E cannot be read as further digits of
    // the hex escape.
    const std::string E = "\x1b";
    // There are 720 decipoints to an inch, so 720 is 72 points and 1440 is 144. With the unit at
    // 1200 to the inch, *p1200X is one inch and *p2400X two. Each page ends with a form feed, four
    // in all, and the tests below measure the words at these positions.
    return E + "%-12345X@PJL JOB\r\n" + E + "E" +
           // page 1: Courier from here on; one inch right by units of 1/1200
           E + "(s0P" + E + "&a720V" + E + "&a0H" + "LEFT" + E + "&u1200D" + E + "*p1200X" + "INCH" +
           E + "*c1440h72V" + E + "*c0P" + "\x0c" +
           // page 2: the font of page 1 still holds; bold from "3B"
           E + "&a1440V" + E + "&a1440H" + "CARRIED" + E + "(s3B" + E + "&a2160V" + "BOLD" + "\x0c" +
           // page 3: Arial at 10 cpi; job language is not drawn
           E + "(s1p10H" + E + "&a720V" + E + "&a720H" + "ARIAL" + E + "&a1440V" + "@pjl set x=1" + "\x0c" +
           // page 4: a unit of 0 is refused; positions keep the unit of 1200
           E + "&u0D" + E + "*p2400X" + E + "*p1200Y" + "REFUSED" + "\x0c";
}

} // namespace

// Printed by the page composition of a print thread, which hands every page
// the same font: the font commands of one page's walk must not reach the
// pages walked after it.
TEST_F(RawRoads, FourPclPagesReachThePrinterWithTheirTextAtItsPclPositions)
{
    CupsCapture capture(port_);
    ASSERT_EQ(capture.Error(), "");
    // The action's font is Arial, so the fixed-pitch text expected on the first two pages has to
    // come from the PCL font commands.
    Seed({Key("maps\\1"), Dw("Encoding", 2001), Key("maps\\1\\Master"), Sz("Printer", kQueue),
          Sz("Font", "161;0;Arial;12;0;0;0;0")});
    Env();
    const std::string working = Folder(1) + "/!orvik_0000000042.tx1";
    WriteFileText(working, PclFixture());
    auto thread = std::make_unique<TPrintThread>();
    ASSERT_TRUE(thread->Init());
    thread->Document = cFILEDATA(working, thread->Definition, 1);
    {
        // The thread is given the commands parsed from the same bytes as the file, before Resume
        // lets it run.
        const std::string bytes = PclFixture();
        platform::TMemoryStream stream;
        stream.Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        ParsePclStream(stream, thread->PclCommands, 2001);
    }
    // Four form feeds give four pages; the last one must not add an empty fifth page to the
    // printed document.
    ASSERT_EQ(CountPageEjects(thread->PclCommands), 4);
    thread->Resume();
    ASSERT_EQ(thread->DoneEvent->WaitFor(60000), platform::WAIT_OBJECT_0);
    ASSERT_TRUE(thread->PrintResult) << DayLog();

    std::string job;
    ASSERT_TRUE(capture.Receive(job));
    auto doc = LoadPdf(job);
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->pages(), 4);
    std::vector<std::vector<poppler::text_box>> boxes;
    std::vector<std::string> texts;
    // The pages are released at the end of each round; the boxes and texts are kept for the checks
    // below.
    for (int p = 0; p < 4; ++p) {
        std::unique_ptr<poppler::page> pdf_page(doc->create_page(p));
        boxes.push_back(Boxes(*pdf_page));
        texts.push_back(PageText(*pdf_page));
    }
    // Each page shows its own text only.
    EXPECT_EQ(texts[0].find("CARRIED"), std::string::npos);
    EXPECT_EQ(texts[1].find("LEFT"), std::string::npos);
    EXPECT_EQ(texts[2].find("pjl"), std::string::npos) << "job language was drawn";

    const poppler::text_box* left = BoxOf(boxes[0], "LEFT");
    const poppler::text_box* inch = BoxOf(boxes[0], "INCH");
    // Both are checked before use, since a word that was not found is null.
    ASSERT_TRUE(left && inch) << texts[0];
    // 720 decipoints down is one inch; the text stands on that baseline.
    EXPECT_NEAR(left->bbox().left(), 0, 2);
    // Box positions are in points from the top of the page. The bottom edge lies slightly below
    // the baseline, so the tolerance is wider than for the left edge.
    EXPECT_NEAR(left->bbox().bottom(), 72, 4);
    // 1200 units at 1200 to the inch are one inch, or 72 points.
    EXPECT_NEAR(inch->bbox().left(), 72, 2);
    // Courier is printed with a substitute font, recognised by "Mono" in its name.
    EXPECT_NE(left->get_font_name().find("Mono"), std::string::npos) << left->get_font_name();

    const poppler::text_box* carried = BoxOf(boxes[1], "CARRIED");
    const poppler::text_box* bold = BoxOf(boxes[1], "BOLD");
    ASSERT_TRUE(carried && bold) << texts[1];
    EXPECT_NEAR(carried->bbox().left(), 144, 2);
    // Page 2 sets no typeface of its own, so the fixed-pitch font must have carried over from page
    // 1.
    EXPECT_NE(carried->get_font_name().find("Mono"), std::string::npos) << carried->get_font_name();
    EXPECT_EQ(carried->get_font_name().find("Bold"), std::string::npos)
        << "the bold of a later command reached the text before it: " << carried->get_font_name();
    EXPECT_NE(bold->get_font_name().find("Bold"), std::string::npos) << bold->get_font_name();

    const poppler::text_box* arial = BoxOf(boxes[2], "ARIAL");
    ASSERT_TRUE(arial) << texts[2];
    // After two pages in the fixed-pitch font, a Sans name shows that the font command on page 3
    // took effect.
    EXPECT_NE(arial->get_font_name().find("Sans"), std::string::npos) << arial->get_font_name();

    const poppler::text_box* refused = BoxOf(boxes[3], "REFUSED");
    ASSERT_TRUE(refused) << texts[3];
    // 2400 units at the kept 1200 to the inch are two inches, or 144 points; at 300 to the inch
    // the word would stand at 576.
    EXPECT_NEAR(refused->bbox().left(), 144, 2);
    EXPECT_NEAR(refused->bbox().bottom(), 72, 4);
    EXPECT_EQ(CountLog("TPrintThread::pclDataPrint: unit of measure 0 refused, 1200 kept"), 1);
}

// Calls the drawing method directly on a thread that is never resumed, with a page on a null
// device. An empty command list has to end in one log line.
TEST_F(RawRoads, AnEmptyPclListDrawsNothing)
{
    SeedActions({{Sz("Printer", kQueue)}});
    Env();
    TPrintThread thread;
    ASSERT_TRUE(thread.Init());
    cPRINTDC page(nullptr);
    thread.pclDataPrint(page, platform::TFont{}, 0, {});
    EXPECT_EQ(CountLog("No PCL data!"), 1);
}

// A RAW action in the running processor: the captured job reaches the
// printer as it came, printer escapes included, and its files go.
TEST_F(RawRoads, TheRunningProcessorSendsARawActionsCaptureAsItCame)
{
    CupsCapture capture(port_);
    ASSERT_EQ(capture.Error(), "");
    SeedActions({{Sz("Printer", kQueue), Sz("RawTextInfo", "RAW")}});
    // Reset, bold and form feed sequences are mixed with the text, so any stripping or conversion
    // on the way would change the bytes compared below.
    const std::string job = "\x1b" "E\x1b(s3B INVOICE 92\r\nTOTAL 12,50\r\n\x0c\x1b" "E";
    // The file is waiting in the folder before the program starts. Its .txt name becomes the
    // working name "!orvik_0000000092.tx1" checked below.
    WriteFileText(Folder(1) + "/orvik_0000000092.txt", job);
    StartProgram("orvikex");
    std::string received;
    ASSERT_TRUE(capture.Receive(received)) << DayLog();
    EXPECT_EQ(received, job);
    const std::string working = Folder(1) + "/!orvik_0000000092.tx1";
    // The printer can have the whole job before the program logs the end of it, so the line is
    // waited for.
    EXPECT_TRUE(WaitLog("Finished printing " + working)) << DayLog();
    // The files may go some time after that log line, so the folder is polled for up to 20
    // seconds. A steady clock keeps the limit unaffected by changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!FolderNames(Folder(1)).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Compared with an empty list, so that a timeout shows the names of the files left behind.
    EXPECT_EQ(FolderNames(Folder(1)), std::vector<std::string>{});
    EXPECT_EQ(CupsQueueJobs(kQueue).at(0).at("job-name"), "!orvik_0000000092");
    EXPECT_EQ(CloseProgram("Orvikex.Exe"), 0);
}
