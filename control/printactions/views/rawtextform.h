// "Raw text setup" (TRawTextForm): the view of cRAWTEXTSETUP.
#pragma once

#include "control/printactions/rawtext/rawtextsetup.h"

#include <QDialog>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;

class TRawTextForm : public QDialog {
public:
    explicit TRawTextForm(QWidget* parent = nullptr);

    cRAWTEXTSETUP Setup;

    // Shows the setup's choice and fields, runs modally, and on OK reads
    // them back and builds the result; true on OK.
    bool Run();
    // Puts the setup into the controls and lays the groups out.
    void ShowSetup();
    // Reads the controls into the setup.
    void ReadSetup();

    QGroupBox* GroupBoxMa;
    QRadioButton *RadioButton1, *RadioButton2, *RadioButton3, *RadioButton4;
    QGroupBox *GroupBox1, *GroupBox2;
    QLineEdit *LMedit, *TMedit, *LDedit;
    QComboBox* ComboBoxPcl;
    QLineEdit *EditNxt, *PCL_LmarginEdit, *PCL_TmarginEdit;

private:
    void Layout();
};
