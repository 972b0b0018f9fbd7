// What the main window offers the other windows of the control program,
// and where each of them hooks in.
//
// An area of the control program (prefs/, monitors/, tools/, dbtools/,
// designer/ ...) that has windows to open from the main window puts a
// register.cpp into its folder with
//
//   void RegisterControlArea_<area>(cCONTROLHOST& host)
//   {
//       auto* form = new TPrefForm(host.MainWidget()); // made once, at start
//       host.SetCommand(cmd::Preferences, [&host, form] {
//           if (host.IsElevated()) form->show(); else host.RestartElevated(true);
//       });
//   }
//
// The build calls it while the main window is made (control/CMakeLists.txt
// finds it); the command's item, disabled until then, is enabled. Forms
// made with the main window as their parent live until the program ends.
#pragma once

#include "control/app/commands.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QMenu;
class QWidget;
class TFInfoText;
class TFormAbortIgnore;
class TMsgForm;
class TResizeForm;
class TTextOutForm;
class cENVIRON;
namespace platform {
class NamedMutex;
}

// Moments of the main window that other Parts do work in.
enum class cHOOK {
    UpdateWindowMenu,    // the "Window" menu is rebuilt (first show, a viewer closed)
    CheckModuleVersions, // first show: the versions of the program files
    HourlyRefresh,       // each hour while "Auto-refresh" is checked
    ToolsMenuOpening,    // the "Tools" menu is about to open
};

// The small shared windows, made once at start and shown by any window.
struct cSHAREDFORMS {
    TTextOutForm* TextOut = nullptr;      // "Text info"
    TFInfoText* InfoText = nullptr;       // the info pop-up
    TFormAbortIgnore* AbortIgnore = nullptr; // "Error message"
    TMsgForm* Msg = nullptr;              // a message not to be shown again
    TResizeForm* Resize = nullptr;        // "Move & Resize"
};

// Modal editors one area offers the windows of another (the preferences'
// "Batch" and "ADO" buttons, the table maker's "ADO").
enum class cEDITOR {
    DatabaseSources, // "ADO Specifications"
    BatchRules,      // "Batch Separation"
};

class cCONTROLHOST {
public:
    virtual ~cCONTROLHOST() = default;

    // The editor's run: true when it saved. Areas register in any order;
    // a window asks for an editor only when the operator opens it.
    void SetEditor(cEDITOR which, std::function<bool()> run) { editors_[which] = std::move(run); }
    bool HasEditor(cEDITOR which) const { return editors_.count(which) != 0; }
    // Runs the editor; false when it did not save or there is none.
    bool RunEditor(cEDITOR which)
    {
        const auto it = editors_.find(which);
        return it != editors_.end() && it->second();
    }
    // The "Add Updates request" dialog for a file: true when it wrote.
    void SetRequestEditor(std::function<bool(const std::string& file)> run) { request_editor_ = std::move(run); }
    bool RunRequestEditor(const std::string& file) { return request_editor_ && request_editor_(file); }

    // The main window: the owner of every form.
    virtual QWidget* MainWidget() = 0;
    // The program's one settings object (also TheEnviron).
    virtual cENVIRON& Environ() = 0;
    // May write the machine settings (the settings store's permissions
    // decide).
    virtual bool IsElevated() = 0;
    // Offers (ask: after a question) to start the program again with the
    // rights to write the machine settings.
    virtual void RestartElevated(bool ask) = 0;
    // Writes the text (1253) into the main window's message panel.
    virtual void SetMessagePanel(const std::string& text) { (void)text; }
    // Signals every running worker to reload its settings.
    virtual void NotifyPrograms() = 0;
    // Opens the live log window of a worker (0 to 3) or of this program
    // (100), unless it is open.
    virtual void OpenSubprocWindow(int index) = 0;

    virtual const cSHAREDFORMS& SharedForms() = 0;

    // The command's handler: its item is enabled from now on.
    virtual void SetCommand(cmd id, std::function<void()> run) = 0;
    // A check item's mark.
    virtual void SetChecked(cmd id, bool checked) = 0;
    virtual bool IsChecked(cmd id) = 0;
    // The work of a moment of the main window.
    virtual void SetHook(cHOOK hook, std::function<void()> run) = 0;
    // Files dropped onto the main window (1253 names).
    virtual void SetDropHandler(std::function<void(const std::vector<std::string>& files)> run) = 0;
    // The "Window" menu, which the raw print-file viewers fill.
    virtual QMenu* WindowMenu() = 0;
    // Makes the live log window for an index: captioned caption, placed by
    // the caller; it keeps the mutex that marks it open and releases it
    // when it is destroyed. Without a factory no such window opens.
    using cSUBPROCFACTORY =
        std::function<QWidget*(int index, const std::string& caption, std::unique_ptr<platform::NamedMutex> mark)>;
    virtual void SetSubprocWindowFactory(cSUBPROCFACTORY make) = 0;
    // Asked before the idle close: false keeps the program open (the
    // editor has unsaved changes, and has asked or waits); the idle close
    // is tried again at the next tick.
    virtual void AddIdleCloseGuard(std::function<bool()> may_close) = 0;

private:
    std::map<cEDITOR, std::function<bool()>> editors_;
    std::function<bool(const std::string&)> request_editor_;
};
