// Two small dialogs of the print-action pages: "Copy from Tab"
// (TCopyTabForm: which tab or definition to copy from) and "Forward setup"
// (TFormFwd: a forwarding destination to any host or to the foreign
// e-invoice service).
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QRadioButton;

class TCopyTabForm : public QDialog {
public:
    explicit TCopyTabForm(QWidget* parent = nullptr);

    // Title and the list to choose from; false, with "No copy tabs exist
    // yet to copy from!" shown, when the list is empty.
    bool SetChoices(const std::string& title, const std::vector<std::string>& choices);
    std::string Chosen() const;

    QLabel* LabelTitle;
    QComboBox* ComboTabs;
};

class TFormFwd : public QDialog {
public:
    explicit TFormFwd(QWidget* parent = nullptr);

    // The radio button from the action's destination, and the destination
    // the choice gives after OK (the address is typed afterwards).
    void SetDestination(const std::string& destination);
    std::string Destination() const;

    QRadioButton* RadioAny;
    QRadioButton* RadioForeign;
};
