/*
 * Tries one pattern on one string and shows the outcome in a small dialog. The button hands both
 * edits, turned into 1253 text, to RunRegexTest(), which knows nothing of the window and returns
 * either an error text or a status line. Editing either field wipes the status line, so a result
 * on show belongs to the texts above it.
 */
#include "control/tools/regextest.h"

#include "desktop/qtext.h"
#include "platform/proc/application.h"
#include "support/environ/msgbox.h"
#include "support/text/regex.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

cREGEXTEST RunRegexTest(const std::string& subject, const std::string& pattern, const unsigned char* tables)
{
    cREGEXTEST result;
    cREGEX regex;
    if (!regex.Compile(pattern, tables, &result.Error))
        return result;
    result.Compiled = true;
    const int rc = regex.Match(subject);
    result.Status = "rc=" + std::to_string(rc);
    // The offsets are added only for a match that is not empty and lies inside the subject, so
    // substr() cannot throw. With "abc123" and "[0-9]+" the span 3 to 6 adds " x=3 e=6 s=123"; an
    // empty match, such as "x*" on "abc", shows the return code alone.
    std::size_t start = 0, end = 0;
    if (rc > 0 && regex.GroupSpan(0, start, end) && start < end && end <= subject.size())
        result.Status += " x=" + std::to_string(start) + " e=" + std::to_string(end) +
                         " s=" + subject.substr(start, end - start);
    return result;
}

// The tables are borrowed, not copied, and must outlive the dialog.
TFormTLoad::TFormTLoad(const unsigned char* tables, QWidget* parent) : QDialog(parent), tables_(tables)
{
    setWindowTitle(QStringLiteral("Test Regular Expression"));
    EditSubj = new QLineEdit(this);
    EditExpr = new QLineEdit(this);
    Button1 = new QPushButton(QStringLiteral("Test"), this);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Test string"), this), 0, 0);
    grid->addWidget(EditSubj, 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("Regular Expression"), this), 2, 0);
    grid->addWidget(EditExpr, 3, 0);
    grid->addWidget(Button1, 3, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addWidget(StatusBar1);
    layout->setContentsMargins(8, 8, 8, 0);
    setMinimumWidth(420);

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(EditSubj, &QLineEdit::textChanged, this, [this] { EditExprChange(); });
    connect(EditExpr, &QLineEdit::textChanged, this, [this] { EditExprChange(); });
}

void TFormTLoad::Button1Click()
{
    const cREGEXTEST result =
        RunRegexTest(desktop::QTo1253(EditSubj->text()), desktop::QTo1253(EditExpr->text()), tables_);
    if (!result.Compiled) {
        ShowMsgBox(result.Error, platform::MB_ICONWARNING | platform::MB_TOPMOST);
        return;
    }
    StatusBar1->showMessage(desktop::QFrom1253(result.Status));
}

void TFormTLoad::EditExprChange()
{
    StatusBar1->clearMessage();
}
