// TUpdateForm, the "Updates setup" window (Edit > Updates, not modal): the
// requests of this machine and the files it publishes, as two grids over
// cUPDATELISTS; and TUpdRequestForm, the "Add Updates request" dialog for
// the request of one file.
#pragma once

#include "control/prefs/settingssave.h"
#include "control/sources/updates/updatelists.h"

#include <QDialog>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;

class TUpdateForm : public QWidget {
    Q_OBJECT
public:
    // notify: tells the running programs to reload after a save.
    TUpdateForm(cENVIRON& env, std::function<void()> notify, QWidget* parent = nullptr);

    cUPDATELISTS Lists;

    void ShowUpdateLists();
    void BitBtnAddClick();
    void BitBtnDelClick();
    void BitBtnSaveClick();
    // A double-click on a "File path" cell: the file dialog.
    void GridDblClick(QTableWidget* grid, int row, int column);

    QTabWidget* PageControl1;
    QTableWidget* StringGrid1; // requests
    QTableWidget* StringGrid2; // service
    QPushButton* BitBtnAdd;
    QPushButton* BitBtnDel;
    QPushButton* BitBtnSave;
    QPushButton* BitBtnCancel;
    QPushButton* BitBtnResetPref;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FillGrids();
    void CollectGrids();
    QTableWidget* ActiveGrid() const;

    cENVIRON& env_;
    cSETTINGSSAVE saver_;
    bool filling_ = false;
};

class TUpdRequestForm : public QDialog {
    Q_OBJECT
public:
    explicit TUpdRequestForm(QWidget* parent = nullptr);

    // Prepares the dialog for the file; the caller shows it modally.
    void ShowUpdateRequest(const std::string& file);
    // OK: writes the request under RequestIndex, then closes with OK.
    void BitBtn1Click();

    std::int32_t RequestIndex = 0;
    QLabel* StaticText1;
    QLineEdit* EditId;
    QLineEdit* EditIP;
    QLineEdit* EditPort;
    QPushButton* BitBtn1;

private:
    std::string file_;
    // False when the requests could not be read: then nothing is written.
    bool readable_ = true;
};
