// "Scan Model form" (TScanModelForm): one tab per profile of a scan model
// file and a grid of the current profile's rules; rules are edited in the
// scan-object dialog, profiles added, imported, moved and dropped, and the
// profiles handed to the PDF view to lay their boxes over a sample PDF.
// The model is cSCANMODELEDIT; the configuration editor sets the file name,
// shows the form modally and reads the name back.
#pragma once

#include "control/scanmodel/scanedit.h"

#include <QDialog>

#include <string>

class QLabel;
class QLineEdit;
class QTabBar;
class QTableWidget;
class QToolButton;
class TPdfViewForm;
class TScanObjForm;

class TScanModelForm : public QDialog {
public:
    // folder: the scan model folder; reg_base: the base key path under
    // HKEY_CURRENT_USER, where the grid's column widths are kept.
    TScanModelForm(QWidget* parent, std::string folder, std::string reg_base);

    void SetFileName(const std::string& name) { Edit.FileName = name; }
    const std::string& FileName() const { return Edit.FileName; }

    // The operations of the buttons; the dialogs they open are asked first
    // (path empty: cancelled).
    bool Save();                            // "Save"; false when not written
    bool SaveAs(const std::string& path);   // after the save dialog
    void OpenFile(const std::string& path); // after the open dialog
    void AddEntry(const std::vector<std::string>& values);
    void RemoveEntry();
    void EditRow(int row, const std::vector<std::string>& values);
    // The PDF view's result taken back.
    void TakeFrames(const std::vector<cSCANPROFILE>& profiles);

    cSCANMODELEDIT Edit;
    TScanObjForm* ObjectForm;
    TPdfViewForm* PdfView;
    QTabBar* Tabs = nullptr;
    QLineEdit* AliasEdit = nullptr;
    QTableWidget* Grid = nullptr;
    QToolButton* SaveButton = nullptr;
    QLabel* Status = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void ShowProfiles();
    void ShowGrid();
    void GridToModel();
    void SetModified(bool on);
    std::string AskSavePath();
    void AutoGenerate();
    std::string RegBase;
};
