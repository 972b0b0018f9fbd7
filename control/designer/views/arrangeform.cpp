/*
 * Lets the operator set the height of a group of fields either as a total or per field. SetFields
 * fills in the count and the total, and the two textChanged handlers recompute whichever height
 * was not edited, sharing updating_ so that one edit makes one update. EachHeight then reads the
 * result.
 */
#include "control/designer/views/arrangeform.h"

#include "control/designer/form/groupalign.h"
#include "support/text/strutil.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>

TArrangeForm::TArrangeForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Arrange vertically"));
    auto* layout = new QFormLayout(this);
    EditFields = new QLineEdit(this);
    EditFields->setReadOnly(true);
    EditTotal = new QLineEdit(this);
    EditEach = new QLineEdit(this);
    layout->addRow(QStringLiteral("Fields"), EditFields);
    layout->addRow(QStringLiteral("Total height"), EditTotal);
    layout->addRow(QStringLiteral("Each field height"), EditEach);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addRow(buttons);
    // Each of the two updates the other without starting the other's update.
    connect(EditTotal, &QLineEdit::textChanged, this, [this] {
        // Text that is no number counts as 0. Without a field count there is nothing to divide by,
        // so the each height stays as it was.
        const int fields = StrToIntDef(EditFields->text().toStdString(), 0);
        if (updating_ || fields <= 0)
            return;
        updating_ = true;
        EditEach->setText(QString::number(EachFieldHeight(StrToIntDef(EditTotal->text().toStdString(), 0), fields)));
        updating_ = false;
    });
    connect(EditEach, &QLineEdit::textChanged, this, [this] {
        if (updating_)
            return;
        updating_ = true;
        // With 4 fields, typing 25 writes 100 into the total; the flag makes the total's handler
        // return, so the 25 being typed is not rewritten.
        EditTotal->setText(QString::number(StrToIntDef(EditEach->text().toStdString(), 0) *
                                           StrToIntDef(EditFields->text().toStdString(), 0)));
        updating_ = false;
    });
}

void TArrangeForm::SetFields(int fields, int total_height)
{
    // The count goes in first, because setting the total fires the handler that divides by it.
    EditFields->setText(QString::number(fields));
    EditTotal->setText(QString::number(total_height));
}

int TArrangeForm::EachHeight() const
{
    return StrToIntDef(EditEach->text().toStdString(), 0);
}
