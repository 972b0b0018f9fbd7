// The barcode sequence dialog (TBarProForm, caption "BarProForm"): the
// first number of the selected fields' barcode sequence, the last one it
// reaches, and a supplement after the data.
#pragma once

#include <QDialog>

#include <string>

class QLabel;
class QLineEdit;

class TBarProForm : public QDialog {
public:
    explicit TBarProForm(QWidget* parent = nullptr);

    // The number of fields the sequence numbers and the proposed start.
    void SetFields(int count, int first);
    int First() const;
    std::string Supplement() const;

    QLineEdit* EditFrom;
    QLabel* LabelTo;
    QLineEdit* EditAfter;

private:
    void UpdateTo();
    int count_ = 1;
};
