/*
 * Builds the dialog and ties its three buttons to result codes. A click ends the dialog through
 * done() with its code, so exec() returns the answer and the caller needs to ask the dialog
 * nothing more.
 */
#include "control/widgets/messageignore.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFormAbortIgnore::TFormAbortIgnore(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Error message"));
    Label1 = new QLabel(this);
    Label1->setWordWrap(true);
    Label1->setMinimumHeight(60);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ButtonAbort = new QPushButton(QStringLiteral("Abort"), this);
    ButtonIgnore = new QPushButton(QStringLiteral("Ignore this error"), this);
    ButtonIgnoreAll = new QPushButton(QStringLiteral("Ignore all errors"), this);
    // Enter presses Abort until the focus moves to another button, so a hasty key press stops the
    // work rather than skipping an error.
    ButtonAbort->setDefault(true);
    connect(ButtonAbort, &QPushButton::clicked, this, [this] { done(ABORT_RESULT); });
    connect(ButtonIgnore, &QPushButton::clicked, this, [this] { done(IGNORE_ONE_RESULT); });
    connect(ButtonIgnoreAll, &QPushButton::clicked, this, [this] { done(IGNORE_ALL_RESULT); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonAbort);
    buttons->addWidget(ButtonIgnore);
    buttons->addWidget(ButtonIgnoreAll);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1, 1);
    layout->addLayout(buttons);
    resize(420, 150);
}
