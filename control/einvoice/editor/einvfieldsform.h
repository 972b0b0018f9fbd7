// The window "E-Invoice Fields" (TEInvFieldsForm): a thin view over
// cEINVFIELDSMODEL. Made once at start and shown, not modal, from the main
// window's "Edit" / "E-Invoice fields"; it always opens on the Data page.
#pragma once

#include "control/einvoice/editor/einvfieldsmodel.h"

#include <QWidget>

#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;
class QToolButton;
class QTreeWidget;
class TFormElabel;

class TEInvFieldsForm : public QWidget {
public:
    TEInvFieldsForm(cENVIRON& env, cEINVHOST host, QWidget* parent = nullptr);

    cEINVFIELDSMODEL Model;
    // Asks for a new column's title (proposal in, answer out); false on
    // Cancel. The input box of the application unless set.
    std::function<bool(std::string& title)> AskColumnTitle;
    // Picks a file name (dialog title in, name out); false on Cancel.
    std::function<bool(const std::string& title, std::string& name)> PickFile;

    QTabWidget* PageControl1;
    // Setup
    QComboBox* ComboBoxDb;
    QPushButton* BitBtnDbOk;
    QPushButton* BitBtnDbCan;
    QPushButton* BitBtnDbLoad;
    QPushButton* BitBtnConv;
    // Data
    QTableWidget* StringGrid1;
    QToolButton* BitBtnAdd;
    QToolButton* BitBtnDel;
    QToolButton* BitBtnEdit;
    QToolButton* BitBtnFld;
    QToolButton* BitBtnCsv;
    QToolButton* BitBtnOk;
    QToolButton* BitBtnCan;
    QToolButton* BitBtnRefr;
    // Import/Export
    QLineEdit* EditFile;
    QToolButton* ButtonFi;
    QRadioButton* RadioElot;
    QRadioButton* RadioUtf8;
    QLineEdit* EditSep;
    QTreeWidget* ListViewPrv;
    QPushButton* BitBtnPrv;
    QComboBox* ComboBoxPurpose;
    QPushButton* BitBtnImp;
    QPushButton* BitBtnExp;

    TFormElabel* FormElabel;

    void BitBtnDbOkClick();
    void BitBtnDbLoadClick();
    void BitBtnConvClick();
    void BitBtnAddClick();
    void BitBtnDelClick();
    void BitBtnEditClick();
    void BitBtnFldClick();
    void BitBtnCsvClick();
    void BitBtnOkClick();
    void BitBtnRefrClick();
    void BitBtnPrvClick();
    void BitBtnImpClick();
    void BitBtnExpClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormShow();
    // The grid, the purpose list and Save from the model.
    void FillGrid();
    void FillPreview();
    void TakeFileOptions();

    bool filling_ = false;
};
