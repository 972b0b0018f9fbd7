// The dialog "Database Cleanup Orphans" (TCleanDbForm): a thin view over
// cCLEANORPHANS, shown modally from "Database" / "Cleanup orphans".
#pragma once

#include "control/dbtools/cleanup/cleanorphans.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

class TCleanDbForm : public QDialog {
public:
    TCleanDbForm(cENVIRON& env, cDBTOOLHOST host, QWidget* parent = nullptr);

    cCLEANORPHANS Model;
    QComboBox* ComboBoxDb;
    QLabel* StatusBar1;
    QPushButton* BitBtn1; // "Do"
    QPushButton* BitBtn2; // "Cancel"

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
};
