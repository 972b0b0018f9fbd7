// The tools' rules without their windows: the regular-expression test, the
// network information, the scan folder survey, the resync of data folders,
// the daily version check and the main menu's switches and conversions.
#include "control/tools/menutools.h"
#include "control/tools/netinfo.h"
#include "control/tools/regextest.h"
#include "control/tools/scaninfo.h"
#include "support/text/datefolder.h"
#include "control/tools/syncdatafolder.h"
#include "control/tools/versions.h"
#include "control/tools/tests/tools_fixture.h"

#include "platform/base/text.h"
#include "platform/registry/registry.h"
#include "platform/tests/scratch.h"
#include "support/environ/environ.h"
#include "support/tests/environ_fixture.h"
#include "support/text/regex.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>

namespace fs = std::filesystem;
using platform::G;

namespace {

// Gives the date as a day number plus time, a fraction of a day: 0.75 means 18:00. A date that
// does not exist fails the running test.
platform::TDateTime Day(int year, int month, int day, double time = 0)
{
    platform::SYSTEMTIME st;
    st.wYear = static_cast<platform::WORD>(year);
    st.wMonth = static_cast<platform::WORD>(month);
    st.wDay = static_cast<platform::WORD>(day);
    platform::TDateTime date = 0;
    EXPECT_TRUE(platform::SystemTimeToDateTime(st, date));
    return date + time;
}

// Creates the parent folders too, so a test gets a date folder simply by naming its first file.
void Touch(const std::string& path, const std::string& text = "x")
{
    fs::create_directories(fs::path(path).parent_path());
    WriteFileText(path, text);
}

} // namespace

TEST(RegexTest, ResultTexts)
{
    // The deleter is a plain function pointer, so it has to be passed along with the tables. They
    // are freed when the test ends, after the last pattern that uses them.
    std::unique_ptr<const unsigned char, void (*)(const unsigned char*)> greek(MakeGreekPcreTables(),
                                                                               FreePcreTables);
    // rc counts the whole match plus its groups, so two groups give 3. In "xaay" the match of "a+"
    // begins at offset 1 and ends before offset 3. Ten groups and the whole match need eleven
    // places; PCRE answers 0 when the room is too small, and -1 when nothing matches.
    struct Case {
        const char* subject;
        const char* pattern;
        const char* status;
    } cases[] = {
        {"xaay", "a+", "rc=1 x=1 e=3 s=aa"},
        {"xaay", "a*", "rc=1"},      // the empty match at 0
        {"xyz", "a", "rc=-1"},
        {"abcdefghij", "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", "rc=0"}, // room for 9 groups only
        {"ab12", "([a-z]+)([0-9]+)", "rc=3 x=0 e=4 s=ab12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        const cREGEXTEST result = RunRegexTest(c.subject, c.pattern, greek.get());
        EXPECT_TRUE(result.Compiled);
        EXPECT_EQ(result.Status, c.status);
    }
    // Greek letters of any case, with the Greek tables.
    const cREGEXTEST greek_case = RunRegexTest(G("ΤΙΜΟΛΟΓΙΟ αρ. 5"), G("(?i)τιμολόγιο|τιμολογιο"), greek.get());
    // The nine letters end at offset 9, so G delivers one byte for each letter; in UTF-8 the end
    // would be 18. The pattern's second alternative has no accent, so it needs only the case
    // folding of the tables to fit the capitals.
    EXPECT_EQ(greek_case.Status, "rc=1 x=0 e=9 s=" + G("ΤΙΜΟΛΟΓΙΟ"));

    const cREGEXTEST broken = RunRegexTest("xaay", "(", greek.get());
    EXPECT_FALSE(broken.Compiled);
    EXPECT_EQ(broken.Status, "");
    // rfind with position 0 tests for a prefix. What follows the colon is PCRE's own wording, so
    // it is not compared. Offset 1 is the end of the pattern "(", where the closing bracket is
    // missed.
    EXPECT_EQ(broken.Error.rfind("PCRE compilation failed at expression offset 1: ", 0), 0u) << broken.Error;
}

TEST(NetInfo, PagesFromTheHostAndTheAdapterList)
{
    std::vector<platform::AdapterInfo> list(3);
    list[0].Type = platform::MIB_IF_TYPE_ETHERNET;
    list[0].Description = "Intel Ethernet";
    // The length is given because the first byte is zero: read as a plain C string, the address
    // would be empty.
    list[0].Address = std::string("\x00\x1a\x2b\x3c\x4d\x5e", 6);
    list[1].Type = platform::MIB_IF_TYPE_LOOPBACK;
    list[1].Description = "Loopback adapter";
    // This adapter has the same type as the first one, so the type alone cannot keep it out of the
    // list.
    list[2].Type = platform::MIB_IF_TYPE_ETHERNET;
    list[2].Description = "Virtual bridge";

    // Both leading zeros mean success, of the host query and of the adapter query. The page then
    // carries the one real adapter, its six bytes written as hexadecimal pairs with dashes.
    const cNETINFO info = MakeNetInfo(0, "office-1", {"192.168.1.20", "10.0.0.7"}, cMACADDRESS(0, list));
    EXPECT_EQ(info.HostName, "office-1");
    EXPECT_EQ(info.Addresses, (std::vector<std::string>{"192.168.1.20", "10.0.0.7"}));
    ASSERT_EQ(info.Adapters.size(), 1u);
    EXPECT_EQ(info.Adapters[0].description, "Intel Ethernet");
    EXPECT_EQ(info.Adapters[0].address, "00-1A-2B-3C-4D-5E");
    EXPECT_TRUE(info.Messages.empty());

    // Only virtual and loopback adapters: an empty list, no message.
    const cNETINFO virtual_only = MakeNetInfo(0, "h", {}, cMACADDRESS(0, {list[1], list[2]}));
    EXPECT_TRUE(virtual_only.Adapters.empty());
    EXPECT_TRUE(virtual_only.Messages.empty());

    // A failed host name query still fills the adapters.
    struct Case {
        platform::DWORD error;
        const char* text;
    } cases[] = {{10014, "WSAEFAULT error"},
                 {10036, "A blocking call is in progress"},
                 {10050, "The network subsystem has failed"},
                 {10093, "Socket subsystem not initialized"},
                 {10060, "Unknown socket error 10060"}};
    for (const Case& c : cases) {
        // Both queries fail here, and each leaves its own line, the host's first. 10060 has no
        // text of its own and falls through to the general one with the number.
        const cNETINFO failed = MakeNetInfo(c.error, "", {}, cMACADDRESS(platform::ERROR_NO_DATA, {}));
        EXPECT_EQ(failed.Messages, (std::vector<std::string>{c.text, "Can not get info about NIC"}));
    }
}

// The survey lists a folder after everything below it, and counts only what lies directly in a
// folder, not the totals of its subtree.
TEST_F(ToolsTest, TheScanSurveyListsFoldersAfterTheirSubfoldersAndDeletesNothing)
{
    const std::string parse = scratch_ / "parse";
    const std::string today = TodayFolderName();
    fs::create_directories(parse + "/20240101");          // an earlier day, empty
    fs::create_directories(parse + "/" + today);          // today, empty
    fs::create_directories(parse + "/2024-01-01");        // not a date folder
    fs::create_directories(parse + "/20240102/UnReaD");   // empty "unread"
    fs::create_directories(parse + "/20240102/other");
    Touch(parse + "/20240102/other/a.pdf");
    Touch(parse + "/20240102/b.pdf");
    Touch(parse + "/loose.txt");
    Put("maps\\1", [&](platform::TRegistry& reg) {
        reg.WriteString("Alias", "WITH");
        reg.WriteString("ScanFolder", parse);
    });
    // This entry has no ScanFolder, so it must add no line to the survey.
    Put("maps\\2", [&](platform::TRegistry& reg) { reg.WriteString("Alias", "WITHOUT"); });

    const std::vector<sMAPINFO> list = ScanFolderMap(Env());
    std::vector<std::string> lines;
    // Cutting off the parse path leaves an empty name for the parse folder itself, which is why
    // its expected line starts with a blank.
    for (const sMAPINFO& m : list)
        lines.push_back(m.Folder.substr(parse.size()) + " " + std::to_string(m.Dirs) + " " + std::to_string(m.Files));
    // The last line counts three folders, the two of January and today's, so "2024-01-01" is left
    // out, and one file, loose.txt. 20240102 has two subfolders and b.pdf; a.pdf counts only for
    // "other". "other" comes before "UnReaD", which plain byte order would turn round, since
    // capitals sort first there.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "/20240101 0 0",
                         "/20240102/other 0 1",
                         "/20240102/UnReaD 0 0",
                         "/20240102 2 1",
                         "/" + today + " 0 0",
                         " 3 1",
                     }));
    // Looking deleted nothing.
    EXPECT_TRUE(fs::exists(parse + "/20240101"));
    EXPECT_TRUE(fs::exists(parse + "/20240102/UnReaD"));

    // A parse folder whose date folders have dashes shows itself alone.
    std::vector<sMAPINFO> dashed;
    // Called directly on the dashed folder, the survey still returns an entry for it: the rule
    // about names applies to the folders found below, not to the start.
    GetMapInfo(parse + "/2024-01-01", dashed, true, nullptr);
    ASSERT_EQ(dashed.size(), 1u);
    EXPECT_EQ(dashed[0].Dirs, 0);
}

TEST(ScanSurvey, DeleteRules)
{
    // The counts arrive as text. Either one above zero is enough to refuse, and an empty folder is
    // still refused when its name is the current day's.
    struct Case {
        const char* dirs;
        const char* files;
        const char* folder;
        const char* said;
    } cases[] = {
        {"0", "0", "/p/20240101", ""},
        {"1", "0", "/p/20240101", "Must be empty to delete!"},
        {"0", "2", "/p/unread", "Must be empty to delete!"},
        {"x", "y", "/p/20240101", ""}, // unreadable counts count as 0
        {"0", "0", "/p/20991231", "Can not delete current date folder!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        // The current day is passed in, so the result does not depend on the clock.
        EXPECT_EQ(DeleteRefusal(c.dirs, c.files, c.folder, "20991231"), c.said);
    }
}

TEST(Resync, DateFolderNames)
{
    // "2024-1-1" has eight characters and reads as 2024, -1 and -1: three numbers, but no date,
    // hence Invalid. "2024013" would also read as three numbers (2024, 1, 3), so it is the length
    // that makes it NotDate. Month 13 and 30 February have the right form and fail only as dates.
    struct Case {
        const char* name;
        cDATENAME kind;
    } cases[] = {
        {"20240131", cDATENAME::Valid},   {"2024013", cDATENAME::NotDate}, {"202401311", cDATENAME::NotDate},
        {"abcdefgh", cDATENAME::NotDate}, {"20241301", cDATENAME::Invalid}, {"2024-1-1", cDATENAME::Invalid},
        {"20240230", cDATENAME::Invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::TDateTime date = 0;
        EXPECT_EQ(ReadDateFolderName(c.name, date), c.kind);
    }
}

TEST(Resync, TargetCatalogs)
{
    // The catalogs are filled in step by step, and each check depends on the settings made above
    // it.
    cPDFINDEX source;
    source.PdfDbCatalog = "/cur";
    EXPECT_EQ(TargetCatalog(source, Day(2024, 1, 5)), 0); // no dates: everything is current
    source.PdfDbCatalog1 = "/old";
    source.PdfDbCatalog2 = "/older";
    source.PdfDbCatalog3 = "/oldest";
    source.PdfSaveDate1 = Day(2023, 12, 31, 0.75); // a save date with a time of day
    source.PdfSaveDate2 = Day(2022, 12, 31);
    source.PdfSaveDate3 = Day(2021, 12, 31);
    // Midnight of 1 January 2024 lies after 18:00 on 31 December 2023, so the time of day in the
    // save date does not pull the next day into the old catalog.
    EXPECT_EQ(TargetCatalog(source, Day(2024, 1, 1)), 0);
    EXPECT_EQ(TargetCatalog(source, Day(2023, 12, 31)), 1); // the very day counts as on or before
    // 31 December 2022 is on or before two save dates. The older catalog is tried ahead of the old
    // one and so takes it; trying them the other way round would give 1.
    EXPECT_EQ(TargetCatalog(source, Day(2022, 12, 31)), 2);
    // This day fits all three ranges, and the oldest is asked first.
    EXPECT_EQ(TargetCatalog(source, Day(2021, 6, 1)), 3);
    // A folder of blanks counts as not set.
    source.PdfDbCatalog3 = " ";
    EXPECT_EQ(TargetCatalog(source, Day(2021, 6, 1)), 2); // the next range that holds it and has a folder
    source.PdfDbCatalog = "";
    // The day is after every save date, so only the current catalog could take it, and that has no
    // folder now.
    EXPECT_EQ(TargetCatalog(source, Day(2024, 1, 1)), -1);
}

// Builds three catalogs in a scratch folder and runs the pass on the test's own thread, collecting
// what it logs and shows. The tests change source_ or add files before calling Run.
class ResyncTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        source_.PdfDbCatalog = scratch_ / "cur";
        source_.PdfDbCatalog1 = scratch_ / "old";
        source_.PdfDbCatalog2 = scratch_ / "older";
        source_.PdfSaveDate1 = Day(2023, 12, 31);
        source_.PdfSaveDate2 = Day(2022, 12, 31);
        // The oldest save date is set but its folder is not, so days up to the end of 2021 fall to
        // the older catalog.
        source_.PdfSaveDate3 = Day(2021, 12, 31);
        for (const std::string& c : {source_.PdfDbCatalog, source_.PdfDbCatalog1, source_.PdfDbCatalog2})
            fs::create_directories(c);
    }
    void Run(std::function<void(const std::string&)> on_show = nullptr)
    {
        cSYNCDATAFOLDERS pass(
            source_, [this](const std::string& line) { log_.push_back(line); },
            [this, on_show](const std::string& line) {
                // The line is stored before on_show is called, so a callback that looks at
                // shown_.size() already counts the line it was called for.
                shown_.push_back(line);
                if (on_show)
                    on_show(line);
            },
            stop_);
        pass.Run();
    }
    // Counts whole lines that are equal; the comparison adds 1 or 0.
    int Count(const std::string& line) const
    {
        int n = 0;
        for (const std::string& l : log_)
            n += l == line;
        return n;
    }
    ScratchFolder scratch_;
    cPDFINDEX source_;
    std::atomic<bool> stop_{false};
    std::vector<std::string> log_;
    std::vector<std::string> shown_;
};

// One run sorts files in both directions: 2023 goes from current to old, 2022 from current to
// older, and a day of 2024 comes back from old to current.
TEST_F(ResyncTest, DateFoldersMoveToTheirCatalogAndTheEmptiedOnesGo)
{
    const std::string cur = source_.PdfDbCatalog, old = source_.PdfDbCatalog1, older = source_.PdfDbCatalog2;
    Touch(cur + "/20230615/a.pdf", "A");
    Touch(cur + "/20230615/b.zip", "B");
    Touch(cur + "/20240105/c.pdf");            // belongs here
    Touch(old + "/20240201/d.pdf", "D");       // after the old catalog's date: current
    Touch(older + "/20210601/e.pdf", "E");     // oldest range, no oldest folder: stays in older
    Touch(cur + "/20220101/f.pdf", "F");       // older range
    // Of these five names only the last two read as three numbers, so only they are expected in
    // the log.
    for (const char* name : {"2024013", "202401311", "abcdefgh", "20241301", "2024-1-1"})
        fs::create_directories(cur + "/" + name);
    fs::create_directories(cur + "/20230301/sub"); // only a subfolder

    Run();

    EXPECT_EQ(ReadFileText(old + "/20230615/a.pdf"), "A");
    EXPECT_EQ(ReadFileText(old + "/20230615/b.zip"), "B");
    EXPECT_FALSE(fs::exists(cur + "/20230615"));
    EXPECT_TRUE(fs::exists(cur + "/20240105/c.pdf"));
    EXPECT_EQ(ReadFileText(cur + "/20240201/d.pdf"), "D");
    EXPECT_FALSE(fs::exists(old + "/20240201"));
    EXPECT_EQ(ReadFileText(older + "/20210601/e.pdf"), "E");
    EXPECT_EQ(ReadFileText(older + "/20220101/f.pdf"), "F");
    // Names that are no date are passed over; dates that are none are logged.
    EXPECT_TRUE(fs::exists(cur + "/abcdefgh"));
    // 20 is kSweeps: without a stop all the sweeps run, even when nothing is left to move, and the
    // folder is logged once in each. Changing kSweeps means changing these counts.
    EXPECT_EQ(Count("Time convertion failed for " + cur + "/20241301"), 20);
    EXPECT_EQ(Count("Time convertion failed for " + cur + "/2024-1-1"), 20);
    EXPECT_EQ(Count("Time convertion failed for " + cur + "/abcdefgh"), 0);
    // A date folder of subfolders alone is neither moved nor removed.
    EXPECT_TRUE(fs::exists(cur + "/20230301/sub"));
    // March 2023 belongs to the old catalog, but the folder has no files to move and cannot be
    // removed while "sub" is in it. It stays and is tried again in every sweep.
    EXPECT_EQ(Count("Could not remove path: " + cur + "/20230301"), 20);
    // 20220101 sorts before this folder, yet its move must not come first: moves into the old
    // catalog are shown ahead of those into the older one. 20230301, also earlier by name, has no
    // files and gives no line.
    EXPECT_EQ(shown_.front(), "Send " + cur + "/20230615 -> " + old + "/20230615");
}

TEST_F(ResyncTest, AFileTheTargetHasAlreadyIsNeverReplaced)
{
    const std::string cur = source_.PdfDbCatalog, old = source_.PdfDbCatalog1;
    Touch(cur + "/20230615/same.pdf", "new");
    Touch(cur + "/20230615/other.pdf", "other");
    Touch(old + "/20230615/same.pdf", "kept");
    Run();
    EXPECT_EQ(ReadFileText(old + "/20230615/same.pdf"), "kept");
    EXPECT_EQ(ReadFileText(cur + "/20230615/same.pdf"), "new");
    // One refused file does not hold up the others in its folder.
    EXPECT_EQ(ReadFileText(old + "/20230615/other.pdf"), "other");
    // 183 is the Windows code ERROR_ALREADY_EXISTS. The file stays where it is, so later sweeps
    // meet it again, and the check asks for at least one line instead of an exact number.
    EXPECT_GE(Count("Could not move " + cur + "/20230615/same.pdf into " + old + "/20230615/same.pdf, error 183"), 1);
}

TEST_F(ResyncTest, AStopMidPassMovesNoFurtherFile)
{
    const std::string cur = source_.PdfDbCatalog, old = source_.PdfDbCatalog1;
    Touch(cur + "/20230101/a.pdf");
    Touch(cur + "/20230102/b.pdf");
    Touch(cur + "/20230103/c.pdf");
    // The second folder's line comes: the stop is asked before its files.
    Run([this](const std::string&) {
        // The callback runs inside the pass, on the same thread, so the stop falls exactly between
        // the second folder's line and its first file. This needs the folders to be taken in the
        // order of their names.
        if (shown_.size() == 2)
            stop_ = true;
    });
    EXPECT_TRUE(fs::exists(old + "/20230101/a.pdf"));
    EXPECT_TRUE(fs::exists(cur + "/20230102/b.pdf"));
    EXPECT_FALSE(fs::exists(old + "/20230102/b.pdf"));
    EXPECT_TRUE(fs::exists(cur + "/20230103/c.pdf"));
    // Still two lines: the stop also keeps the third folder and the remaining sweeps from
    // starting.
    EXPECT_EQ(shown_.size(), 2u);
}

TEST_F(ResyncTest, OnlyTheCurrentCatalogMovesNothing)
{
    cPDFINDEX only;
    only.PdfDbCatalog = source_.PdfDbCatalog;
    // The source is replaced before Run, because the pass works on a copy made when it is
    // constructed.
    source_ = only;
    Touch(only.PdfDbCatalog + "/20100101/a.pdf");
    Touch(only.PdfDbCatalog + "/20240101/b.pdf");
    Run();
    // Without save dates both days, 2010 as well as 2024, belong to the current catalog, where
    // they already are. Both names are real dates, so nothing is logged either.
    EXPECT_TRUE(shown_.empty());
    EXPECT_TRUE(log_.empty());
    EXPECT_TRUE(fs::exists(only.PdfDbCatalog + "/20100101/a.pdf"));
}

TEST_F(ResyncTest, TheThreadRunsThePassAndStopsWhenAsked)
{
    Touch(source_.PdfDbCatalog + "/20230101/a.pdf");
    // Atomic because the callback sets it on the worker thread. It is declared outside the block
    // so that it outlives the thread that writes to it.
    std::atomic<bool> finished{false};
    {
        // The end of the block runs the destructor, which waits for the thread, so the files are
        // looked at only when nothing can move them any more.
        TSyncDataFoThread thread(source_, [](const std::string&) {}, [](const std::string&) {},
                                 [&finished] { finished = true; });
        ASSERT_TRUE(WaitUntil([&] { return finished.load(); }, 30000));
    }
    EXPECT_TRUE(fs::exists(source_.PdfDbCatalog1 + "/20230101/a.pdf"));
    EXPECT_FALSE(fs::exists(source_.PdfDbCatalog + "/20230101"));
}

// The clock, the question and the stored value are all lambdas over local variables, so the test
// moves time by changing now and counts in questions how often the check really asked.
TEST(DailyVersionCheck, AsksOnceADayByTheWallClockAcrossRuns)
{
    std::int64_t now = 1'700'000'000;
    // Empty stands for a machine where no moment has been stored yet; the reader then returns
    // false.
    std::optional<std::uint32_t> stored;
    cDAILYVERSIONCHECK::cSTORE store{[&](std::uint32_t& v) {
                                         if (!stored)
                                             return false;
                                         v = *stored;
                                         return true;
                                     },
                                     [&](std::uint32_t v) { stored = v; }};
    std::string latest = "5.1.0.12";
    int questions = 0;
    auto query = [&](std::string& answer) {
        ++questions;
        answer = latest;
        // An empty latest plays the failed question, which is still counted.
        return !latest.empty();
    };
    cDAILYVERSIONCHECK check("5.1.0.12", [&] { return now; }, query, store);

    // The first tick asks at once, also on a machine started a minute ago.
    EXPECT_EQ(check.Tick(), "");
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(*stored, 1'700'000'000u);
    now += 3600;
    check.Tick();
    EXPECT_EQ(questions, 1);
    now += 23 * 3600;
    latest = "5.1.0.13";
    // 3600 and 23 * 3600 seconds make exactly one day since the first question, and a full day is
    // enough to ask again. The answer is now newer than the program's own version, so there is a
    // text.
    EXPECT_EQ(check.Tick(), G("Υπάρχει νεότερη έκδοση: ") + "5.1.0.13");
    EXPECT_EQ(questions, 2);

    // The next run: the value stored two hours ago holds it back until it is
    // a day old.
    now += 2 * 3600;
    // A new object on the same store plays the next run: only the stored moment can hold it back.
    cDAILYVERSIONCHECK next("5.1.0.12", [&] { return now; }, query, store);
    next.Tick();
    EXPECT_EQ(questions, 2);
    // Two hours and this make 86399 seconds, one short of a day; the single second added below
    // makes the question due.
    now += 22 * 3600 - 1;
    next.Tick();
    EXPECT_EQ(questions, 2);
    now += 1;
    next.Tick();
    EXPECT_EQ(questions, 3);

    // A clock set back makes the stored moment lie ahead: ask.
    now -= 10 * 86400;
    cDAILYVERSIONCHECK back("5.1.0.12", [&] { return now; }, query, store);
    back.Tick();
    EXPECT_EQ(questions, 4);

    // A failed question and an older latest version say nothing.
    now += 2 * 86400;
    latest = "";
    EXPECT_EQ(back.Tick(), "");
    now += 2 * 86400;
    // 99 is more than the program's 12, but the parts are compared from the left, and 0 against 1
    // in the second decides that this version is older.
    latest = "5.0.9.99";
    EXPECT_EQ(back.Tick(), "");
    EXPECT_EQ(questions, 6);
}

TEST_F(ToolsTest, CaptureSwitchMakesTheFolderWritesTheValueAndAcceptTcpWritesItsOwn)
{
    Put("", [&](platform::TRegistry& reg) { reg.WriteString("TempAscii", scratch_ / "spool"); });
    const std::string folder = menutools::CaptureFolder(Env());
    EXPECT_EQ(folder, scratch_ / "spool/Capture");
    // The folder has not been made yet. Asking to open it only reports that, and SetCapture is
    // what creates it.
    EXPECT_EQ(menutools::OpenCaptureCatalog(Env()), "Folder does not exist: " + folder);
    EXPECT_EQ(menutools::SetCapture(Env(), true), "");
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(Env().Settings()->Capture);
    EXPECT_TRUE(RegBool("Capture"));
    EXPECT_EQ(menutools::SetCapture(Env(), false), "");
    EXPECT_FALSE(RegBool("Capture"));

    const bool accept = Env().Settings()->AcceptTcp;
    // The opposite of the present value is written, so the check holds whatever the default is.
    EXPECT_EQ(menutools::SetAcceptTcp(Env(), !accept), "");
    EXPECT_EQ(RegBool("AcceptTcp"), !accept);
    EXPECT_EQ(Env().Settings()->AcceptTcp, accept); // the control program's own stays
}

TEST_F(ToolsTest, StartOnLoginWritesAndRemovesTheAutostartEntry)
{
    const EnvVar config("XDG_CONFIG_HOME", (scratch_ / "config").c_str());
    std::string message;
    // No entry is a plain no without a message; the message is filled only when the folder cannot
    // be found, as at the end of this test.
    EXPECT_FALSE(menutools::StartsOnLogin(message));
    EXPECT_EQ(message, "");
    EXPECT_EQ(menutools::SetStartOnLogin(true, "/opt/orvik 5/bin/orvik", "/opt/orvik 5/bin"), "");
    EXPECT_TRUE(menutools::StartsOnLogin(message));
    // The Exec path is in quotes because it contains a space, which would otherwise split it into
    // two arguments. Path takes the whole rest of its line and needs none.
    EXPECT_EQ(ReadFileText(scratch_ / "config/autostart/Tesk Orvik.desktop"),
              "[Desktop Entry]\nType=Application\nName=Tesk Orvik\nComment=Tesk Orvik\n"
              "Exec=\"/opt/orvik 5/bin/orvik\" /start\nPath=/opt/orvik 5/bin\nTerminal=false\n");
    // A program path with characters the entry's quoting protects.
    EXPECT_NE(menutools::AutostartText("/a/$x\"%/orvik", "/a").find("\nExec=\"/a/\\$x\\\"%%/orvik\" /start\n"),
              std::string::npos);
    // Removing needs neither the program nor its folder, so both may be empty.
    EXPECT_EQ(menutools::SetStartOnLogin(false, "", ""), "");
    EXPECT_FALSE(menutools::StartsOnLogin(message));
    EXPECT_FALSE(fs::exists(scratch_ / "config/autostart/Tesk Orvik.desktop"));

    // Both variables have to go: without XDG_CONFIG_HOME the folder would still be found as
    // .config under HOME.
    const EnvVar no_config("XDG_CONFIG_HOME", nullptr);
    const EnvVar no_home("HOME", nullptr);
    EXPECT_FALSE(menutools::StartsOnLogin(message));
    EXPECT_EQ(message, "SHGetFolderPath() failed!");
}

TEST_F(ToolsTest, PostscriptConvertsBesideItsFileAndAPdfIsRefused)
{
    // The file does not exist, so the refusal rests on the name alone, and capitals in the
    // extension count too.
    EXPECT_EQ(menutools::ConvertPostscript(Env(), scratch_ / "in.PDF", false), "Can not open a PDF file!");
    // Only a dot in the file's own name starts an extension. The one in the folder "b.c" must not,
    // or the second path would become "/a/b.pdf".
    EXPECT_EQ(menutools::PdfTargetOf("/a/b.c/file.ps"), "/a/b.c/file.pdf");
    EXPECT_EQ(menutools::PdfTargetOf("/a/b.c/file"), "/a/b.c/file.pdf");
    const std::string ps = scratch_ / "page.ps";
    WriteFileText(ps, "%!PS\n/Helvetica findfont 12 scalefont setfont 72 720 moveto (Orvik) show showpage\n");
    EXPECT_EQ(menutools::ConvertPostscript(Env(), ps, false), "");
    EXPECT_EQ(ReadFileText(scratch_ / "page.pdf").substr(0, 5), "%PDF-");
    EXPECT_EQ(menutools::ConvertPostscript(Env(), scratch_ / "missing.ps", false), "Convertion to PDF failed!");

    std::string text;
    EXPECT_FALSE(menutools::ReadPdfText(scratch_ / "missing.pdf", 7, text));
    EXPECT_TRUE(menutools::ReadPdfText(scratch_ / "page.pdf", 7, text));
    // The word drawn by the PostScript page comes back out of the PDF, so the conversion kept it
    // as text and not as a picture.
    EXPECT_NE(text.find("Orvik"), std::string::npos) << text;
}

TEST(MenuTools, ShellResultsAndUpTimeLines)
{
    // Follows the ShellExecute convention, where a result above 32 is success and gives no text.
    // 31 is still an error, but one without words of its own.
    EXPECT_EQ(menutools::ShellResultText(42), "");
    EXPECT_EQ(menutools::ShellResultText(2), "The specified file was not found.");
    EXPECT_EQ(menutools::ShellResultText(3), "The specified path was not found.");
    EXPECT_EQ(menutools::ShellResultText(31), "Unknown system error 31");
    // 3723 seconds are 1 hour, 2 minutes and 3 seconds, which with two days gives "2.01:02:03".
    // Only the beginning and the end of the line are compared; the start time in between is left
    // open.
    const std::string line = menutools::UpTimeLine("orvikex", 42, 1'700'000'000, 1'700'000'000 + 2 * 86400 + 3723);
    EXPECT_EQ(line.substr(0, 19), "orvikex  pid 42  st");
    EXPECT_EQ(line.substr(line.size() - 13), "up 2.01:02:03");
    const std::vector<std::string> lines = menutools::UpTimes();
    // Other programs' tests may run workers on this machine meanwhile.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0].substr(0, 7), "orvikex");
}
