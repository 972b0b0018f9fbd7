/*
 * Lets the user pick one entry of a list: the caller fills it with SetChoices, runs the dialog and
 * reads Chosen, which goes by the current row alone, so the dialog's result must tell OK from
 * Cancel.
 */
#include "control/definitions/copytabform.h"

#include "desktop/qtext.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

TCopyTabForm::TCopyTabForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Duplicate"));
    auto* box = new QVBoxLayout(this);
    // Made without a parent; the layout hands them to the dialog, which then owns them.
    Label1 = new QLabel;
    ListBox1 = new QListWidget;
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    box->addWidget(Label1);
    box->addWidget(ListBox1);
    box->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

void TCopyTabForm::SetChoices(const std::string& label, const std::vector<std::string>& entries)
{
    Label1->setText(desktop::QFrom1253(label));
    ListBox1->clear();
    for (const std::string& entry : entries)
        ListBox1->addItem(desktop::QFrom1253(entry));
    // Lets OK work without a click. With no entries no row becomes current, and Chosen returns "".
    ListBox1->setCurrentRow(0);
}

std::string TCopyTabForm::Chosen() const
{
    const QListWidgetItem* item = ListBox1->currentItem();
    return item ? desktop::QTo1253(item->text()) : std::string();
}
