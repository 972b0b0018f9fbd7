// The dialog "Move & Resize" (TResizeForm): a shift right and down in
// tenths of a millimetre and a scale factor, for the designer's objects.
#pragma once

#include <QDialog>

#include <string>

class QLineEdit;

// EditFa as the caller reads it: a decimal number, a comma taken as the
// decimal point. False (factor unchanged) when the text is no number.
bool ReadResizeFactor(const std::string& text, double& factor);
// EditRi or EditDn: a whole number of tenths of a millimetre. False (shift
// unchanged) when the text is no whole number.
bool ReadResizeShift(const std::string& text, int& shift);

class TResizeForm : public QDialog {
public:
    explicit TResizeForm(QWidget* parent = nullptr);

    void reject() override { done(2); }

    QLineEdit* EditRi;
    QLineEdit* EditDn;
    QLineEdit* EditFa;
};
