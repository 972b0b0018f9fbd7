// "Test Printer" (TFormPrTest): the view of cPRINTERTEST. The caller puts
// the printer's name into EditPrName and shows it modally.
#pragma once

#include "control/printactions/printertest/printertest.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QRadioButton;

class TFormPrTest : public QDialog {
public:
    explicit TFormPrTest(QWidget* parent = nullptr);

    cPRINTERTEST Tester;

    QLineEdit* EditPrName;
    QRadioButton* RadioBtnSoft;
    QRadioButton* RadioBtnHard;
    QPushButton* BitBtn1; // "Test"
    QPushButton* BitBtn2; // Cancel

    // "Test": runs the chosen test; closes unless no printer was named.
    void TestClicked();
};
