// The log analyzer over day logs written by the programs' own day-log
// writer (the daylog helper takes each program's name): the catalog tree,
// the line parts, the type list, the filter, the purge, the chart and the
// time count, and the window.
#include "control/monitors/logchart.h"
#include "control/monitors/logform.h"
#include "control/monitors/loganalyzer.h"
#include "control/monitors/tests/monitor_testutil.h"
#include "platform/proc/process.h"
#include "platform/tests/systemtime.h"
#include "support/environ/logtexts.h"
#include "support/tests/message_catcher.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cstdio>

namespace fs = std::filesystem;

namespace {

// The variable exists for its initialiser: it registers the environment while statics are set up,
// and registration has to come before RUN_ALL_TESTS. GoogleTest takes ownership of the object, so
// nothing here deletes it.
auto* const qt_env = ::testing::AddGlobalTestEnvironment(new desktop_test::DesktopEnvironment("Orvik"));

// What one program writes: "yyyymmdd hh:mm:ss.mmm text" lines through the
// day-log writer of the program named, into folder.
void WriteAs(const std::string& program, const std::string& folder, const std::string& lines)
{
    // ASSERT_* leaves only the function it stands in, which is also why this one returns void.
    // After a failure here the calling test goes on, and its later checks then fail on a log that
    // is missing or short.
    platform::Process writer;
    platform::ProcessOptions options;
    options.Stdin = platform::StdStream::Pipe;
    // The target folder travels in the child's environment, while the program name is its one
    // argument. The test's own log folder is not touched by this.
    options.Environment = {{"TESKLOGD", folder}};
    ASSERT_EQ(writer.Start({TestHelperProgram("control_monitors_helper_daylog"), program}, options), 0u);
    ASSERT_EQ(writer.WriteStdin(lines, 20000), 0u);
    // Closing the pipe gives the child its end of input. A child that reads to the end would
    // otherwise keep running until the Wait below gives up.
    writer.CloseStdin();
    ASSERT_EQ(writer.Wait(20000), platform::WAIT_OBJECT_0);
    ASSERT_EQ(writer.ExitCode(), 0u);
}

// The shared constant is itself the printf format, so it has to keep exactly two integer
// conversions, number first and bytes second. snprintf cuts the text at 63 characters.
std::string Stored(int number, int bytes = 100)
{
    char text[64];
    std::snprintf(text, sizeof text, kLogJobStored, number, bytes);
    return text;
}

// The number is padded to ten digits, so Batch(7) names a file whose number part is 0000000007.
// Number and path have to match those of Printed, because the time count joins the two lines by
// document number.
std::string Batch(int number)
{
    char name[32];
    std::snprintf(name, sizeof name, "%010d", number);
    return std::string(kLogBatchLead) + " for /srv/spool/1/" + kSpoolFileLead + name + ".txt";
}

// The copy number is the last character of the extension: Printed(1, 2) ends in "0000000001.tx2".
// That is where the time count finds which copy was printed.
std::string Printed(int number, int copy)
{
    char name[32];
    std::snprintf(name, sizeof name, "%010d", number);
    return std::string(kLogPrintedLead) + " /srv/spool/1/" + kWorkingFileLead + name + ".tx" + std::to_string(copy);
}

// Each line gives one element, even one with no readable time, so a position in the list is also
// the index that the filter tests expect back.
std::deque<cLOGINFO> Parse(const std::vector<std::string>& lines)
{
    std::deque<cLOGINFO> parsed;
    for (const std::string& line : lines)
        parsed.emplace_back(line);
    return parsed;
}

} // namespace

TEST(LogLine, TakesTimeTypeAndMessageApart)
{
    // Blanks before the time and between time and type are skipped, but after the type just one
    // blank is taken off: "X  two" gives the message " two". The line end goes and a blank before
    // it stays. The time is not checked for its form, as "12:00" passes unchanged, and missing
    // parts come back empty.
    struct Case {
        const char* line;
        const char* time;
        const char* type;
        const char* message;
    } cases[] = {
        {"12:00:01.002 X Finished printing a", "12:00:01.002", "X", "Finished printing a"},
        {"12:00:01.002 X  two  blanks kept \r\n", "12:00:01.002", "X", " two  blanks kept "},
        {"12:00:01.002 X", "12:00:01.002", "X", ""},
        {"12:00:01.002 X ", "12:00:01.002", "X", ""},
        {"  12:00:01.002   L text", "12:00:01.002", "L", "text"},
        {"12:00:01.002", "12:00:01.002", "", ""},
        {"", "", "", ""},
        {"12:00 XY long type", "12:00", "XY", "long type"},
    };
    for (const Case& c : cases) {
        // Names the failing table row in the output, since all rows share the same EXPECT lines.
        SCOPED_TRACE(c.line);
        const cLOGINFO info(c.line);
        EXPECT_EQ(info.TimeText, c.time);
        EXPECT_EQ(info.TypeText, c.type);
        EXPECT_EQ(info.MessageText, c.message);
    }
}

TEST(LogFilter, KeepsTypesAndWordsAsAsked)
{
    const std::deque<cLOGINFO> lines = Parse({
        "10:00:00.000 X an Error here",    // 0
        "10:00:01.000 L a WARNING there",  // 1
        "10:00:02.000 D nothing",          // 2
        "10:00:03.000 XY error, long type", // 3
        "10:00:04.000 x lower-case error", // 4
    });
    struct Case {
        const char* what;
        const char* letters;
        const char* filter;
        bool include;
        std::vector<int> want;
    } cases[] = {
        {"all types, no words", "XLD", "", true, {0, 1, 2, 4}},
        {"no type ticked", "", "", true, {}},
        {"one type", "L", "", true, {1}},
        {"words included", "XLD", "error;warning", true, {0, 1, 4}},
        {"words excluded", "XLD", "error;warning", false, {2}},
        {"an empty word is no word", "XLD", "error;", true, {0, 4}},
        {"only empty words: no filter", "XLD", ";", false, {0, 1, 2, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The result is a list of indexes into lines. With ";" the words are all empty and
        // excluding drops nothing; if an empty word matched, it would match every line and the
        // result would be empty.
        EXPECT_EQ(FilterLines(lines, c.letters, c.filter, c.include), c.want);
    }
}

TEST(LogTypes, LabelsByFirstLetter)
{
    EXPECT_EQ(TypeLabelOf("D"), "D Database process");
    EXPECT_EQ(TypeLabelOf("F"), "F Orvik UI");
    EXPECT_EQ(TypeLabelOf("L"), "L tcp/ip Listener");
    EXPECT_EQ(TypeLabelOf("X"), "X Execution process");
    // A letter without a description is its own label. The load test below meets the same fallback
    // for lines of type C.
    EXPECT_EQ(TypeLabelOf("C"), "C");
    EXPECT_EQ(TypeLabelOf(""), "");
}

// Each test builds its model on the folder that WriteAs fills, so writer and analyzer meet only
// through the files on disk.
class LogAnalyzer : public EnvironTest {
protected:
    std::string Official() const { return env_->DataDir; }
    // The fixture's days lie in the past: today's log holds only what the
    // test's own environments said at their start.
    void DropTodaysLog(std::string folder = "") const
    {
        // An empty argument stands for the official folder; tests with further log folders pass
        // each one in turn.
        if (folder.empty())
            folder = Official();
        const platform::SYSTEMTIME now = platform::GetLocalTime();
        char name[32];
        std::snprintf(name, sizeof name, "/%04d%02d%02d.log", now.wYear, now.wMonth, now.wDay);
        // fs::remove just returns false when the file does not exist, so the call also fits a
        // folder where nothing was logged today.
        fs::remove(folder + name);
    }
};

TEST_F(LogAnalyzer, TheTreeShowsCatalogsWithCountsAndSizes)
{
    WriteAs("Orviklis.Exe", Official(), "20261201 10:00:00.000 first\n20261201 10:00:01.000 second\n");
    WriteAs("Orvikex.Exe", Official(), "20261130 09:00:00.000 earlier day\n");
    // A log in a subfolder of the official catalog must not show up, while machine2 in the
    // external catalog below must. The two kinds of catalog are listed by different rules.
    fs::create_directories(Official() + "/sub");
    WriteFileText(Official() + "/sub/20261101.log", "hidden\r\n");
    WriteFileText(Official() + "/notes.txt", "not a log");

    const std::string external = scratch_ / "external";
    fs::create_directories(external + "/machine2");
    WriteAs("Orvikdb.Exe", external + "/machine2", "20261128 08:00:00.000 a\n");
    WriteAs("Orvikdb.Exe", external + "/machine2", "20261129 08:00:00.000 b\n");
    // A fixed length of 812 bytes lets the caption be checked as a literal further down, without
    // asking the file system.
    WriteFileText(external + "/20261127.log", std::string(812, 'x'));
    // This has to follow the last WriteAs and come before the tree is read, or an extra day would
    // upset the counts of children.
    DropTodaysLog();
    DropTodaysLog(external + "/machine2");

    cLOGANALYZER model(Official());
    EXPECT_EQ(model.LoadCatalogList(), "");
    EXPECT_EQ(model.AddCatalog(external), "");
    // Adding the same catalog twice is no error: the empty return text is the same as for the
    // first time, and only the count below shows that nothing was added.
    EXPECT_EQ(model.AddCatalog(external), "");
    // The official folder is not part of this list, so one entry here becomes two roots in the
    // tree.
    EXPECT_EQ(model.Catalogs.Count(), 1) << "the same catalog is kept once";

    // The sizes are read from disk because the writer decides how a line is laid out, and the test
    // should not depend on that layout.
    const auto size = [](const std::string& path) { return std::to_string(fs::file_size(path)); };
    const std::vector<cCATALOGNODE> tree = model.Tree();
    ASSERT_EQ(tree.size(), 2u);
    EXPECT_EQ(tree[0].Caption, "Orvik (official)");
    std::string captions;
    for (const cCATALOGNODE& node : tree[0].Children)
        captions += node.Caption + "; ";
    ASSERT_EQ(tree[0].Children.size(), 2u) << "no subfolders of the official catalog, no other files: " << captions;
    // Days of the official catalog run from old to new and show the bare size. Inside an external
    // subfolder the order is reversed and the size is followed by "bytes".
    EXPECT_EQ(tree[0].Children[0].Caption, "20261130.log (" + size(Official() + "/20261130.log") + ")");
    EXPECT_EQ(tree[0].Children[1].Caption, "20261201.log (" + size(Official() + "/20261201.log") + ")");
    EXPECT_EQ(tree[1].Caption, external);
    ASSERT_EQ(tree[1].Children.size(), 2u);
    // In an external catalog the subfolder comes before the files that lie directly in it.
    EXPECT_EQ(tree[1].Children[0].Caption, "machine2");
    EXPECT_EQ(tree[1].Children[0].Icon, ICON_SUBFOLDER);
    ASSERT_EQ(tree[1].Children[0].Children.size(), 2u);
    EXPECT_EQ(tree[1].Children[0].Children[0].Caption,
              "20261129.log (" + size(external + "/machine2/20261129.log") + " bytes)")
        << "newest first";
    EXPECT_EQ(tree[1].Children[1].Caption, "20261127.log (812)");
    EXPECT_EQ(tree[1].Children[1].Icon, ICON_LOGFILE);

    // Root index, subfolder and caption lead back to a path, with an empty subfolder for a file
    // directly below the root. The size in brackets is cut off, so "20261129.log (25 bytes)" finds
    // 20261129.log.
    EXPECT_EQ(model.FileOfNode(0, "", tree[0].Children[1].Caption), Official() + "/20261201.log");
    EXPECT_EQ(model.FileOfNode(1, "machine2", "20261129.log (25 bytes)"), external + "/machine2/20261129.log");

    // The list is kept for the next start.
    cLOGANALYZER again(Official());
    // Nothing in this test asks for a save, so the list must have been stored by the calls already
    // made on the first model.
    EXPECT_EQ(again.LoadCatalogList(), "");
    EXPECT_EQ(again.Catalogs.Items(), std::vector<std::string>{external});
}

TEST_F(LogAnalyzer, LoadingListsTheTypesAndFilters)
{
    // Four separate runs add to one day file. The listener writes twice, so that four lines have
    // to give only three types.
    WriteAs("Orviklis.Exe", Official(), "20261201 10:00:00.000 listener Error\n");
    WriteAs("Orvikex.Exe", Official(), "20261201 10:00:01.000 processor warning\n");
    WriteAs("Orvikcpy.Exe", Official(), "20261201 10:00:02.000 mover\n");
    WriteAs("Orviklis.Exe", Official(), "20261201 10:00:03.000 listener again\n");
    cLOGANALYZER model(Official());
    EXPECT_FALSE(model.Load(Official() + "/19990101.log"));
    ASSERT_TRUE(model.Load(Official() + "/20261201.log"));
    ASSERT_EQ(model.Lines.size(), 4u);
    EXPECT_EQ(model.Lines[1].TimeText, "10:00:01.000");
    EXPECT_EQ(model.Lines[1].TypeText, "X");
    EXPECT_EQ(model.Lines[1].MessageText, "processor warning");
    // Types are listed in the order they first appear: L from the first line, X from the second, C
    // from the third. The fourth line adds none.
    ASSERT_EQ(model.Types.size(), 3u);
    EXPECT_EQ(model.Types[0].Label, "L tcp/ip Listener");
    EXPECT_EQ(model.Types[2].Label, "C");
    EXPECT_EQ(model.CheckedTypesText(), "L X C");

    model.Filter("error;WARNING", true);
    // Visible holds indexes into Lines, not copies of them. Words match in any case: "error" finds
    // "listener Error" at 0 and "WARNING" finds "processor warning" at 1.
    EXPECT_EQ(model.Visible, (std::vector<int>{0, 1}));
    model.Filter("error;WARNING", false);
    EXPECT_EQ(model.Visible, (std::vector<int>{2, 3}));
    model.Types[0].Checked = false;
    model.Filter("", true);
    EXPECT_EQ(model.Visible, (std::vector<int>{1, 2}));
    EXPECT_EQ(model.CheckedTypesText(), "X C");
}

TEST_F(LogAnalyzer, PurgeStaysInTheLogFolderAndTheListedCatalogs)
{
    const std::string parent = fs::path(Official()).parent_path().string();
    const std::string external = scratch_ / "external";
    const std::string unlisted = parent + "/unlisted";
    // All five places get the same pair of files, so a difference in the outcome can come only
    // from where the folder lies.
    for (const std::string& folder : {Official(), external, external + "/sub", unlisted, parent}) {
        fs::create_directories(folder);
        WriteFileText(folder + "/20261101.log", "old");
        WriteFileText(folder + "/20261103.log", "new");
    }
    WriteFileText(Official() + "/notes.log", "not a day log");
    // File times have a clock of their own whose epoch may differ from system_clock, so the age is
    // counted back from that clock's now.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 30);
    for (const std::string& folder : {Official(), external, external + "/sub", unlisted, parent}) {
        // Both files were written just now, so only this sets them apart: 30 days old against a
        // cut of 10 days.
        fs::last_write_time(folder + "/20261101.log", old);
    }
    WriteFileText(parent + "/other.log", "old other");
    fs::last_write_time(parent + "/other.log", old);

    cLOGANALYZER model(Official());
    ASSERT_EQ(model.AddCatalog(external), "");
    // The day 10 days ago, inclusive.
    const auto cut = std::chrono::system_clock::now() - std::chrono::hours(24 * 10);
    const std::time_t t = std::chrono::system_clock::to_time_t(cut);
    std::tm local{};
    localtime_r(&t, &local);
    // std::tm counts years from 1900 and months from 0, so 126 and 10 become 2026 and 11.
    // localtime_r gives the day in local time.
    model.Purge(MakeSystemTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday));

    // Subfolders of a listed catalog are purged as well, although only the catalog itself was
    // added.
    for (const std::string& folder : {Official(), external, external + "/sub"}) {
        SCOPED_TRACE(folder);
        EXPECT_FALSE(fs::exists(folder + "/20261101.log"));
        EXPECT_TRUE(fs::exists(folder + "/20261103.log"));
    }
    EXPECT_TRUE(fs::exists(Official() + "/notes.log"));
    for (const std::string& folder : {unlisted, parent}) {
        SCOPED_TRACE(folder);
        EXPECT_TRUE(fs::exists(folder + "/20261101.log")) << "never outside the catalogs";
    }
    EXPECT_TRUE(fs::exists(parent + "/other.log"));
}

TEST(RequestChart, CountsPerIntervalAndDistinctDocuments)
{
    // The counted lines are 1, 3, 5, 7 and 9 of this list: five requests, but only four different
    // documents, because document 3 is stored twice.
    const std::deque<cLOGINFO> lines = Parse({
        "00:05:00.000 L " + Stored(1),
        "00:06:00.000 X " + Batch(1), // announced by the listener: not again
        "00:35:00.000 X " + Batch(2),
        "00:36:00.000 X " + Batch(2), // the same document
        "01:10:00.000 l " + Stored(3), // type letters in any case
        "01:11:00.000 L Completed nothing",
        "01:12:00.000 L " + Stored(3), // the listener's lines always count
        "01:13:00.000 X something else",
        "bad L " + Stored(4),          // an unreadable time counts at 00:00
    });
    struct Case {
        int buckets;
        std::map<int, int> want;
    } cases[] = {
        {24, {{0, 3}, {1, 2}}},
        {48, {{0, 2}, {1, 1}, {2, 2}}},
        {144, {{0, 2}, {3, 1}, {7, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buckets);
        cCHART chart;
        // The return value counts different documents, here 1 to 4, while the map counts requests,
        // so the two need not add up to the same number.
        EXPECT_EQ(chart.Compute(lines, c.buckets), 4);
        EXPECT_EQ(chart.BucketCounts, c.want);
    }
    cCHART empty;
    EXPECT_EQ(empty.Compute(Parse({"10:00:00.000 X nothing"}), 24), 0);
    // Intervals without requests have no entry in the map, so a log without any gives an empty map
    // and not 24 zeros.
    EXPECT_TRUE(empty.BucketCounts.empty());
}

TEST(RequestChart, TheSpecGivenEdgeIntervals)
{
    const std::deque<cLOGINFO> lines =
        Parse({"00:05:00.000 L " + Stored(1), "00:35:00.000 L " + Stored(2), "01:10:00.000 L " + Stored(3)});
    cCHART chart;
    // The same chart object is computed three times in a row, so this also checks that Compute
    // starts afresh and does not add to earlier counts.
    chart.Compute(lines, 24);
    EXPECT_EQ(chart.BucketCounts, (std::map<int, int>{{0, 2}, {1, 1}}));
    chart.Compute(lines, 48);
    EXPECT_EQ(chart.BucketCounts, (std::map<int, int>{{0, 1}, {1, 1}, {2, 1}}));
    chart.Compute(lines, 144);
    EXPECT_EQ(chart.BucketCounts, (std::map<int, int>{{0, 1}, {3, 1}, {7, 1}}));
}

TEST(RequestChart, DrawsBarsOnlyWhenArmedAndWide)
{
    cCHART chart;
    chart.Compute(Parse({"10:05:00.000 L " + Stored(1), "10:06:00.000 L " + Stored(2)}), 24);
    const QColor green(Qt::green);
    // Looks for the exact colour, so the bars have to be filled in plain Qt::green; a shaded or
    // blended bar would not be found.
    const auto has_green = [&](const QImage& image) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) == green)
                    return true;
        return false;
    };
    QImage picture(480, 240, QImage::Format_RGB32);
    picture.fill(Qt::white);
    // The first Draw on a disarmed chart leaves the picture alone and arms the chart again, so it
    // takes the second Draw to show bars.
    chart.IsArmed = false;
    chart.Draw(picture);
    EXPECT_TRUE(chart.IsArmed);
    EXPECT_EQ(picture.pixelColor(0, 0), QColor(Qt::white)) << "a disarmed chart only re-arms";
    chart.Draw(picture);
    EXPECT_TRUE(has_green(picture));
    EXPECT_TRUE(picture.save(QString::fromStdString(TestOutFolder() + "/RequestChart.per_hour.png")));

    // 144 intervals on a narrow picture: no room for bars.
    chart.Compute(Parse({"10:05:00.000 L " + Stored(1)}), 144);
    // 300 pixels shared by 144 intervals leave about 2 for each, against 20 in the picture above.
    QImage narrow(300, 200, QImage::Format_RGB32);
    chart.Draw(narrow);
    EXPECT_FALSE(has_green(narrow));
}

TEST(TimeCount, PairsArrivalWithPrintedCopies)
{
    // The start is the listener's line where there is one: document 1 starts at 10:00:00.000
    // although its batch line comes a second later. Document 2 has no such line and starts with
    // its batch line.
    const std::deque<cLOGINFO> lines = Parse({
        "10:00:00.000 L " + Stored(1),
        "10:00:01.000 X " + Batch(1),
        "10:00:02.345 X " + Printed(1, 1),
        "10:00:05.000 X " + Printed(1, 2),
        "10:00:06.500 X " + Printed(1, 2), // a later copy 2 replaces the time
        "11:00:00.000 X " + Batch(2),      // no listener line
        "11:00:10.250 X " + Printed(2, 1),
        "11:00:11.000 X " + Printed(2, 3), // no third column
        "12:00:00.000 X " + Printed(9, 1), // unknown number
        "23:59:59.000 L " + Stored(3),
        "00:00:01.500 X " + Printed(3, 1), // after midnight
    });
    const std::map<int, cTIMEX> table = PairTimes(lines);
    // Documents 1, 2 and 3. Number 9 was printed without any arrival line and gets no entry.
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table.at(1).StartText, "10:00:00.000");
    EXPECT_EQ(ElapsedText(table.at(1), 1), "2.345 sec");
    EXPECT_EQ(ElapsedText(table.at(1), 2), "6.500 sec");
    EXPECT_EQ(table.at(2).StartText, "11:00:00.000");
    EXPECT_EQ(ElapsedText(table.at(2), 1), "10.250 sec");
    EXPECT_EQ(ElapsedText(table.at(2), 2), "") << "never printed";
    // From 23:59:59.000 to 00:00:01.500 the plain difference is 1.5 - 86399 = -86397.5 seconds;
    // adding a day of 86400 gives 2.5.
    EXPECT_EQ(ElapsedText(table.at(3), 1), "2.500 sec") << "across midnight";
    EXPECT_DOUBLE_EQ(SecondsOf("01:02:03.004"), 3723.004);
    // An unreadable time counts as zero seconds, in line with the chart, which puts such a line at
    // 00:00.
    EXPECT_DOUBLE_EQ(SecondsOf("junk"), 0);
}

class LogWindow : public LogAnalyzer {};

TEST_F(LogWindow, OpensALogFromTheTreeAndFilters)
{
    // The listener's run is written first, so the file holds its four lines before the processor's
    // five, whatever their times. Row numbers below follow that file order.
    WriteAs("Orviklis.Exe", Official(),
            "20261201 00:05:00.000 " + Stored(1) + "\n20261201 00:35:00.000 " + Stored(2) + "\n" +
                "20261201 09:10:00.000 " + Stored(3) + "\n20261201 09:20:00.000 listener Error\n");
    WriteAs("Orvikex.Exe", Official(),
            "20261201 09:10:01.000 " + Batch(3) + "\n20261201 09:10:03.500 " + Printed(3, 1) + "\n" +
                "20261201 11:40:00.000 " + Batch(4) + "\n20261201 11:40:04.000 " + Printed(4, 1) + "\n" +
                "20261201 11:41:00.000 processor warning\n");

    DropTodaysLog();
    // The form keeps a pointer to this dialog. Declared first, the dialog is destroyed last and
    // outlives the form.
    TPurgeForm purge;
    TLogForm form(nullptr, &purge);
    form.resize(700, 420);
    form.show();
    ASSERT_EQ(form.TreeView1->topLevelItemCount(), 1);
    QTreeWidgetItem* root = form.TreeView1->topLevelItem(0);
    ASSERT_EQ(root->childCount(), 1);
    desktop_test::SavePicture(&form, "logbook");

    // A catalog node does nothing.
    form.TreeView1->setCurrentItem(root);
    form.TreeView1DblClick();
    EXPECT_EQ(form.Model.OpenPath, "");

    // Leftovers from an earlier log: opening a file has to clear the filter text and tick the box
    // again, as checked below.
    form.EditFilter->setText("old");
    form.CheckBoxInc->setChecked(false);
    form.TreeView1->setCurrentItem(root->child(0));
    form.TreeView1DblClick();
    EXPECT_EQ(form.Model.OpenPath, Official() + "/20261201.log");
    EXPECT_EQ(form.PageControl1->currentIndex(), 1);
    EXPECT_EQ(form.EditFilter->text(), "");
    EXPECT_TRUE(form.CheckBoxInc->isChecked());
    // Documents 1, 2 and 3 count through the listener's lines. Document 4 has none and counts
    // through its batch line at 11:40, which is the entry for hour 11.
    EXPECT_EQ(form.StatusBar1->currentMessage(), "4 total requests");
    EXPECT_EQ(form.Chart->BucketCounts, (std::map<int, int>{{0, 2}, {9, 1}, {11, 1}}));
    // Lets waiting events, paints among them, run before the picture is taken.
    QApplication::processEvents();
    desktop_test::SavePicture(&form, "chart");

    form.RadioButton2->click();
    EXPECT_EQ(form.Chart->BucketCount, 48);
    // With half hours, 09:10 is minute 550 and falls into 18, and 11:40 is minute 700 and falls
    // into 23.
    EXPECT_EQ(form.Chart->BucketCounts, (std::map<int, int>{{0, 1}, {1, 1}, {18, 1}, {23, 1}}));
    form.RadioButton3->click();
    EXPECT_EQ(form.Chart->BucketCount, 144);
    QApplication::processEvents();
    desktop_test::SavePicture(&form, "chart_10min");

    form.PageControl1->setCurrentIndex(2);
    EXPECT_EQ(form.ListView1->model()->rowCount(), 9);
    EXPECT_EQ(form.EditLogTypes->text(), "L X");
    form.EditFilter->setText("error;WARNING");
    // The details page shows the new words after this refresh; setting the text alone is not
    // relied on.
    form.BitBtnRefreshClick();
    ASSERT_EQ(form.ListView1->model()->rowCount(), 2);
    EXPECT_EQ(form.ListView1->model()->index(0, 2).data().toString(), "listener Error");
    EXPECT_EQ(form.ListView1->model()->index(1, 1).data().toString(), "X");
    // The first click on the field opens the list of types. The second closes it and writes the
    // remaining ticks back into the field.
    QTest::mouseClick(form.EditLogTypes, Qt::LeftButton);
    ASSERT_TRUE(form.LogTypesBox->isVisible());
    ASSERT_EQ(form.LogTypesBox->count(), 2);
    desktop_test::SavePicture(&form, "details");
    // Item 0 is L. Without it "listener Error" drops out and only the processor's warning still
    // passes both filters.
    form.LogTypesBox->item(0)->setCheckState(Qt::Unchecked);
    QTest::mouseClick(form.EditLogTypes, Qt::LeftButton);
    EXPECT_FALSE(form.LogTypesBox->isVisible());
    EXPECT_EQ(form.EditLogTypes->text(), "X");
    form.BitBtnRefreshClick();
    EXPECT_EQ(form.ListView1->model()->rowCount(), 1);

    form.PageControl1->setCurrentIndex(3);
    // Documents 1 and 2 were stored but not printed, and they still have a row.
    ASSERT_EQ(form.ListView2->topLevelItemCount(), 4);
    QTreeWidgetItem* third = form.ListView2->topLevelItem(2);
    // The start is the listener's 09:10:00.000, not the batch line a second later, so printing at
    // 09:10:03.500 gives 3.500 sec. No second copy was printed, so the last column is empty.
    EXPECT_EQ(third->text(0), "09:10:00.000");
    EXPECT_EQ(third->text(1), "3");
    EXPECT_EQ(third->text(2), "3.500 sec");
    EXPECT_EQ(third->text(3), "");
    desktop_test::SavePicture(&form, "timecount");

    {
        MessageCatcher messages;
        // For a missing file the model's Load just returns false; the window has to tell the
        // operator.
        form.LoadLogFile(Official() + "/19990101.log");
        EXPECT_EQ(messages.Texts.front(), "Could not open log file!");
    }
}

TEST_F(LogWindow, ThePurgeDialogOpensOnYesterday)
{
    TPurgeForm purge;
    TLogForm form(nullptr, &purge);
    form.show();
    // The handler has to be set up before the click, because the click opens a modal dialog and
    // returns only once that is closed.
    desktop_test::OnNextModal([&](QWidget* dialog) {
        EXPECT_EQ(purge.DateTimePicker1->date(), QDate::currentDate().addDays(-1));
        desktop_test::SavePicture(dialog, "purge");
        // Rejecting ends the dialog without a purge, and with it the call that is waiting below.
        purge.reject();
    });
    form.BitBtnPurgeClick();
}
