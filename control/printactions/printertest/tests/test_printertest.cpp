// "Test Printer" on the private CUPS scheduler of the test services
// (scripts/services/start-cups.sh): orvik_print is a raw queue whose device
// is this test's capture server, orvik_reject refuses every job.
#include "control/printactions/printertest/printertest.h"
#include "control/printactions/page/actionpage.h"

#include "platform/base/text.h"
#include "platform/tests/cupstest.h"
#include "platform/tests/scratch.h"

#include <gtest/gtest.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const kQueue = "orvik_print";
const char* const kRejecting = "orvik_reject";

// Show only collects its messages in shown_, so a test reads the count and wording of what the
// operator would have seen, without a dialog.
class PrinterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The addresses come from the environment, and a missing one fails the test at once
        // instead of letting it run against some other scheduler.
        ASSERT_FALSE(CupsServiceEnv("CUPS_SERVER").empty());
        port_ = CupsServiceEnv("ORVIK_TEST_CUPS_PRINT_PORT");
        ASSERT_FALSE(port_.empty());
        // Jobs left by an earlier test would otherwise reach this test's capture server or spoil
        // the job checks below.
        CupsPurgeQueue(kQueue);
        CupsPurgeQueue(kRejecting);
        test_.Show = [this](const std::string& text) { shown_.push_back(text); };
    }

    std::string port_;
    cPRINTERTEST test_;
    std::vector<std::string> shown_;
    ScratchFolder folder_;
};

TEST_F(PrinterTest, NoPrinterNamedKeepsTheDialogOpen)
{
    // Soft is a valid choice here, so the refusal comes from the empty name alone.
    EXPECT_FALSE(test_.Test("", cPRINTERTEST::cCHOICE::Soft));
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0], "No printer selected!\r\nPlease close dialog and select a printer first!");
    // Neither choice: nothing runs, and the dialog stays.
    shown_.clear();
    EXPECT_FALSE(test_.Test(kQueue, cPRINTERTEST::cCHOICE::None));
    EXPECT_TRUE(shown_.empty());
}

TEST_F(PrinterTest, SoftPrintDrawsTheTestPage)
{
    // The capture server stands in for the printer device and is made before the print starts, so
    // it is there when the scheduler delivers the job.
    CupsCapture capture(port_);
    ASSERT_EQ(capture.Error(), "");
    EnvVar tmpdir("TMPDIR", folder_.Path().c_str());
    EXPECT_TRUE(test_.Test(kQueue, cPRINTERTEST::cCHOICE::Soft));
    EXPECT_TRUE(shown_.empty()) << shown_.front();

    std::string pdf;
    ASSERT_TRUE(capture.Receive(pdf)) << "the test page never reached the printer";
    // rfind with start position 0 can match only at the very beginning, so this is a prefix test.
    ASSERT_EQ(pdf.rfind("%PDF-", 0), 0u);
    // Poppler reads from the buffer without copying it, so pdf must outlive doc; being declared
    // first, it is destroyed last.
    std::unique_ptr<poppler::document> doc(
        poppler::document::load_from_raw_data(pdf.data(), static_cast<int>(pdf.size())));
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->pages(), 1);
    std::unique_ptr<poppler::page> page(doc->create_page(0));
    const auto utf8 = page->text().to_utf8();
    const std::string text(utf8.begin(), utf8.end());
    // Finding the letters as one unbroken run shows that the page holds real text with a usable
    // character mapping, not just shapes.
    EXPECT_NE(text.find("abcdefghijklmnopqrstuvwxyz"), std::string::npos) << text;
    EXPECT_NE(text.find("αβγδεζηθικλμνξοπρστυφχψως"), std::string::npos) << text;
}

TEST_F(PrinterTest, SoftPrintToAQueueThatIsGone)
{
    // SoftPrint is called directly, so no choice or name check from Test comes before the open
    // that fails.
    test_.SoftPrint("orvik_no_such_queue");
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0], "Could not open printer, error: 1801");
    EXPECT_EQ(test_.LastError, 1801u);
}

TEST_F(PrinterTest, DirectPrintSendsTheFileInPiecesOf4096)
{
    CupsCapture capture(port_);
    ASSERT_EQ(capture.Error(), "");
    std::string payload;
    // Each block of 256 bytes is shifted by one, so swapped or repeated pieces show up: byte 0 is
    // 0, byte 4096 is 28688 & 0xFF = 16 and byte 8192 is 32.
    for (int i = 0; i < 10000; ++i)
        payload += static_cast<char>((i * 7 + i / 256) & 0xFF);
    const std::string file = folder_.Path() + "/test.prn";
    WriteFileText(file, payload);
    // The captured file is a local, which is enough because the callback runs inside the Test call
    // below.
    test_.ChooseFile = [&](std::string& chosen) {
        chosen = file;
        return true;
    };
    EXPECT_TRUE(test_.Test(kQueue, cPRINTERTEST::cCHOICE::Direct));
    EXPECT_TRUE(shown_.empty()) << shown_.front();
    // Two full pieces and the rest: 4096 + 4096 + 1808 = 10000.
    EXPECT_EQ(test_.Pieces, (std::vector<std::size_t>{4096, 4096, 1808}));
    std::string received;
    ASSERT_TRUE(capture.Receive(received));
    EXPECT_EQ(received.size(), 10000u);
    // A plain true/false comparison keeps 10000 binary bytes out of the failure output.
    EXPECT_TRUE(received == payload) << "the file's bytes were changed on the way";
}

TEST_F(PrinterTest, DirectPrintOfAnEmptyFileIsNoError)
{
    const std::string file = folder_.Path() + "/empty.prn";
    WriteFileText(file, "");
    // Reading nothing straight away is a normal end of file: no piece is recorded and no error
    // remains.
    test_.DirectPrint(kQueue, file);
    EXPECT_TRUE(shown_.empty()) << shown_.front();
    EXPECT_TRUE(test_.Pieces.empty());
    EXPECT_EQ(test_.LastError, 0u);
}

TEST_F(PrinterTest, DirectPrintToARefusingQueueIsBusy)
{
    const std::string file = folder_.Path() + "/test.prn";
    WriteFileText(file, "data");
    test_.DirectPrint(kRejecting, file);
    // A refused job start gives two messages, first the step with its error number and then the
    // plain busy notice.
    ASSERT_EQ(shown_.size(), 2u);
    EXPECT_EQ(shown_[0], "StartDocPrinter failed for orvik_reject :, error 170");
    EXPECT_EQ(shown_[1], "Printer is busy: orvik_reject");
    EXPECT_EQ(CupsJobCount(kRejecting), 0);
}

TEST_F(PrinterTest, DirectPrintOfAMissingFileOrToAMissingQueue)
{
    test_.DirectPrint(kQueue, folder_.Path() + "/missing.prn");
    ASSERT_EQ(shown_.size(), 1u);
    // Only the prefix is fixed; the next check asks that some reason follows it.
    EXPECT_EQ(shown_[0].rfind("Error opening datafile: ", 0), 0u);
    EXPECT_GT(shown_[0].size(), std::string("Error opening datafile: ").size());

    shown_.clear();
    const std::string file = folder_.Path() + "/test.prn";
    WriteFileText(file, "data");
    // The file exists this time, so the missing queue is the only thing that can fail.
    test_.DirectPrint("orvik_no_such_queue", file);
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0], "OpenPrinter failed for orvik_no_such_queue, error 1801");
}

// A file that cannot be read is reported and its job cancelled, not sent
// as if the file had ended (a read of the process's own memory at offset 0
// fails).
TEST_F(PrinterTest, DirectPrintOfAnUnreadableFileCancelsTheJob)
{
    test_.DirectPrint(kQueue, "/proc/self/mem");
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].rfind("ReadFile failed for orvik_print :, error ", 0), 0u) << shown_[0];
    EXPECT_NE(test_.LastError, 0u);
    // The queue was purged in SetUp, so the jobs listed here come from this print.
    for (const auto& job : CupsQueueJobs(kQueue))
        EXPECT_EQ(job.at("job-state"), "canceled") << job.at("job-name");
}

TEST_F(PrinterTest, PrinterDropDownListsTheSchedulersQueues)
{
    const cPREFLISTS lists;
    cACTIONPAGE page(lists, false);
    std::string message;
    ASSERT_TRUE(FillPrinterList(page, message)) << message;
    // Only membership is checked, since the scheduler may hold further queues.
    for (const char* queue : {kQueue, kRejecting})
        EXPECT_NE(std::find(page.Printers.begin(), page.Printers.end(), queue), page.Printers.end()) << queue;
    EXPECT_TRUE(std::is_sorted(page.Printers.begin(), page.Printers.end(), [](const auto& a, const auto& b) {
        return platform::AnsiCompareText(a, b) < 0;
    }));
    // The printer row must offer the same list, in the same order.
    EXPECT_EQ(page.Choices(rowPrinter), page.Printers);
}

} // namespace
