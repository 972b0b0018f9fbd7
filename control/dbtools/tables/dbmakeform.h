// The window "Make database tables" (TDbMakeForm): a thin view over
// cDBMAKE. Shown modally from "Database" / "Make tables".
#pragma once

#include "control/dbtools/tables/dbmake.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QPlainTextEdit;
class QPushButton;

class TDbMakeForm : public QDialog {
public:
    TDbMakeForm(cENVIRON& env, cDBTOOLHOST host, QWidget* parent = nullptr);

    cDBMAKE Model;
    // The database-source editor ("ADO"): true when it saved. Unset: the
    // button stays disabled.
    std::function<bool()> EditSources;

    QComboBox* ComboBoxDb;
    QPushButton* BitBtnADO;
    QPushButton* BitBtnTest;
    QPushButton* BitBtn3;
    QPushButton* BitBtn4;
    QPlainTextEdit* Memo1;
    QPushButton* BitBtnOk;
    QPushButton* BitBtnCan;
    QComboBox* ComboBox1;
    QPushButton* BitBtn2;

    // FormShow: the alias list filled again.
    void FormShow();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The controls from the model.
    void Refresh();
    // Runs an operation with the wait cursor and the window disabled.
    void Run(void (cDBMAKE::*operation)());
    bool filling_ = false;
};
