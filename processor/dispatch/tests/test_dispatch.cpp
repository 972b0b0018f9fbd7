// The destination dispatch of a working file, driven on a folder thread of
// this process: the road each destination takes, the copy filter, how a
// working file ends (done, set aside, untouched), the printer map, and the
// print-spooler check, with prints on the private CUPS scheduler.
#include "platform/fs/file.h"
#include "platform/tests/cupstest.h"
#include "processor/document/filedata.h"
#include "processor/print/printthread.h"
#include "processor/dispatch/tests/dispatch_fixture.h"

#include <chrono>
#include <filesystem>

namespace {

// Adds two things to the shared dispatch fixture: the demand for a private scheduler before a test
// starts, and the return of the spooler poll interval to its normal value afterwards.
class Dispatch : public DispatchTest {
protected:
    void SetUp() override
    {
        DispatchTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no test here prints
        // without a scheduler named in CUPS_SERVER.
        ASSERT_FALSE(CupsServiceEnv("CUPS_SERVER").empty());
    }
    void TearDown() override
    {
        // The interval is a static member, shared by every folder thread of the process. A test
        // that shortens it would otherwise change the waits of the tests after it.
        TProcDirThread::SpoolerPollMs = 1000;
        DispatchTest::TearDown();
    }
};

} // namespace

// Case i gets definition i + 1 with a single action and is dispatched on folder thread i, so the
// cases share neither a spool folder nor a thread, only the day log.
TEST_F(Dispatch, EachDestinationTakesItsRoad)
{
    struct Case {
        const char* destination;
        const char* printer;
        const char* raw_text;
        cEND end;
        std::string line; // "" when the action is handled without a word
    } cases[] = {
        {"", "", "", cEND::Done, ""},
        {"\\\\SOMEWHERE", "", "YES", cEND::Done, "act.ServerIp=\\\\SOMEWHERE"},
        {"\\\\rdbms", "\\\\PROVIDER", "YES", cEND::Done, "act.ServerIp=\\\\rdbms"},
        {"", "orvik_reject", "YES", cEND::SetAside, "Printing {W} on orvik_reject"},
        // No spooler client is bound in this process: a send fails, and
        // the document waits for the next try.
        {"192.0.2.7", "orvik_reject", "YES", cEND::SetAside, "Sending {W} to 192.0.2.7"},
        {"SALES#Master@host.example:21000", "", "", cEND::SetAside,
         "Sending {W} to SALES#Master@host.example:21000"},
        // A document without recipients is no e-invoice: dropped, or sent on.
        {"\\\\EINVFOREIGN", "orvik_reject", "YES", cEND::Done, "No NEXT instructions"},
        {"\\\\einvforeign:10.0.0.1:20004", "orvik_reject", "YES", cEND::SetAside, "Not adequate for e-invoice"},
    };
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string key = "maps\\" + std::to_string(i + 1);
        lines.insert(lines.end(), {Key(key), Key(key + "\\Master"), Sz("ServerIp", cases[i].destination),
                                   Sz("Printer", cases[i].printer), Sz("RawTextInfo", cases[i].raw_text)});
    }
    Seed(lines);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string("ServerIp ") + c.destination + ", Printer " + c.printer);
        const std::string working = Job(static_cast<int>(i + 1), "INVOICE\r\n");
        // A silent case still needs something to count: it looks for the bare prefix
        // "act.ServerIp=", which must not turn up again. In the other cases {W} becomes the path
        // of the working file, known only now.
        std::string line = c.line.empty() ? "act.ServerIp=" : c.line;
        if (const auto at = line.find("{W}"); at != std::string::npos)
            line.replace(at, 3, working);
        // The day log grows through the whole loop, so a case is judged by the lines it adds, not
        // by the total.
        const int before = CountLog(line);
        Dispatch1(working, static_cast<int>(i));
        EXPECT_EQ(End(working), c.end);
        EXPECT_EQ(CountLog(line) - before, c.line.empty() ? 0 : 1) << DayLog();
    }
}

// As the table has it, types 0 and 1 drop a document that lacks the key and type 2 drops one that
// has it. The key's case counts: "copy" does not satisfy "COPY" for type 0. A PCL document without
// the key, which type 0 would drop as text, is kept.
TEST_F(Dispatch, ACopyFilterDropsTheActionsCopyWithoutAWord)
{
    struct Case {
        int type;
        const char* document;
        bool pcl;
        bool dropped;
    } cases[] = {
        {0, "INVOICE\r\n", false, true},         {0, "INVOICE\r\nCOPY\r\n", false, false},
        {1, "INVOICE\r\n", false, true},         {1, "INVOICE COPY\r\n", false, false},
        {2, "INVOICE\r\nCOPY\r\n", false, true}, {2, "INVOICE\r\n", false, false},
        {5, "xCOPYx", false, true},               {0, "INVOICE\r\ncopy\r\n", false, true},
        {0, "INVOICE\r\n", true, false},
    };
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string key = "maps\\" + std::to_string(i + 1);
        // Encoding 2001 makes the definition a PCL one; the text cases use 0.
        lines.insert(lines.end(), {Key(key), Dw("Encoding", cases[i].pcl ? 2001 : 0), Key(key + "\\Master"),
                                   Sz("ServerIp", "\\\\LOCAL"), Sz("RawTextInfo", "YES"),
                                   Sz("PrnCpyFilterKey", "COPY"), Dw("PrnCpyFilterType", cases[i].type)});
    }
    Seed(lines);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE("type " + std::to_string(c.type) + " on " + c.document + (c.pcl ? ", PCL" : ""));
        const std::string working = Job(static_cast<int>(i + 1), c.document);
        const int before = CountLog("act.ServerIp=\\\\LOCAL");
        Dispatch1(working, static_cast<int>(i));
        // Dropped or taken, the action is done with it (it prints nowhere).
        EXPECT_EQ(End(working), cEND::Done);
        // A dropped copy and a taken one both end as done, so the destination's log line is the
        // only thing that tells them apart.
        EXPECT_EQ(CountLog("act.ServerIp=\\\\LOCAL") - before, c.dropped ? 0 : 1);
    }
    EXPECT_EQ(CountLog("TProcDirThread::ProcessFile_1_2"), 0);
}

TEST_F(Dispatch, AWorkingFileThatDoesNotLoadIsSetAsideNotDeleted)
{
    Seed({Key("maps\\1"), Key("maps\\1\\Master"), Sz("Printer", "orvik_reject"), Sz("RawTextInfo", "YES")});
    const std::string working = Job(1, "INVOICE\r\n");
    {
        // Held the way a writer of the system holds a file: nobody may read.
        platform::FileHandle held;
        ASSERT_EQ(held.Open(working, platform::GENERIC_WRITE, 0, platform::OPEN_EXISTING), 0u);
        Dispatch1(working);
    }
    // Set aside means that both files are still there and the working file's last write lies more
    // than 60 s ahead; the 600 s in the log line below satisfies that.
    EXPECT_EQ(End(working), cEND::SetAside);
    EXPECT_EQ(ReadFileText(working), "INVOICE\r\n");
    EXPECT_TRUE(LogHasInOrder({"About to load from file...", "TProcDirThread::ProcessFile_1_2: " + working +
                                                                 " could not be loaded; set aside for 600 s"}));
    EXPECT_EQ(CountLog("Printing " + working), 0);
}

TEST_F(Dispatch, ActionsThatCannotBeHandledLeaveTheFileUntouched)
{
    // Neither action has RawTextInfo, so both need a form: the first names none, the second names
    // a file that is not there.
    Seed({Key("maps\\1"), Key("maps\\1\\Master"), Sz("Printer", "orvik_reject"), Key("maps\\1\\Copy"),
          Sz("Printer", "orvik_reject"), Sz("XmlFile", Spool() + "/missing.xml")});
    const std::string first = Job(1, "INVOICE\r\n");
    const std::string missing_form = Job(1, "INVOICE\r\n", "!orvik_0000000042.tx2");
    // Actions count from 1 and the definition has two, so 0 and 3 are the nearest numbers outside.
    // These calls bypass Dispatch1, which would catch an exception: the dispatch itself has to log
    // the refusal and return.
    for (std::int32_t number : {0, 3})
        Thread().ProcessFile_1_2(first, number);
    EXPECT_EQ(CountLog("x value out of bounds (count 1,2,...)"), 2);
    // Action 1 prints on a form and has none; action 2's form file does not
    // exist: its documents wait for it, they are not dropped as documents
    // with nothing to print.
    Thread().ProcessFile_1_2(first, 1);
    EXPECT_EQ(End(first), cEND::Untouched);
    EXPECT_EQ(CountLog("TProcDirThread::ProcessFile_1_2: value (1) without cXMLINFO (out of bounds: count 1,2,...)"),
              1);
    Thread().ProcessFile_1_2(missing_form, 2);
    EXPECT_EQ(End(missing_form), cEND::Untouched);
    EXPECT_EQ(CountLog("TProcDirThread::ProcessFile_1_2: the form " + Spool() + "/missing.xml of action 2 did not load; " +
                       missing_form + " is kept"),
              1);
    EXPECT_EQ(CountLog("Printing "), 0);
}

TEST_F(Dispatch, ClearTextAndRawActionsNeedNoForm)
{
    Seed({Key("maps\\1"), Key("maps\\1\\Master"), Sz("Printer", "\\\\Provider"), Sz("RawTextInfo", "RAW"),
          Key("maps\\2"), Key("maps\\2\\Master"), Sz("Printer", "orvik_reject"), Sz("RawTextInfo", "YES")});
    const std::string raw = Job(1, "INVOICE\r\n");
    Dispatch1(raw, 0);
    EXPECT_EQ(End(raw), cEND::Done); // a provider's document is not printed
    const std::string clear = Job(2, "INVOICE\r\n");
    Dispatch1(clear, 1);
    // The refusal shows in the log as StartDoc error 170. Being set aside proves that the document
    // got as far as the printer without a form.
    EXPECT_EQ(End(clear), cEND::SetAside); // printed, on a queue that refuses
    EXPECT_EQ(CountLog("without cXMLINFO"), 0);
    EXPECT_TRUE(LogHasInOrder({"Printing " + clear + " on orvik_reject", "StartDoc error 170",
                               "Finished printing " + clear}));
}

// Calls PrintDocument directly, with one request changed step by step: a bad action as an ordinary
// copy, the same as an e-invoice copy, then a good action printed twice.
TEST_F(Dispatch, APrintThreadThatCannotBeSetUpIsNotRegistered)
{
    Seed({Key("maps\\1"), Key("maps\\1\\Master"), Sz("Printer", "orvik_reject"), Sz("RawTextInfo", "YES")});
    cENVIRON& env = Environment();
    const std::string working = Job(1, "INVOICE\r\n");
    const cFILEDATA document(working, env.Settings()->Maps[0], 1);
    const cXMLPAGEDATA form;
    TProcDirThread::cPRINTREQUEST request;
    request.Working = working;
    request.Printer = u"orvik_reject";
    request.Timeout = 30000;
    request.Form = &form;
    request.Document = &document;

    request.CopyTabNo = 5; // no such action
    // Starts as true so that the false expected below must have been written by the call.
    bool result = true;
    EXPECT_EQ(Thread().PrintDocument(request, result), TProcDirThread::cPRINTEND::Finished);
    EXPECT_FALSE(result);
    EXPECT_EQ(env.PrintThreads.count("orvik_reject"), 0u) << "a thread that never runs is in the printer map";
    EXPECT_TRUE(LogHasInOrder({"CopyTabNo unexpected value: 5", "TPrintThread failed to initialize!",
                               "Printing for orvik_reject wait -1", "Finished printing " + working}));
    // The same failed set-up now comes back as InitFailed, where an ordinary copy gets Finished
    // with a false result. Neither may leave an entry in the printer map.
    request.EinvoiceCopy = true;
    EXPECT_EQ(Thread().PrintDocument(request, result), TProcDirThread::cPRINTEND::InitFailed);
    EXPECT_EQ(env.PrintThreads.count("orvik_reject"), 0u);

    // A thread that starts stays registered until the next print on its
    // printer, which lets it go.
    request.EinvoiceCopy = false;
    request.CopyTabNo = 0;
    EXPECT_EQ(Thread().PrintDocument(request, result), TProcDirThread::cPRINTEND::Finished);
    // Looked up in capitals although the request has small letters: the map must find a printer
    // whatever the case of its name.
    ASSERT_EQ(env.PrintThreads.count("ORVIK_REJECT"), 1u);
    // A weak pointer watches the thread without keeping it alive. A shared one would hold it, and
    // the expiry checked below could never come.
    const std::weak_ptr<platform::TThread> first = env.PrintThreads.at("orvik_reject");
    // The first thread must have ended before the next print, which is the one expected to let it
    // go.
    EXPECT_EQ(first.lock()->WaitForEnd(30000), platform::WAIT_OBJECT_0);
    EXPECT_EQ(Thread().PrintDocument(request, result), TProcDirThread::cPRINTEND::Finished);
    EXPECT_TRUE(first.expired());
    EXPECT_EQ(CountLog("Printing " + working + " on orvik_reject"), 2);
}

TEST_F(Dispatch, APrintSpoolerThatDoesNotAnswerSetsThePrintAside)
{
    Seed({Dw("PrnServiceCheck", 1), Key("maps\\1"), Key("maps\\1\\Master"), Sz("Printer", "orvik_reject"),
          Sz("RawTextInfo", "YES")});
    // WaitForPendingStart asks eleven times with ten sleeps between, so giving up costs about 10
    // ms of sleep here instead of 10 s.
    TProcDirThread::SpoolerPollMs = 1;
    const std::string working = Job(1, "INVOICE\r\n");
    {
        // No scheduler listens on this socket path, so the connection fails. The log lines
        // expected below show that this counts as a service that is not running, not as a failed
        // query, which would end the check before any wait.
        EnvVar nowhere("CUPS_SERVER", (TempDir() + "/no-scheduler.sock").c_str());
        cupsSetServer(nullptr); // read the variable again
        Dispatch1(working);
    }
    // The variable has its former value again after the block, but the CUPS library keeps the
    // server it was given until it is reset. Without this the second dispatch would still go to
    // the missing socket.
    cupsSetServer(nullptr);
    EXPECT_EQ(End(working), cEND::SetAside);
    EXPECT_TRUE(LogHasInOrder({"Print Spooler service is not running", "Waiting Print Spooler service to start...",
                               "Print Spooler not timely started"}));
    EXPECT_EQ(CountLog("Printing " + working), 0);

    // A scheduler that answers is no reason to wait.
    const std::string next = Job(1, "INVOICE\r\n", "!orvik_0000000043.tx1");
    Dispatch1(next);
    // The one line is from the first dispatch; the second must add none.
    EXPECT_EQ(CountLog("Waiting Print Spooler service to start..."), 1);
    EXPECT_EQ(CountLog("Printing " + next + " on orvik_reject"), 1);
}
