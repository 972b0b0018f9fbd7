// Print capture through the private CUPS scheduler of the test services:
// the backend installed into its server-bin folder by the install script, a
// queue whose device URI names this test's listener, and jobs printed with
// lp. They reach the definition's spool folder byte for byte; while the
// listener is stopped the scheduler keeps every job and all of them arrive,
// once each, when it is back; a queue set up wrongly stops with its reason
// and keeps its job.
#include "capture/tests/capture_fixture.h"
#include "platform/tests/cupstest.h"
#include "platform/tests/runtool.h"

#include <cups/cups.h>

#include <map>

class CupsCaptureTest : public CaptureTest {
protected:
    void SetUp() override
    {
        CaptureTest::SetUp();
        // The capture backend of the build under test goes into the
        // scheduler's server-bin folder, as an operator installs it.
        const std::string serverbin = CupsServiceEnv("ORVIK_TEST_CUPS_SERVERBIN");
        const std::string folder = CupsServiceEnv("ORVIK_TEST_CUPS_CAPTURE_DIR");
        ASSERT_FALSE(serverbin.empty() || folder.empty());
        const std::string program_bin = std::filesystem::path(ProgramFile("orviktcpw")).parent_path();
        std::string out;
        ASSERT_EQ(RunTool({"bash", std::string(ORVIK_SOURCE_DIR) + "/scripts/install-capture.sh", program_bin, folder,
                           serverbin},
                          &out),
                  0)
            << out;
    }

    void TearDown() override
    {
        // Deleting a queue cancels what it still holds.
        for (const auto& q : queues_)
            RunTool({"lpadmin", "-x", q});
        CaptureTest::TearDown();
    }

    // A new raw queue whose device URI is uri; its name.
    std::string AddQueue(const std::string& uri)
    {
        const std::string name =
            "orvik_capture_" + std::to_string(getpid()) + "_" + std::to_string(queues_.size() + 1);
        std::string out;
        EXPECT_EQ(RunTool({"lpadmin", "-p", name, "-E", "-v", uri}, &out), 0) << out;
        queues_.push_back(name);
        return name;
    }

    std::string JobState(int id) { return CupsJobAttributes(id)["job-state"]; }

    // Waits until every job is in the state (as ippAttributeString names
    // it); false when the time ran out first.
    bool WaitJobs(const std::vector<int>& ids, const std::string& state, int limit_ms = 30000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
        for (;;) {
            bool all = true;
            for (int id : ids)
                all = all && JobState(id) == state;
            if (all)
                return true;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    // Waits until the queue's attribute holds the text; false when the time
    // ran out first.
    bool WaitQueue(const std::string& queue, const std::string& attribute, const std::string& text,
                   int limit_ms = 30000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
        while (CupsPrinterAttributes(queue)[attribute].find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return true;
    }

    // The end of the scheduler's log, for a failure message.
    static std::string SchedulerLog()
    {
        const std::string server = CupsServiceEnv("CUPS_SERVER");
        const std::string log = ReadFileText(server.substr(0, server.rfind('/')) + "/error.log");
        return log.size() > 4000 ? log.substr(log.size() - 4000) : log;
    }

    std::vector<std::string> queues_;
};

TEST_F(CupsCaptureTest, PrintedJobsArriveByteForByte)
{
    StartListening();
    const std::string all = AddQueue(Uri("INVOICES"));
    const std::string copy = AddQueue(Uri("INVOICES#Copy"));

    const std::string first = JobBytes("first");
    const int a = LpPrint(all, JobFile("first.prn", first));
    ASSERT_TRUE(WaitJobs({a}, "completed")) << JobState(a) << "\n" << SchedulerLog();
    EXPECT_EQ(SpoolNames(1), std::vector<std::string>{JobName(1)});
    EXPECT_EQ(ReadFileText(SpoolFile(1, JobName(1))), first);

    // Copies are the print actions' business: the document comes once.
    const std::string second = JobBytes("second");
    const int b = LpPrint(copy, JobFile("second.prn", second), {"orvik-note=INV-0007.pdf", "copies=2"});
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
    std::vector<int> jobs{LpPrint(queue, JobFile("job0.prn", sent[0]))};
    ASSERT_TRUE(WaitSpool(1, 1)) << SchedulerLog();

    ASSERT_EQ(CloseProgram("Orviklis.Exe"), 0);
    for (int i = 1; i <= 3; ++i) {
        sent.push_back(JobBytes("while stopped " + std::to_string(i)));
        jobs.push_back(LpPrint(queue, JobFile("job" + std::to_string(i) + ".prn", sent.back())));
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
        const int job = LpPrint(queue, JobFile("job.prn", "data"));
        EXPECT_TRUE(WaitQueue(queue, "printer-state", "stopped")) << c.uri << "\n" << SchedulerLog();
        EXPECT_NE(CupsPrinterAttributes(queue)["printer-state-message"].find(c.reason), std::string::npos)
            << CupsPrinterAttributes(queue)["printer-state-message"];
        EXPECT_EQ(JobState(job), "pending") << "the job waits in the stopped queue";
    }
    EXPECT_TRUE(SpoolNames(1).empty());
}
