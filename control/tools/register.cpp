// The tools' windows and commands on the main window.
#include "control/app/controlhost.h"
#include "control/tools/about.h"
#include "control/tools/menutools.h"
#include "control/tools/netinfo.h"
#include "control/tools/portmoncmds.h"
#include "control/tools/regextest.h"
#include "control/tools/reindex.h"
#include "control/tools/scaninfo.h"
#include "control/tools/syncdatafolder.h"
#include "control/tools/versions.h"
#include "control/widgets/textout.h"
#include "desktop/qtext.h"
#include "platform/proc/shellexec.h"
#include "platform/proc/sysinfo.h"
#include "support/environ/environ.h"
#include "support/environ/msgbox.h"
#include "support/environ/updcheck.h"
#include "support/parse/parseload.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>

#include <ctime>
#include <functional>
#include <memory>

namespace {

constexpr unsigned kReport = platform::MB_ICONWARNING | platform::MB_TOPMOST;

// One box per message, in list order; an empty list shows nothing.
void Tell(const std::vector<std::string>& messages)
{
    for (const std::string& message : messages)
        ShowMsgBox(message, kReport);
}

// An empty text means there is nothing to tell, so a command's result can be passed straight in
// without a test.
void Tell(const std::string& message)
{
    if (!message.empty())
        ShowMsgBox(message, kReport);
}

// The shared text window as the reindex reports on it.
class cTEXTOUTREINDEX : public cREINDEXUI {
public:
    // Keeps a reference only: the form must outlive this adapter, which is made anew for each
    // reindex command.
    explicit cTEXTOUTREINDEX(TTextOutForm& form) : form_(form) {}
    void SetText(const std::string& text) override { form_.Memo1->setPlainText(desktop::QFrom1253(text)); }
    void AppendLine(const std::string& line) override { form_.Memo1->appendPlainText(desktop::QFrom1253(line)); }
    void Show() override { form_.show(); }
    bool Visible() override { return form_.isVisible(); }
    void SetStatus(const std::string& text) override { form_.StatusPanel->setText(desktop::QFrom1253(text)); }
    int Ask(const std::string& question) override
    {
        return ShowMsgBox(question, platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION);
    }
    // During the pass this is where a click on the window's close button gets handled; the next
    // Visible() then answers false and the source's loop ends.
    void ProcessMessages() override { QCoreApplication::processEvents(); }

private:
    TTextOutForm& form_;
};

// A text window of its own, freed when closed.
TTextOutForm* NewTextWindow(QWidget* owner, const QString& caption, const std::string& text)
{
    // The form deletes itself when closed, or goes with its owner, so the returned pointer must
    // not be kept beyond that. The callers here drop it at once.
    auto* form = new TTextOutForm(owner);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setWindowTitle(caption);
    form->Memo1->setPlainText(desktop::QFrom1253(text));
    form->show();
    return form;
}

std::string OwnVersion()
{
    std::string version;
    GetFileVersionText(nullptr, version);
    return version;
}

} // namespace

// Builds the tool windows and ties each menu command and hook to its handler. The handlers run
// after this function has returned: they hold host and env by reference, so both must outlive
// them, while the paths and window pointers, being locals, are captured by copy.
void RegisterControlArea_tools(cCONTROLHOST& host)
{
    QWidget* main = host.MainWidget();
    cENVIRON& env = host.Environ();
    const std::string folder = platform::GetProgramFolder();
    const std::string program = platform::GetProgramPath();

    // Port monitor and barcode kit.
    host.SetCommand(cmd::PortMonitorInstall, [&host, &env, folder] {
        Tell(PortMonitorInstall(env, folder, host.IsElevated()));
    });
    host.SetCommand(cmd::PortMonitorUninstall, [&host, folder] {
        Tell(PortMonitorUninstall(folder, host.IsElevated()));
    });
    host.SetCommand(cmd::PortMonitorExpert, [&host, folder] { Tell(PortMonitorExpert(folder, host.IsElevated())); });
    host.SetCommand(cmd::BarcodeInstall, [] { Tell(BarcodeKitText()); });
    host.SetCommand(cmd::BarcodeUninstall, [] { Tell(BarcodeKitText()); });

    // Versions.
    host.SetHook(cHOOK::CheckModuleVersions, [program, folder] {
        std::string message;
        CheckModuleVersions(program, folder, message);
        Tell(message);
    });
    // The hook's copy of this pointer is what keeps the object alive once this function returns.
    // All hourly ticks therefore work on the same object, and what it remembers carries over from
    // one tick to the next. The clock and the version query are passed in as functions, so the
    // check itself depends on neither.
    auto daily = std::make_shared<cDAILYVERSIONCHECK>(
        OwnVersion(), [] { return static_cast<std::int64_t>(std::time(nullptr)); },
        [](std::string& latest) { return QueryMaxVersion("orvik", latest); });
    host.SetHook(cHOOK::HourlyRefresh, [daily] { Tell(daily->Tick()); });
    host.SetCommand(cmd::LastVersion, [] { ShowLatestVersion("orvik", OwnVersion()); });
    host.SetCommand(cmd::AllVersions, [] {
        const std::string page = AllVersionsAddress();
        // The opener's result, the opener and the address are turned into one text, which Tell()
        // shows unless it is empty.
        Tell(menutools::HandOverText(platform::ShellExecute(menutools::kOpener, page, ""), menutools::kOpener,
                                     "web browser", page));
    });

    // Switches and viewers.
    // A machine-wide switch: its value written, then the workers reload.
    auto machine_switch = [&host](cmd id, std::function<std::string(bool on)> write) {
        // The check state is read when the command runs, not when it is registered. An empty
        // message from write means the value was stored, and only then are the other programs
        // notified; otherwise the message is shown and nobody reloads. The id and write are copied
        // because the helper's parameters are gone by then.
        host.SetCommand(id, [&host, id, write] {
            const std::string message = write(host.IsChecked(id));
            if (message.empty())
                host.NotifyPrograms();
            else
                Tell(message);
        });
    };
    machine_switch(cmd::Capture, [&env](bool on) { return menutools::SetCapture(env, on); });
    machine_switch(cmd::AcceptTcp, [&env](bool on) { return menutools::SetAcceptTcp(env, on); });
    host.SetCommand(cmd::OpenCaptureCatalog, [&env] { Tell(menutools::OpenCaptureCatalog(env)); });
    // The state is asked for each time the menu opens, so the check mark follows a change made
    // elsewhere. The mark is set first, then a message, if there is one, is shown.
    host.SetHook(cHOOK::ToolsMenuOpening, [&host] {
        std::string message;
        host.SetChecked(cmd::StartOnUserLogin, menutools::StartsOnLogin(message));
        Tell(message);
    });
    host.SetCommand(cmd::StartOnUserLogin, [&host, program, folder] {
        Tell(menutools::SetStartOnLogin(host.IsChecked(cmd::StartOnUserLogin), program, folder));
    });
    host.SetCommand(cmd::UpTimes, [main] {
        std::string text;
        for (const std::string& line : menutools::UpTimes())
            text += line + "\n";
        NewTextWindow(main, QStringLiteral("Up times"), text);
    });
    host.SetCommand(cmd::LaunchExplorer, [] { Tell(menutools::LaunchExplorer()); });
    host.SetCommand(cmd::DevicesAndPrinters, [] { Tell(menutools::DevicesAndPrinters()); });
    host.SetCommand(cmd::HelpContents, [folder] { Tell(menutools::HelpContents(folder)); });
    host.SetCommand(cmd::LogFilesOpen, [&env] { Tell(menutools::LogFilesOpen(env)); });
    host.SetCommand(cmd::ReadPdf, [main] {
        const QString file = QFileDialog::getOpenFileName(main);
        if (file.isEmpty())
            return;
        // The file is read by two methods in turn, each with a window of its own. The first
        // failure ends the loop but leaves earlier windows open: when 7 works and 3 does not, the
        // operator gets "Method #7" and then "Error for method 3".
        for (int option : {7, 3}) {
            std::string text;
            if (!menutools::ReadPdfText(desktop::QTo1253(file), option, text)) {
                Tell("Error for method " + std::to_string(option));
                return;
            }
            NewTextWindow(main, QStringLiteral("Method #%1").arg(option), text);
        }
    });
    host.SetCommand(cmd::ParsePdfFile, [main, &host, &env] {
        const QString file = QFileDialog::getOpenFileName(main);
        if (file.isEmpty())
            return;
        cPARSELOAD parser(&env);
        parser.ParsePDF(desktop::QTo1253(file));
        host.SetMessagePanel("Done");
    });
    host.SetCommand(cmd::ConvertPostscript, [main, &env] {
        // An empty name means the operator cancelled the file dialog, and nothing is converted.
        const QString file = QFileDialog::getOpenFileName(
            main, QString(), QString(), QStringLiteral("Postcript files (*.ps);;Any file (*)"));
        if (!file.isEmpty())
            Tell(menutools::ConvertPostscript(env, desktop::QTo1253(file)));
    });

    // Windows.
    auto* regex = new TFormTLoad(env.PcreTables.get(), main);
    // This window is not modal and is reused: show() does nothing when it is open already, and
    // raise() then brings it to the front.
    host.SetCommand(cmd::TestRegex, [regex] {
        regex->show();
        regex->raise();
    });
    // Built once and owned by the main window; each command runs the same dialog again, modally.
    auto* netinfo = new TInfoForm(main);
    host.SetCommand(cmd::NetworkInfo, [netinfo] { netinfo->exec(); });
    auto* about = new TAboutForm(OwnVersion(), folder, main);
    host.SetCommand(cmd::About, [about] { about->exec(); });
    auto* scaninfo = new TScanInfoForm(env, main);
    host.SetCommand(cmd::ScanFolderInfo, [scaninfo] {
        scaninfo->show();
        scaninfo->raise();
    });
    auto* resync = new TSyncDataFolderForm(env, main);
    host.SetCommand(cmd::DbResyncDataFolders, [resync] { resync->exec(); });
    // Shared with the handler so that the running flag outlives a single command. The pass
    // processes window messages between rows, so the same command can arrive in the middle of it;
    // Run() then returns false without touching the text window, and the operator is told.
    auto reindex = std::make_shared<cREINDEX>();
    host.SetCommand(cmd::DbLexiconReindex, [&host, &env, reindex] {
        cTEXTOUTREINDEX ui(*host.SharedForms().TextOut);
        if (!reindex->Run(env.Settings()->AdoMap, ui))
            Tell("Lexicon reindex is running already!");
    });
}
