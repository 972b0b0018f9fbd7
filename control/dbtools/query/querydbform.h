// The "Query database" window (TQueryDbForm): a thin view over cQUERYDB
// with its three pages "Filters", "Result set" and "Query info", and the
// small windows it opens. Shown without being modal from "Database" /
// "Query"; made once, so its filters and last result stay between showings.
#pragma once

#include "control/dbtools/query/docforms.h"
#include "control/dbtools/query/querydb.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;
class QTimeEdit;
class QToolButton;
class TPdfViewForm;

class TQueryDbForm : public QDialog {
public:
    TQueryDbForm(cENVIRON& env, cDBTOOLHOST host, QWidget* parent = nullptr);
    ~TQueryDbForm() override;

    cQUERYDB Model;
    TShowTextDataForm* TextForm;
    TFormDocInfo* InfoForm;
    TSearchForm* SearchForm;
    TFormRmk* RemakeForm;

    QTabWidget* PageControl1;
    // Filters
    QComboBox* ComboBoxDb;
    QLabel* LabelRec;
    QLineEdit* EditSource;
    QCheckBox* CheckFrom;
    QDateEdit* DateFrom;
    QTimeEdit* TimeFrom;
    QCheckBox* CheckTo;
    QDateEdit* DateTo;
    QTimeEdit* TimeTo;
    QComboBox* ComboBoxStation;
    QLineEdit* EditSeqFrom;
    QLineEdit* EditSeqTo;
    QLineEdit* EditCatalog;
    QPushButton* Button3;   // "..." for the catalog
    QToolButton* BitBtn2;   // opens the catalog folder
    QRadioButton* RadioAnd;
    QRadioButton* RadioOr;
    QTableWidget* StringGrid1;
    QPushButton* Button1;   // "..." in a value cell
    QPushButton* BitBtnOk;  // "Query"
    QPushButton* BitBtnZero; // "No data"
    QPushButton* BitBtnCan;  // "Cancel"
    QToolButton* BitBtnFP;   // reloads the property names
    // Result set
    QTableWidget* DBGrid1;
    QToolButton* BitBtnChk;
    QToolButton* BitBtnInfo;
    QToolButton* BitBtnTxt;
    QToolButton* BitBtnPdf;
    QToolButton* BitBtnEinv;
    QToolButton* BitBtnRmk;
    QToolButton* BitBtnRefresh;
    QMenu* FileMenu;
    QMenu* RemakeMenu;
    // Query info
    QPlainTextEdit* MemoInfo;

    // The view's commands, as the buttons and menus run them.
    void Query();
    void NoData();
    void RemakeSelected(const std::vector<cDOCKEY>& keys);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FillFilters();   // model -> Filters page
    void TakeFilters();   // Filters page -> model
    void FillGrid();
    void FillResult();
    void TakeCurrentRow();
    void PlaceValueButton();
    void PickValue();
    void OpenDocument(const std::string& file);
    bool filling_ = false;
    TPdfViewForm* pdf_view_ = nullptr;
};
