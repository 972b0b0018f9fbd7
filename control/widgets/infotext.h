// The info pop-up (TFInfoText): a small window without border or caption
// that shows a few lines beside the control they describe. Keys pressed in
// it go on to the form that showed it, so the operator can go on using the
// arrow keys there while the pop-up has the focus.
#pragma once

#include <QPointer>
#include <QWidget>

class QPlainTextEdit;

class TFInfoText : public QWidget {
public:
    explicit TFInfoText(QWidget* parent = nullptr);

    // Binds the form and shows the pop-up without making it modal.
    void ShowFor(QWidget* form);
    // The form bound last; null before the first ShowFor or once it is gone.
    QWidget* BoundForm() const { return bound_; }

    QPlainTextEdit* Memo1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> bound_;
};
