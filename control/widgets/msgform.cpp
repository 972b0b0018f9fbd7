/*
 * Lays out the information icon and a read-only memo in tooltip colours above a line, the check
 * box and OK. The dialog stores nothing itself: the caller reads both the result and the state of
 * CheckBox1 after it closes, and the widgets stay alive for that because the dialog owns them.
 */
#include "control/widgets/msgform.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TMsgForm::TMsgForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Orvik"));
    auto* icon = new QLabel(this);
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, this).pixmap(size, size));
    icon->setAlignment(Qt::AlignTop);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette palette = Memo1->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::ToolTipBase));
    palette.setColor(QPalette::Text, palette.color(QPalette::ToolTipText));
    Memo1->setPalette(palette);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    CheckBox1 = new QCheckBox(QStringLiteral("Don't show this message  again"), this);
    ButtonOK = new QPushButton(QStringLiteral("OK"), this);
    ButtonOK->setDefault(true);
    // OK gives 1; Escape and the close box go through QDialog's own reject and give 0 without
    // clearing the tick, so the caller has to test the result as well as CheckBox1.
    connect(ButtonOK, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });

    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addWidget(Memo1, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(CheckBox1);
    bottom->addStretch();
    bottom->addWidget(ButtonOK);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(line);
    layout->addLayout(bottom);
    resize(440, 200);
}
