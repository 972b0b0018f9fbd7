// The live log windows: the rules of the buffer and the pane, the log
// service's answer, and a window that reads the real log service (zlogmsg)
// while a worker's log forwarder writes to it.
#include "control/monitors/subproc.h"
#include "desktop/tests/desktop_testutil.h"
#include "platform/base/stringlist.h"
#include "platform/base/text.h"
#include "platform/proc/process.h"
#include "platform/tests/childlines.h"
#include "support/tests/worker_testutil.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextBlock>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cstdio>

using platform::G;

namespace {

auto* const qt_env = ::testing::AddGlobalTestEnvironment(new desktop_test::DesktopEnvironment("Orvik"));

// What the window says of the log service, in a label of its own; empty
// when it says nothing.
QString ShownNote(const QWidget& form)
{
    // isVisible is false for a hidden label and for one in a window that is not shown, so a text
    // that nobody can see does not count. The text check passes over the window's other label.
    for (const QLabel* label : form.findChildren<QLabel*>())
        if (label->isVisible() && label->text().contains(QStringLiteral("log service")))
            return label->text();
    return {};
}

std::string Numbered(int n)
{
    char text[32];
    std::snprintf(text, sizeof text, "line %04d", n);
    return text;
}

// Copies the deque into a vector, so that it compares with the expected lists.
std::vector<std::string> PaneOf(const cLIVELOG& log)
{
    return std::vector<std::string>(log.Pane.begin(), log.Pane.end());
}

} // namespace

TEST(LiveLog, The1001stLineDropsTheFirstFromBufferAndPane)
{
    cLIVELOG log;
    for (int n = 1; n <= 1000; ++n)
        EXPECT_TRUE(log.AddMemoLine(Numbered(n)));
    // Exactly at the limit nothing is dropped yet.
    EXPECT_EQ(log.Pane.front(), Numbered(1));
    EXPECT_TRUE(log.AddMemoLine(Numbered(1001)));
    EXPECT_EQ(log.Buffer.size(), 1000u);
    EXPECT_EQ(log.Pane.size(), 1000u);
    EXPECT_EQ(log.Buffer.front(), Numbered(2));
    EXPECT_EQ(log.Pane.front(), Numbered(2));
    EXPECT_EQ(log.Pane.back(), Numbered(1001));
}

TEST(LiveLog, PauseFilterAndClear)
{
    struct Step {
        const char* what;
        std::function<void(cLIVELOG&)> act;
        std::vector<std::string> pane;
    };
    // One log goes through all the steps, so each expected pane builds on the steps before it and
    // their order matters.
    cLIVELOG log;
    // Lines that a pause or filter kept from the pane stay in the buffer: "d four" is hidden by
    // the filter "Filter" and comes back with the empty one. In the step after that the text "two"
    // has no effect, as the filter is off.
    const std::vector<Step> steps = {
        {"lines come", [](cLIVELOG& l) { l.AddMemoLine("a Filter one"); l.AddMemoLine("b two"); },
         {"a Filter one", "b two"}},
        {"paused, lines wait", [](cLIVELOG& l) { l.SetPaused(true); l.AddMemoLine("c FILTERED three"); },
         {"a Filter one", "b two"}},
        {"released, they show in order", [](cLIVELOG& l) { l.SetPaused(false); },
         {"a Filter one", "b two", "c FILTERED three"}},
        {"the untouched filter text matches any case", [](cLIVELOG& l) { l.SetFilter(true, "Filter"); },
         {"a Filter one", "c FILTERED three"}},
        {"new lines meet the filter", [](cLIVELOG& l) { l.AddMemoLine("d four"); l.AddMemoLine("e filter"); },
         {"a Filter one", "c FILTERED three", "e filter"}},
        {"an empty filter text filters nothing", [](cLIVELOG& l) { l.SetFilter(true, ""); },
         {"a Filter one", "b two", "c FILTERED three", "d four", "e filter"}},
        {"released, every buffered line shows", [](cLIVELOG& l) { l.SetFilter(false, "two"); },
         {"a Filter one", "b two", "c FILTERED three", "d four", "e filter"}},
        {"clear during a pause empties the buffer too",
         [](cLIVELOG& l) { l.SetPaused(true); l.Clear(); l.AddMemoLine("f new"); l.SetPaused(false); },
         {"f new"}},
        {"closed, lines are ignored", [](cLIVELOG& l) { l.Closed = true; l.AddMemoLine("g late"); }, {"f new"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act(log);
        EXPECT_EQ(PaneOf(log), step.pane);
    }
}

TEST(LiveLog, APauseKeepsOnlyTheLast1000Lines)
{
    cLIVELOG log;
    log.SetPaused(true);
    for (int n = 1; n <= 1500; ++n)
        log.AddMemoLine(Numbered(n));
    EXPECT_TRUE(log.Pane.empty());
    log.SetPaused(false);
    ASSERT_EQ(log.Pane.size(), 1000u);
    EXPECT_EQ(log.Pane.front(), Numbered(501));
}

TEST(LiveLog, ReadsTheServiceAnswer)
{
    // The service sends UTF-8 and the lines come out in 1253, which the Greek case checks.
    struct Case {
        const char* what;
        std::string answer;
        bool more;
        int lastseq;
        std::vector<std::string> lines;
    } cases[] = {
        {"lines", "7\r\none\r\n" + platform::Cp1253ToUtf8(G("δύο")) + "\r\n", true, 7, {"one", G("δύο")}},
        {"only the sequence line", "9\r\n", false, 3, {}},
        {"nothing", "", false, 3, {}},
        {"a first line that is no number", "x1\r\none\r\n", true, 0, {"one"}},
        {"markup stays text", "4\r\n<b>&amp;</b>\r\n", true, 4, {"<b>&amp;</b>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::TStringList answer;
        answer.SetText(c.answer);
        // Starts at 3, so that an answer without lines can be seen to leave it alone, while a
        // first line that is no number sets it to 0.
        int lastseq = 3;
        std::vector<std::string> lines;
        EXPECT_EQ(ReadLogAnswer(answer, lastseq, lines), c.more);
        EXPECT_EQ(lastseq, c.lastseq);
        EXPECT_EQ(lines, c.lines);
    }
    // The caption is cut at its first dot; one without a dot is taken whole.
    EXPECT_EQ(ApplicationNameOf("Orvikex.Exe"), "Orvikex");
    EXPECT_EQ(ApplicationNameOf("orvik"), "orvik");
}

class LiveLogWindow : public WorkerTest {
protected:
    void SetUp() override
    {
        WorkerTest::SetUp();
        // Port 0 lets the system pick a free port, so the number has to be read from the line the
        // service prints.
        ASSERT_EQ(service_.Start({ZLOGMSG_PATH, "--port", "0"}), 0u);
        const std::string line = service_.WaitLine("zlogmsg: listening on 127.0.0.1:");
        ASSERT_NE(line, "") << "zlogmsg did not start";
        // The number follows the last colon. The search runs from the end because the line has an
        // earlier colon after "zlogmsg".
        port_ = std::stoi(line.substr(line.rfind(':') + 1));
    }

    // A worker that logs the lines (its day log and its forwarder) and ends
    // once the service has them.
    void WorkerLogs(const std::vector<std::string>& texts)
    {
        std::string input;
        // The helper reads a date and time before each text, and one line at a time, so each text
        // ends in a line break.
        for (const std::string& text : texts)
            input += "20261201 10:00:00.000 " + text + "\n";
        platform::Process worker;
        platform::ProcessOptions options;
        options.Stdin = platform::StdStream::Pipe;
        // With the port as its second argument the helper starts its forwarder and, after the last
        // line, waits up to 20 seconds for its queue to empty.
        ASSERT_EQ(worker.Start({TestHelperProgram("control_monitors_helper_daylog"), "Orvikex.Exe",
                                std::to_string(port_)},
                               options),
                  0u);
        ASSERT_EQ(worker.WriteStdin(input, 20000), 0u);
        // The end of the input ends the helper's read loop; without it the wait below would run
        // out.
        worker.CloseStdin();
        // 30 seconds leave room for the 20 that the helper may spend on its queue.
        ASSERT_EQ(worker.Wait(30000), platform::WAIT_OBJECT_0);
        ASSERT_EQ(worker.ExitCode(), 0u);
    }

    static bool WaitFor(const std::function<bool()>& condition)
    {
        return WaitUntil([&] {
            // The window's thread hands over lines by queued calls, which run only while events
            // are processed; without this the condition would not come true.
            QApplication::processEvents();
            return condition();
        });
    }

    static std::string LastMemoLine(const TsubprocForm& form)
    {
        // One log line is one block, so the last block is the newest line shown.
        return form.Memo1->document()->lastBlock().text().toStdString();
    }

    ChildLines service_;
    int port_ = 0;
};

TEST_F(LiveLogWindow, ShowsAWorkersLinesKeepingTheLast1000)
{
    // Made without an owner and on the heap, because the window deletes itself on close; alive
    // tells when that has happened.
    auto* form = new TsubprocForm(nullptr, "Orvikex.Exe", port_, nullptr);
    QPointer<TsubprocForm> alive(form);
    form->show();
    EXPECT_EQ(form->windowTitle(), "Orvikex.Exe");

    std::vector<std::string> texts;
    // One line more than the limit, so that the first must drop out.
    for (int n = 1; n <= 1001; ++n)
        texts.push_back(Numbered(n));
    WorkerLogs(texts);
    // Waits for the last line and not for a count, as the size stays at 1000 while lines still
    // come. The test for empty comes first, because back() needs an element.
    ASSERT_TRUE(WaitFor([&] { return !form->Model.Buffer.empty() && form->Model.Buffer.back().find(Numbered(1001)) != std::string::npos; }));
    EXPECT_EQ(form->Model.Buffer.size(), 1000u);
    EXPECT_EQ(form->Memo1->toPlainText().indexOf(QString::fromStdString(Numbered(1))), -1) << "the first line went";
    EXPECT_EQ(form->Memo1->document()->blockCount(), 1000);
    // The widget and the model drop old lines separately; equal first lines show that they keep in
    // step.
    EXPECT_EQ(form->Memo1->document()->firstBlock().text().toStdString(), form->Model.Buffer.front());
    EXPECT_NE(LastMemoLine(*form).find(Numbered(1001)), std::string::npos);
    EXPECT_NE(LastMemoLine(*form).find(" X line"), std::string::npos) << "the worker's own day-log line";
    EXPECT_TRUE(ShownNote(*form).isEmpty()) << "nothing to say while the service answers";

    // Paused: the lines wait, and show when the pause is released.
    form->PauseButton->click();
    WorkerLogs({"paused Alpha", G("paused Βήτα <b>bold</b>")});
    ASSERT_TRUE(WaitFor([&] { return form->Model.Buffer.back().find("paused") != std::string::npos; }));
    EXPECT_NE(LastMemoLine(*form).find(Numbered(1001)), std::string::npos);
    form->PauseButton->click();
    EXPECT_NE(LastMemoLine(*form).find("<b>bold</b>"), std::string::npos) << "shown as text";

    // Filtered by a word in any case.
    form->EditFilter->setText("PAUSED alpha");
    form->FilterButton->click();
    // The other paused line has no "alpha" in it, so one line is left.
    ASSERT_EQ(form->Memo1->document()->blockCount(), 1);
    EXPECT_NE(LastMemoLine(*form).find("paused Alpha"), std::string::npos);
    desktop_test::SavePicture(form, "filtered");
    form->FilterButton->click();
    // The buffer was full before the paused lines came, so they pushed out older ones and it still
    // holds 1000.
    EXPECT_EQ(form->Memo1->document()->blockCount(), 1000);
    desktop_test::SavePicture(form, "lines");

    form->BitBtnClr->click();
    EXPECT_TRUE(form->Model.Buffer.empty());
    EXPECT_EQ(form->Memo1->toPlainText(), "");

    // Closing stops the polling thread and frees the window.
    form->close();
    // The close only posts the deletion, and processEvents does not carry it out here, so the
    // posted event is sent by hand.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

TEST_F(LiveLogWindow, SaysSoInTheWindowWhileNoServiceAnswersAndCloses)
{
    // The port was the service's own until it is ended on the next line, so requests to it now
    // find no one listening.
    const int unused = port_;
    service_.Proc().Terminate(0);
    auto* form = new TsubprocForm(nullptr, "orvik.exe", unused, nullptr);
    QPointer<TsubprocForm> alive(form);
    form->show();
    // The note comes with the first failed request, by a queued call, so it is waited for.
    ASSERT_TRUE(WaitFor([&] { return !ShownNote(*form).isEmpty(); })) << "the empty window says why";
    EXPECT_EQ(ShownNote(*form).toStdString(), "The log service does not answer at port " + std::to_string(unused) +
                                                  ": no lines can be shown until it runs.");
    // The note has its own label and must not appear among the log lines.
    EXPECT_EQ(form->Memo1->toPlainText(), "");
    desktop_test::SavePicture(form, "noservice");
    form->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

TEST_F(LiveLogWindow, GoesWithItsOwnerWhilePolling)
{
    // The window is not closed here, so closeEvent does not run and it is the destructor that has
    // to stop the thread.
    auto owner = std::make_unique<QWidget>();
    auto* form = new TsubprocForm(owner.get(), "Orvikex.Exe", port_, nullptr);
    QPointer<TsubprocForm> alive(form);
    form->show();
    WorkerLogs({"one line"});
    // A line that arrived proves that the thread is polling when the owner goes.
    ASSERT_TRUE(WaitFor([&] { return !form->Model.Buffer.empty(); }));
    owner.reset();
    // The owner deletes its children at once, so no posted event has to be sent first.
    EXPECT_TRUE(alive.isNull());
}
