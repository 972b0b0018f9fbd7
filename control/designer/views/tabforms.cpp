/*
 * Builds two modal choices in code: each constructor lays out its widgets and ends with the shared
 * OK/Cancel row. The caller fills the dialog, runs it and, after acceptance, reads the answer
 * straight from the widgets, so no separate result is stored. Program strings are in code page
 * 1253 and are converted on the way in and out.
 */
#include "control/designer/views/tabforms.h"

#include "control/designer/form/dialogvalues.h"
#include "desktop/qtext.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

void AddOkCancel(QDialog* dialog, QVBoxLayout* layout)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
}

} // namespace

TCopyTabForm::TCopyTabForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Copy from Tab"));
    auto* layout = new QVBoxLayout(this);
    LabelTitle = new QLabel(this);
    layout->addWidget(LabelTitle);
    ComboTabs = new QComboBox(this);
    // Editable, so Chosen can return typed text that is not in the list.
    ComboTabs->setEditable(true);
    layout->addWidget(ComboTabs);
    AddOkCancel(this, layout);
}

// The old entries are cleared first, so a reused dialog never mixes two lists. The warning blocks,
// so false reaches the caller only after the operator has closed it.
bool TCopyTabForm::SetChoices(const std::string& title, const std::vector<std::string>& choices)
{
    LabelTitle->setText(desktop::QFrom1253(title));
    ComboTabs->clear();
    for (const std::string& c : choices)
        ComboTabs->addItem(desktop::QFrom1253(c));
    if (choices.empty()) {
        QMessageBox::warning(parentWidget() ? parentWidget() : this, QApplication::applicationName(),
                             QStringLiteral("No copy tabs exist yet to copy from!"));
        return false;
    }
    return true;
}

std::string TCopyTabForm::Chosen() const
{
    return desktop::QTo1253(ComboTabs->currentText());
}

TFormFwd::TFormFwd(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Forward setup"));
    auto* layout = new QVBoxLayout(this);
    RadioAny = new QRadioButton(QStringLiteral("Any Host/ IP"), this);
    RadioForeign = new QRadioButton(QStringLiteral("E-invoice foreign"), this);
    RadioAny->setChecked(true);
    layout->addWidget(RadioAny);
    layout->addWidget(RadioForeign);
    AddOkCancel(this, layout);
}

// Both buttons share one parent and exclude each other, so checking one unchecks the other.
void TFormFwd::SetDestination(const std::string& destination)
{
    (IsForeignInvoiceDestination(destination) ? RadioForeign : RadioAny)->setChecked(true);
}

std::string TFormFwd::Destination() const
{
    return ForwardDestination(RadioForeign->isChecked());
}
