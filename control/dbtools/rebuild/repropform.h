// The window "Remake Properties" (TFormReProp): a thin view over cREPROP.
// Shown without being modal from "Database" / "Properties remake".
#pragma once

#include "control/dbtools/rebuild/reprop.h"

#include <QDialog>

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;

class TFormReProp : public QDialog {
public:
    TFormReProp(cENVIRON& env, cDBTOOLHOST host, QWidget* parent = nullptr);

    cREPROP Model;

    QComboBox* ComboStrId;
    QComboBox* ComboType;
    QComboBox* EditStId;
    QComboBox* ComboBoxWhat;
    QDateEdit* DateTimePicker1; // "Till"
    QDateEdit* DateTimePicker0; // "From"
    QLabel* StaticText1;
    QPushButton* BitBtnOk;
    QPushButton* BitBtnCan;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Refresh();
    void Take(); // the controls into the model
    bool filling_ = false;
};
