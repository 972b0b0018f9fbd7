/*
 * Asks for the start of a barcode number sequence and shows live where it ends. SetFields supplies
 * the field count and a proposed start; after that a change of EditFrom runs UpdateTo, which
 * recomputes the end from First and count_. The caller reads the start with First and the trailing
 * text with Supplement.
 */
#include "control/designer/views/barproform.h"

#include "control/designer/form/dialogvalues.h"
#include "desktop/qtext.h"
#include "support/text/strutil.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>

TBarProForm::TBarProForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("BarProForm"));
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Barcode sequence from"), this), 0, 0);
    EditFrom = new QLineEdit(this);
    EditFrom->setMaxLength(6);
    // The validator and the length of 6 hold typing to 0 through 999999; an emptied input is still
    // possible, and First reads it as 0.
    EditFrom->setValidator(new QIntValidator(0, 999999, EditFrom));
    layout->addWidget(EditFrom, 0, 1);
    layout->addWidget(new QLabel(QStringLiteral("to"), this), 0, 2);
    LabelTo = new QLabel(this);
    QFont bold = LabelTo->font();
    bold.setBold(true);
    LabelTo->setFont(bold);
    layout->addWidget(LabelTo, 0, 3);
    layout->addWidget(new QLabel(QStringLiteral("Supplement at the end"), this), 1, 0);
    EditAfter = new QLineEdit(this);
    layout->addWidget(EditAfter, 1, 1, 1, 3);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons, 2, 0, 1, 4);
    connect(EditFrom, &QLineEdit::textChanged, this, [this] { UpdateTo(); });
}

void TBarProForm::SetFields(int count, int first)
{
    // A count of zero or less becomes 1, so the range has at least one number.
    count_ = count > 0 ? count : 1;
    EditFrom->setText(QString::number(first));
    // setText signals only when the text changes. Going from 5 to 8 fields with the start still 1
    // would otherwise leave the old end in LabelTo.
    UpdateTo();
}

int TBarProForm::First() const
{
    return StrToIntDef(EditFrom->text().toStdString(), 0);
}

std::string TBarProForm::Supplement() const
{
    return desktop::QTo1253(EditAfter->text());
}

void TBarProForm::UpdateTo()
{
    LabelTo->setText(QString::number(LastOfRange(First(), count_)));
}
