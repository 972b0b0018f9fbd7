// Print capture through the private CUPS scheduler of the test services:
// the backend installed into its server-bin folder by the install script, a
// queue whose device URI names this test's listener, and jobs printed with
// lp. They reach the definition's spool folder byte for byte; while the
// listener is stopped the scheduler keeps every job and all of them arrive,
// once each, when it is back; a queue set up wrongly stops with its reason
// and keeps its job.
#include "capture/tests/capture_fixture.h"
#include "capture/tests/capture_queues.h"

#include <memory>

class CupsCaptureTest : public CaptureTest {
protected:
    void SetUp() override
    {
        CaptureTest::SetUp();
        // The capture backend of the build under test goes into the
        // scheduler's server-bin folder, as an operator installs it.
        const std::string program_bin = std::filesystem::path(ProgramFile("orviktcpw")).parent_path();
        ASSERT_EQ(CaptureQueues::InstallBackend(ORVIK_SOURCE_DIR, program_bin), "");
    }

    void TearDown() override
    {
        queues_.reset();
        CaptureTest::TearDown();
    }

    // A new raw queue whose device URI is uri; its name.
    std::string AddQueue(const std::string& uri)
    {
        std::string error;
        const std::string name = queues_->Add(uri, &error);
        EXPECT_NE(name, "") << error;
        return name;
    }

    // Prints a file on the queue with lp; the job id (0 when lp failed).
    static int Print(const std::string& queue, const std::string& file, const std::vector<std::string>& options = {})
    {
        std::string error;
        const int id = CaptureQueues::Print(queue, file, options, &error);
        EXPECT_GT(id, 0) << error;
        return id;
    }

    static std::string JobState(int id) { return CaptureQueues::JobState(id); }
    static bool WaitJobs(const std::vector<int>& ids, const std::string& state, int limit_ms = 30000)
    {
        return CaptureQueues::WaitJobs(ids, state, limit_ms);
    }
    static bool WaitQueue(const std::string& queue, const std::string& attribute, const std::string& text,
                          int limit_ms = 30000)
    {
        return CaptureQueues::WaitQueue(queue, attribute, text, limit_ms);
    }
    static std::string SchedulerLog() { return CaptureQueues::SchedulerLog(); }

    std::unique_ptr<CaptureQueues> queues_ = std::make_unique<CaptureQueues>("orvik_capture_");
};

TEST_F(CupsCaptureTest, PrintedJobsArriveByteForByte)
{
    StartListening();
    const std::string all = AddQueue(Uri("INVOICES"));
    const std::string copy = AddQueue(Uri("INVOICES#Copy"));

    const std::string first = JobBytes("first");
    const int a = Print(all, JobFile("first.prn", first));
    ASSERT_TRUE(WaitJobs({a}, "completed")) << JobState(a) << "\n" << SchedulerLog();
    EXPECT_EQ(SpoolNames(1), std::vector<std::string>{JobName(1)});
    EXPECT_EQ(ReadFileText(SpoolFile(1, JobName(1))), first);

    // Copies are the print actions' business: the document comes once.
    const std::string second = JobBytes("second");
    const int b = Print(copy, JobFile("second.prn", second), {"orvik-note=INV-0007.pdf", "copies=2"});
    ASSERT_TRUE(WaitJobs({b}, "completed")) << JobState(b) << "\n" << SchedulerLog();
    EXPECT_EQ(ReadFileText(SpoolFile(1, JobName(2, ".sc2"))), second);
    EXPECT_EQ(ReadFileText(SpoolFile(1, JobName(2, ".tno"))), "INV-0007.pdf");
    EXPECT_EQ(SpoolNames(1).size(), 3u);
}

TEST_F(CupsCaptureTest, TheListenerStoppedWhileJobsArePrintedAllArriveOnceItIsBack)
{
    StartListening();
    const std::string queue = AddQueue(Uri("INVOICES"));
    std::vector<std::string> sent{JobBytes("before the stop")};
    std::vector<int> jobs{Print(queue, JobFile("job0.prn", sent[0]))};
    ASSERT_TRUE(WaitSpool(1, 1)) << SchedulerLog();

    ASSERT_EQ(CloseProgram("Orviklis.Exe"), 0);
    for (int i = 1; i <= 3; ++i) {
        sent.push_back(JobBytes("while stopped " + std::to_string(i)));
        jobs.push_back(Print(queue, JobFile("job" + std::to_string(i) + ".prn", sent.back())));
    }
    // The scheduler holds the jobs: the first one is tried again and
    // again, the others wait behind it; none is given up.
    ASSERT_TRUE(WaitQueue(queue, "printer-state-message", "trying again in 2 seconds")) << SchedulerLog();
    EXPECT_NE(CupsPrinterAttributes(queue)["printer-state-reasons"].find("connecting-to-device"), std::string::npos);
    EXPECT_EQ(JobState(jobs[1]), "processing");
    EXPECT_EQ(JobState(jobs[2]), "pending");
    EXPECT_EQ(JobState(jobs[3]), "pending");
    EXPECT_EQ(SpoolNames(1).size(), 1u);

    StartProgram("orviklis");
    ASSERT_TRUE(WaitLog("Orviklis.Exe temp ascii: ", 20000, 2)) << DayLog();
    ASSERT_TRUE(WaitJobs({jobs[1], jobs[2], jobs[3]}, "completed", 60000)) << SchedulerLog();

    // Every job once, in the order printed.
    const std::vector<std::string> names = SpoolNames(1);
    ASSERT_EQ(names.size(), 4u);
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(ReadFileText(SpoolFile(1, names[i])), sent[i]) << names[i];
    EXPECT_TRUE(WaitQueue(queue, "printer-state", "idle"));
    EXPECT_EQ(CupsPrinterAttributes(queue)["printer-state-reasons"].find("connecting-to-device"), std::string::npos);
}

TEST_F(CupsCaptureTest, AQueueSetUpWronglyStopsWithItsReasonAndKeepsItsJob)
{
    StartListening();
    struct Case {
        std::string uri;
        std::string reason;
    };
    const Case cases[] = {
        {Uri(""), "names no document definition"},
        {Uri("NOSUCH"), "has no document definition for"},
    };
    for (const auto& c : cases) {
        const std::string queue = AddQueue(c.uri);
        const int job = Print(queue, JobFile("job.prn", "data"));
        EXPECT_TRUE(WaitQueue(queue, "printer-state", "stopped")) << c.uri << "\n" << SchedulerLog();
        EXPECT_NE(CupsPrinterAttributes(queue)["printer-state-message"].find(c.reason), std::string::npos)
            << CupsPrinterAttributes(queue)["printer-state-message"];
        EXPECT_EQ(JobState(job), "pending") << "the job waits in the stopped queue";
    }
    EXPECT_TRUE(SpoolNames(1).empty());
}
