/*
 * Builds the two barcode parameter dialogs and moves their settings between a row's text and the
 * input fields. The caller fills a dialog with SetParams, runs it and takes the text back with
 * GetParams; the parsing and joining of that text is left to the parameter classes. Both dialogs
 * share the font row and button helpers, and each keeps its own last chosen font as the starting
 * point for the next font choice.
 */
#include "control/printactions/views/barcodeforms.h"

#include "control/printactions/views/fontchoice.h"
#include "support/environ/msgbox.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString Q(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

std::string S(const QLineEdit* edit)
{
    return edit->text().toStdString();
}

// The font input with its "..." button, which opens the font dialog.
QWidget* FontRow(QDialog* dialog, QLineEdit*& edit, platform::TFont& last)
{
    auto* row = new QWidget(dialog);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // edit is a reference to the form's own pointer, so this line is what sets EditFont; the form
    // must not use EditFont before calling FontRow.
    edit = new QLineEdit(row);
    auto* button = new QToolButton(row);
    button->setText(QStringLiteral("..."));
    layout->addWidget(edit);
    layout->addWidget(button);
    // The edit pointer is copied into the handler, but last is held by reference and must live as
    // long as the dialog; both callers pass a member of the dialog itself.
    QObject::connect(button, &QToolButton::clicked, dialog, [dialog, edit, &last] {
        std::string text = S(edit);
        // A cancelled font dialog leaves the typed text as it was.
        if (ChooseFontText(dialog, text, last))
            edit->setText(Q(text));
    });
    return row;
}

QDialogButtonBox* Buttons(QDialog* dialog)
{
    return new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
}

} // namespace

TBarcode39Form::TBarcode39Form(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Data Barcode 39 parameters"));
    CheckUse = new QCheckBox(QStringLiteral("Use barcode 39"), this);
    EditX = new QLineEdit(this);
    EditY = new QLineEdit(this);
    EditDeviation = new QLineEdit(this);
    EditPrepend = new QLineEdit(this);
    EditAppend = new QLineEdit(this);
    auto* form = new QFormLayout;
    form->addRow(CheckUse);
    form->addRow(QStringLiteral("X-position (1/10 mm)"), EditX);
    form->addRow(QStringLiteral("Y-position (1/10 mm)"), EditY);
    form->addRow(QStringLiteral("Deviation (degrees)"), EditDeviation);
    form->addRow(QStringLiteral("Prepend string"), EditPrepend);
    form->addRow(QStringLiteral("Append string"), EditAppend);
    form->addRow(QStringLiteral("Font"), FontRow(this, EditFont, last_font_));
    auto* buttons = Buttons(this);
    // OK goes through OkClicked and not straight to accept, so that bad input can keep the dialog
    // open.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OkClicked(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // Only the width is set; the height stays as it is.
    resize(420, height());
}

// Parses the text into a fresh parameter object and copies every part to its input, so nothing
// from an earlier row stays visible.
void TBarcode39Form::SetParams(const std::string& text)
{
    cBAR39PARAMS p;
    p.Set(text);
    CheckUse->setChecked(p.Use);
    EditX->setText(Q(p.X));
    EditY->setText(Q(p.Y));
    EditDeviation->setText(Q(p.Deviation));
    EditPrepend->setText(Q(p.Prepend));
    EditAppend->setText(Q(p.Append));
    EditFont->setText(Q(p.Font));
}

// Used by both GetParams and OkClicked, so the values checked on OK are the same ones that are
// handed back.
cBAR39PARAMS TBarcode39Form::Read() const
{
    cBAR39PARAMS p;
    p.Use = CheckUse->isChecked();
    p.X = S(EditX);
    p.Y = S(EditY);
    p.Deviation = S(EditDeviation);
    p.Prepend = S(EditPrepend);
    p.Append = S(EditAppend);
    p.Font = S(EditFont);
    return p;
}

std::string TBarcode39Form::GetParams() const
{
    return Read().Get();
}

void TBarcode39Form::OkClicked()
{
    std::string message;
    // Acceptable supplies the message to show; returning without accept leaves the dialog open
    // with the inputs untouched.
    if (!Read().Acceptable(message)) {
        ShowMsgBox(message, platform::MB_ICONWARNING | platform::MB_TOPMOST);
        return;
    }
    accept();
}

TCode128Form::TCode128Form(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Id Barcode code128 parameters"));
    CheckUse = new QCheckBox(QStringLiteral("Use barcode code128"), this);
    EditX = new QLineEdit(this);
    EditY = new QLineEdit(this);
    EditWidth = new QLineEdit(this);
    auto* form = new QFormLayout;
    form->addRow(CheckUse);
    form->addRow(QStringLiteral("X-position (1/10 mm)"), EditX);
    form->addRow(QStringLiteral("Y-position (1/10 mm)"), EditY);
    form->addRow(QStringLiteral("Minimum width (mm)"), EditWidth);
    form->addRow(QStringLiteral("Font"), FontRow(this, EditFont, last_font_));
    auto* buttons = Buttons(this);
    // This dialog has no check of its own, so OK closes it directly.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    resize(420, height());
}

void TCode128Form::SetParams(const std::string& text)
{
    cBAR128PARAMS p;
    p.Set(text);
    CheckUse->setChecked(p.Use);
    EditX->setText(Q(p.X));
    EditY->setText(Q(p.Y));
    EditWidth->setText(Q(p.MinWidth));
    EditFont->setText(Q(p.Font));
}

// Collects the inputs into a new object on each call, so the text reflects the fields as they
// stand, whether or not OK was pressed.
std::string TCode128Form::GetParams() const
{
    cBAR128PARAMS p;
    p.Use = CheckUse->isChecked();
    p.X = S(EditX);
    p.Y = S(EditY);
    p.MinWidth = S(EditWidth);
    p.Font = S(EditFont);
    return p.Get();
}
