// The window "Convert Database" (TConvertDbForm): a thin view over
// cCONVERTDB, shown without being modal from "Database" / "Convert". It
// reports on the "Transfer progress" window and asks about missing files
// with the "Error message" dialog.
#pragma once

#include "control/dbtools/conversion/convertdb.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TFormAbortIgnore;
class TTraProgressForm;

class TConvertDbForm : public QDialog {
public:
    // ask: the shared "Error message" dialog; null: one of the window's own.
    TConvertDbForm(cENVIRON& env, cDBTOOLHOST host, TFormAbortIgnore* ask = nullptr, QWidget* parent = nullptr);

    cCONVERTDB Model;
    TTraProgressForm* Progress;
    TFormAbortIgnore* AbortIgnore;

    QComboBox* ComboBoxDb;
    QRadioButton* RadioExport;
    QRadioButton* RadioImport;
    QCheckBox* CheckBoxDel;
    QDateEdit* DateTimePickerFrom;
    QDateEdit* DateTimePickerTo;
    QLineEdit* EditCatalog;
    QPushButton* Button3;  // "..."
    QPushButton* BitBtn3;  // the folder opened
    QPushButton* BitBtn1;  // "OK"
    QPushButton* BitBtn2;  // "Done"

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Take();
};
