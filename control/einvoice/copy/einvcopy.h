// The dialog "Additional E-Invoice" (TEinvCopyForm) of a print action's
// additional e-invoice copy, and its model.
//
// The print action page fills it from the row text of the setting
// MakeEinvCopy ("<group part>;<definition part>;Master|Copy", the group
// part "Without" or "<n># <group name>", the definition part
// "<number># <String Id>"), shows it modally, and after OK takes Value():
// the chosen group, definition and action joined the same way.
#pragma once

#include "control/einvoice/mapping/einvtables.h"

#include <QDialog>

#include <string>
#include <utility>
#include <vector>

class QComboBox;
class QPushButton;
class QRadioButton;
class cENVIRON;

// The leading decimal number of a text; 0 when it starts with no digit.
std::int32_t LeadingNumber(const std::string& text);

class cEINVCOPY {
public:
    // Fills the lists and the choice from the row text: the groups
    // "Without", then 1 to the highest group in any mapping + 1; the
    // definitions (number, String Id) as "%d# %s"; "Master" checked only
    // for the exact third part "Master".
    void SetValue(const std::string& row, const cEINVFIELDMAP& fields, const cEINVLABELMAP& labels,
                  const std::vector<std::pair<std::int32_t, std::string>>& definitions);

    // The row text of the choice; false, with the message, when no group
    // is chosen (a row naming a group the list lacks must not become
    // "Without" unnoticed).
    bool Value(std::string& row, std::string& message) const;

    std::vector<std::string> Groups;
    int GroupIndex = -1;
    std::vector<std::string> Definitions;
    int DefinitionIndex = -1;
    bool Master = true;
};

class TEinvCopyForm : public QDialog {
public:
    explicit TEinvCopyForm(cENVIRON& env, QWidget* parent = nullptr);

    // Fills the controls from the row text.
    void SetValue(const std::string& row);
    // After OK: the new row text.
    const std::string& Value() const { return value_; }

    cEINVCOPY Model;
    QComboBox* ComboBox1; // groups
    QComboBox* ComboBox2; // definitions
    QRadioButton* RadioButton1; // "Master"
    QRadioButton* RadioButton2; // "Copy"
    QPushButton* BitBtnOk;
    QPushButton* BitBtnCan;

private:
    void OkClick();

    cENVIRON& env_;
    std::string value_;
};
