// The main window as the operator meets it, offscreen, on a scratch root:
// its boxes over a real worker, the "Start/ Stop EXEs" dialog, the service's
// marks on the File menu, the printing switch, the hooks other windows use,
// the idle close; and its picture.
#include "control/app/mainform.h"

#include "control/widgets/msgform.h"
#include "control/workers/programstate.h"
#include "control/workers/startstop.h"
#include "control/workers/stopexe.h"
#include "desktop/application.h"
#include "desktop/qtext.h"
#include "desktop/tests/desktop_testutil.h"
#include "platform/base/time.h"
#include "platform/ipc/named_mutex.h"
#include "platform/ipc/presence.h"
#include "platform/proc/process.h"
#include "platform/registry/registry.h"
#include "support/environ/environ.h"
#include "support/environ/msgbox.h"
#include "support/environ/workerprograms.h"
#include "support/tests/message_catcher.h"
#include "support/tests/program_fixture.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QWindow>
#include <QtTest/QTest>

#include <csignal>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Registered while statics are initialised, since gtest wants its environments before the tests
// run. gtest owns the object and deletes it.
auto* const desktop_env =
    ::testing::AddGlobalTestEnvironment(new desktop_test::DesktopEnvironment("Tesk Orvik"));

// The tick count that Tick hands out. Once a test installs Tick as the hook, it moves time by
// adding to this value instead of waiting.
platform::DWORD g_tick = 0;
platform::DWORD Tick()
{
    return g_tick;
}

// Gives each test a new window over its own scratch root, with canned systemctl answers and real
// worker programs. A test that needs other options changes options_, calls Make again and only
// then Open, because the window takes its options when it is constructed.
class MainWindow : public ProgramTest {
protected:
    MainWindow()
        : path_("PATH", (std::string(CONTROL_STANDINS) + ":" + std::getenv("PATH")).c_str()),
          fixture_("ORVIK_TEST_SYSTEMCTL", (scratch_ / "fixture").c_str())
    {
    }
    void SetUp() override
    {
        ProgramTest::SetUp();
        fs::create_directories(scratch_ / "fixture");
        // The default state of every test: the service is loaded and active and printing is on. A
        // test that needs something else overwrites it before Open or before the action that reads
        // it.
        Systemctl("LoadState=loaded\nActiveState=active\n");
        ImportWorkerSettings("\"Printing\"=dword:00000001\r\n");
        options_.Folder = fs::path(ProgramFile("orvikreg")).parent_path().string();
        // A restart asked for by the window would run this idle helper, not a second control
        // program.
        options_.ProgramPath = TestHelperProgram("control_app_helper_idle");
        Make();
    }
    void Make()
    {
        // Assigning replaces the window that SetUp made, so anything set on the old one is lost.
        // The elevation check reads elevated_ at each call, which lets a test change the rights
        // while the window is open.
        form_ = std::make_unique<TMainForm>(options_);
        form_->ElevationCheck = [this] { return elevated_; };
    }
    void TearDown() override
    {
        // The window goes first because it uses the environment to its end. The tick hook is taken
        // out so that the next test sees real time, and TheEnviron is cleared before env_ so that
        // the global is not left pointing at a destroyed object.
        form_.reset();
        EndRunningWorkers();
        platform::SetTickCountHook(nullptr);
        TheEnviron = nullptr;
        env_.reset();
        ProgramTest::TearDown();
    }

    void Systemctl(const std::string& show) { WriteFileText(scratch_ / "fixture/show", show); }

    // Made and shown, its first-show checks done.
    void Open()
    {
        // The sleep passed in does nothing, so waits made through it cost the test no time.
        ASSERT_TRUE(form_->FormCreate(env_, [](platform::DWORD) {}));
        form_->show();
        // Timer1 starts only after the first-show checks, so its being active marks their end.
        // qWaitFor keeps the event loop running meanwhile, which those checks need in order to
        // happen.
        ASSERT_TRUE(QTest::qWaitFor([&] { return form_->Timer1->isActive(); }, 10000));
    }
    // Polls now and shows the boxes' texts.
    std::string Boxes()
    {
        // The click polls once and does not wait for a worker to come or go. The texts are joined
        // in worker index order, so index 3 alone gives "Not found;Not found;Not found;EXE;".
        QTest::mouseClick(form_->BitBtnRefr, Qt::LeftButton);
        std::string text;
        for (QLineEdit* box : {form_->EditLis, form_->EditPrx, form_->EditDB, form_->EditCpy})
            text += desktop::QTo1253(box->text()) + ";";
        return text;
    }
    bool WaitWorker(int index)
    {
        // A worker counts as up only when its global mutex has an owner and that same process has
        // a window marked with the worker's name. Looking for the window by pid keeps another
        // process's window from passing for it.
        return WaitUntil([&] {
            platform::DWORD pid = 0;
            platform::GetNamedMutexOwner(std::string("Global\\") + WorkerPrograms[index].FileName, pid);
            return pid != 0 && platform::FindWindowByPropOfProcess(WorkerPrograms[index].FileName, pid);
        });
    }

    EnvVar path_, fixture_;
    cCONTROLOPTIONS options_;
    MessageCatcher boxes_;
    bool elevated_ = true;
    // Declared before form_, so that destruction in reverse order also takes the window before the
    // environment it uses.
    std::unique_ptr<cENVIRON> env_;
    std::unique_ptr<TMainForm> form_;
};

} // namespace

TEST_F(MainWindow, ShowsWhoRunsAndWhatAndItsPicture)
{
    Open();
    EXPECT_EQ(form_->windowTitle(), "Orvik");
    EXPECT_EQ(desktop::QTo1253(form_->LabelUname->text()), "User: " + env_->UserName);
    EXPECT_EQ(form_->LabelSuper->text(), "Elevated: Yes");
    EXPECT_EQ(desktop::QTo1253(form_->LabelVers->text()), "Version: " + env_->Version);
    EXPECT_TRUE(form_->LabelOS->text().startsWith("O/S: "));
    EXPECT_EQ(form_->LabelPrn->text(), " Now printing");
    EXPECT_EQ(form_->LabelPrn->palette().color(QPalette::Window), QColor(0, 128, 0));
    EXPECT_TRUE(boxes_.Texts.empty()) << boxes_.Texts.front();

    // The flags stand in worker index order, the same order as WorkerPrograms and the four boxes.
    // The model is called directly here; the dialog has its own test.
    const bool listener[4] = {true, false, false, false};
    form_->Model().StartStop(true, listener);
    // Boxes polls a single time, so the worker must be fully up before it is asked.
    ASSERT_TRUE(WaitWorker(0)) << DayLog();
    EXPECT_EQ(Boxes(), "EXE;Not found;Not found;Not found;");
    EXPECT_EQ(form_->EditLis->styleSheet(), "QLineEdit { background: rgb(0, 0, 160); color: white; }");
    EXPECT_EQ(form_->EditDB->styleSheet(), "QLineEdit { background: rgb(255, 0, 0); color: white; }");
    EXPECT_TRUE(form_->CountdownPanel->text().endsWith(" sec"));

    // This window's commands are there; those of windows not built yet are
    // shown disabled.
    for (cmd id : {cmd::ServiceInfo, cmd::StartService, cmd::StopService, cmd::QuickRestart, cmd::StartStopExes,
                   cmd::StopPdfProcessing, cmd::Exit, cmd::RestartAsAdministrator, cmd::ServiceInstall,
                   cmd::ServiceUninstall, cmd::DbLoadBranchid})
        EXPECT_TRUE(form_->Action(id)->isEnabled()) << MenuItemOf(id).Caption;
    for (cmd id : {cmd::Preferences, cmd::DbQuery, cmd::About, cmd::OpenSource, cmd::ShowServiceConsoles,
                   cmd::AutoRefresh, cmd::LastVersion})
        EXPECT_FALSE(form_->Action(id)->isEnabled()) << MenuItemOf(id).Caption;
    // The mark and the enabled state are separate: AutoRefresh is checked although the loop above
    // found it disabled.
    EXPECT_TRUE(form_->Action(cmd::AutoRefresh)->isChecked());
    EXPECT_TRUE(form_->Action(cmd::AcceptTcp)->isChecked());
    EXPECT_EQ(form_->menuBar()->actions().size(), 7);

    desktop_test::SavePicture(form_.get(), "main");
    auto* file = qobject_cast<QMenu*>(form_->Action(cmd::Exit)->parent());
    ASSERT_NE(file, nullptr);
    // popup returns at once, where exec would block until the menu closed, so the test can go on
    // to take the picture.
    file->popup(form_->mapToGlobal(QPoint(0, 20)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return file->isVisible(); }));
    desktop_test::SavePicture(file, "filemenu");
    file->hide();
}

TEST_F(MainWindow, TheFirstChecksWaitUntilTheWindowSystemHasPlacedTheWindow)
{
    // Open cannot be used here, because it waits for Timer1, and this test must look at the time
    // before that timer starts.
    ASSERT_TRUE(form_->FormCreate(env_, [](platform::DWORD) {}));
    // Shown, but not on the screen yet (as before the window manager has
    // placed it): the first checks, which may show boxes over the window,
    // wait for it, a second at the most.
    form_->setAttribute(Qt::WA_DontShowOnScreen);
    form_->show();
    // Long enough for the checks to run if nothing held them back, yet well inside the second
    // after which they run anyway.
    QTest::qWait(300);
    ASSERT_FALSE(form_->windowHandle() && form_->windowHandle()->isExposed());
    EXPECT_FALSE(form_->Timer1->isActive()) << "the first checks ran before the window was placed";
    EXPECT_TRUE(QTest::qWaitFor([&] { return form_->Timer1->isActive(); }, 10000)) << "and never wait for ever";
}

TEST_F(MainWindow, TheStateBoxesNeverHoldTheCaret)
{
    Open();
    form_->activateWindow();
    form_->EditPrx->setFocus();
    // Focus may be handed on to the refresh button through the event loop, hence the wait instead
    // of a direct check.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form_->BitBtnRefr->hasFocus(); }, 3000));
}

TEST_F(MainWindow, StartStopExesStartsAndStopsTheCheckedWorkers)
{
    Open();
    bool pictured = false;
    // The handler must be set before the action is triggered: the dialog is modal, so trigger
    // returns only after the handler has closed it.
    desktop_test::OnNextModal([&](QWidget* dialog) {
        auto* stop_exe = dynamic_cast<TFormStopExe*>(dialog);
        ASSERT_NE(stop_exe, nullptr);
        ASSERT_EQ(stop_exe->StartCheckBoxes.size(), 4u);
        for (QCheckBox* box : stop_exe->StartCheckBoxes)
            EXPECT_FALSE(box->isChecked());
        QTest::mouseClick(stop_exe->CheckBoxAll, Qt::LeftButton);
        for (QCheckBox* box : stop_exe->StartCheckBoxes)
            EXPECT_TRUE(box->isChecked());
        // The second click on the "all" box clears the four marks again, so that only index 3, set
        // next, is started.
        QTest::mouseClick(stop_exe->CheckBoxAll, Qt::LeftButton);
        stop_exe->StartCheckBoxes[3]->setChecked(true);
        desktop_test::SavePicture(stop_exe, "dialog");
        pictured = true;
        QTest::mouseClick(stop_exe->ButtonStart, Qt::LeftButton);
    });
    form_->Action(cmd::StartStopExes)->trigger();
    // An ASSERT inside the handler leaves only the handler. This flag shows that it got past its
    // checks and as far as pressing Start.
    EXPECT_TRUE(pictured);
    ASSERT_TRUE(WaitWorker(3)) << DayLog();
    EXPECT_EQ(Boxes(), "Not found;Not found;Not found;EXE;");

    // The marks show what runs; closing the dialog any other way does
    // nothing.
    desktop_test::OnNextModal([&](QWidget* dialog) {
        auto* stop_exe = dynamic_cast<TFormStopExe*>(dialog);
        EXPECT_TRUE(stop_exe->StartCheckBoxes[3]->isChecked());
        QTest::keyClick(stop_exe, Qt::Key_Escape);
    });
    form_->Action(cmd::StartStopExes)->trigger();
    EXPECT_EQ(Boxes(), "Not found;Not found;Not found;EXE;");

    desktop_test::OnNextModal([&](QWidget* dialog) {
        // No box is touched: the dialog opens with the running worker, index 3, already marked, so
        // Stop applies to that one.
        QTest::mouseClick(dynamic_cast<TFormStopExe*>(dialog)->ButtonStop, Qt::LeftButton);
    });
    form_->Action(cmd::StartStopExes)->trigger();
    // The worker needs time to end, so the poll is repeated until its box changes.
    EXPECT_TRUE(WaitUntil([&] { return Boxes() == "Not found;Not found;Not found;Not found;"; }));
}

TEST_F(MainWindow, StartStopExesMarksWhatRunsNotTheLastChoice)
{
    Open();
    // The listener is started from the dialog ...
    desktop_test::OnNextModal([&](QWidget* dialog) {
        auto* stop_exe = dynamic_cast<TFormStopExe*>(dialog);
        stop_exe->StartCheckBoxes[0]->setChecked(true);
        QTest::mouseClick(stop_exe->ButtonStart, Qt::LeftButton);
    });
    form_->Action(cmd::StartStopExes)->trigger();
    ASSERT_TRUE(WaitWorker(0)) << DayLog();
    // ... then closed, and the database processor started, elsewhere.
    ASSERT_TRUE(CloseWorker(WorkerPrograms[0]));
    const bool db[4] = {false, false, true, false};
    form_->Model().StartStop(true, db);
    ASSERT_TRUE(WaitWorker(2)) << DayLog();
    // The dialog takes its marks from the last poll, so the test goes on only once a poll has seen
    // the listener gone and index 2 running.
    ASSERT_TRUE(WaitUntil([&] { return Boxes() == "Not found;Not found;EXE;Not found;"; }));

    std::vector<bool> marks;
    desktop_test::OnNextModal([&](QWidget* dialog) {
        for (QCheckBox* box : dynamic_cast<TFormStopExe*>(dialog)->StartCheckBoxes)
            marks.push_back(box->isChecked());
        desktop_test::SavePicture(dialog, "marks");
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    form_->Action(cmd::StartStopExes)->trigger();
    // Had the dialog kept its last choice, index 0 would be marked; what runs now is index 2
    // alone.
    EXPECT_EQ(marks, (std::vector<bool>{false, false, true, false}));
}

TEST_F(MainWindow, SlashStartOpensTheStartStopDialogASecondAfterTheWindowShows)
{
    options_.Start = true;
    Make();
    bool opened = false;
    // Set before Open, since a timer opens this dialog and it may come up while Open is still
    // waiting.
    desktop_test::OnNextModal([&](QWidget* dialog) {
        auto* stop_exe = dynamic_cast<TFormStopExe*>(dialog);
        ASSERT_NE(stop_exe, nullptr);
        for (QCheckBox* box : stop_exe->StartCheckBoxes)
            EXPECT_FALSE(box->isChecked());
        opened = true;
        QTest::keyClick(stop_exe, Qt::Key_Escape);
    });
    Open();
    EXPECT_TRUE(QTest::qWaitFor([&] { return opened; }, 10000));
    // The timer must have stopped after its one use, or the dialog would open again and again.
    EXPECT_FALSE(form_->TimerAus->isActive());
}

TEST_F(MainWindow, TheGhostscriptWarningCanBeSwitchedOffForGood)
{
    // The command's file name is not "gs", so the warning is due whether or not such a file
    // exists.
    ImportRegistry("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Tesk Marlov\\Orvik]\r\n"
                   "\"ps2pdf_cmd\"=\"/opt/gs/gswin32c.exe\"\r\n");
    bool shown = false;
    desktop_test::OnNextModal([&](QWidget* dialog) {
        auto* message = dynamic_cast<TMsgForm*>(dialog);
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->Memo1->toPlainText(), "Ghostscript executable not (correctly) defined!");
        desktop_test::SavePicture(message, "warning");
        // The box is ticked before OK, because OK ends the dialog and with it the chance to
        // choose.
        QTest::mouseClick(message->CheckBox1, Qt::LeftButton);
        QTest::mouseClick(message->ButtonOK, Qt::LeftButton);
        shown = true;
    });
    Open();
    EXPECT_TRUE(shown);
    // The root key is not set here, so the per-user key is read; the machine settings need
    // SetRootKey, as in the printing test.
    platform::TRegistry user;
    ASSERT_TRUE(user.OpenKeyReadOnly("\\Software\\Tesk Marlov\\Orvik"));
    EXPECT_FALSE(user.ReadBool("ShowMessageForGS"));
}

TEST_F(MainWindow, TheFileMenuFollowsTheServiceAndTellsItsConfiguration)
{
    Open();
    auto* file = qobject_cast<QMenu*>(form_->Action(cmd::Exit)->parent());
    ASSERT_NE(file, nullptr);
    Systemctl("LoadState=loaded\nActiveState=active\n");
    // Emitting the signal refreshes the service's marks just as opening the menu would, without a
    // popup on the screen.
    emit file->aboutToShow();
    EXPECT_TRUE(form_->Action(cmd::StartService)->isChecked());
    EXPECT_FALSE(form_->Action(cmd::StopService)->isChecked());
    // While the service runs, or is still starting as in the next case, it manages the workers, so
    // starting and stopping them by hand is disabled.
    EXPECT_FALSE(form_->Action(cmd::StartStopExes)->isEnabled());
    Systemctl("LoadState=loaded\nActiveState=activating\n");
    emit file->aboutToShow();
    EXPECT_FALSE(form_->Action(cmd::StartStopExes)->isEnabled());
    Systemctl("LoadState=loaded\nActiveState=inactive\n");
    emit file->aboutToShow();
    EXPECT_FALSE(form_->Action(cmd::StartService)->isChecked());
    EXPECT_TRUE(form_->Action(cmd::StopService)->isChecked());
    EXPECT_TRUE(form_->Action(cmd::StartStopExes)->isEnabled());

    Systemctl("LoadState=not-found\n");
    boxes_.Texts.clear();
    form_->Action(cmd::ServiceInfo)->trigger();
    EXPECT_EQ(boxes_.Texts, std::vector<std::string>{"Service does not exist!"});

    // Start service: systemctl runs, and the next tick polls.
    WriteFileText(scratch_ / "fixture/start.exit", "5");
    boxes_.Texts.clear();
    form_->Action(cmd::StartService)->trigger();
    // The answer may come after trigger has returned, so the box is awaited with the event loop
    // running.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !boxes_.Texts.empty(); }, 10000));
    EXPECT_EQ(boxes_.Texts, std::vector<std::string>{"Service does not exist!"});
    EXPECT_EQ(form_->Model().Poll.LastPollTick, 0u);
}

TEST_F(MainWindow, WithoutAServiceManagerTheServiceItemsSayWhoRunsTheWorkersAndStoppingOneIsToldBack)
{
    // The service program and stand-ins of the workers in the program's
    // folder, run by hand as on a machine without systemd.
    const std::string folder = scratch_ / "bin";
    fs::create_directories(folder);
    fs::copy_file(ProgramFile("orviksv"), folder + "/orviksv");
    for (const cWORKERPROGRAM& program : WorkerPrograms)
        fs::copy_file(TestHelperProgram("service_helper_standin"), folder + "/" + program.Binary);
    // Folder is where the window looks for the workers and the service program, so it must name
    // the copies before Make builds the window.
    options_.Folder = folder;
    Make();
    const std::string no_systemd = "System has not been booted with systemd as init system (PID 1). Can't operate.\n";
    // These answers are written before Open because the first-show checks already ask about the
    // service.
    Systemctl(no_systemd);
    WriteFileText(scratch_ / "fixture/show.exit", "1");
    WriteFileText(scratch_ / "fixture/stop.exit", "1");
    WriteFileText(scratch_ / "fixture/stop.out", no_systemd);
    Open();
    platform::Process service;
    platform::ProcessOptions quiet;
    quiet.Stdout = platform::StdStream::Null;
    quiet.Stderr = platform::StdStream::Null;
    ASSERT_EQ(service.Start({folder + "/orviksv"}, quiet), 0u);
    // All four workers must be up before the questions below, so that the service has finished
    // starting them and the answers do not depend on timing.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(WaitWorker(i)) << WorkerPrograms[i].FileName;
    const std::string pid = std::to_string(service.Pid());

    boxes_.Texts.clear();
    form_->Action(cmd::ServiceInfo)->trigger();
    ASSERT_EQ(boxes_.Texts.size(), 1u);
    EXPECT_EQ(boxes_.Texts[0], "No service manager (systemd) runs on this machine. The workers are run by the "
                               "service program " + folder + "/orviksv (pid " + pid +
                                   "), started without a service manager.\r\nTo stop it and the workers, end it: "
                                   "kill " + pid);
    boxes_.Texts.clear();
    form_->Action(cmd::StopService)->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes_.Texts.empty(); }, 10000));
    EXPECT_NE(boxes_.Texts[0].find("(pid " + pid + ")"), std::string::npos) << boxes_.Texts[0];
    EXPECT_EQ(boxes_.Texts[0].find("Failed to start"), std::string::npos) << "stopping never speaks of starting";

    // "Start/ Stop EXEs", Stop: the worker the service started is back at
    // once, and the operator is told so.
    boxes_.Texts.clear();
    desktop_test::OnNextModal([&](QWidget* dialog) {
        auto* stop_exe = dynamic_cast<TFormStopExe*>(dialog);
        // All four workers run and so come up marked. Each box is set explicitly, which leaves
        // index 1 as the only one to stop.
        for (std::size_t i = 0; i < stop_exe->StartCheckBoxes.size(); ++i)
            stop_exe->StartCheckBoxes[i]->setChecked(i == 1);
        QTest::mouseClick(stop_exe->ButtonStop, Qt::LeftButton);
    });
    form_->Action(cmd::StartStopExes)->trigger();
    ASSERT_EQ(boxes_.Texts.size(), 1u);
    EXPECT_EQ(boxes_.Texts[0], "Orvikex.Exe closed. The service program orviksv (pid " + pid +
                                   ") that started it starts it again within 3 seconds: stop the service to keep "
                                   "it stopped.");
    // The service is ended before TearDown ends the workers; while it lived, it would start them
    // again.
    service.Terminate(5000);
}

TEST_F(MainWindow, ThePrintingSwitchAsksToRestartUnlessElevated)
{
    Open();
    // Changed after Open on purpose: the rights are asked for at the click. The answer No keeps
    // the program from restarting, and the flag must stay as it was.
    elevated_ = false;
    boxes_.Answer = platform::IDNO;
    QTest::mouseClick(form_->ButtonPrinting, Qt::LeftButton);
    EXPECT_EQ(boxes_.Texts,
              std::vector<std::string>{"Elevated rigths are required! Restart as Administrator in order to proceed?"});
    EXPECT_EQ(form_->LabelPrn->text(), " Now printing");

    elevated_ = true;
    boxes_.Texts.clear();
    QTest::mouseClick(form_->ButtonPrinting, Qt::LeftButton);
    EXPECT_TRUE(boxes_.Texts.empty());
    EXPECT_EQ(form_->LabelPrn->text(), " Stopped printing");
    EXPECT_EQ(form_->LabelPrn->palette().color(QPalette::Window), QColor(255, 0, 0));
    platform::TRegistry reg;
    reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Tesk Marlov\\Orvik"));
    // SetUp stored 1 and the button writes the inverse, so the machine settings must now hold
    // false.
    EXPECT_FALSE(reg.ReadBool("Printing"));
    desktop_test::SavePicture(form_.get(), "stopped");
}

TEST_F(MainWindow, OtherWindowsHookIntoTheirItemsAndTheLiveLogWindows)
{
    {
        platform::TRegistry user;
        ASSERT_TRUE(user.OpenKey("\\Software\\Tesk Marlov\\Orvik", true));
        // Written before Open, which reads it in the first-show checks. The blank part after the
        // last ";" gives no entry, so the indexes are 0 and 2.
        user.WriteString("ServiceConsole", "0;2;");
    }
    std::vector<std::string> opened;
    std::vector<std::unique_ptr<QWidget>> windows;
    // Each mark is a mutex held for as long as its log window is open. Keeping them here makes the
    // windows count as open until the test lets one go.
    std::vector<std::unique_ptr<platform::NamedMutex>> marks;
    form_->SetSubprocWindowFactory([&](int, const std::string& caption, std::unique_ptr<platform::NamedMutex> mark) {
        opened.push_back(caption);
        marks.push_back(std::move(mark));
        windows.push_back(std::make_unique<QWidget>());
        return windows.back().get();
    });
    int preferences = 0;
    EXPECT_FALSE(form_->Action(cmd::Preferences)->isEnabled());
    form_->SetCommand(cmd::Preferences, [&] { ++preferences; });
    EXPECT_TRUE(form_->Action(cmd::Preferences)->isEnabled());
    Open();
    EXPECT_EQ(opened, (std::vector<std::string>{"Orviklis.Exe", "Orvikdb.Exe"}));
    // The second window is index 2, so its place is 2 x 200 and 2 x 150.
    EXPECT_EQ(windows[1]->pos(), QPoint(400, 300));

    // Opening an index again shows no second window.
    form_->Action(cmd::ShowServiceConsoles)->trigger();
    // 0 and 2 are still marked as open, so showing all of them adds only 1 and 3.
    EXPECT_EQ(opened, (std::vector<std::string>{"Orviklis.Exe", "Orvikdb.Exe", "Orvikex.Exe", "Orvikcpy.Exe"}));
    form_->Action(cmd::UiLogWatch)->trigger();
    EXPECT_EQ(opened.back(), "orvik.exe");
    // Index 100 takes slot 4, which gives 4 x 200 and 4 x 150.
    EXPECT_EQ(windows.back()->pos(), QPoint(800, 600));
    form_->OpenSubprocWindow(100);
    // The count stays at 5 because the mark of index 100 is still held; once it is released, the
    // next call opens a sixth.
    EXPECT_EQ(opened.size(), 5u);
    marks.back().reset(); // that window closed
    form_->OpenSubprocWindow(100);
    EXPECT_EQ(opened.size(), 6u);

    form_->Action(cmd::Preferences)->trigger();
    EXPECT_EQ(preferences, 1);
    EXPECT_NE(form_->SharedForms().Msg, nullptr);
    EXPECT_NE(form_->SharedForms().TextOut, nullptr);
}

TEST_F(MainWindow, IdleForTenMinutesCloseUnlessAnEditorHoldsUnsavedWork)
{
    // Installed before Open, so that the idle clock starts from the test's tick and not from the
    // real one.
    platform::SetTickCountHook(Tick);
    // This is 4096 ms before the wrap, so the first step of 300000 ends at 295904. The elapsed
    // time is still right because unsigned subtraction wraps as well.
    g_tick = 0xFFFFF000u; // the count crosses the tick's wrap
    Open();
    // The real timer is stopped so that only the explicit calls below count as ticks.
    form_->Timer1->stop();
    form_->Timer1Timer();
    bool unsaved = true;
    form_->AddIdleCloseGuard([&] { return !unsaved; });
    g_tick += 300000;
    form_->Timer1Timer();
    EXPECT_EQ(form_->CountdownPanel->text(), "300 sec");
    // The move restarts the idle time at the present tick. Without it the next step would bring
    // the total to 899 seconds, past the limit of 600, instead of leaving 1.
    QTest::mouseMove(form_->EditLis); // the operator is back
    g_tick += 599000;
    form_->Timer1Timer();
    EXPECT_EQ(form_->CountdownPanel->text(), "1 sec");
    // Now 600001 ms have passed, just over the limit. The guard still refuses, so the window stays
    // open and the countdown rests at 0.
    g_tick += 1001;
    form_->Timer1Timer();
    EXPECT_TRUE(form_->isVisible());
    EXPECT_EQ(form_->CountdownPanel->text(), "0 sec");
    unsaved = false;
    // The guards are asked again at the next tick, so the window closes as soon as the unsaved
    // work is gone.
    g_tick += 1000;
    form_->Timer1Timer();
    EXPECT_FALSE(form_->isVisible());
}
