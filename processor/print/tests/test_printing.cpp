// The print thread on the private CUPS scheduler of the test services: what
// a print action's page settings become on the job, a clear-text document
// arriving as the job's pages, queues that refuse, and a print thread's
// set-up, stop and end on an error.
#include "platform/base/text.h"
#include "platform/print/devmode.h"
#include "platform/print/printer.h"
#include "platform/tests/cupstest.h"
#include "processor/folder/procdirthread.h"
#include "processor/print/printthread.h"
#include "processor/tests/processor_fixture.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

namespace {

// The queue that takes jobs. It is purged before each test of the fixture, so the job counts in
// the tests start from nothing.
const char kQueue[] = "orvik_dispatch";

// Seeds definitions, writes working files and runs print threads inside the test program. The
// usual order is SeedAction, Working, Thread and then Print, because Thread looks the definition
// up in the settings and fails when it was not seeded.
class Printing : public ProcessorTest {
protected:
    // A fatal failure here keeps the test body from running, so a missing test scheduler shows as
    // a missing variable and not as a print that went wrong. The purge comes last, once the
    // scheduler is known to be configured.
    void SetUp() override
    {
        ProcessorTest::SetUp();
        ASSERT_FALSE(CupsServiceEnv("CUPS_SERVER").empty());
        port_ = CupsServiceEnv("ORVIK_TEST_CUPS_DISPATCH_PORT");
        ASSERT_FALSE(port_.empty());
        CupsPurgeQueue(kQueue);
    }

    // Definition number with one print action on printer, and more values
    // of the action.
    void SeedAction(const std::string& printer, const std::vector<std::string>& more = {}, int number = 1)
    {
        // A value line belongs to the key line before it, so Printer and the values in more all
        // land on the Master action.
        const std::string key = "maps\\" + std::to_string(number);
        std::vector<std::string> lines = {Key(key), Key(key + "\\Master"), Sz("Printer", printer)};
        lines.insert(lines.end(), more.begin(), more.end());
        Seed(lines);
    }

    // The working file of action 1 with the bytes.
    std::string Working(const std::string& bytes)
    {
        // The path is the same at every call, so a second document in one test replaces the first.
        // The 1 at the end of the extension counts actions from 1, while CopyTabNo counts them
        // from 0.
        const std::string path = Folder(1) + "/!orvik_0000000042.tx1";
        WriteFileText(path, bytes);
        return path;
    }

    // A print thread for action 1 of the definition at index, on a record
    // of the working file.
    std::unique_ptr<TPrintThread> Thread(const std::string& working, int index = 0)
    {
        // The index counts from 0 and SeedAction's number from 1: with definitions 1, 2 and 3
        // seeded, index 2 is definition 3. CopyTabNo is left at 0, the Master action. The thread
        // is still suspended when it is returned, so a test can change its members before Init.
        auto thread = std::make_unique<TPrintThread>();
        thread->DefinitionIndex = index;
        thread->Document = cFILEDATA(working, Env().Settings()->Maps.at(static_cast<std::size_t>(index)), 1);
        return thread;
    }

    // Init, start, and the result once DoneEvent is set.
    static bool Print(TPrintThread& thread)
    {
        // A fatal assertion cannot be used in a function that returns a value, hence the EXPECT
        // forms here.
        EXPECT_TRUE(thread.Init());
        thread.Resume();
        EXPECT_EQ(thread.DoneEvent->WaitFor(60000), platform::WAIT_OBJECT_0) << "the print did not end";
        return thread.PrintResult;
    }

    // Where the queue's device delivers its jobs. A test that wants the printed bytes opens a
    // CupsCapture on it before it prints.
    std::string port_;
};

// Poppler gives the text as a byte array without a closing zero, so the string is built from its
// two ends. UTF-8 lets the Greek literals of the tests be compared directly.
std::string PageText(poppler::page& page)
{
    const auto utf8 = page.text().to_utf8();
    return std::string(utf8.begin(), utf8.end());
}

} // namespace

// Follows each row through both steps, from the action to the settings record and from the record
// to the job's options. It needs no scheduler and no environment, so it is a plain TEST outside
// the fixture.
TEST(SettingsRecord, ActionsPageSettingsBecomeTheJobsOptions)
{
    using platform::DEVMODE;
    // The user size is in tenths of a millimetre: 2100 by 2970 with page size 0 comes out as the
    // same 210 x 297 mm medium as page size 9. The last row has orientation 7, duplex 9 and 0
    // copies, and none of the three may set a flag or become an option.
    struct Case {
        const char* name;
        int orientation, page_size, user_width, user_height, duplex, source, copies;
        platform::DWORD fields;
        platform::TPrintOptions options;
    } cases[] = {
        {"defaults: A4, automatic bin", 0, 9, 0, 0, 0, 7, 1, platform::DM_PAPERSIZE | platform::DM_DEFAULTSOURCE,
         {{"media", "iso_a4_210x297mm"}, {"media-source", "auto"}}},
        {"portrait, simplex, three copies", 1, 9, 0, 0, 1, 7, 3,
         platform::DM_ORIENTATION | platform::DM_PAPERSIZE | platform::DM_DEFAULTSOURCE | platform::DM_DUPLEX |
             platform::DM_COPIES,
         {{"media", "iso_a4_210x297mm"},
          {"orientation-requested", "3"},
          {"sides", "one-sided"},
          {"media-source", "auto"},
          {"copies", "3"}}},
        {"landscape A5, duplex 2 turns on the short edge", 2, 11, 0, 0, 2, 1, 1,
         platform::DM_ORIENTATION | platform::DM_PAPERSIZE | platform::DM_DEFAULTSOURCE | platform::DM_DUPLEX,
         {{"media", "iso_a5_148x210mm"},
          {"orientation-requested", "4"},
          {"sides", "two-sided-short-edge"},
          {"media-source", "top"}}},
        {"user size, duplex 3 turns on the long edge", 0, 0, 2100, 2970, 3, 2, 1,
         platform::DM_PAPERSIZE | platform::DM_PAPERLENGTH | platform::DM_PAPERWIDTH | platform::DM_DEFAULTSOURCE |
             platform::DM_DUPLEX,
         {{"media", "iso_a4_210x297mm"}, {"sides", "two-sided-long-edge"}, {"media-source", "bottom"}}},
        {"orientation and duplex out of range stay the printer's", 7, 9, 0, 0, 9, 7, 0,
         platform::DM_PAPERSIZE | platform::DM_DEFAULTSOURCE, {{"media", "iso_a4_210x297mm"}, {"media-source", "auto"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cPRACTION action("Master");
        action.Orientation = c.orientation;
        action.PageSize = c.page_size;
        action.UserWidth = c.user_width;
        action.UserHeight = c.user_height;
        action.Duplex = c.duplex;
        action.PaperSource = c.source;
        action.Copies = c.copies;
        // What the printer said of itself, flags included, is replaced.
        DEVMODE mode;
        // Every low flag starts set, with landscape, duplex and five copies behind them. If
        // SetDevModeFromAction only added flags, the first row would end with sides and copies
        // options that its action never asked for.
        mode.dmFields = 0xFFFF;
        mode.dmOrientation = platform::DMORIENT_LANDSCAPE;
        mode.dmDuplex = platform::DMDUP_VERTICAL;
        mode.dmCopies = 5;
        SetDevModeFromAction(action, mode);
        EXPECT_EQ(mode.dmFields, c.fields);
        EXPECT_EQ(mode.dmPaperSize, c.page_size);
        // The user size counts only when there is no paper code, so the other rows have no width
        // or length to compare.
        if (c.page_size == 0) {
            EXPECT_EQ(mode.dmPaperWidth, c.user_width);
            EXPECT_EQ(mode.dmPaperLength, c.user_height);
        }
        // The whole option set is compared, so an option too many fails as well as a missing one.
        EXPECT_EQ(platform::MakePrintOptions(mode), c.options);
    }
}

TEST_F(Printing, InitCopiesItsDefinitionAndRefusesAnActionThatIsNotThere)
{
    SeedAction(kQueue);
    // Called for its effect: Init reads the settings through the environment, and the threads
    // below are made without the Thread helper, which would have built it.
    Env();
    TPrintThread good;
    ASSERT_TRUE(good.Init());
    ASSERT_NE(good.Action, nullptr);
    // Comparing addresses shows that Action points into the thread's own copy. A pointer into the
    // shared settings would have the same values but would not outlive a reload.
    EXPECT_EQ(good.Action, &good.Definition.Actions[0]);
    EXPECT_EQ(good.Action->Printer, u"orvik_dispatch");
    // A wait of 0 only asks for the state: the event exists after Init and is not set yet.
    EXPECT_EQ(good.DoneEvent->WaitFor(0), platform::WAIT_TIMEOUT);

    // The definition has one action, so 0 is its only index; 1 and -1 are the nearest values on
    // either side.
    TPrintThread past_the_end;
    past_the_end.CopyTabNo = 1;
    EXPECT_FALSE(past_the_end.Init());
    TPrintThread negative;
    negative.CopyTabNo = -1;
    EXPECT_FALSE(negative.Init());
    EXPECT_TRUE(LogHasInOrder({"CopyTabNo unexpected value: 1", "CopyTabNo unexpected value: -1"}));
}

TEST_F(Printing, AThreadStoppedBeforeItRanPrintsNothing)
{
    SeedAction(kQueue, {Sz("RawTextInfo", "YES;100;100;50")});
    auto thread = Thread(Working("never printed\r\n"));
    ASSERT_TRUE(thread->Init());
    // The thread is still suspended, so the stop is certain to be there when Execute first looks.
    // Resuming first would let the print start before the stop on some runs.
    thread->Terminate();
    thread->Resume();
    thread->WaitFor();
    // The event stays unset for a thread that never printed, so a creator must not wait without
    // limit after stopping one. WaitFor on the thread is what tells that it has ended.
    EXPECT_EQ(thread->DoneEvent->WaitFor(0), platform::WAIT_TIMEOUT);
    EXPECT_FALSE(thread->PrintResult);
    EXPECT_EQ(CupsJobCount(kQueue), 0);
    EXPECT_EQ(CountLog("About to open printer"), 0);
}

TEST_F(Printing, ClearTextDocumentArrivesAsOneJobWithTheActionsSettings)
{
    CupsCapture capture(port_);
    ASSERT_EQ(capture.Error(), "");
    // Each value differs from what an untouched action would give, so a setting lost on the way
    // shows in the job: landscape, A5, long edge and two copies. In RawTextInfo, the 100 is the
    // left margin of 10 mm and the 50 the line distance of 5 mm measured below.
    SeedAction(kQueue, {Sz("RawTextInfo", "YES;100;200;50"), Dw("Orientation", 2), Dw("PageSize", 11),
                        Dw("Duplex", 3), Dw("Copies", 2), Dw("PaperSource", 7)});
    // The form feed divides the text into two pages. Its escape ends at the S because S is no
    // hexadecimal digit; a page text starting with a digit or a letter from A to F would be read
    // as part of the escape. The last line is a marker, whose U1 must not reach the paper.
    auto thread = Thread(Working(platform::G("ΤΙΜΟΛΟΓΙΟ 42\r\nline two\r\n\x0cSECOND PAGE\r\n~~~MYUID~~~ U1\r\n")));
    ASSERT_TRUE(Print(*thread));

    std::string pdf;
    ASSERT_TRUE(capture.Receive(pdf)) << "the queue's device never delivered the job";
    // A search from the end that may start only at position 0 is a test for the prefix.
    ASSERT_EQ(pdf.rfind("%PDF-", 0), 0u);
    // Poppler reads from the given buffer without copying it, so pdf must stay alive and unchanged
    // as long as doc is used.
    std::unique_ptr<poppler::document> doc(
        poppler::document::load_from_raw_data(pdf.data(), static_cast<int>(pdf.size())));
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->pages(), 2);
    std::unique_ptr<poppler::page> first(doc->create_page(0)), second(doc->create_page(1));
    // A5 turned: 210 x 148 mm.
    EXPECT_NEAR(first->page_rect().width(), 210 * 72 / 25.4, 0.5);
    // PDF sizes are in points, 72 to an inch of 25.4 mm: 148 mm is about 419.5 points. Half a
    // point allows for rounding by the driver.
    EXPECT_NEAR(first->page_rect().height(), 148 * 72 / 25.4, 0.5);
    EXPECT_NE(PageText(*first).find("ΤΙΜΟΛΟΓΙΟ 42"), std::string::npos) << PageText(*first);
    EXPECT_NE(PageText(*first).find("line two"), std::string::npos);
    EXPECT_EQ(PageText(*first).find("U1"), std::string::npos) << "a marker's text was printed";
    EXPECT_NE(PageText(*second).find("SECOND PAGE"), std::string::npos);

    // Lines start at the left margin (10 mm) and follow each other at the
    // line distance (5 mm).
    std::vector<poppler::text_box> boxes = first->text_list();
    // Poppler gives one box per word, so the title and the second line make four. The first box is
    // taken as the start of the title, and "line" is looked for by its text.
    ASSERT_GE(boxes.size(), 3u);
    const poppler::rectf title = boxes.front().bbox();
    poppler::rectf two;
    for (const auto& box : boxes)
        if (box.text().to_latin1() == "line")
            two = box.bbox();
    // 10 mm is about 28.3 points and 5 mm about 14.2. If no box said "line", two would stay an
    // empty rectangle at 0 and the next check would fail.
    EXPECT_NEAR(title.left(), 10 * 72 / 25.4, 1.0);
    EXPECT_NEAR(two.left(), 10 * 72 / 25.4, 1.0);
    EXPECT_NEAR(two.top() - title.top(), 5 * 72 / 25.4, 1.0);

    const auto jobs = CupsQueueJobs(kQueue);
    ASSERT_EQ(jobs.size(), 1u);
    const auto& attributes = jobs[0];
    // The job is named after the working file without its extension, then the definition's index
    // and the action's index, both from 0.
    EXPECT_EQ(attributes.at("job-name"), "!orvik_0000000042_0_0");
    EXPECT_EQ(attributes.at("media"), "iso_a5_148x210mm");
    // The scheduler reports the orientation as a keyword, while the option sent with the job is
    // the number 4.
    EXPECT_EQ(attributes.at("orientation-requested"), "landscape");
    EXPECT_EQ(attributes.at("sides"), "two-sided-long-edge");
    EXPECT_EQ(attributes.at("copies"), "2");
    EXPECT_EQ(attributes.at("media-source"), "auto");
    EXPECT_TRUE(LogHasInOrder({"About to reset printer data (margins, etc...)", "About to open printer orvik_dispatch",
                               "About to call DocumentProperties (read)", "About to create DC", "CreateDC OK",
                               "LOGPIXELSX=600, LOGPIXELSY=600, PHYSICALOFFSETX=0, PHYSICALOFFSETY=0 Canvas= 0 0 ",
                               "Printing page 1", "ResetDC OK", "Printing page 2", "ResetDC OK"}));
}

TEST_F(Printing, TheDefaultPrinterIsToldAndNeverSwitched)
{
    struct Case {
        const char* default_printer;
        std::string line;
    } cases[] = {
        {"orvik_dispatch", "Found default printer=orvik_dispatch (as needed)"},
        {"orvik_raw", "Found default printer orvik_raw, need to reset to orvik_dispatch"},
    };
    SeedAction(kQueue);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.default_printer);
        // LPDEST names the default destination for CUPS, so each pass has its own default printer
        // without a change to the scheduler.
        EnvVar lpdest("LPDEST", c.default_printer);
        auto thread = Thread(Working("a line\r\n"));
        ASSERT_TRUE(thread->Init());
        // Called straight from the test on a thread that is never resumed. Init has to come first,
        // as it gives the thread the action whose printer is compared.
        thread->ResetPrinterMargins();
        EXPECT_EQ(CountLog(c.line), 1);
        std::u16string now;
        // Asked again after the call: in the second case the log speaks of a reset, and the
        // default must still be orvik_raw.
        ASSERT_EQ(platform::GetDefaultPrinter(now), platform::ERROR_SUCCESS);
        EXPECT_EQ(platform::WideTo1253(now), c.default_printer);
    }
}

// Three prints that stop at different points: the spool job is refused, the printer cannot be
// opened, and the document composes to no pages. In each the thread must still set its event and
// answer false, without ending the process.
TEST_F(Printing, PrintsThatDoNotHappenAnswerFailure)
{
    struct Case {
        const char* name;
        std::string printer;
        std::vector<std::string> more;
        std::string document;
        const char* line;
    } cases[] = {
        {"a queue that refuses jobs", "orvik_reject", {Sz("RawTextInfo", "YES")}, "text\r\n", "StartDoc error 170"},
        {"no such printer", "no_such_queue", {Sz("RawTextInfo", "YES")}, "text\r\n",
         "Could not open printer! Error: 1801"},
        {"a document without pages", kQueue, {Sz("RawTextInfo", "YES")}, "", "No pages defined!"},
    };
    // One definition per case, each with its own action.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        SeedAction(cases[i].printer, cases[i].more, static_cast<int>(i + 1));
    // Case i was seeded as definition i + 1 and is found at index i. All cases share one working
    // path, so each pass writes its own document over the one before.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        auto thread = Thread(Working(c.document), static_cast<int>(i));
        EXPECT_FALSE(Print(*thread));
        EXPECT_EQ(CountLog(c.line), 1) << DayLog();
    }
    // The document without pages had its job made, and cancelled.
    for (auto job : CupsQueueJobs(kQueue))
        EXPECT_EQ(job["job-state"], "canceled") << "job " << job["job-id"];
}

TEST_F(Printing, AJobOfTheTestBeforeStillBeingSentIsGoneOnceTheQueueIsPurged)
{
    // A test that counts the jobs of its queue must not count the job of
    // the test before it, which a loaded machine may still be sending when
    // the queue is purged (ACapturedJobIsPrintedAndItsFilesGo once saw two
    // jobs). A printer that takes the connection and never answers keeps
    // the job's backend running.
    CupsCapture never_answers(port_);
    // The listener must be up before the job is made, or the backend would have nothing to connect
    // to and would not stay held.
    ASSERT_EQ(never_answers.Error(), "");
    const std::string file = TempDir() + "/held.txt";
    std::filesystem::create_directories(TempDir());
    WriteFileText(file, "held\r\n");
    // The CUPS option record has plain char pointers, so the constant strings need the cast. The
    // raw option sends the file without filtering, which leaves the backend as the part that holds
    // the job.
    cups_option_t raw{const_cast<char*>("raw"), const_cast<char*>("true")};
    // cupsPrintFile answers the job's number, or 0 when it failed.
    ASSERT_GT(cupsPrintFile(kQueue, file.c_str(), "held", 1, &raw), 0) << cupsLastErrorString();
    // The purge has to meet the job while it is being sent. Purging earlier could find it still
    // waiting, which is not the state this test is about.
    ASSERT_TRUE(WaitUntil([] {
        const auto jobs = CupsQueueJobs(kQueue);
        return jobs.size() == 1 && jobs[0].count("job-state") && jobs[0].at("job-state") == "processing";
    })) << "the job was never sent";
    CupsPurgeQueue(kQueue);
    EXPECT_EQ(CupsJobCount(kQueue), 0);
}

// Two actions that must not open a printer, with opposite answers: without a printer there is
// nothing to do and the print succeeds, while a raw e-invoice copy is refused and fails.
TEST_F(Printing, ActionsWithoutPrinterAndRawCopiesAreAnsweredWithoutPrinting)
{
    SeedAction("", {Sz("RawTextInfo", "RAW")});
    auto nothing = Thread(Working("text\r\n"));
    EXPECT_TRUE(Print(*nothing));

    // Drops the environment of the first half, so that the one built by the next Thread call reads
    // the printer seeded below.
    ResetEnv();
    SeedAction(kQueue, {Sz("RawTextInfo", "RAW")});
    auto copy = Thread(Working("text\r\n"));
    copy->EinvoiceCopy = true;
    EXPECT_FALSE(Print(*copy));
    EXPECT_TRUE(LogHasInOrder({"E-Invoice copy is not supported in raw output!"}));
    // Counts over both halves, as the log is the same for the whole test.
    EXPECT_EQ(CountLog("About to open printer"), 0);
}

// The print runs in a helper process because the error ends the process it happens in, which would
// otherwise be the test program. The helper is given only the path; the definition it prints with
// is the one seeded here.
TEST_F(Printing, AnErrorInAPrintMovesItsDocumentAsideBeforeTheProcessEnds)
{
    SeedAction(kQueue, {Sz("RawTextInfo", "YES")});
    const std::string working = Working("the document that fails\r\n");
    // The raw companion has to move together with its document, and the document numbered 43 has
    // to stay. Both are written before the helper starts, so that the folder afterwards shows what
    // was moved and what was left.
    WriteFileText(Folder(1) + "/!orvik_0000000042.bin1", "raw bytes");
    WriteFileText(Folder(1) + "/!orvik_0000000043.tx1", "the next document\r\n");

    platform::Process helper;
    ASSERT_EQ(helper.Start({TestHelperProgram("processor_helper_printerror"), working}), 0u);
    ASSERT_EQ(helper.Wait(30000), platform::WAIT_OBJECT_0);
    // The helper returns 0, 2 or 3 from its own main, so 1 can only be the exit code of the print
    // error's end.
    EXPECT_EQ(helper.ExitCode(), 1u) << DayLog();

    // The next start meets the next document, not this one again.
    EXPECT_EQ(FolderNames(Folder(1)), (std::vector<std::string>{"!orvik_0000000043.tx1", "error"}));
    EXPECT_EQ(FolderNames(Folder(1) + "/error"),
              (std::vector<std::string>{"!orvik_0000000042.bin1", "!orvik_0000000042.tx1"}));
    EXPECT_EQ(ReadFileText(Folder(1) + "/error/!orvik_0000000042.tx1"), "the document that fails\r\n");
    // The error is logged before the move. The folder in the line is the one checked above.
    EXPECT_TRUE(LogHasInOrder({"X PrintFile() error for orvik_dispatch: composition failed on purpose",
                               "X Moved " + working + " into " + Folder(1) + "/error after the print error"}));
}

// --- The processor as the process it is -----------------------------------------

namespace {

// The name CloseProgram is given, and the one the processor logs when it quits. StartProgram takes
// "orvikex" instead.
const char kProcessor[] = "Orvikex.Exe";

// A scheduler that takes connections and never answers: a print on it
// hangs until the server goes.
class SilentScheduler {
public:
    // The system picks the port: the address is bound with port 0 and getsockname reads back what
    // was given. Nothing ever calls accept; the kernel completes connections waiting in the listen
    // queue by itself, so a client connects and then waits for an answer that does not come.
    SilentScheduler()
    {
        // The processor is started as a child while this socket is open. Without the close-on-exec
        // flag it would inherit the socket, and Close here would not make the scheduler go away.
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        // Each step runs only if the one before it succeeded, so errno belongs to the one that
        // failed. A constructor cannot use a fatal assertion, hence ADD_FAILURE.
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd_, 16) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            ADD_FAILURE() << "no silent scheduler: " << std::strerror(errno);
        port_ = ntohs(address.sin_port);
    }
    ~SilentScheduler() { Close(); }
    // Goes away: the connections it never answered are reset.
    void Close()
    {
        if (fd_ >= 0)
            close(fd_);
        // Marks the socket as closed, so that the destructor after an explicit Close does not
        // close a descriptor number that may be in use again.
        fd_ = -1;
    }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    int fd_ = -1;
    int port_ = 0;
};

// Runs the processor as a process of its own and watches it from outside, through its log, the
// spool folder and the queue's jobs. Files are put into the folder before the start, so the first
// passes find them.
class PrintingProcessor : public Printing {
protected:
    void StartProcessor()
    {
        StartProgram("orvikex");
        ASSERT_TRUE(WaitLog("Did start ")) << DayLog();
    }

    // Waits until the file is gone; false after the limit.
    static bool WaitGone(const std::string& path, int limit_ms = 30000)
    {
        // The steady clock does not jump when the system time is set, so the limit holds.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
        while (std::filesystem::exists(path)) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // The seconds a file's last write lies ahead of now.
    static long SecondsAhead(const std::string& path)
    {
        // Both times come from the file clock, since its epoch may differ from the system clock's.
        // Fractions are cut off towards zero: a file dated 599.8 seconds ahead gives 599, and one
        // written in the past gives 0 or less.
        return static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(
                                     std::filesystem::last_write_time(path) -
                                     std::filesystem::file_time_type::clock::now())
                                     .count());
    }
};

} // namespace

// The whole way of a captured file: it is taken from the spool folder under a working name,
// printed, and removed. The page size and duplex differ from the defaults so that they can be
// recognised on the job.
TEST_F(PrintingProcessor, ACapturedJobIsPrintedAndItsFilesGo)
{
    CupsCapture capture(port_);
    ASSERT_EQ(capture.Error(), "");
    SeedAction(kQueue, {Sz("RawTextInfo", "YES;150;150;60"), Dw("PageSize", 8), Dw("Duplex", 1)});
    // The escape sequence at the start must be gone from the printed text, and the form feed at
    // the end must not add an empty second page. The name has no leading "!", as the processor has
    // not taken the file yet.
    WriteFileText(Folder(1) + "/orvik_0000000077.txt", "\x1b@INVOICE 77\r\nTOTAL 12,50\r\n\x0c");
    StartProcessor();

    std::string pdf;
    ASSERT_TRUE(capture.Receive(pdf)) << DayLog();
    std::unique_ptr<poppler::document> doc(
        poppler::document::load_from_raw_data(pdf.data(), static_cast<int>(pdf.size())));
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->pages(), 1);
    std::unique_ptr<poppler::page> page(doc->create_page(0));
    EXPECT_NE(PageText(*page).find("INVOICE 77"), std::string::npos) << PageText(*page);
    EXPECT_NE(PageText(*page).find("TOTAL 12,50"), std::string::npos);
    EXPECT_NEAR(page->page_rect().height(), 420 * 72 / 25.4, 0.5); // A3

    const std::string working = Folder(1) + "/!orvik_0000000077.tx1";
    EXPECT_TRUE(WaitGone(working));
    EXPECT_TRUE(WaitLog("Finished printing " + working));
    // An empty folder also means that the raw companion went with the working file.
    EXPECT_EQ(FolderNames(Folder(1)), std::vector<std::string>{});
    const auto jobs = CupsQueueJobs(kQueue);
    ASSERT_EQ(jobs.size(), 1u);
    const auto& attributes = jobs[0];
    EXPECT_EQ(attributes.at("media"), "iso_a3_297x420mm");
    EXPECT_EQ(attributes.at("sides"), "one-sided");
    EXPECT_TRUE(LogHasInOrder({"Adding !orvik_0000000077.tx1 in process list", "act.ServerIp=",
                               "Printing " + working + " on orvik_dispatch", "Finished printing " + working}));
    EXPECT_EQ(CloseProgram(kProcessor), 0);
}

TEST_F(PrintingProcessor, AFailedPrintIsSetAsideForTheRetryTime)
{
    SeedAction("orvik_reject", {Sz("RawTextInfo", "YES")});
    WriteFileText(Folder(1) + "/orvik_0000000078.txt", "INVOICE 78\r\n");
    StartProcessor();
    const std::string working = Folder(1) + "/!orvik_0000000078.tx1";
    // The dispatch logs this line for a failed print too, so it marks the end of the attempt and
    // not its success.
    ASSERT_TRUE(WaitLog("Finished printing " + working)) << DayLog();
    // Passes go by and do not take it again before its time.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_EQ(CountLog("Printing " + working + " on orvik_reject"), 1);
    // A failed document is held back by dating its file ahead by the retry time. Of the 600
    // seconds about one has passed here, and 500 leaves room for a slow machine.
    EXPECT_GT(SecondsAhead(working), 500); // FileRetryTime is 600
    // The raw companion stays beside the working file, ready for the later try.
    EXPECT_TRUE(Exists(Folder(1) + "/!orvik_0000000078.bin1"));
    EXPECT_EQ(CloseProgram(kProcessor), 0);
}

TEST_F(PrintingProcessor, ADocumentWithoutPagesIsSetAsideOnceWithItsCompanionNotRetriedForEver)
{
    // Nothing but a marker line: the document composes to no pages. It is
    // not "Finished printing" and tried again after every FileRetryTime
    // (one second here), but leaves the spool folder with its raw
    // companion, told in one line.
    SeedAction(kQueue, {Sz("RawTextInfo", "YES")});
    Seed({Dw("FileRetryTime", 1)});
    WriteFileText(Folder(1) + "/orvik_0000000081.txt", "~~~MYUID~~~ U81\r\n");
    StartProcessor();
    const std::string working = Folder(1) + "/!orvik_0000000081.tx1";
    const std::string error = Folder(1) + "/error";
    // The line is waited for first, because the folders are read right after it and must already
    // show the move.
    ASSERT_TRUE(WaitLog("No pages in " + working)) << DayLog();
    EXPECT_EQ(FolderNames(Folder(1)), std::vector<std::string>{"error"});
    EXPECT_EQ(FolderNames(error), (std::vector<std::string>{"!orvik_0000000081.bin1", "!orvik_0000000081.tx1"}));
    EXPECT_EQ(CountLog("No pages in " + working + ": !orvik_0000000081.tx1 and !orvik_0000000081.bin1 moved into " +
                       error),
              1)
        << DayLog();
    EXPECT_EQ(CountLog("No pages defined!"), 1);
    EXPECT_EQ(CountLog("Finished printing"), 0);
    EXPECT_EQ(CloseProgram(kProcessor), 0);
}

// An action that writes into the output queue describes its file (".say")
// before the pages are composed. A document without pages was set aside,
// and its description stayed in the queue without a file, for ever.
TEST_F(PrintingProcessor, ADocumentWithoutPagesLeavesNothingInTheOutputQueue)
{
    // PrnOutDir makes this an action that writes a file, so its output is set up before the
    // composition finds that there are no pages.
    SeedAction(kQueue, {Sz("RawTextInfo", "YES"), Sz("PrnOutDir", scratch_ / "out"), Sz("PrnExType", "pdf")});
    WriteFileText(Folder(1) + "/orvik_0000000082.txt", "~~~MYUID~~~ U82\r\n");
    StartProcessor();
    const std::string working = Folder(1) + "/!orvik_0000000082.tx1";
    ASSERT_TRUE(WaitLog("No pages in " + working)) << DayLog();
    // The first line proves that the output file was set up. Without it, the empty queue checked
    // below could simply mean that nothing had ever been written there.
    EXPECT_TRUE(LogHasInOrder({"Printing to file: " + Spool() + "/outdir/", "No pages defined!", "No pages in " + working}));
    EXPECT_EQ(FolderNames(Folder(1) + "/error"), (std::vector<std::string>{"!orvik_0000000082.bin1", "!orvik_0000000082.tx1"}));
    EXPECT_EQ(FolderNames(Spool() + "/outdir"), std::vector<std::string>{}) << "nothing of the job stays in the queue";
    EXPECT_EQ(CloseProgram(kProcessor), 0);
}

TEST_F(PrintingProcessor, APrintThatOverrunsItsTimeLimitClosesTheProcessorAndIsPrintedAfterTheRestart)
{
    // The limit has to be short, as the test waits for it to be overrun. The same value holds for
    // the second start, where the print must end within it.
    SeedAction(kQueue, {Sz("RawTextInfo", "YES"), Dw("PrnTimeout", 300)});
    WriteFileText(Folder(1) + "/orvik_0000000079.txt", "INVOICE 79\r\n");
    const std::string working = Folder(1) + "/!orvik_0000000079.tx1";
    {
        // This block bounds the hang: at its end the processor has quit and CUPS_SERVER names the
        // test scheduler again, which the second start needs.
        SilentScheduler hung;
        // Set before the start, because a process gets its environment when it is started.
        EnvVar scheduler("CUPS_SERVER", hung.Address().c_str());
        StartProcessor();
        ASSERT_TRUE(WaitLog("Printing for orvik_dispatch TIMED OUT")) << DayLog();
        EXPECT_TRUE(WaitLog("About to close..."));
        // The print still hangs on the scheduler; once it goes, the print
        // ends and the processor with it.
        hung.Close();
        // The processor closes itself after the overrun, so its exit is waited for instead of
        // asked for with CloseProgram.
        EXPECT_EQ(WaitProgramExit(), 0);
    }
    EXPECT_TRUE(LogHasInOrder({"Printing " + working + " on orvik_dispatch", "Printing for orvik_dispatch TIMED OUT",
                               "About to close...", "Requested stop PrintThread for orvik_dispatch",
                               "All threads stopped", "Orvikex.Exe quit!"}));
    EXPECT_EQ(CountLog("Finished printing"), 0);
    ASSERT_TRUE(Exists(working)) << "the working file went without being printed";
    // A document set aside would be dated about 600 seconds ahead and the restarted processor
    // would leave it alone for that long. After an overrun the date must stay near now, so that it
    // is taken at once.
    EXPECT_LT(SecondsAhead(working), 60) << "the working file was set aside";

    // Started again (as the service manager does), it prints the document.
    CupsCapture capture(port_);
    ASSERT_EQ(capture.Error(), "");
    StartProcessor();
    std::string pdf;
    ASSERT_TRUE(capture.Receive(pdf)) << DayLog();
    EXPECT_TRUE(WaitGone(working));
    EXPECT_EQ(CloseProgram(kProcessor), 0);
}

TEST_F(Printing, TheEinvoiceCopyPrintsWithTheCopyActionsOwnSettings)
{
    CupsCapture capture(port_);
    ASSERT_EQ(capture.Error(), "");
    // Definition 1 asks for copies on action 1 (from 0) of definition 7 and
    // on action 0 of definition 8, which prints on a form it does not have.
    Seed({Key("maps\\1"), Key("maps\\1\\Master"), Sz("Printer", "orvik_reject"), Sz("RawTextInfo", "YES"),
          Sz("MakeEinvCopy", "1;7;1"), Key("maps\\1\\Copy"), Sz("Printer", "orvik_reject"),
          Sz("MakeEinvCopy", "1;8;0"), Key("maps\\1\\Copy #3"), Sz("Printer", "orvik_reject"),
          Sz("MakeEinvCopy", "1;99;0"),
          Key("maps\\7"), Key("maps\\7\\Master"), Sz("Printer", "orvik_reject"), Sz("RawTextInfo", "YES"),
          Key("maps\\7\\Copy"), Sz("Printer", kQueue), Sz("RawTextInfo", "YES"), Dw("Orientation", 2),
          Dw("PrnTimeout", 30000),
          Key("maps\\8"), Key("maps\\8\\Master"), Sz("Printer", kQueue)});
    cENVIRON& env = Env();
    // No processor is running here to make this lock, so the test makes it before the print thread
    // is dispatched.
    env.PrintThreadsLock = std::make_unique<platform::TCriticalSection>();
    const cIFKEYMAP& definition = env.Settings()->Maps.at(0);
    const std::string working = Working("INVOICE 80\r\n");
    const cFILEDATA document(working, definition, 1);
    // Never started: its method is called directly, and only the print thread it makes runs beside
    // the test.
    TProcDirThread thread(0);

    // The value "1;7;1" leads to the second action of definition 7. Both the asking action and
    // definition 7's Master print on orvik_reject, so a print with the wrong action's settings
    // would bring no job to the queue.
    EXPECT_EQ(thread.PrintEinvoiceCopy(working, definition.Actions[0], document, false),
              TProcDirThread::cPRINTEND::Finished);
    std::string pdf;
    ASSERT_TRUE(capture.Receive(pdf)) << DayLog();
    const auto jobs = CupsQueueJobs(kQueue);
    ASSERT_EQ(jobs.size(), 1u);
    const auto& attributes = jobs[0];
    EXPECT_EQ(attributes.at("orientation-requested"), "landscape");
    // The index is the place in the list and not the number of the key: of the definitions 1, 7
    // and 8, number 7 is at index 1.
    EXPECT_EQ(attributes.at("job-name"), "!orvik_0000000042_1_1"); // definition index 1, action 1
    EXPECT_TRUE(LogHasInOrder({"Printing e-invoice copy " + working + " on orvik_dispatch",
                               "Finished e-invoice copy printing " + working}));

    // A copy that can never be printed is logged and still answered as Finished, so a wrong
    // setting does not hold the document back.
    EXPECT_EQ(thread.PrintEinvoiceCopy(working, definition.Actions[1], document, false),
              TProcDirThread::cPRINTEND::Finished);
    EXPECT_EQ(CountLog("the e-invoice copy action has no form with objects; no e-invoice copy of " + working), 1);
    // Definition 99 does not exist. This too is Finished, and the two counts below stay at the 1
    // left by the first copy.
    EXPECT_EQ(thread.PrintEinvoiceCopy(working, definition.Actions[2], document, false),
              TProcDirThread::cPRINTEND::Finished);
    EXPECT_EQ(CountLog("Printing e-invoice copy"), 1);
    EXPECT_EQ(CupsJobCount(kQueue), 1);
}
