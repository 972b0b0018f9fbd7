// The main window's side of an area's registration, for the areas' tests:
// a plain window as the owner of the forms, and what the area hands over
// (commands, hooks, the drop handler, the live log factory, the idle
// guards) kept for the test to run.
#pragma once

#include "control/app/controlhost.h"

#include <QMenu>
#include <QWidget>

#include <functional>
#include <map>
#include <vector>

class cFAKEHOST : public cCONTROLHOST {
public:
    explicit cFAKEHOST(cENVIRON& env) : env_(env) {}
    QWidget* MainWidget() override { return &main_; }
    cENVIRON& Environ() override { return env_; }
    bool IsElevated() override { return Elevated; }
    void RestartElevated(bool ask) override { Restarts += ask ? 1 : 100; }
    void NotifyPrograms() override { ++Notified; }
    void OpenSubprocWindow(int) override {}
    const cSHAREDFORMS& SharedForms() override { return Forms; }
    void SetCommand(cmd id, std::function<void()> run) override { Commands[id] = std::move(run); }
    void SetChecked(cmd, bool) override {}
    bool IsChecked(cmd) override { return false; }
    void SetHook(cHOOK hook, std::function<void()> run) override { Hooks[hook] = std::move(run); }
    void SetDropHandler(std::function<void(const std::vector<std::string>&)> run) override { Drop = std::move(run); }
    QMenu* WindowMenu() override { return &menu_; }
    void SetSubprocWindowFactory(cSUBPROCFACTORY make) override { Factory = std::move(make); }
    void AddIdleCloseGuard(std::function<bool()> may_close) override { Guards.push_back(std::move(may_close)); }

    bool Elevated = false;
    int Restarts = 0; // 1 for each restart asked with a question, 100 without
    int Notified = 0;
    cSHAREDFORMS Forms;
    std::map<cmd, std::function<void()>> Commands;
    std::map<cHOOK, std::function<void()>> Hooks;
    std::function<void(const std::vector<std::string>&)> Drop;
    cSUBPROCFACTORY Factory;
    std::vector<std::function<bool()>> Guards;

private:
    cENVIRON& env_;
    QWidget main_;
    QMenu menu_;
};
