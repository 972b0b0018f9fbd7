/*
 * Builds the main window and turns clicks, timer ticks and menu commands into calls on the model,
 * whose results it then paints. The constructor makes widgets, menus and stopped timers;
 * FormCreate must succeed next, since it creates the settings and the model; the first show event
 * then leads to FormShow, which runs the startup checks and starts the one-second timer. Menu
 * commands go through a table of handlers that this window and other areas fill, and hooks let
 * those areas join in at fixed points. Service commands and the elevated restart are polled by
 * timers, so the window need not block.
 */
#include "control/app/mainform.h"

#include "control/app/singleinstance.h"
#include "control/widgets/infotext.h"
#include "control/widgets/messageignore.h"
#include "control/widgets/msgform.h"
#include "control/widgets/mvresize.h"
#include "control/widgets/textout.h"
#include "control/workers/startstop.h"
#include "control/workers/stopexe.h"
#include "desktop/msgboxqt.h"
#include "desktop/qtext.h"
#include "platform/base/text.h"
#include "platform/gfx/graphics.h"
#include "platform/proc/sysinfo.h"
#include "support/environ/environ.h"
#include "support/environ/msgbox.h"
#include "support/environ/profiler.h"
#include "support/environ/updcheck.h"
#include "support/net/macaddress.h"
#include "support/text/regex.h"

#include <QApplication>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <clocale>
#include <cstdlib>

namespace {

constexpr unsigned kReport = platform::MB_ICONWARNING | platform::MB_TOPMOST;

// Unset, empty and "0" count as no; any other value, "00" included, counts as yes. FormShow asks
// this before it opens a dialog that would wait for an answer.
bool Unattended()
{
    const char* value = std::getenv("ORVIK_UNATTENDED");
    return value && *value && std::string(value) != "0";
}

// Text from the model is in code page 1253 and must pass through here before a widget shows it.
QString Q(const std::string& text)
{
    return desktop::QFrom1253(text);
}

} // namespace

// Arguments are upper-cased before the comparison, so "/Restart" matches. Unknown arguments are
// ignored and a repeated switch changes nothing. The loop starts at 1 to skip the program's own
// name.
cCONTROLOPTIONS ParseControlOptions(int argc, char** argv)
{
    cCONTROLOPTIONS options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = platform::AnsiUpperCase(argv[i]);
        options.Restart = options.Restart || arg == "/RESTART";
        options.Start = options.Start || arg == "/START";
    }
    options.Folder = platform::GetProgramFolder();
    options.ProgramPath = platform::GetProgramPath();
    return options;
}

// The timers get their intervals here but are not started, and model_ stays null until FormCreate.
// Slots that can run before then have to test it.
TMainForm::TMainForm(cCONTROLOPTIONS options) : options_(std::move(options))
{
    setWindowTitle(QStringLiteral("Orvik"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    auto* client = new QWidget(this);
    client->setAutoFillBackground(true);
    // The tooltip colours go into the window roles of this widget's own palette. Child labels
    // inherit them, except LabelPrn, which gets its own colours in ShowPrintingState.
    QPalette palette = client->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::ToolTipBase));
    palette.setColor(QPalette::WindowText, palette.color(QPalette::ToolTipText));
    client->setPalette(palette);

    auto* hint = new QLabel(QStringLiteral("Drag and drop source files onto here to display them."), client);

    ButtonPrinting = new QPushButton(QStringLiteral("Printing"), client);
    LabelPrn = new QLabel(client);
    QFont big(QStringLiteral("Arial"));
    // A size in pixels, not points, keeps the text in proportion to the window, whose size is also
    // fixed in pixels.
    big.setPixelSize(27);
    LabelPrn->setFont(big);
    // Without this the label would not fill its background with the green or red that
    // ShowPrintingState sets.
    LabelPrn->setAutoFillBackground(true);
    LabelPrn->setMinimumWidth(260);
    auto* printing = new QHBoxLayout;
    printing->addWidget(ButtonPrinting);
    printing->addWidget(LabelPrn, 1);

    LabelUname = new QLabel(QStringLiteral("User"), client);
    LabelVers = new QLabel(QStringLiteral("App. version"), client);
    LabelSuper = new QLabel(QStringLiteral("Elevated"), client);
    LabelOS = new QLabel(QStringLiteral("O/S"), client);
    BitBtnRefr = new QToolButton(client);
    BitBtnRefr->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    BitBtnRefr->setToolTip(QStringLiteral("Refresh"));
    auto* identity = new QGridLayout;
    identity->addWidget(LabelUname, 0, 0);
    identity->addWidget(LabelVers, 0, 1);
    identity->addWidget(LabelSuper, 1, 0);
    identity->addWidget(LabelOS, 1, 1);
    identity->addWidget(BitBtnRefr, 0, 2, 2, 1, Qt::AlignRight | Qt::AlignVCenter);
    identity->setColumnStretch(0, 1);
    identity->setColumnStretch(1, 1);

    auto* programs = new QHBoxLayout;
    const char* captions[4] = {"Lis", "Prx", "DB", "Cpy"};
    const char* hints[4] = {"TCP/IP listener", "Print execution", "Database update", "Background jobs"};
    // Pointers to the member pointers let the loop fill the fields. The order is that of
    // Poll.State and of ShowProgramStates: 0 Lis, 1 Prx, 2 DB, 3 Cpy. Change all of them together.
    QLineEdit** boxes[4] = {&EditLis, &EditPrx, &EditDB, &EditCpy};
    for (int i = 0; i < 4; ++i) {
        auto* caption = new QLabel(QString::fromLatin1(captions[i]), client);
        auto* box = new QLineEdit(client);
        box->setReadOnly(true);
        box->setToolTip(QString::fromLatin1(hints[i]));
        box->setCursor(Qt::ArrowCursor);
        box->setAlignment(Qt::AlignCenter);
        box->setMinimumWidth(70);
        box->installEventFilter(this);
        *boxes[i] = box;
        programs->addWidget(caption);
        programs->addWidget(box, 1);
    }

    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->addWidget(hint);
    layout->addLayout(printing);
    layout->addLayout(identity);
    layout->addLayout(programs);
    setCentralWidget(client);

    MessagePanel = new QLabel(this);
    MessagePanel->setFixedWidth(280);
    CountdownPanel = new QLabel(QStringLiteral("TimeLeft"), this);
    CountdownPanel->setFixedWidth(50);
    statusBar()->addWidget(MessagePanel);
    statusBar()->addWidget(new QLabel(this), 1);
    statusBar()->addPermanentWidget(CountdownPanel);
    statusBar()->setSizeGripEnabled(false);

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    TimerHourly = new QTimer(this);
    // 60 * 60 * 1000 ms, one hour. SetHook decides when this timer runs.
    TimerHourly->setInterval(3600000);
    TimerAus = new QTimer(this);
    TimerAus->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    connect(TimerHourly, &QTimer::timeout, this, [this] { RunHook(cHOOK::HourlyRefresh); });
    connect(TimerAus, &QTimer::timeout, this, [this] {
        // The timer repeats by default, so it is stopped before the dialog opens; otherwise its
        // next tick could open the dialog a second time while the first still waits.
        TimerAus->stop();
        StartStopExes();
    });
    connect(BitBtnRefr, &QToolButton::clicked, this, [this] { BitBtnRefrClick(); });
    connect(ButtonPrinting, &QPushButton::clicked, this, [this] { ButtonPrintingClick(); });

    FormStopExe = new TFormStopExe(this);
    MakeSharedForms();
    MakeMenus();
    // The operator's activity, wherever in the program it happens (an open
    // menu included).
    qApp->installEventFilter(this);

    const int client_height = 228;
    // A QMainWindow's size includes its menu bar. Adding the bar's height keeps the full 228
    // pixels for what lies below it.
    setFixedSize(437, client_height + menuBar()->sizeHint().height());
    setMinimumSize(300, 70);
}

// The filter comes off first, so that application events no longer reach this object while it is
// being taken apart.
TMainForm::~TMainForm()
{
    qApp->removeEventFilter(this);
    messages_.Destroy();
}

// One instance of each form serves the whole program. shared_ keeps plain pointers, lent out
// through SharedForms, and each form is given this window as its parent.
void TMainForm::MakeSharedForms()
{
    shared_.TextOut = new TTextOutForm(this);
    shared_.InfoText = new TFInfoText(this);
    shared_.AbortIgnore = new TFormAbortIgnore(this);
    shared_.Msg = new TMsgForm(this);
    shared_.Resize = new TResizeForm(this);
}

// Builds the menus from the MainMenuItems table. Each action starts disabled and SetCommand
// enables it together with its handler, so an entry nobody has taken on stays grey. The actions
// must exist before the SetCommand calls at the end.
void TMainForm::MakeMenus()
{
    std::map<std::string, QMenu*> menus;
    std::map<std::string, QMenu*> submenus;
    for (const char* name : {"File", "Edit", "View", "Database", "Tools", "Window", "Help"})
        menus[name] = menuBar()->addMenu(QString::fromLatin1(name));
    window_menu_ = menus["Window"];
    for (const cMENUITEM& item : MainMenuItems()) {
        // An unknown name would insert a null pointer here, so each Menu text in the table must be
        // one of the seven names above.
        QMenu* menu = menus[item.Menu];
        if (item.Submenu) {
            // The key joins both names, so two menus may have submenus with the same caption.
            // Being a reference, sub stores the new submenu straight into the map.
            QMenu*& sub = submenus[std::string(item.Menu) + "/" + item.Submenu];
            if (!sub) {
                // For the first item of a submenu the separator belongs in the parent menu, above
                // the submenu; for later items it goes inside the submenu.
                if (item.Kind & ITEM_SEPARATED)
                    menu->addSeparator();
                sub = menu->addMenu(QString::fromLatin1(item.Submenu));
            } else if (item.Kind & ITEM_SEPARATED) {
                sub->addSeparator();
            }
            menu = sub;
        } else if (item.Kind & ITEM_SEPARATED) {
            menu->addSeparator();
        }
        QAction* action = menu->addAction(QString::fromLatin1(item.Caption));
        // Radio entries are merely checkable. No action group ties them together, so checking one
        // does not uncheck another.
        action->setCheckable(item.Kind & (ITEM_CHECK | ITEM_RADIO));
        action->setChecked(item.Kind & ITEM_CHECKED);
        action->setEnabled(false);
        const cmd id = item.Id;
        // The handler is looked up at the click, not captured now, so SetCommand can set or
        // replace it at any later time.
        connect(action, &QAction::triggered, this, [this, id] {
            auto found = handlers_.find(id);
            if (found != handlers_.end() && found->second)
                found->second();
        });
        // The map holds one action per id. If two table entries shared an id, SetCommand and
        // SetChecked would reach just the later one.
        actions_[id] = action;
    }
    connect(menus["File"], &QMenu::aboutToShow, this, [this] { UpdateServiceMenu(); });
    connect(menus["Tools"], &QMenu::aboutToShow, this, [this] { RunHook(cHOOK::ToolsMenuOpening); });

    // Radio-style marks: set by the state, never by a click.
    for (cmd id : {cmd::StartService, cmd::StopService}) {
        QAction* action = actions_[id];
        // A click flips a checkable action before triggered is sent. This connection was made
        // after the general one above, so it runs after the handler and puts the mark back to the
        // state the model last recorded. Without a model the mark is cleared.
        connect(action, &QAction::triggered, this, [this, action, id] {
            action->setChecked(id == cmd::StartService ? model_ && model_->ServiceMenu.StartChecked
                                                       : model_ && model_->ServiceMenu.StopChecked);
        });
    }

    // The commands of this window.
    SetCommand(cmd::ServiceInfo, [this] { ServiceInfo(); });
    SetCommand(cmd::StartService, [this] { RunServiceCommand(cSERVICECOMMAND::StartService); });
    SetCommand(cmd::StopService, [this] { RunServiceCommand(cSERVICECOMMAND::StopService); });
    SetCommand(cmd::QuickRestart, [this] { NotifyPrograms(); });
    SetCommand(cmd::StartStopExes, [this] { StartStopExes(); });
    SetCommand(cmd::StopPdfProcessing, [] { StopPdfProcessing(); });
    SetCommand(cmd::Exit, [this] { close(); });
    SetCommand(cmd::DbLoadBranchid, [] {});
    // The operator chose the restart itself here, so no question comes first; ServiceInfo and
    // ButtonPrintingClick pass true because there it is a side step.
    SetCommand(cmd::RestartAsAdministrator, [this] { RestartElevated(false); });
    SetCommand(cmd::ServiceInstall, [this] { RunServiceCommand(cSERVICECOMMAND::Install); });
    SetCommand(cmd::ServiceUninstall, [this] { RunServiceCommand(cSERVICECOMMAND::Uninstall); });
}

// The steps depend on each other: the settings come first, then the model built on them, then the
// single-instance claim, and after it the property, the graphics and the locale. A failed step
// shows a box and returns false, except for missing pattern tables, which are reported while the
// start goes on.
bool TMainForm::FormCreate(std::unique_ptr<cENVIRON>& environ_owner,
                           const std::function<void(platform::DWORD)>& sleep)
{
    // The global stays null while the constructor runs, so code called from it finds no half-built
    // object there.
    TheEnviron = nullptr;
    environ_owner = std::make_unique<cENVIRON>();
    TheEnviron = environ_owner.get();
    env_ = environ_owner.get();
    cPROFILER profiler("FormCreate", 1000);
    env_->StartLogForwarder();
    model_ = std::make_unique<cMAINMODEL>(*env_, options_.Folder);

    const platform::DWORD error = ClaimSingleInstance(mutex_, kControlProgram, options_.Restart, sleep);
    if (error == platform::ERROR_ALREADY_EXISTS) {
        ShowMsgBox("Application already running!", kReport);
        return false;
    }
    if (error != platform::ERROR_SUCCESS) {
        ShowMsgBox(std::string("CreateMutex FAILURE for ") + kControlProgram + ": error " + std::to_string(error),
                   kReport);
        return false;
    }
    if (!messages_.SetProp(kControlProgram, 1)) {
        ShowMsgBox("SetProp() error " + std::to_string(platform::GetLastError()), kReport);
        // The claimed name is given up before the failed start returns.
        mutex_.Close();
        return false;
    }
    GetFileVersionText(nullptr, model_->AppVersion);
    if (const int status = platform::StartGraphics(); status != 0) {
        ShowMsgBox("GdiplusStartup failed, status " + std::to_string(status), kReport);
        return false;
    }
    // Patterns work on code page 1253 with tables of their own: the system
    // has no Greek locale to build them from.
    env_->PcreTables.reset(MakeGreekPcreTables());
    if (!env_->PcreTables)
        ShowMsgBox("Failed to set Greek locale!", kReport);
    // LC_NUMERIC sets the decimal point for strtod and printf. On Unix, QApplication takes the
    // locale from the user's environment, so this has to come after the application object is
    // made.
    if (!std::setlocale(LC_NUMERIC, "C")) {
        ShowMsgBox("Failed to set C locale!", kReport);
        return false;
    }
    // Tries the setting on a real number: under a locale with a decimal comma strtod stops at the
    // dot and gives 1. The exact comparison holds because both sides are the double nearest to
    // 1.2.
    if (std::strtod("1.2", nullptr) != 1.2) {
        ShowMsgBox("Locale failure for numbers!", kReport);
        return false;
    }
    // Needs the model, so the label gets its first text and colour here and not in the
    // constructor.
    ShowPrintingState();
    setAcceptDrops(true);
    return true;
}

// Showing the window again must not repeat the startup checks, hence shown_. A show that comes
// before the model exists returns without setting it, so the checks can still run later.
void TMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (shown_ || !model_)
        return;
    shown_ = true;
    // The first checks may show boxes over this window: they wait until the
    // window system has placed it (at most a second), or they would open
    // where the window stood before it was placed.
    auto* placed = new QTimer(this);
    QElapsedTimer since;
    since.start();
    // since is captured by value; the copy keeps the start time, so the second is counted from the
    // show event.
    connect(placed, &QTimer::timeout, this, [this, placed, since] {
        const bool exposed = windowHandle() && windowHandle()->isExposed();
        if (!exposed && !since.hasExpired(1000))
            return;
        placed->stop();
        // The timer cannot be deleted directly while its own signal is being delivered. It is
        // stopped before FormShow because the boxes there run event loops of their own, in which
        // it would fire again.
        placed->deleteLater();
        FormShow();
    });
    // An interval of 0 fires on each pass of the event loop, so the exposure is noticed quickly.
    // After 1000 ms the checks start even without it.
    placed->start(0);
}

// Runs the startup checks one after another. A finding is shown or logged and the next check
// follows; none of them ends the program.
void TMainForm::FormShow()
{
    cPROFILER profiler("FormShow", 1000);
    // Lets pending paint and placement events through before the first box. A close or quit may be
    // among them, which is why the next test follows.
    QCoreApplication::processEvents();
    if (QCoreApplication::closingDown() || !isVisible())
        return;
    const auto settings = env_->Settings();
    SetChecked(cmd::AcceptTcp, settings->AcceptTcp);
    RunHook(cHOOK::UpdateWindowMenu);
    SetChecked(cmd::Capture, settings->Capture);

    std::string error;
    if (!deregister_zupdate("orvik", error))
        ShowMsgBox("deregister_zupdate error: " + error, kReport);

    const cMAINMODEL::cIDENTITY identity = model_->Identity(IsElevated());
    LabelUname->setText(Q(identity.User));
    LabelSuper->setText(Q(identity.Elevated));
    LabelVers->setText(Q(identity.Version));
    LabelOS->setText(Q(identity.OS));

    RunHook(cHOOK::CheckModuleVersions);
    for (const std::string& warning : model_->DatabaseCatalogWarnings())
        ShowMsgBox(warning, kReport);
    // Calling StartStopExes here would hold up the checks below until its dialog is answered. The
    // timer brings it about a second later from the event loop.
    if (options_.Start)
        TimerAus->start();

    const cMACADDRESS adapters;
    if (!adapters.IsValid())
        ShowMsgBox(adapters.error, kReport);

    if (const std::string log_service = model_->LogServiceCheck(); !log_service.empty())
        ShowMsgBox(log_service, kReport);

    for (int index : model_->ServiceConsoles())
        OpenSubprocWindow(index);
    // The console windows just opened may have taken the focus, so this window is brought forward
    // again.
    activateWindow();

    if (const std::string warning = model_->GhostscriptWarning(); !warning.empty()) {
        // The dialog waits for an answer that an unattended run cannot give, so the warning goes
        // to the log.
        if (Unattended()) {
            env_->LogMessage("Message Orvik: " + warning);
        } else {
            shared_.Msg->Memo1->setPlainText(Q(warning));
            // Both are needed to silence the warning: a ticked box in a dialog that is then
            // cancelled changes nothing.
            if (shared_.Msg->exec() == QDialog::Accepted && shared_.Msg->CheckBox1->isChecked())
                model_->HideGhostscriptWarning();
        }
    }
    // Started last, so that no regular tick paints or closes the window while the boxes above wait
    // for an answer.
    Timer1->start();
}

// True from Timer1Tick means that the idle limit has passed and no guard objected, so the window
// closes without painting. BitBtnRefrClick calls this too, between the regular ticks.
void TMainForm::Timer1Timer()
{
    if (!model_)
        return;
    if (model_->Timer1Tick(platform::GetTickCount())) {
        close();
        return;
    }
    CountdownPanel->setText(Q(model_->Countdown));
    MessagePanel->setText(Q(model_->MessagePanel));
    ShowProgramStates();
}

void TMainForm::BitBtnRefrClick()
{
    if (!model_)
        return;
    // This must precede the tick, because the tick does the polling and the painting. A refresh is
    // therefore a full tick, idle check included.
    model_->Poll.Force();
    Timer1Timer();
}

// Reads the setting anew through the model, so call it after each change: green stands for on, red
// for off.
void TMainForm::ShowPrintingState()
{
    const bool printing = model_->Printing();
    LabelPrn->setText(Q(model_->PrintingText()));
    QPalette palette = LabelPrn->palette();
    palette.setColor(QPalette::Window, printing ? QColor(0, 128, 0) : QColor(255, 0, 0));
    palette.setColor(QPalette::WindowText, Qt::white);
    LabelPrn->setPalette(palette);
}

void TMainForm::ShowProgramStates()
{
    QLineEdit* boxes[4] = {EditLis, EditPrx, EditDB, EditCpy};
    for (int i = 0; i < 4; ++i) {
        cPROGRAMSTATEPAINT paint{};
        // When no paint is known for a state, the box keeps its previous text and colour.
        if (!ProgramStatePaint(model_->Poll.State[i], paint))
            continue;
        boxes[i]->setText(QString::fromLatin1(paint.Text));
        // Each arg call replaces the lowest-numbered placeholder left, so 0, 128, 0 becomes
        // "rgb(0, 128, 0)".
        boxes[i]->setStyleSheet(QStringLiteral("QLineEdit { background: rgb(%1, %2, %3); color: white; }")
                                    .arg(paint.R)
                                    .arg(paint.G)
                                    .arg(paint.B));
    }
}

// The switch is stored under HKEY_LOCAL_MACHINE, so without elevation the click just offers a
// restart. After a successful change the label is repainted and then the other programs are told;
// after a failure neither happens.
void TMainForm::ButtonPrintingClick()
{
    if (!IsElevated()) {
        RestartElevated(true);
        return;
    }
    std::string message;
    if (!model_->SwitchPrinting(message)) {
        ShowMessage(message);
        return;
    }
    ShowPrintingState();
    NotifyPrograms();
}

void TMainForm::StartStopExes()
{
    // The marks show what runs now.
    BitBtnRefrClick();
    // This array and checked below use the worker order of the state boxes.
    bool running[4];
    model_->Running(running);
    if (!FormStopExe->Execute(running))
        return;
    bool checked[4];
    FormStopExe->Checked(checked);
    // Two results come back by different ways: a failure is left in the model's MessagePanel,
    // shown by the next line, while the returned notice gets a box of its own.
    const std::string notice = model_->StartStop(FormStopExe->StartRequested, checked);
    MessagePanel->setText(Q(model_->MessagePanel));
    if (!notice.empty())
        ShowMsgBox(desktop::WindowHandle(this), notice, platform::MB_ICONINFORMATION);
}

// The values fetched here also serve the lambdas in MakeMenus that restore the marks after a
// click, so the model is updated before the actions.
void TMainForm::UpdateServiceMenu()
{
    if (!model_)
        return;
    model_->UpdateServiceMenu();
    Action(cmd::StartService)->setChecked(model_->ServiceMenu.StartChecked);
    Action(cmd::StopService)->setChecked(model_->ServiceMenu.StopChecked);
    Action(cmd::StartStopExes)->setEnabled(model_->ServiceMenu.StartStopEnabled);
}

void TMainForm::ServiceInfo()
{
    const cSERVICEINFO info = ServiceInformation(options_.Folder);
    if (info.RestartElevated)
        RestartElevated(true);
    else
        ShowMsgBox(info.Text, info.Flags);
}

// If Begin returns false, no polling starts and nothing more is shown here. Otherwise Poll is
// asked until the command has ended; an empty message then means that there is nothing to tell.
void TMainForm::RunServiceCommand(cSERVICECOMMAND::Kind kind)
{
    if (!service_command_.Begin(kind, options_.Folder))
        return;
    PollUntil([this] {
        std::string message;
        unsigned flags = 0;
        if (!service_command_.Poll(message, flags))
            return false;
        if (!message.empty())
            ShowMsgBox(message, flags);
        // Installing, starting or stopping may have changed what runs, so fresh states are
        // requested for the next tick.
        model_->Poll.Force();
        return true;
    });
}

// With ask set, any answer but Yes leaves everything as it is. Begin reports an immediate failure;
// a later outcome arrives through the polling below.
void TMainForm::RestartElevated(bool ask)
{
    if (ask && ShowMsgBox("Elevated rigths are required! Restart as Administrator in order to proceed?",
                          platform::MB_ICONQUESTION | platform::MB_YESNO) != platform::IDYES)
        return;
    std::string message;
    if (restart_.Begin(options_.ProgramPath, message) == cELEVATEDRESTART::Failed) {
        ShowMsgBox(message, kReport);
        return;
    }
    PollUntil([this] {
        std::string message;
        switch (restart_.Poll(message)) {
        case cELEVATEDRESTART::Pending:
            return false;
        case cELEVATEDRESTART::Restarted:
            // The new instance waits for this one's name.
            QCoreApplication::quit();
            return true;
        case cELEVATEDRESTART::Failed:
            ShowMsgBox(message, kReport);
            return true;
        }
        // Reached for a result outside the cases above; returning true ends the polling.
        return true;
    });
}

// Returns at once, while the timer goes on with its own copy of done. Whatever done refers to must
// therefore outlive the caller: capture this or values, not references to locals.
void TMainForm::PollUntil(std::function<bool()> done)
{
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [timer, done] {
        if (done()) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(100);
}

void TMainForm::NotifyPrograms()
{
    ::NotifyPrograms();
}

void TMainForm::SetMessagePanel(const std::string& text)
{
    // Timer1Timer repaints the panel from the model each second, so a text set on the label alone
    // would vanish at the next tick.
    if (model_)
        model_->MessagePanel = text;
    MessagePanel->setText(Q(text));
}

// The named mutex, "SubProcInfo2" for index 2, marks the window as open. It is handed to the
// factory, so the mark passes to the new window; when no factory is set, it is released on return.
void TMainForm::OpenSubprocWindow(int index)
{
    const std::string name = "SubProcInfo" + std::to_string(index);
    auto mark = std::make_unique<platform::NamedMutex>();
    const platform::DWORD error = mark->Create(name);
    if (error == platform::ERROR_ALREADY_EXISTS)
        return; // that window is open already
    if (error != platform::ERROR_SUCCESS) {
        ShowMsgBox("CreateMutex FAILURE for " + name + ": error " + std::to_string(error), kReport);
        return;
    }
    if (!subproc_factory_)
        return;
    const int slot = cMAINMODEL::SubprocSlot(index);
    if (QWidget* window = subproc_factory_(index, cMAINMODEL::SubprocCaption(index), std::move(mark))) {
        // Staggers the windows so that they do not hide each other: slot 0 opens at 0, 0 and slot
        // 2 at 400, 300.
        window->move(slot * 200, slot * 150);
        window->show();
    }
}

// Replaces an earlier handler for the same id. at() throws std::out_of_range for an id that the
// menu table lacks.
void TMainForm::SetCommand(cmd id, std::function<void()> run)
{
    handlers_[id] = std::move(run);
    actions_.at(id)->setEnabled(true);
}

// Changes the mark without running the command: setChecked sends toggled, while the handlers hang
// on triggered.
void TMainForm::SetChecked(cmd id, bool checked)
{
    actions_.at(id)->setChecked(checked);
}

bool TMainForm::IsChecked(cmd id)
{
    return actions_.at(id)->isChecked();
}

// Each hook point holds one function, and a later call replaces the earlier one. Setting
// HourlyRefresh also enables the menu entry that controls its timer.
void TMainForm::SetHook(cHOOK hook, std::function<void()> run)
{
    hooks_[hook] = std::move(run);
    if (hook == cHOOK::HourlyRefresh) {
        // "Auto-refresh" switches the hourly work on and off.
        QAction* action = Action(cmd::AutoRefresh);
        // The click has already flipped the mark when this runs, so isChecked gives the new state.
        SetCommand(cmd::AutoRefresh, [this, action] {
            if (action->isChecked())
                TimerHourly->start();
            else
                TimerHourly->stop();
        });
        // An entry that is already checked sends no click, so its timer has to be started here.
        if (action->isChecked())
            TimerHourly->start();
    }
}

// A point without a hook is passed over silently, so callers need no test of their own.
void TMainForm::RunHook(cHOOK hook)
{
    auto found = hooks_.find(hook);
    if (found != hooks_.end() && found->second)
        found->second();
}

// Until a handler is set, dragEnterEvent accepts no drag.
void TMainForm::SetDropHandler(std::function<void(const std::vector<std::string>&)> run)
{
    drop_ = std::move(run);
}

void TMainForm::SetSubprocWindowFactory(cSUBPROCFACTORY make)
{
    subproc_factory_ = std::move(make);
    // Both commands need the factory, so they are enabled here and not in MakeMenus.
    SetCommand(cmd::ShowServiceConsoles, [this] {
        for (int index = 0; index < 4; ++index)
            OpenSubprocWindow(index);
        activateWindow();
    });
    SetCommand(cmd::UiLogWatch, [this] {
        // 100 lies outside the worker indexes 0 to 3, so SubprocCaption gives this window the
        // control program's own name.
        OpenSubprocWindow(100);
        activateWindow();
    });
}

void TMainForm::AddIdleCloseGuard(std::function<bool()> may_close)
{
    // Call this after FormCreate, as model_ is used without a test. The guards are asked in
    // Timer1Tick when the idle limit has passed.
    model_->AddIdleCloseGuard(std::move(may_close));
}

// Installed on the application object, so it sees events bound for other windows too. It merely
// watches: the base class's answer is returned and the events go on to their receivers.
bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseMove:
        if (model_)
            model_->Activity(platform::GetTickCount());
        break;
    case QEvent::MouseButtonPress: {
        const auto button = static_cast<QMouseEvent*>(event)->button();
        if (model_ && (button == Qt::LeftButton || button == Qt::RightButton || button == Qt::MiddleButton))
            model_->Activity(platform::GetTickCount());
        break;
    }
    // The focus moves on through a zero timer, once the current focus change has been dealt with.
    // BitBtnRefr is the context object, so the call is dropped if the button is gone by then.
    case QEvent::FocusIn:
        // The state boxes never hold the caret.
        if (watched == EditLis || watched == EditPrx || watched == EditDB || watched == EditCpy)
            QTimer::singleShot(0, BitBtnRefr, [this] { BitBtnRefr->setFocus(); });
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

// With the timers stopped, no tick or hourly hook follows the close. Showing the window again
// would not restart them, because showEvent runs FormShow just once.
void TMainForm::closeEvent(QCloseEvent* event)
{
    Timer1->stop();
    TimerAus->stop();
    TimerHourly->stop();
    QMainWindow::closeEvent(event);
}

// Qt sends a drop only after the drag was accepted, so without a handler or URLs dropEvent is not
// reached.
void TMainForm::dragEnterEvent(QDragEnterEvent* event)
{
    if (drop_ && event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

// Local paths are passed on in code page 1253 and other URLs are left out. If none remain, the
// handler is not called.
void TMainForm::dropEvent(QDropEvent* event)
{
    std::vector<std::string> files;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            files.push_back(desktop::QTo1253(url.toLocalFile()));
    if (drop_ && !files.empty())
        drop_(files);
    event->acceptProposedAction();
}
