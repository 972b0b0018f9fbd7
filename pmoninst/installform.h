// The port monitor installer's one window, TMainForm ("Tesk Spooler Port
// Monitor setup"): the port monitor's three settings ("Working dir", "EXE
// on event", "Debug level"), editable between "Properties" and OK or
// Cancel, and the "Port Monitor" menu's "Install" and "Uninstall" of the
// print capture (support/portmon/portmonitor.h) from the folder the
// program runs in.
#pragma once

#include <QMainWindow>

#include <functional>
#include <string>

class QLineEdit;
class QPushButton;
class QAction;

namespace pmoninst {

class TMainForm : public QMainWindow {
public:
    // exe_folder: the folder the program runs from (the port monitor
    // folder). may_write: whether this user may write the machine settings
    // store, the installer's test of administrator rights.
    TMainForm(std::string exe_folder, bool may_write, QWidget* parent = nullptr);

    void FormCreate();
    void Properties1Click() { EnableEdits(true); }
    void Install1Click();
    void Uninstall1Click();
    void About1Click();
    // OK: the three values saved; a refusal or a failure is told. The edits
    // are disabled in any case.
    void BitBtn1Click();
    // Cancel: the values read again, the edits disabled.
    void BitBtn2Click();
    void EnableEdits(bool on);
    void LoadSettings();

    std::string ExeFolder;
    bool IsAdmin = false;
    // The document definition and listener port the capture queue is made
    // for; read from the settings when the window is made.
    std::string Alias;
    int ListenPort = 20004;

    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QLineEdit* EditDbg;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    QAction* Install1;
    QAction* Uninstall1;
    QAction* Properties1;
    QAction* About1;
    QAction* Exit1;
};

} // namespace pmoninst

int RunPortMonitorInstaller(int argc, char** argv);
