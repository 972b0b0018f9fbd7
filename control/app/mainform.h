// The control program's main window TMainForm ("Orvik"): the printing
// switch, who runs it and with which rights, the four workers' state
// boxes, the status bar with the idle countdown, and the menus from which
// every other window opens (commands.h). Its rules live in cMAINMODEL; the
// other windows reach it through cCONTROLHOST.
//
// A hidden platform window goes with it, published under the property
// "Orvik.Exe", so that other programs find the control program as they
// find the workers; a WM_CLOSE posted to it ends the program.
#pragma once

#include "control/app/controlhost.h"
#include "control/app/elevation.h"
#include "control/app/mainmodel.h"
#include "control/service/servicecontrol.h"
#include "platform/ipc/named_mutex.h"
#include "platform/ipc/window.h"

#include <QMainWindow>

#include <functional>
#include <map>
#include <memory>
#include <string>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;
class TFormStopExe;

// The command line: "/restart" and "/start", in any case, anywhere.
struct cCONTROLOPTIONS {
    bool Restart = false;
    bool Start = false;
    std::string Folder;      // where the workers and the service program lie
    std::string ProgramPath; // this program's file, for the elevated restart
};
cCONTROLOPTIONS ParseControlOptions(int argc, char** argv);

// The control program's logical file name and its single-instance name.
constexpr const char* kControlProgram = "Orvik.Exe";

class TMainForm : public QMainWindow, public cCONTROLHOST {
public:
    explicit TMainForm(cCONTROLOPTIONS options);
    ~TMainForm() override;

    // Window creation: the settings object (kept in environ_owner, which
    // outlives the window), the single instance, the window's property,
    // the graphics layer and the number locale. False, after telling why,
    // when the program must end. sleep waits between the attempts of
    // "/restart".
    bool FormCreate(std::unique_ptr<cENVIRON>& environ_owner,
                    const std::function<void(platform::DWORD)>& sleep);
    // The checks of the first showing (run once, just after the window
    // shows).
    void FormShow();

    platform::Window& Messages() { return messages_; }
    cMAINMODEL& Model() { return *model_; }

    // Timer1: the idle countdown and the poll.
    void Timer1Timer();
    void BitBtnRefrClick();
    void ButtonPrintingClick();
    void ShowPrintingState();
    void ShowProgramStates();
    // "Start/ Stop EXEs".
    void StartStopExes();
    // The File menu is about to open.
    void UpdateServiceMenu();
    void ServiceInfo();
    void RunServiceCommand(cSERVICECOMMAND::Kind kind);

    // The elevation test; tests put another in its place.
    std::function<bool()> ElevationCheck = ::IsElevated;

    // cCONTROLHOST
    QWidget* MainWidget() override { return this; }
    cENVIRON& Environ() override { return *env_; }
    bool IsElevated() override { return ElevationCheck(); }
    void RestartElevated(bool ask) override;
    void NotifyPrograms() override;
    void SetMessagePanel(const std::string& text) override;
    void OpenSubprocWindow(int index) override;
    const cSHAREDFORMS& SharedForms() override { return shared_; }
    void SetCommand(cmd id, std::function<void()> run) override;
    void SetChecked(cmd id, bool checked) override;
    bool IsChecked(cmd id) override;
    void SetHook(cHOOK hook, std::function<void()> run) override;
    void SetDropHandler(std::function<void(const std::vector<std::string>&)> run) override;
    QMenu* WindowMenu() override { return window_menu_; }
    void SetSubprocWindowFactory(cSUBPROCFACTORY make) override;
    void AddIdleCloseGuard(std::function<bool()> may_close) override;

    QAction* Action(cmd id) const { return actions_.at(id); }

    QPushButton* ButtonPrinting;
    QLabel* LabelPrn;
    QLabel* LabelUname;
    QLabel* LabelVers;
    QLabel* LabelSuper;
    QLabel* LabelOS;
    QToolButton* BitBtnRefr;
    QLineEdit* EditLis;
    QLineEdit* EditPrx;
    QLineEdit* EditDB;
    QLineEdit* EditCpy;
    QLabel* MessagePanel;   // 280 pixels
    QLabel* CountdownPanel; // 50 pixels, last
    QTimer* Timer1;
    QTimer* TimerHourly;
    QTimer* TimerAus;
    TFormStopExe* FormStopExe;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void MakeMenus();
    void MakeSharedForms();
    void RunHook(cHOOK hook);
    // Polls a background step every 100 ms until it says it is done.
    void PollUntil(std::function<bool()> done);

    cCONTROLOPTIONS options_;
    cENVIRON* env_ = nullptr;
    std::unique_ptr<cMAINMODEL> model_;
    platform::Window messages_;
    platform::NamedMutex mutex_;
    std::map<cmd, QAction*> actions_;
    std::map<cmd, std::function<void()>> handlers_;
    std::map<cHOOK, std::function<void()>> hooks_;
    std::function<void(const std::vector<std::string>&)> drop_;
    cSUBPROCFACTORY subproc_factory_;
    QMenu* window_menu_ = nullptr;
    cSHAREDFORMS shared_;
    cSERVICECOMMAND service_command_;
    cELEVATEDRESTART restart_;
    bool shown_ = false;
};

// The registration of every area of the control program that has windows
// to open (generated by the build, see controlhost.h).
void RegisterControlAreas(cCONTROLHOST& host);
