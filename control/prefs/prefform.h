// TPrefForm, the "Preferences" window: a thin view over cGLOBALMODEL. It
// opens on the password-protected Login tab; after a login it shows the
// Global tab with its six tables and the button bar. Every edit is handed
// to the model; Save runs the all-or-nothing save and tells the workers.
//
// Later pages of the configuration editor (document definitions, database
// sources, e-invoice mapping) add their tabs after the Global tab with
// AddPageTab and save through cSETTINGSSAVE (settingssave.h) with the
// same NotifyPrograms.
#pragma once

#include "control/prefs/globalmodel.h"
#include "control/prefs/prefslists.h"
#include "control/prefs/settingssave.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QToolButton;
namespace desktop {
class ValueListEditor;
}

class TPrefForm : public QWidget {
    Q_OBJECT
public:
    // notify: NotifyPrograms of the main window.
    TPrefForm(cENVIRON& env, std::function<void()> notify, QWidget* parent = nullptr);
    ~TPrefForm() override;

    cGLOBALMODEL& Model() { return *model_; }
    cPREFLISTS& Lists() { return lists_; }
    cSETTINGSSAVE& Saver() { return saver_; }
    // Unsaved edits of the Global tab (the idle close asks first).
    bool HasUnsavedChanges() const;

    // A page of a later editor, shown after a login.
    void AddPageTab(QWidget* page, const QString& caption);
    // A part of the configuration editor that brings its own tabs (the
    // document definitions ...): attach runs on every preferences window,
    // those made already and those made later.
    static void AddExtension(std::function<void(TPrefForm&)> attach);
    // Runs at every showing of the window, after the Global tab was
    // refilled (the tabs of the extensions are made again then).
    void OnShown(std::function<void()> run) { shown_.push_back(std::move(run)); }
    bool LoggedIn() const { return logged_in_; }
    cENVIRON& Environ() { return env_; }

    // The editors behind "Batch" and "ADO" (modal; true when they saved
    // and told the programs). Unset: the button stays disabled.
    std::function<bool()> EditBatch;
    std::function<bool()> EditSources;
    void BitBtnBatchClick();
    void BitBtnAdoClick();
    QPushButton* BitBtnBatch;
    QPushButton* BitBtnAdo;

    // The handlers, public for the tests as the operator's clicks.
    void BitBtn1Click();      // Login
    void BitBtnSaveClick();   // Save
    void RefreshGlobal();     // Reset, and every showing
    void TestMailClick(const std::string& recipient);
    void Run1Click(int row);
    void AddEafdss1Click(const std::string& typed);

    QTabWidget* PageControl1;
    QPushButton* BitBtnAdd; // "Add tab", enabled by the definitions' extension
    QTabWidget* PageControlMa;
    QLineEdit* EditPass;
    QPushButton* BitBtn1;
    QPushButton* BitBtnSave;
    QPushButton* BitBtnCancel;
    QPushButton* BitBtnResetPref;
    QLabel* PasswordNote;
    desktop::ValueListEditor* ValueListEditor1;
    desktop::ValueListEditor* ValueListEditorEmail;
    desktop::ValueListEditor* ValueListEditorRpt;
    QTableWidget* StringGridSch;
    QListWidget* ListViewNegl;
    QToolButton* ToolButtonDrop; // "Drop all from database"
    // Shows the clean-up of the neglected names (set by the program).
    std::function<void()> ToolButtonDropClick;
    // The captions of the neglected-names list as they stand.
    std::vector<std::string> NeglectedCaptions() const;
    QTableWidget* StringGridAlias;
    // The window's own switches (per user).
    QAction* MultilineTabs;
    QAction* GotonewTab;
    QAction* AutosaveTab;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildLogin();
    void BuildGlobal();
    // The tables from the model.
    void FillTables();
    void FillValueList(desktop::ValueListEditor* table, cPREFTABLE which);
    void FillSchedule();
    void FillNeglected();
    void FillSubstitutes();
    void UpdateSaveButton();
    // After a refused save: the cell it spoke of, on its page, selected.
    void SelectBadCell();
    void BrowseRow(cPREFTABLE which, int row);
    void ReadUserState();
    // Ctrl-click on a folder row's caption: the folder, made when missing,
    // opened by the desktop.
    static bool IsOpenableRow(int row);
    void OpenRowFolder(int row);
    void WriteUserState();
    static std::vector<std::function<void(TPrefForm&)>>& Extensions();
    static std::vector<TPrefForm*>& LiveForms();

    cENVIRON& env_;
    cPREFLISTS lists_;
    std::unique_ptr<cGLOBALMODEL> model_;
    cSETTINGSSAVE saver_;
    QWidget* global_tab_ = nullptr;
    bool filling_ = false;
    bool logged_in_ = false;
    std::vector<std::function<void()>> shown_;
};
