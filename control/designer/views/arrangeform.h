// The dialog "Arrange vertically" (TArrangeForm): the rows of fields, their
// total height and each one's height, kept consistent both ways.
#pragma once

#include <QDialog>

class QLineEdit;

class TArrangeForm : public QDialog {
public:
    explicit TArrangeForm(QWidget* parent = nullptr);

    void SetFields(int fields, int total_height);
    // "Each field height" as a number (0 when it is none).
    int EachHeight() const;

    QLineEdit* EditFields;
    QLineEdit* EditTotal;
    QLineEdit* EditEach;

private:
    bool updating_ = false;
};
