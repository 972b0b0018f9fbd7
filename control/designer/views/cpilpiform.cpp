/*
 * Edits the grid's density and margins as text and remembers what duplicating should follow. A
 * caller fills the fields with SetTransformation, runs the dialog and, once it was accepted, reads
 * them back with GetTransformation; the text conversions are left to the shared grid functions.
 * OnDuplicate outlives a single run: it is written by a successful OK and copied back to the radio
 * buttons at each showing.
 */
#include "control/designer/views/cpilpiform.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QVBoxLayout>

#include <utility>

TCpiLpiForm::TCpiLpiForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Load parameters"));
    auto* layout = new QVBoxLayout(this);
    auto* density = new QGroupBox(QStringLiteral("Density"), this);
    auto* density_rows = new QFormLayout(density);
    EditCpi = new QLineEdit(QStringLiteral("10"), density);
    EditLpi = new QLineEdit(QStringLiteral("6"), density);
    density_rows->addRow(QStringLiteral("Characters per inch"), EditCpi);
    density_rows->addRow(QStringLiteral("Lines per inch"), EditLpi);
    layout->addWidget(density);
    auto* margins = new QGroupBox(QStringLiteral("Margins"), this);
    auto* margin_rows = new QFormLayout(margins);
    EditLeft = new QLineEdit(QStringLiteral("0"), margins);
    EditTop = new QLineEdit(QStringLiteral("0"), margins);
    margin_rows->addRow(QStringLiteral("Left (1/10 mm)"), EditLeft);
    margin_rows->addRow(QStringLiteral("Top (1/10 mm)"), EditTop);
    layout->addWidget(margins);
    auto* duplicate = new QGroupBox(QStringLiteral("On duplicate"), this);
    auto* duplicate_rows = new QVBoxLayout(duplicate);
    // Both radio buttons share the group box as parent, which makes them exclusive: checking one
    // clears the other.
    RadioFollow = new QRadioButton(QStringLiteral("Follow above values"), duplicate);
    RadioAdvance = new QRadioButton(QStringLiteral("Advance by max height of selected items"), duplicate);
    RadioAdvance->setChecked(true);
    duplicate_rows->addWidget(RadioFollow);
    duplicate_rows->addWidget(RadioAdvance);
    layout->addWidget(duplicate);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TCpiLpiForm::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Both densities are tested in the order shown, and the first one refused ends the attempt.
// QDialog::accept is then not reached, so the dialog stays open with the offending text selected
// for retyping. The margins are not tested here.
void TCpiLpiForm::accept()
{
    for (const auto& [edit, row] : {std::pair{EditCpi, "Characters per inch"}, {EditLpi, "Lines per inch"}}) {
        const std::string refusal = DensityRefusal(edit->text().toStdString(), row);
        if (!refusal.empty()) {
            QMessageBox::warning(this, QApplication::applicationName(), QString::fromStdString(refusal));
            edit->setFocus();
            edit->selectAll();
            return;
        }
    }
    // Written after both tests passed, so a refused OK or a Cancel leaves the earlier choice in
    // force.
    OnDuplicate = RadioFollow->isChecked() ? cONDUPLICATE::FollowAbove : cONDUPLICATE::AdvanceByMaxHeight;
    QDialog::accept();
}

// Sets the radio buttons from the stored choice, because a click that was followed by Cancel would
// otherwise still show the next time.
void TCpiLpiForm::showEvent(QShowEvent* event)
{
    (OnDuplicate == cONDUPLICATE::FollowAbove ? RadioFollow : RadioAdvance)->setChecked(true);
    QDialog::showEvent(event);
}

void TCpiLpiForm::SetTransformation(const PageTransform& grid)
{
    const cGRIDTEXTS texts = GridTexts(grid);
    EditCpi->setText(QString::fromStdString(texts.Cpi));
    EditLpi->setText(QString::fromStdString(texts.Lpi));
    EditLeft->setText(QString::fromStdString(texts.Left));
    EditTop->setText(QString::fromStdString(texts.Top));
}

// Converts whatever the fields hold now. The density test runs in accept alone, so a call without
// a preceding OK may read texts that were not tested.
PageTransform TCpiLpiForm::GetTransformation() const
{
    return ReadGridTexts({EditCpi->text().toStdString(), EditLpi->text().toStdString(),
                          EditLeft->text().toStdString(), EditTop->text().toStdString()});
}
