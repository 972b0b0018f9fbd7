// "File Processing Progress": the folders it lists, what send now and
// delete do to the files, the countdown, and the window over fixture
// folders.
#include "control/monitors/fileprogress.h"
#include "control/monitors/progressfiles.h"
#include "control/monitors/tests/monitor_testutil.h"
#include "support/tests/message_catcher.h"

#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace fs = std::filesystem;

namespace {

// Registered while the statics are initialised, before gtest runs a test; gtest takes ownership of
// the object.
auto* const qt_env = ::testing::AddGlobalTestEnvironment(new desktop_test::DesktopEnvironment("Orvik"));

// Runs one pass on the test's own thread and applies each listing to a fresh model. The flag stays
// false, so nothing cuts the pass short.
std::vector<cPROGRESSROW> PassRows()
{
    cFILEPROGRESS model;
    std::atomic<bool> terminated{false};
    FileProgressPass(*TheEnviron->Settings(), terminated, [&](cFOLDERLISTING listing) { model.ApplyFolder(listing); });
    return model.Rows;
}

// Joins type, number and file name, so that one comparison checks both the rows and their order.
// The time is left out and checked apart.
std::vector<std::string> Names(const std::vector<cPROGRESSROW>& rows)
{
    std::vector<std::string> names;
    for (const cPROGRESSROW& row : rows)
        names.push_back(row.Type + "|" + row.TabIdText + "|" + row.FileName);
    return names;
}

// What happens while the operator reads the question; the answer is OK.
std::function<void()> while_asked;
// Plays the operator: runs while_asked first and only then says OK. An empty while_asked would
// throw here, so a test sets it before it installs this presenter.
int AnswerOkAfterwards(platform::HWND, const std::string&, const std::string&, unsigned)
{
    while_asked();
    return platform::IDOK;
}

} // namespace

class FileProgress : public MonitorTest {};

TEST_F(FileProgress, APassListsSpoolThenDueThenDelayedFilesByDefinitionOrder)
{
    // The numbers are out of order on purpose. The documents come back as given, 7 before 2, while
    // the databases come back by number, 1 before 3.
    Define({7, 2}, {3, 1});
    Put("7/orvik_0000000001.txt");
    Put("7/orvik_0000000001.sc1");  // not a captured job
    Put("7/!orvik_0000000001.tx1"); // a working file waits too
    // A folder whose name fits the pattern for captured jobs must not be listed as a file; the one
    // under delay checks the same there.
    fs::create_directories(Root + "/7/sub.txt");
    Put("2/orvik_0000000002.txt");
    Put("imgin/1/a.dbt");
    Put("imgin/3/b.dbi");
    Put("imgin/3/delay/c.dbt");
    fs::create_directories(Root + "/imgin/3/delay/folder");

    const std::vector<cPROGRESSROW> rows = PassRows();
    // Within folder 7 the working file comes first, as "!" sorts before letters. The delayed file
    // comes after the due files of both databases.
    EXPECT_EQ(Names(rows), (std::vector<std::string>{
                               "Printer|7|!orvik_0000000001.tx1", "Printer|7|orvik_0000000001.txt",
                               "Printer|2|orvik_0000000002.txt", "Database (now)|1|a.dbt",
                               "Database (now)|3|b.dbi", "Database (waiting)|3|c.dbt"}));
    EXPECT_EQ(rows[3].ExecuteAt, "Immediate");
    // The 45 is the DbRetryTimeout that Define sets.
    EXPECT_EQ(rows[5].ExecuteAt, "Every 45 seconds");
    EXPECT_EQ(rows[5].Kind, PROGRESS_DB_WAITING);
    // A missing folder (imgin/1/delay) is silent.
    EXPECT_EQ(LogCount("FindFirstFile"), 0);
}

TEST_F(FileProgress, ExecuteAtIsTheFutureLastWriteTimeUntilSendNowMakesItNow)
{
    Define({5}, {});
    const std::string path = Put("5/orvik_0000000009.txt");
    // Three hours ahead, so that the later check for "now" cannot pass by chance on an untouched
    // file.
    const auto future = fs::file_time_type::clock::now() + std::chrono::hours(3);
    fs::last_write_time(path, future);

    cFILEPROGRESS model;
    model.Rows = PassRows();
    ASSERT_EQ(model.Rows.size(), 1u);
    // The expected text is worked out in local time from the file's own time. The seconds are
    // compared as text, the milliseconds by length alone: 8 characters, a dot and 3 digits make
    // 12.
    const std::time_t t = std::chrono::system_clock::to_time_t(
        std::chrono::file_clock::to_sys(future));
    std::tm local{};
    localtime_r(&t, &local);
    char hhmmss[16];
    std::strftime(hhmmss, sizeof hhmmss, "%H:%M:%S", &local);
    EXPECT_EQ(model.Rows[0].ExecuteAt.substr(0, 8), hhmmss);
    EXPECT_EQ(model.Rows[0].ExecuteAt.size(), 12u) << "hh:mm:ss.mmm";

    EXPECT_TRUE(cFILEPROGRESS::SendNow(*env_->Settings(), model.Chosen({0})).empty());
    // The clock is read after the call, so the new time must lie at or before it, and by less than
    // a minute.
    const auto now = fs::file_time_type::clock::now();
    EXPECT_LE(fs::last_write_time(path), now);
    EXPECT_GT(fs::last_write_time(path), now - std::chrono::minutes(1));
}

TEST_F(FileProgress, SendNowMovesADelayedFileBackAndLeavesADueOneAlone)
{
    Define({}, {4});
    const std::string due = Put("imgin/4/due.dbt", "due");
    // Set back an hour, so that a send now which touched the due file would show in its time.
    const auto old = fs::last_write_time(due) - std::chrono::hours(1);
    fs::last_write_time(due, old);
    Put("imgin/4/delay/late.dbt", "late");

    cFILEPROGRESS model;
    model.Rows = PassRows();
    ASSERT_EQ(Names(model.Rows),
              (std::vector<std::string>{"Database (now)|4|due.dbt", "Database (waiting)|4|late.dbt"}));
    // Both rows are chosen together; the empty result means that neither gave an error.
    EXPECT_TRUE(cFILEPROGRESS::SendNow(*env_->Settings(), model.Chosen({0, 1})).empty());
    EXPECT_EQ(fs::last_write_time(due), old);
    EXPECT_FALSE(fs::exists(Root + "/imgin/4/delay/late.dbt"));
    EXPECT_EQ(ReadFileText(Root + "/imgin/4/late.dbt"), "late");
    // A new pass finds the moved file among the due ones and no waiting row is left.
    EXPECT_EQ(Names(PassRows()), (std::vector<std::string>{"Database (now)|4|due.dbt", "Database (now)|4|late.dbt"}));
}

TEST_F(FileProgress, SendNowOfAFileThatWentSaysWhichAndDeleteTakesEachKindFromItsFolder)
{
    Define({1}, {2});
    const std::string spool = Put("1/orvik_0000000001.txt");
    const std::string now = Put("imgin/2/a.dbt");
    const std::string waiting = Put("imgin/2/delay/b.dbt");
    cFILEPROGRESS model;
    model.Rows = PassRows();
    ASSERT_EQ(model.Rows.size(), 3u);

    // The model still holds the row, so SendNow meets a file that is gone; error 2 is "file not
    // found".
    fs::remove(spool);
    EXPECT_EQ(cFILEPROGRESS::SendNow(*env_->Settings(), model.Chosen({0})),
              std::vector<std::string>{"CreateFile(" + spool + ") error 2"});

    // The file comes back under the same name, so the old row fits it again, and one call deletes
    // a file of each kind: spool, due and waiting.
    WriteFileText(spool, "back");
    cFILEPROGRESS::Delete(*env_->Settings(), model.Chosen({0, 1, 2}));
    EXPECT_FALSE(fs::exists(spool));
    EXPECT_FALSE(fs::exists(now));
    EXPECT_FALSE(fs::exists(waiting));
    EXPECT_TRUE(PassRows().empty());
}

TEST_F(FileProgress, AnUnreadableFolderIsLoggedAndThePassGoesOn)
{
    // Root is not held back by the folder's permissions, so the error under test would not arise.
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every folder";
    Define({1, 2}, {});
    Put("1/orvik_0000000001.txt");
    Put("2/orvik_0000000002.txt");
    fs::permissions(Root + "/1", fs::perms::none);
    const std::vector<cPROGRESSROW> rows = PassRows();
    // The rights come back right after the pass, so that the folder can be read and removed again.
    fs::permissions(Root + "/1", fs::perms::owner_all);
    EXPECT_EQ(Names(rows), std::vector<std::string>{"Printer|2|orvik_0000000002.txt"});
    // Error 5 is "access denied". It is logged once, and the row of folder 2 above shows that the
    // pass went on.
    EXPECT_EQ(LogCount("TFileProgressThread::onTimerExec: FindFirstFile(" + Root + "/1/*.tx*) error 5"), 1);
}

TEST(FileProgressLabel, CountsDownAndThenShowsOnlyTheRecords)
{
    cFILEPROGRESS model;
    model.Rows.resize(2);
    // The label shows the count before lowering it: 2, then 1. At 0 the countdown part is left out
    // and the count stays at 0 instead of going below.
    model.Countdown = 2;
    EXPECT_EQ(model.TickLabel(), "2 records, 2 sec. left for refresh");
    EXPECT_EQ(model.TickLabel(), "2 records, 1 sec. left for refresh");
    EXPECT_EQ(model.TickLabel(), "2 records");
    EXPECT_EQ(model.Countdown, 0);
}

TEST_F(FileProgress, TheWindowFollowsTheFoldersAndAsksBeforeItDeletes)
{
    Define({1}, {2});
    Put("1/orvik_0000000001.txt");
    const std::string due = Put("imgin/2/a.dbt");
    Put("imgin/2/delay/b.dbt");

    TProgressForm form;
    form.show();
    // The rows come from the window's thread and arrive while events are processed, so the list is
    // read after the wait.
    ASSERT_TRUE(WaitPass(form));
    ASSERT_EQ(form.ListView1->topLevelItemCount(), 3);
    // The order is spool, due, waiting. Column 0 holds the type, 3 the time and 4 the file name.
    EXPECT_EQ(form.ListView1->topLevelItem(1)->text(0), "Database (now)");
    EXPECT_EQ(form.ListView1->topLevelItem(1)->text(3), "Immediate");
    EXPECT_EQ(form.ListView1->topLevelItem(2)->text(4), "b.dbt");
    // Called directly, so the test does not wait for a real second to pass.
    form.TimerSecTimer();
    EXPECT_TRUE(form.LabelSec->text().startsWith("3 records, ")) << form.LabelSec->text().toStdString();
    desktop_test::SavePicture(&form, "rows");

    // A new file shows, one that went vanishes, at the next pass.
    Put("1/orvik_0000000003.txt");
    fs::remove(Root + "/imgin/2/delay/b.dbt");
    // The R key asks for a pass at once. One file came and one went, so the count stays 3 and the
    // row at 1 has to show the change.
    QTest::keyClick(form.ListView1, Qt::Key_R);
    ASSERT_TRUE(WaitPass(form));
    ASSERT_EQ(form.ListView1->topLevelItemCount(), 3);
    EXPECT_EQ(form.ListView1->topLevelItem(1)->text(4), "orvik_0000000003.txt");

    {
        MessageCatcher messages;
        // With nothing selected the button gives a message and asks no question.
        form.ListView1->clearSelection();
        form.BitBtnDrop->click();
        EXPECT_EQ(messages.Texts, std::vector<std::string>{"No item selected!"});
    }
    {
        MessageCatcher messages;
        messages.Answer = platform::IDOK;
        // Row 2 is now the due file, since the waiting one went and a second spool file came in
        // before it.
        form.ListView1->topLevelItem(2)->setSelected(true);
        form.ListView1->setFocus();
        QTest::keyClick(form.ListView1, Qt::Key_Delete);
        EXPECT_EQ(messages.Texts, std::vector<std::string>{"Really delete record(s)?"});
        EXPECT_FALSE(fs::exists(due));
    }
    // The list follows the deletion at the next pass, not at the moment the file goes.
    ASSERT_TRUE(WaitPass(form));
    EXPECT_EQ(form.ListView1->topLevelItemCount(), 2);

    // Closed, the window has no thread to list with; its rows stay for the
    // next showing.
    form.close();
    EXPECT_FALSE(form.HasThread());
    // Gives calls still queued at the close a chance to run; they must not change the rows.
    QApplication::processEvents();
    EXPECT_EQ(form.ListView1->topLevelItemCount(), 2);
}

TEST_F(FileProgress, TheCountdownRestartsWithEveryPass)
{
    Define({}, {});
    TProgressForm form;
    form.show();
    ASSERT_TRUE(WaitPass(form));
    // Put to 0, so that the 30 in the label can only come from the restart: 30000 ms of the pass
    // timer make 30 seconds.
    form.Model.Countdown = 0;
    form.Timer1->setInterval(30000);
    // The pass timer's tick, as after the first 30 seconds.
    form.Timer1Tick();
    form.TimerSecTimer();
    EXPECT_EQ(form.LabelSec->text(), "0 records, 30 sec. left for refresh");
}

TEST_F(FileProgress, DeleteTakesTheChosenFileWhenAPassReListsWhileTheQuestionIsOpen)
{
    Define({1}, {});
    Put("1/a.txt");
    Put("1/b.txt");
    Put("1/c.txt");
    TProgressForm form;
    form.show();
    ASSERT_TRUE(WaitPass(form));
    ASSERT_EQ(form.ListView1->topLevelItemCount(), 3);
    // The names are read from the list, so the test does not rest on how the folder was sorted.
    const std::string first = form.ListView1->topLevelItem(0)->text(4).toStdString();
    const std::string chosen = form.ListView1->topLevelItem(1)->text(4).toStdString();
    const std::string last = form.ListView1->topLevelItem(2)->text(4).toStdString();

    // While the question is open the processor takes the first file and the
    // 30-second pass lists the folder anew.
    while_asked = [&] {
        fs::remove(Root + "/1/" + first);
        // After this pass the chosen file has moved from row 1 to row 0 and the last one from 2 to
        // 1. A deletion by the old index would take the last file.
        form.BitBtnReClick();
        ASSERT_TRUE(WaitPass(form));
        ASSERT_EQ(form.ListView1->topLevelItemCount(), 2);
    };
    platform::App().Presenter = AnswerOkAfterwards;
    form.ListView1->topLevelItem(1)->setSelected(true);
    form.BitBtnDrop->click();
    // The application object outlives the test, so the presenter is taken out again for the tests
    // that follow.
    platform::App().Presenter = nullptr;

    EXPECT_FALSE(fs::exists(Root + "/1/" + chosen));
    EXPECT_TRUE(fs::exists(Root + "/1/" + last)) << "a file that was not chosen was deleted";
    form.close();
}
