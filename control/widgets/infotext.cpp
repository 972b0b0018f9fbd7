/*
 * Builds the memo in tooltip colours and relays its key presses. The constructor makes the window
 * the memo's event filter, ShowFor stores the target form, and eventFilter then sends that form a
 * copy of a key press before the memo sees the key.
 */
#include "control/widgets/infotext.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QVBoxLayout>

TFInfoText::TFInfoText(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setFrameShape(QFrame::Box);
    Memo1->setFrameShadow(QFrame::Plain);
    Memo1->setTabChangesFocus(true);
    QPalette palette = Memo1->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::ToolTipBase));
    palette.setColor(QPalette::Text, palette.color(QPalette::ToolTipText));
    Memo1->setPalette(palette);
    Memo1->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Memo1);
    resize(168, 80);
}

void TFInfoText::ShowFor(QWidget* form)
{
    bound_ = form;
    show();
}

bool TFInfoText::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Memo1 && event->type() == QEvent::KeyPress && bound_) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // sendEvent delivers synchronously, so a copy on the stack lives long enough.
        QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
                       static_cast<ushort>(key->count()));
        QCoreApplication::sendEvent(bound_, &copy);
    }
    // QWidget's filter returns false here, so the memo handles the key too and can still scroll on
    // the arrow keys.
    return QWidget::eventFilter(watched, event);
}
