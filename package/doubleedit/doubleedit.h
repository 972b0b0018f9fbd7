// Edit controls that accept only decimal numbers as the user types:
// TDoubleEdit (a line edit) and TDoubleLabeledEdit (a line edit with its
// label above it). Both pass every typed character through DoubleKeyFilter;
// text pasted or set by code is not filtered.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include <functional>

// Decides for one typed character whether the edit takes it: sets key to
// the null character to reject it, or replaces it. With T the edit's text,
// S the user locale's decimal separator and digits the decimal-digit
// setting (-1 any number of decimals, 0 whole numbers only, n at most n):
// - a digit is taken when digits <= 0 or T has no S, or when the end of the
//   selection (the caret without one) lies before S, or when fewer than
//   digits characters follow S; otherwise rejected;
// - "." or "," becomes S when digits is not 0, T is not empty and has no S;
//   otherwise rejected;
// - a control character (below 32: backspace, Enter) passes unchanged;
// - anything else is rejected.
// A null edit does nothing. The text judged is the current one, before the
// character would replace a selection.
void DoubleKeyFilter(QLineEdit* edit, QChar& key, int digits);

// The user locale's decimal separator, as the edits use it.
QChar DecimalSeparator();

class TDoubleEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TDoubleEdit(QWidget* parent = nullptr);

    int DecimalDigits() const { return decimal_digits_; }
    void SetDecimalDigits(int value);

    // The application's own key handler, called first with each typed
    // character; it may change it or drop it (the null character).
    std::function<void(QObject* sender, QChar& key)> OnKeyPress;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    int decimal_digits_ = -1;
};

// A line edit with a label kept above it (the class library's labelled
// edit): the label is a sibling in the same parent, moved and shown with
// the edit.
class TLabeledEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TLabeledEdit(QWidget* parent = nullptr);
    ~TLabeledEdit() override;

    QLabel* EditLabel() const { return label_.data(); }
    // Pixels between the label and the edit.
    int LabelSpacing() const { return spacing_; }
    void SetLabelSpacing(int value);

protected:
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void PlaceLabel();

    QPointer<QLabel> label_;
    int spacing_ = 3;
};

class TDoubleLabeledEdit : public TLabeledEdit {
    Q_OBJECT
public:
    explicit TDoubleLabeledEdit(QWidget* parent = nullptr);

    int DecimalDigits() const { return decimal_digits_; }
    void SetDecimalDigits(int value);

    std::function<void(QObject* sender, QChar& key)> OnKeyPress;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    int decimal_digits_ = -1;
};
