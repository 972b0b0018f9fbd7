/*
 * Edits the placement settings of two barcodes as text inputs and turns them back into a setting
 * string. SetParams splits a setting into its texts and fills the inputs, the operator changes
 * them, and GetParams joins them again; the Bar39 and Bar128 functions do the parsing and
 * formatting. Texts pass through QFrom1253 on the way in and QTo1253 on the way out. The Code 39
 * dialog also tests some of its input before OK closes it.
 */
#include "control/designer/views/barcodeforms.h"

#include "control/designer/form/dialogvalues.h"
#include "control/designer/views/applyform.h"
#include "desktop/qtext.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

using desktop::QFrom1253;
using desktop::QTo1253;

namespace {

// The font input with its "..." button, which opens the font dialog.
QLineEdit* FontRow(QDialog* dialog, QFormLayout* layout)
{
    // The row has no parent yet; addRow below hands it to the form layout, which then owns it.
    auto* row = new QHBoxLayout;
    auto* edit = new QLineEdit(dialog);
    row->addWidget(edit, 1);
    auto* choose = new QPushButton(QStringLiteral("..."), dialog);
    // Push buttons in a QDialog are auto-default, so without this Enter in an input could open the
    // font dialog.
    choose->setAutoDefault(false);
    QObject::connect(choose, &QPushButton::clicked, dialog, [dialog, edit] {
        bool ok = false;
        // The font dialog starts from the dialog's own font, not from the text in the input.
        // Cancel leaves ok false and the input unchanged.
        const QFont font = QFontDialog::getFont(&ok, dialog->font(), dialog);
        if (ok)
            edit->setText(QFrom1253(ChosenFontText(font)));
    });
    row->addWidget(choose);
    layout->addRow(QStringLiteral("Font"), row);
    return edit;
}

void AddButtons(QDialog* dialog, QFormLayout* layout)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    // QDialog::accept is virtual, so for TBarcode39Form this connection runs its own accept with
    // the check, although it names the base method.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addRow(buttons);
}

} // namespace

TBarcode39Form::TBarcode39Form(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Data Barcode 39 parameters"));
    auto* layout = new QFormLayout(this);
    CheckUse = new QCheckBox(QStringLiteral("Use barcode 39"), this);
    layout->addRow(CheckUse);
    EditX = new QLineEdit(this);
    EditY = new QLineEdit(this);
    EditDeviation = new QLineEdit(this);
    EditPrepend = new QLineEdit(this);
    EditAppend = new QLineEdit(this);
    layout->addRow(QStringLiteral("X-position (1/10 mm)"), EditX);
    layout->addRow(QStringLiteral("Y-position (1/10 mm)"), EditY);
    layout->addRow(QStringLiteral("Deviation (degrees)"), EditDeviation);
    layout->addRow(QStringLiteral("Prepend string"), EditPrepend);
    layout->addRow(QStringLiteral("Append string"), EditAppend);
    EditFont = FontRow(this, layout);
    AddButtons(this, layout);
}

void TBarcode39Form::SetParams(const std::string& setting)
{
    const cBAR39TEXTS t = Bar39Texts(setting);
    CheckUse->setChecked(t.On);
    EditX->setText(QFrom1253(t.X));
    EditY->setText(QFrom1253(t.Y));
    EditDeviation->setText(QFrom1253(t.Deviation));
    EditPrepend->setText(QFrom1253(t.Prepend));
    EditAppend->setText(QFrom1253(t.Append));
    EditFont->setText(QFrom1253(t.Font));
}

std::string TBarcode39Form::GetParams() const
{
    std::string setting, error;
    // The values are passed by position, so swapping two texts would still compile and put them
    // into the wrong members.
    Bar39Setting({CheckUse->isChecked(), QTo1253(EditX->text()), QTo1253(EditY->text()),
                  QTo1253(EditDeviation->text()), QTo1253(EditPrepend->text()), QTo1253(EditAppend->text()),
                  QTo1253(EditFont->text())},
                 setting, error);
    return setting;
}

void TBarcode39Form::accept()
{
    std::string setting, error;
    // The other members are passed empty, so what is typed for position, deviation or font plays
    // no part in this check.
    if (!Bar39Setting({CheckUse->isChecked(), {}, {}, {}, QTo1253(EditPrepend->text()), QTo1253(EditAppend->text()), {}},
                      setting, error)) {
        QMessageBox::warning(this, QApplication::applicationName(), QFrom1253(error));
        // Returning without the base accept keeps the dialog open with the inputs as typed, so the
        // operator can correct them.
        return;
    }
    QDialog::accept();
}

TCode128Form::TCode128Form(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Id Barcode code128 parameters"));
    auto* layout = new QFormLayout(this);
    CheckUse = new QCheckBox(QStringLiteral("Use barcode code128"), this);
    layout->addRow(CheckUse);
    EditX = new QLineEdit(this);
    EditY = new QLineEdit(this);
    EditMinWidth = new QLineEdit(this);
    layout->addRow(QStringLiteral("X-position (1/10 mm)"), EditX);
    layout->addRow(QStringLiteral("Y-position (1/10 mm)"), EditY);
    layout->addRow(QStringLiteral("Minimum width (mm)"), EditMinWidth);
    EditFont = FontRow(this, layout);
    AddButtons(this, layout);
}

void TCode128Form::SetParams(const std::string& setting)
{
    const cBAR128TEXTS t = Bar128Texts(setting);
    CheckUse->setChecked(t.On);
    EditX->setText(QFrom1253(t.X));
    EditY->setText(QFrom1253(t.Y));
    EditMinWidth->setText(QFrom1253(t.MinWidth));
    EditFont->setText(QFrom1253(t.Font));
}

std::string TCode128Form::GetParams() const
{
    // Bar128Setting returns the string directly and reports no error, so this class has no accept
    // of its own.
    return Bar128Setting({CheckUse->isChecked(), QTo1253(EditX->text()), QTo1253(EditY->text()),
                          QTo1253(EditMinWidth->text()), QTo1253(EditFont->text())});
}
