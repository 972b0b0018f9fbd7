// The window "Check Unprocessed" (TCheckUnprocForm): print files dropped on
// it are checked against a print action's form; each result row opens the
// form editor with the file as its sample.
#pragma once

#include "control/designer/checks/unprocrun.h"
#include "support/forms/xmlpage.h"

#include <QWidget>

#include <memory>

#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTreeWidget;
class TSelXMLForm;
class cENVIRON;
class cIFKEYMAP;
struct cSETTINGS;

// One entry of the XML lists: "%d# %s VTAB#%d %s" (definition number and
// Alias, the action's index and its form file).
std::string XmlEntryText(const cIFKEYMAP& definition, int action);
// The definition number and the action index of an entry; false for an
// entry without "VTAB#".
bool ParseXmlEntry(const std::string& entry, int& definition, int& action);

class TCheckUnprocForm : public QWidget {
public:
    TCheckUnprocForm(cENVIRON& environ, TSelXMLForm* editor, QWidget* parent = nullptr);

    // Checks the files and folders as when they are dropped. The check
    // runs on a thread of its own: rows come in while the window serves
    // the operator, and Stop or closing the window ends it before the next
    // file. Nothing starts while a check runs.
    void CheckDroppedFiles(const std::vector<std::string>& paths);
    // Checks the listed files again, the same way.
    void Reparse();
    // True from the start of a check until its end has been shown.
    bool Running() const;
    // The XML form editor on the row's form with its file as the sample.
    void OpenRow(int row);
    // The list's pop-up "1st XML" / "2nd XML": the row takes the chosen
    // entry's definition (its Alias) and "Master" or "Copy".
    void SetRowEntry(int row, bool second);
    // The search text belongs to the first (0) or the second (1) entry.
    void SetSearchMode(int mode);

    QComboBox* cb1stXml;
    QComboBox* cb2ndXml;
    QLineEdit* EditSrch;
    QLineEdit* EditFld;
    QCheckBox* CheckBoxPrn;
    QCheckBox* CheckBox0;
    QCheckBox* CheckBox1;
    QTreeWidget* ListView1;
    QStatusBar* StatusBar;
    QPushButton* ButtonRetry;
    QPushButton* ButtonStop;
    int SearchMode = 0;
    QLabel* Label1;
    QLabel* Label2;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void FillLists();
    void SetBusy(bool busy);
    const cIFKEYMAP* Definition(int number) const;
    // The definition's action with its form loaded; the entry a list shows.
    cUNPROCENTRY Entry(const cIFKEYMAP& definition, int action) const;
    cUNPROCENTRY EntryOfList(const QComboBox* list) const;
    void StartRun(cUNPROCJOB job, bool reparse);
    // A checked file, on this window's thread: a new row, or the status of
    // the row it was when rechecking.
    void TakeRow(const cUNPROCROW& row, bool reparse);
    void RunEnded(std::size_t done, bool stopped);
    void SetRowStatus(int row, bool covered);
    void LoadKeptValues();
    void StoreKeptValues();
    bool eventFilter(QObject* watched, QEvent* event) override;

    cENVIRON& environ_;
    std::shared_ptr<const cSETTINGS> settings_;
    TSelXMLForm* editor_;
    std::vector<cUNPROCENTRY> entries_; // of the run that shows
    std::size_t total_ = 0;
    int errors_ = 0;
    bool busy_ = false;
    bool reparse_ = false;
    cUNPROCRUN run_; // last: its thread ends before the members above go
};
