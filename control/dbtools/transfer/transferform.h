// The dialog "Transfer Database" (TTransferDbForm) and its progress window
// "Transfer progress" (TTraProgressForm): thin views over cTRANSFERDB.
// Shown without being modal from "Database" / "Transfer".
#pragma once

#include "control/dbtools/transfer/transferdb.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

class TTraProgressForm : public QDialog {
public:
    explicit TTraProgressForm(QWidget* parent = nullptr);
    QLabel* Label1;
    QLabel* Label2;
    QPushButton* BitBtn1; // "Abort"
    // Serves a run's progress: shows and hides this window, fills its
    // lines and repaints it, and lets the program process its messages.
    void Serve(cTRANSFERPROGRESS& progress);

protected:
    void showEvent(QShowEvent* event) override;
};

class TTransferDbForm : public QDialog {
public:
    TTransferDbForm(cENVIRON& env, cDBTOOLHOST host, QWidget* parent = nullptr);

    cTRANSFERDB Model;
    TTraProgressForm* Progress;

    QComboBox* ComboBoxSrc;
    QLineEdit* EditSrcCat;
    QPushButton* Button1;
    QPushButton* BitBtn4;
    QComboBox* ComboBoxDest;
    QCheckBox* CheckBoxOvr;
    QLineEdit* EditDestCat;
    QPushButton* Button2;
    QPushButton* BitBtn5;
    QDateEdit* DateTimePickerFrom;
    QDateEdit* DateTimePickerTo;
    QCheckBox* CheckBoxDoc;
    QCheckBox* CheckBoxTax;
    QCheckBox* CheckBoxDel;
    QCheckBox* CheckBoxLog;
    QPushButton* BitBtn1; // "OK"
    QPushButton* BitBtn2; // "Done"
    QPushButton* BitBtn3; // "Drop all"
    QTimer* TimerClose;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormShow();
    void Refresh();
    void Take(); // the controls into the model
    bool filling_ = false;
};
