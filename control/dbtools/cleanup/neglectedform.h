// The window "Clean up Neglected" (TFormNeglected): a thin view over
// cNEGLECTED, shown without being modal by the preferences window's
// "Drop all from database". While a job runs its "OK" is disabled and a
// close only asks the job to stop; the one-second timer closes the window
// once it has.
#pragma once

#include "control/dbtools/cleanup/neglected.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

class TFormNeglected : public QDialog {
public:
    TFormNeglected(cENVIRON& env, cDBTOOLHOST host, QWidget* parent = nullptr);

    cNEGLECTED Model;
    QPlainTextEdit* Memo1;
    QComboBox* ComboBoxDb;
    QComboBox* ComboBoxStId;
    QLineEdit* EditNrec;
    QPushButton* BitBtnOk;
    QPushButton* BitBtnCan;
    QTimer* Timer1;

    void BitBtnOkClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FillStations();
    void ShowLog();
};
