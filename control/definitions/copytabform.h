// TCopyTabForm: the choice dialog of the duplicate commands: a label, a
// list of tabs to copy from (the first selected), OK and Cancel.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QLabel;
class QListWidget;

class TCopyTabForm : public QDialog {
public:
    explicit TCopyTabForm(QWidget* parent = nullptr);

    void SetChoices(const std::string& label, const std::vector<std::string>& entries);
    // The entry selected ("" for none).
    std::string Chosen() const;

    QLabel* Label1;
    QListWidget* ListBox1;
};
