/*
 * Screens typed characters for two numeric line edits and keeps a label placed above one of them.
 * A key press goes from keyPressEvent to FilterKeyPress, which offers the character to OnKeyPress
 * and then to DoubleKeyFilter. An event whose character comes back unchanged, or that carries no
 * single character, goes on to the base class; otherwise it ends here. The label is a sibling of
 * its edit, not a child, so the move, show, hide and change events have to carry the edit's state
 * over to it.
 */
#include "package/doubleedit/doubleedit.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLocale>

QChar DecimalSeparator()
{
    const QString point = QLocale().decimalPoint();
    return point.isEmpty() ? QChar('.') : point.at(0);
}

void DoubleKeyFilter(QLineEdit* edit, QChar& key, int digits)
{
    if (!edit)
        return;
    const QString text = edit->text();
    const QChar separator = DecimalSeparator();
    const char16_t c = key.unicode();
    if (c >= u'0' && c <= u'9') {
        const qsizetype at = text.indexOf(separator);
        if (digits <= 0 || at < 0)
            return;
        // With "12,34" and two digits, at is 2 and p is 3: a caret at 2 still types into the whole
        // part, while at 3 the two characters after the separator already fill the limit.
        const qsizetype p = at + 1; // 1-based place of the separator
        const qsizetype end = edit->hasSelectedText() ? edit->selectionStart() + edit->selectedText().size()
                                                      : edit->cursorPosition();
        if (end < p)
            return;
        if (text.size() - p < digits)
            return;
        key = QChar();
        return;
    }
    // Both keys mean the separator whatever the locale, so with a "," locale typing "." after "12"
    // gives "12,".
    if (c == u'.' || c == u',') {
        if (digits != 0 && !text.isEmpty() && !text.contains(separator))
            key = separator;
        else
            key = QChar();
        return;
    }
    if (c < 32)
        return;
    key = QChar();
}

namespace {

// The key handling both edits share: the application's handler, then the
// filter; a changed character is typed in place of the one pressed.
// Returns true when the event was dealt with here.
bool FilterKeyPress(QLineEdit* edit, QKeyEvent* event, int digits,
                    const std::function<void(QObject*, QChar&)>& on_key_press)
{
    // Arrows and other keys without text, and input of several characters, skip both handler and
    // filter.
    const QString typed = event->text();
    if (typed.size() != 1)
        return false;
    QChar key = typed.at(0);
    const QChar pressed = key;
    if (on_key_press)
        on_key_press(edit, key);
    // A character the handler dropped stays dropped; one it replaced must still pass the filter.
    if (!key.isNull())
        DoubleKeyFilter(edit, key, digits);
    if (key.isNull()) {
        event->accept();
        return true;
    }
    if (key != pressed) {
        // Inserted directly, not sent as a new key event, so handler and filter do not run twice
        // for one press.
        edit->insert(QString(key));
        event->accept();
        return true;
    }
    return false;
}

} // namespace

TDoubleEdit::TDoubleEdit(QWidget* parent) : QLineEdit(parent) {}

void TDoubleEdit::SetDecimalDigits(int value)
{
    decimal_digits_ = value;
}

void TDoubleEdit::keyPressEvent(QKeyEvent* event)
{
    if (!FilterKeyPress(this, event, decimal_digits_, OnKeyPress))
        QLineEdit::keyPressEvent(event);
}

TLabeledEdit::TLabeledEdit(QWidget* parent) : QLineEdit(parent), label_(new QLabel(parent))
{
    label_->setBuddy(this);
    label_->hide();
}

TLabeledEdit::~TLabeledEdit()
{
    // The label goes with its edit.
    delete label_.data();
}

void TLabeledEdit::SetLabelSpacing(int value)
{
    spacing_ = value;
    PlaceLabel();
}

void TLabeledEdit::PlaceLabel()
{
    if (!label_)
        return;
    if (label_->parentWidget() != parentWidget())
        label_->setParent(parentWidget());
    // The size must be settled first, because the position is counted up from the edit's top by
    // the label's height: with y 90, height 16 and spacing 3 the label goes to 71.
    label_->adjustSize();
    label_->move(x(), y() - label_->height() - spacing_);
}

void TLabeledEdit::moveEvent(QMoveEvent* event)
{
    QLineEdit::moveEvent(event);
    PlaceLabel();
}

void TLabeledEdit::showEvent(QShowEvent* event)
{
    QLineEdit::showEvent(event);
    PlaceLabel();
    // Without a parent the label would be a window of its own.
    if (label_ && parentWidget())
        label_->show();
}

void TLabeledEdit::hideEvent(QHideEvent* event)
{
    QLineEdit::hideEvent(event);
    if (label_)
        label_->hide();
}

void TLabeledEdit::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::ParentChange)
        PlaceLabel();
    else if (event->type() == QEvent::EnabledChange && label_)
        label_->setEnabled(isEnabled());
}

TDoubleLabeledEdit::TDoubleLabeledEdit(QWidget* parent) : TLabeledEdit(parent) {}

void TDoubleLabeledEdit::SetDecimalDigits(int value)
{
    decimal_digits_ = value;
}

void TDoubleLabeledEdit::keyPressEvent(QKeyEvent* event)
{
    if (!FilterKeyPress(this, event, decimal_digits_, OnKeyPress))
        TLabeledEdit::keyPressEvent(event);
}
