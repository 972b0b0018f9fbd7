// TMainForm's state and rules without its widgets: the timer tick (idle
// countdown, then the poll of the workers), the identity and printing
// texts, the printing switch, the start/stop of the workers, the service's
// marks on the File menu and the checks the window makes when it is first
// shown. The Qt window (mainform.h) shows what this holds and asks the
// operator.
#pragma once

#include "control/app/idleclock.h"
#include "control/service/servicecontrol.h"
#include "control/workers/programstate.h"
#include "platform/base/winerror.h"

#include <functional>
#include <string>
#include <vector>

class cENVIRON;

// The per-user key of the control program's own values (HKEY_CURRENT_USER).
constexpr const char* kUserKey = "Software\\Tesk Marlov\\Orvik";

class cMAINMODEL {
public:
    // folder: where the worker programs and the service program lie (the
    // control program's own folder).
    cMAINMODEL(cENVIRON& env, std::string folder);

    // One tick of Timer1 at the tick now: the idle step, then the poll.
    // True when the window must close (the idle limit has passed and every
    // guard lets it).
    bool Timer1Tick(platform::DWORD now);
    // The refresh button: a poll now and the whole tick.
    bool Refresh(platform::DWORD now);
    void Activity(platform::DWORD now) { Idle.Activity(now); }
    // Asked before the idle close (see cCONTROLHOST::AddIdleCloseGuard).
    void AddIdleCloseGuard(std::function<bool()> may_close) { guards_.push_back(std::move(may_close)); }

    // "User: ...", "Elevated: Yes"/"Elevated: NO", "Version: ...",
    // "O/S: 64bit".
    struct cIDENTITY {
        std::string User, Elevated, Version, OS;
    };
    cIDENTITY Identity(bool elevated) const;

    // The printing label: " Now printing" on green while printing is on,
    // else " Stopped printing" on red.
    bool Printing() const;
    std::string PrintingText() const { return Printing() ? " Now printing" : " Stopped printing"; }

    // The "Printing" button, for an elevated program: writes the inverse of
    // the printing flag into the machine settings and takes it. False with
    // the message when the settings key cannot be opened or written (the
    // flag stays); the caller then shows it. The caller tells the workers.
    bool SwitchPrinting(std::string& message);

    // "Start" or "Stop" of the dialog for the checked workers; the message
    // panel tells a failed start, and the next tick polls. The text to tell
    // the operator besides (workers that the service starts again), or "".
    std::string StartStop(bool start, const bool checked[4]);
    // Which workers run, as the last poll found them (the dialog's marks).
    void Running(bool running[4]) const;

    // The service's marks on the File menu, refreshed as it opens.
    void UpdateServiceMenu() { ::UpdateServiceMenu(ServiceMenu); }

    // --- The checks at first show -----------------------------------------

    // The Ghostscript warning ("" for none): only while the per-user
    // "ShowMessageForGS" is missing or true; none when the Ghostscript
    // command names an existing file called "gs" (the system's
    // Ghostscript).
    std::string GhostscriptWarning() const;
    // The operator asked not to see it again.
    void HideGhostscriptWarning();
    // "<alias> has same database source catalog with <alias>" for every
    // database source whose PDF catalog folder an earlier source (in number
    // order) has already.
    std::vector<std::string> DatabaseCatalogWarnings() const;
    // The live log service: "" when it is installed (or cannot be asked),
    // else what to tell. Without a service manager to ask, "" when the
    // service answers at its port.
    std::string LogServiceCheck() const;
    // The program indexes of the per-user "ServiceConsole": every part
    // between ";" that is not blank, as a number (0 when it is none).
    std::vector<int> ServiceConsoles() const;
    static std::vector<int> ServiceConsoleIndexes(const std::string& value);

    // The caption and place of a live log window: the worker's file name
    // and n x 200, n x 150 (n is 4 for the control program's own, 100).
    static std::string SubprocCaption(int index);
    static int SubprocSlot(int index) { return index == 100 ? 4 : index; }

    cIDLECLOCK Idle;
    cWORKERPOLL Poll;
    cSERVICEMENU ServiceMenu;
    std::string Countdown = "TimeLeft"; // the status bar's last panel
    std::string MessagePanel;           // the status bar's first panel
    platform::DWORD LastError = 0;
    std::string AppVersion = "Unknown";
    const std::string Folder;

private:
    cENVIRON& env_;
    std::vector<std::function<bool()>> guards_;
};
