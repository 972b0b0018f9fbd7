// The error dialog "Error message" (TFormAbortIgnore) of the long passes:
// the caller shows the error in Label1 and acts on the answer.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The dialog's results.
enum : int {
    ABORT_RESULT = 2,      // "Abort", the close box and Escape: stop the work
    IGNORE_ONE_RESULT = 1, // "Ignore this error": skip this case
    IGNORE_ALL_RESULT = 5, // "Ignore all errors": skip it and all later ones
};

class TFormAbortIgnore : public QDialog {
public:
    explicit TFormAbortIgnore(QWidget* parent = nullptr);

    // Closing by the close box or Escape answers as "Abort" does.
    void reject() override { done(ABORT_RESULT); }

    QLabel* Label1;
    QPushButton* ButtonAbort;
    QPushButton* ButtonIgnore;
    QPushButton* ButtonIgnoreAll;
};
