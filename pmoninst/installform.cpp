/*
 * Builds the setup window, copies the port monitor settings between their store and three edits,
 * and hands install and uninstall to cPORTMONITOR. RunPortMonitorInstaller makes the environment,
 * fills Alias and ListenPort, calls FormCreate and then enters the message loop. The edits start
 * disabled; Properties enables them, and OK or Cancel disables them again. Write access is tested
 * inside the handlers, so the menu items stay enabled for a user without it.
 */
#include "pmoninst/installform.h"

#include "desktop/application.h"
#include "desktop/qtext.h"
#include "platform/base/text.h"
#include "platform/proc/progname.h"
#include "platform/proc/sysinfo.h"
#include "platform/registry/registry.h"
#include "support/environ/environ.h"
#include "support/environ/msgbox.h"
#include "support/portmon/portmonitor.h"
#include "support/portmon/portmonkey.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

#ifndef ORVIK_MAKER_URL
// A build may define this beforehand; About1Click appends it to a std::string, so it must stay a
// string.
#define ORVIK_MAKER_URL "https://www.teskmarlov.gr"
#endif

namespace pmoninst {

namespace {

constexpr const char* kNotAdministrator = "Only the Administrator can run this option!";

// Makes one ShowMessage call for each entry, in order; an empty list shows nothing.
void Tell(const std::vector<std::string>& messages)
{
    for (const std::string& message : messages)
        ShowMessage(message);
}

} // namespace

TMainForm::TMainForm(std::string exe_folder, bool may_write, QWidget* parent)
    : QMainWindow(parent), ExeFolder(std::move(exe_folder)), IsAdmin(may_write)
{
    setWindowTitle(QStringLiteral("Tesk Spooler Port Monitor setup"));
    auto* client = new QWidget(this);
    // Without this the child widget would not fill its background, and the palette colour set
    // below would not show.
    client->setAutoFillBackground(true);
    QPalette palette = client->palette();
    palette.setColor(QPalette::Window, QColor(255, 251, 240)); // cream
    client->setPalette(palette);

    Edit1 = new QLineEdit(client);
    Edit2 = new QLineEdit(client);
    // LoadSettings leaves this "0" standing when the store holds no debug level.
    EditDbg = new QLineEdit(QStringLiteral("0"), client);
    BitBtn1 = new QPushButton(QStringLiteral("OK"), client);
    BitBtn2 = new QPushButton(QStringLiteral("Cancel"), client);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Working dir"), client), 0, 0);
    grid->addWidget(Edit1, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("EXE on event"), client), 1, 0);
    grid->addWidget(Edit2, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Debug level"), client), 2, 0);
    grid->addWidget(EditDbg, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto* layout = new QVBoxLayout(client);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    setCentralWidget(client);

    QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
    Exit1 = file->addAction(QStringLiteral("Exit"));
    QMenu* edit = menuBar()->addMenu(QStringLiteral("Edit"));
    Properties1 = edit->addAction(QStringLiteral("Properties"));
    QMenu* monitor = menuBar()->addMenu(QStringLiteral("Port Monitor"));
    Install1 = monitor->addAction(QStringLiteral("Install"));
    Uninstall1 = monitor->addAction(QStringLiteral("Uninstall"));
    QMenu* help = menuBar()->addMenu(QStringLiteral("Help"));
    About1 = help->addAction(QStringLiteral("About"));

    connect(Exit1, &QAction::triggered, this, [this] { close(); });
    connect(Properties1, &QAction::triggered, this, [this] { Properties1Click(); });
    connect(Install1, &QAction::triggered, this, [this] { Install1Click(); });
    connect(Uninstall1, &QAction::triggered, this, [this] { Uninstall1Click(); });
    connect(About1, &QAction::triggered, this, [this] { About1Click(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    // Computed after the menus are filled, because the menu bar's size hint depends on them; a bar
    // 22 pixels high gives a window height of 182.
    setFixedSize(420, 160 + menuBar()->sizeHint().height());
}

// Must run before the window is used: the constructor leaves the edits enabled and without the
// stored values.
void TMainForm::FormCreate()
{
    LoadSettings();
    EnableEdits(false);
}

void TMainForm::EnableEdits(bool on)
{
    for (QWidget* w : {static_cast<QWidget*>(Edit1), static_cast<QWidget*>(Edit2), static_cast<QWidget*>(EditDbg),
                       static_cast<QWidget*>(BitBtn1), static_cast<QWidget*>(BitBtn2)})
        w->setEnabled(on);
}

// When the load fails, the edits keep the text they show. A missing debug level likewise leaves
// EditDbg as it is.
void TMainForm::LoadSettings()
{
    cPORTMONSETTINGS settings;
    if (!LoadPortMonitorSettings(settings))
        return;
    // The settings hold code page 1253 text and the edits hold Unicode, so the text is converted
    // here and back again in BitBtn1Click.
    Edit1->setText(desktop::QFrom1253(settings.FirstTempDir));
    Edit2->setText(desktop::QFrom1253(settings.PortCommand));
    if (settings.DebugLevel)
        EditDbg->setText(QString::number(*settings.DebugLevel));
}

void TMainForm::BitBtn1Click()
{
    if (!IsAdmin) {
        ShowMessage("Only the Administrator can change these settings!");
    } else {
        cPORTMONSETTINGS settings;
        settings.FirstTempDir = desktop::QTo1253(Edit1->text());
        settings.PortCommand = desktop::QTo1253(Edit2->text());
        // Text that is not a number does not stop the save: "abc" is stored as level 0.
        settings.DebugLevel = DebugLevelOf(desktop::QTo1253(EditDbg->text()));
        // Zero means success; any other value is the system error shown to the user.
        if (const platform::DWORD error = SavePortMonitorSettings(settings))
            ShowMessage(std::string("Could not save the settings: ") + platform::ErrorText(error));
    }
    // After a refusal or a failed save the typed text stays visible, though disabled, until
    // LoadSettings runs again.
    EnableEdits(false);
}

void TMainForm::BitBtn2Click()
{
    LoadSettings();
    EnableEdits(false);
}

void TMainForm::Install1Click()
{
    if (!IsAdmin) {
        ShowMessage(kNotAdministrator);
        return;
    }
    std::vector<std::string> messages;
    cPORTMONITOR::InKitFolder(ExeFolder).Install(Alias, ListenPort, messages);
    Tell(messages);
    // Shows the store as it stands after the install; text typed but not saved is replaced.
    LoadSettings();
}

void TMainForm::Uninstall1Click()
{
    if (!IsAdmin) {
        ShowMessage(kNotAdministrator);
        return;
    }
    std::vector<std::string> messages;
    cPORTMONITOR::InKitFolder(ExeFolder).Uninstall(messages);
    Tell(messages);
}

void TMainForm::About1Click()
{
    ShowMessage(std::string("Tesk Spooler port monitor setup.\r\nNot to be used as a standalone program!\r\n"
                            "Please consult Tesk Marlov for its usage.\r\n") +
                ORVIK_MAKER_URL);
}

} // namespace pmoninst

int RunPortMonitorInstaller(int argc, char** argv)
{
    platform::SetProgramFileName("pmoninst.exe");
    desktop::DesktopApplication app(argc, argv);
    app.SetTitle("Tesk Spooler Port Monitor setup");
    // The settings, for the document definition the capture queue serves
    // and the listener's port.
    cENVIRON env;
    // The global points at a local object, so it is valid only until env goes out of scope; it is
    // cleared after the message loop for that reason.
    TheEnviron = &env;
    const auto settings = env.Settings();
    // Write access is tested once, here; the form keeps the answer in IsAdmin.
    pmoninst::TMainForm form(platform::GetProgramFolder(), platform::RegMayWrite(platform::HKEY_LOCAL_MACHINE));
    // Only the first definition counts: with INVOICES and ORDERS defined, Alias is INVOICES. The
    // test for empty is needed because front() on an empty list is undefined.
    form.Alias = settings->Maps.empty() ? std::string() : settings->Maps.front().Alias;
    form.ListenPort = settings->ListenPort;
    form.FormCreate();
    app.SetMainForm(&form);
    form.show();
    const int code = app.Run();
    TheEnviron = nullptr;
    return code;
}
