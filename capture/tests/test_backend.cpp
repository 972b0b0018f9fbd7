// The capture backend as the process the scheduler starts, against the real
// listener: jobs from a file or the
// standard input reach the definition's spool folder byte for byte, for
// one print action and with a note when asked; a job waits for a listener
// that is down and arrives once it is back; a cancel while it waits leaves
// nothing behind; set-ups that cannot work stop the queue, and a job that
// cannot be sent fails, each with its reason for the operator.
#include "capture/tests/capture_fixture.h"

#include "platform/base/text.h"

#include <csignal>
#include <filesystem>

using platform::G;

TEST_F(CaptureTest, WithoutArgumentsItNamesItsDeviceKind)
{
    platform::Process backend;
    platform::ProcessOptions how;
    how.Stdout = platform::StdStream::Pipe;
    how.Stderr = platform::StdStream::Pipe;
    ASSERT_EQ(backend.Start({ProgramFile("orviktcpw")}, how), 0u);
    const BackendRun run = Finish(backend);
    EXPECT_EQ(run.exit, 0);
    EXPECT_EQ(run.out, "network orviktcpw \"Unknown\" \"Orvik listener (print capture)\"\n");

    platform::Process wrong;
    ASSERT_EQ(wrong.Start({ProgramFile("orviktcpw"), "17", "anna"}, how), 0u);
    const BackendRun usage = Finish(wrong);
    EXPECT_EQ(usage.exit, 1);
    EXPECT_NE(usage.err.find("Usage: "), std::string::npos) << usage.err;
}

TEST_F(CaptureTest, AJobArrivesWholeInItsDefinitionsSpoolFolder)
{
    StartListening();
    struct Case {
        std::string uri_rest;   // after the port
        std::string options;    // the job options (lp -o)
        bool from_stdin;
        int definition;
        std::string name;       // the spool file it becomes
        std::string note;       // the note beside it, "" for none
    };
    const Case cases[] = {
        {"invoices", "", false, 1, JobName(1), ""},
        {"INVOICES", "", true, 1, JobName(2), ""},
        {"INVOICES#Copy", "", false, 1, JobName(3, ".sc2"), ""},
        {"%CE%94%CE%B5%CE%BB%CF%84%CE%AF%CE%B1#Receipt", "", true, 7, JobName(4, ".sc1"), ""},
        // Arguments go to the process as 1253 text, which it receives in UTF-8.
        {"INVOICES", G("orvik-note='Τιμολόγιο 5.pdf'"), false, 1, JobName(5), G("Τιμολόγιο 5.pdf")},
        {"INVOICES#Copy", "finishings=3 orvik-note=INV-6.pdf", true, 1, JobName(6, ".sc2"), "INV-6.pdf"},
        {"INVOICES", "orvik-note=", false, 1, JobName(7), ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string bytes = JobBytes("job " + std::to_string(++n));
        const BackendRun run =
            c.from_stdin ? RunBackend(Uri(c.uri_rest), c.options, std::nullopt, bytes)
                         : RunBackend(Uri(c.uri_rest), c.options, JobFile("job" + std::to_string(n), bytes));
        EXPECT_EQ(run.exit, 0) << c.uri_rest << "\n" << run.err;
        EXPECT_NE(run.err.find("INFO: Job 17: the listener at 127.0.0.1:" + std::to_string(port_) + " stored the job"),
                  std::string::npos)
            << run.err;
        const std::string job = SpoolFile(c.definition, c.name);
        EXPECT_EQ(ReadFileText(job), bytes) << c.uri_rest;
        const std::string note = job.substr(0, job.rfind('.')) + ".tno";
        EXPECT_EQ(std::filesystem::exists(note), !c.note.empty()) << c.uri_rest;
        if (!c.note.empty()) {
            EXPECT_EQ(ReadFileText(note), c.note) << c.uri_rest;
        }
    }
    // Nothing else arrived (six jobs and two notes), and no copy of a job
    // from the standard input stayed behind.
    EXPECT_EQ(SpoolNames(1).size(), 8u);
    EXPECT_EQ(SpoolNames(7).size(), 1u);
    EXPECT_TRUE(std::filesystem::is_empty(TempDir()));
}

TEST_F(CaptureTest, AJobWaitsForTheListenerAndArrivesOnceItIsBack)
{
    const std::string bytes = JobBytes("waited");
    platform::Process backend;
    StartBackend(backend, Uri("INVOICES"), "", JobFile("job", bytes));
    BackendRun run;
    ASSERT_TRUE(WaitOutput(backend, run, "trying again in 2 seconds")) << run.err;
    EXPECT_NE(run.err.find("STATE: +connecting-to-device\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("WARNING: Job 17: cannot connect to the listener at 127.0.0.1:" + std::to_string(port_) +
                           " (connection refused); the job waits for the listener"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(backend.HasEnded());

    StartListening();
    run = Finish(backend, 60000, run);
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_NE(run.err.find("STATE: -connecting-to-device\n"), std::string::npos) << run.err;
    EXPECT_EQ(SpoolNames(1), std::vector<std::string>{JobName(1)});
    EXPECT_EQ(ReadFileText(SpoolFile(1, JobName(1))), bytes);
}

TEST_F(CaptureTest, ACancelWhileTheJobWaitsEndsTheBackendAndLeavesNothingBehind)
{
    platform::Process backend;
    StartBackend(backend, Uri("INVOICES"), "", std::nullopt);
    ASSERT_EQ(backend.WriteStdin(JobBytes("cancelled"), 10000), 0u);
    backend.CloseStdin();
    BackendRun run;
    ASSERT_TRUE(WaitOutput(backend, run, "the job waits for the listener")) << run.err;
    EXPECT_FALSE(std::filesystem::is_empty(TempDir())) << "the job from the standard input is kept meanwhile";

    // The scheduler cancels a job with SIGTERM.
    kill(static_cast<pid_t>(backend.Pid()), SIGTERM);
    run = Finish(backend, 20000, run);
    EXPECT_EQ(run.exit, static_cast<long>(platform::ExitCodeOfSignal(SIGTERM))) << run.err;
    EXPECT_TRUE(std::filesystem::is_empty(TempDir()));
    StartListening();
    EXPECT_TRUE(SpoolNames(1).empty());
}

TEST_F(CaptureTest, SetUpsThatCannotWorkStopTheQueueAndBadJobsFail)
{
    StartListening();
    const std::string job = JobFile("job", "data");
    struct Case {
        std::string uri;
        std::string options;
        long exit;
        std::string reason;
    };
    const Case cases[] = {
        // The queue's set-up: nothing is sent.
        {Uri(""), "", 4, "ERROR: The device URI is not a capture URI: the device URI names no document definition"},
        {"socket://127.0.0.1:" + std::to_string(port_), "", 4, "does not begin with orviktcpw://"},
        {"orviktcpw://u:secret@127.0.0.1/INVOICES", "", 4, "holds a user name"},
        // The listener has no such definition.
        {Uri("NOSUCH"), "", 4,
         "ERROR: Job 17: the listener at 127.0.0.1:" + std::to_string(port_) +
             " has no document definition for \"NOSUCH\"; the queue stops with the job until that is mended"},
        // The job's own note cannot reach the listener.
        {Uri("INVOICES"), "orvik-note=a:b", 1, "ERROR: Job 17 cannot be sent: the note holds \":\""},
        {Uri("INVOICES"), "orvik-note=" + std::string(40, 'n'), 1, "is longer than the 43 bytes the listener reads"},
    };
    for (const auto& c : cases) {
        const BackendRun run = RunBackend(c.uri, c.options, job);
        EXPECT_EQ(run.exit, c.exit) << c.uri << "\n" << run.err;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << c.uri << "\n" << run.err;
        EXPECT_EQ(run.err.find("secret"), std::string::npos) << "a password in the URI is never shown";
    }
    EXPECT_TRUE(SpoolNames(1).empty());
    EXPECT_EQ(CountLog("Error: TAB alias NOSUCH not found"), 1) << "only the unknown alias reached the listener";
}

// The backend speaks the listener's protocol itself: alone in a folder,
// without the spooler client library beside it, it still sends its jobs
// (it stopped the queue before).
TEST_F(CaptureTest, AloneInItsFolderTheBackendSendsItsJobs)
{
    StartListening();
    const std::string folder = scratch_ / "alone";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(ProgramFile("orviktcpw"), folder + "/orviktcpw");
    std::filesystem::permissions(folder + "/orviktcpw", std::filesystem::perms::owner_all);

    const std::string bytes = JobBytes("alone");
    platform::Process backend;
    platform::ProcessOptions how;
    how.Environment = {{"DEVICE_URI", Uri("INVOICES")}};
    how.Stdout = platform::StdStream::Pipe;
    how.Stderr = platform::StdStream::Pipe;
    ASSERT_EQ(backend.Start({folder + "/orviktcpw", "17", "anna", "t", "1", "", JobFile("job", bytes)}, how), 0u);
    const BackendRun run = Finish(backend);
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(SpoolNames(1), std::vector<std::string>{JobName(1)});
    EXPECT_EQ(ReadFileText(SpoolFile(1, JobName(1))), bytes);
}

// Each status the peer answers is read for what it is: statuses -9 and -10
// were once read as "stored" and -5 as "the job's data cannot be read"
// (the spooler client's own codes of those numbers); whatever follows a
// status 0 does not matter.
TEST_F(CaptureTest, EachAnswerOfThePeerMeansWhatItSays)
{
    const std::string job = JobFile("job", "data");
    struct Case {
        const char* what;
        std::string answer;
        long exit;
        std::string reason;
    };
    const Case cases[] = {
        {"stored", ReplyBytes(0, 0), 0, "INFO: Job 17: the listener at ADDR stored the job"},
        {"stored, then less than announced", ReplyBytes(0, 10, "abc"), 0,
         "INFO: Job 17: the listener at ADDR stored the job"},
        {"stored, then more than the backend takes", ReplyBytes(0, 100000), 0,
         "INFO: Job 17: the listener at ADDR stored the job"},
        {"status -9", ReplyBytes(-9, 0), 4,
         "ERROR: Job 17: the listener at ADDR answered status -9, which a listener never gives for a job; the queue "
         "stops"},
        {"status -10", ReplyBytes(-10, 0), 4, "answered status -10, which a listener never gives for a job"},
        {"status -5", ReplyBytes(-5, 0), 4, "answered status -5, which a listener never gives for a job"},
        {"status -6", ReplyBytes(-6, 0), 4, "answered status -6, which a listener never gives for a job"},
        {"no such definition", ReplyBytes(2, 0), 4, "has no document definition for \"INVOICES\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpoolerPeer peer(PeerScript{{c.answer}});
        std::string reason = c.reason;
        if (const auto at = reason.find("ADDR"); at != std::string::npos)
            reason.replace(at, 4, peer.Host());
        const BackendRun run =
            RunBackend("orviktcpw://127.0.0.1:" + std::to_string(peer.Port()) + "/INVOICES", "", job);
        EXPECT_EQ(run.exit, c.exit) << run.err;
        EXPECT_NE(run.err.find(reason), std::string::npos) << run.err;
        EXPECT_EQ(peer.Payload(), "data");
    }

    // A status that passes keeps the job for another try.
    SpoolerPeer busy(PeerScript{{ReplyBytes(3, 0)}});
    platform::Process backend;
    StartBackend(backend, "orviktcpw://127.0.0.1:" + std::to_string(busy.Port()) + "/INVOICES", "", job);
    BackendRun run;
    EXPECT_TRUE(WaitOutput(backend, run, "could not write the job into its spool folder; the job waits for the "
                                         "listener"))
        << run.err;
    kill(static_cast<pid_t>(backend.Pid()), SIGTERM);
    run = Finish(backend, 20000, run);
    EXPECT_EQ(run.exit, static_cast<long>(platform::ExitCodeOfSignal(SIGTERM))) << run.err;
}

// The request is the listener's job upload: the action (0, or 1024 for a
// noted job), the job's length, the job text, the step's time limit, the
// station 0 and the job's number, then the job's bytes.
TEST_F(CaptureTest, TheRequestIsTheListenersJobUpload)
{
    const std::string bytes = JobBytes("header") + std::string(200000, 'z'); // several pieces
    const std::string job = JobFile("job", bytes);
    struct Case {
        std::string options;
        std::int32_t action;
        std::string text;
    };
    const Case cases[] = {
        {"", 0, "INVOICES#Copy"},
        {"orvik-note=INV-6.pdf", 1024, "INVOICES#Copy:INV-6.pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SpoolerPeer peer(PeerScript{{ReplyBytes(0, 0)}});
        const BackendRun run =
            RunBackend("orviktcpw://127.0.0.1:" + std::to_string(peer.Port()) + "/INVOICES#Copy", c.options, job);
        EXPECT_EQ(run.exit, 0) << run.err;
        const std::string request = peer.Request();
        ASSERT_GE(request.size(), 64u);
        EXPECT_EQ(peer.Command(), c.action);
        EXPECT_EQ(peer.Length(), static_cast<std::int32_t>(bytes.size()));
        EXPECT_EQ(peer.StringId(), c.text);
        EXPECT_EQ(Be32At(request, 52), 60);
        EXPECT_EQ(Be32At(request, 56), 0);
        EXPECT_EQ(Be32At(request, 60), 17);
        EXPECT_TRUE(peer.Payload() == bytes);
    }
}

// A cancel while a listener took the job and never answered waited for the
// step's time limit, far past the 30 seconds the scheduler gives.
TEST_F(CaptureTest, ACancelWhileTheListenerDoesNotAnswerEndsTheBackendAtOnce)
{
    PeerScript silent;
    silent.hang = true;
    SpoolerPeer peer(silent);
    platform::Process backend;
    StartBackend(backend, "orviktcpw://127.0.0.1:" + std::to_string(peer.Port()) + "/INVOICES", "", std::nullopt);
    ASSERT_EQ(backend.WriteStdin(JobBytes("unanswered"), 10000), 0u);
    backend.CloseStdin();
    BackendRun run;
    ASSERT_TRUE(WaitOutput(backend, run, "Sending job 17")) << run.err;
    // The try waits for an answer now (the step's limit is 60 s).
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    kill(static_cast<pid_t>(backend.Pid()), SIGTERM);
    run = Finish(backend, 20000, run);
    EXPECT_EQ(run.exit, static_cast<long>(platform::ExitCodeOfSignal(SIGTERM))) << run.err;
    EXPECT_TRUE(std::filesystem::is_empty(TempDir())) << "the job's copy is gone";
}
