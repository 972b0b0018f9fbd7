// The window "Delete (old) records" (TFormDel): a thin view over
// cDELRECORDS, shown without being modal from "Database" / "Delete (old)
// records"; it closes itself after a committed run.
#pragma once

#include "control/dbtools/deletion/delrecords.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TFormDel : public QDialog {
public:
    TFormDel(cENVIRON& env, cDBTOOLHOST host, QWidget* parent = nullptr);

    cDELRECORDS Model;
    QComboBox* ComboBoxDb;
    QComboBox* ComboBoxStId;
    QLineEdit* EditFrom;
    QLineEdit* EditTo;
    QLineEdit* EditPName;
    QLineEdit* EditPValue;
    QPushButton* BitBtn1; // "OK"
    QPushButton* BitBtn2; // "Cancel"
    QLabel* StatusBar1;

    void BitBtn1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Refresh();
};
