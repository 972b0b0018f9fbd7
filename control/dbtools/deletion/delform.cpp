/*
 * Collects the station, sequence range and property filter for a deletion and passes them to
 * Model, which does the work. Choices in the window go to the model first, and Refresh then writes
 * the resulting stations and range back to the widgets. OK copies all the texts, runs the deletion
 * and closes the window only if the model reports a commit. The model is prepared at each show and
 * released at each close.
 */
#include "control/dbtools/deletion/delform.h"

#include "control/dbtools/shared/toolview.h"
#include "desktop/qtext.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

using desktop::QFrom1253;
using desktop::QTo1253;

TFormDel::TFormDel(cENVIRON& env, cDBTOOLHOST host, QWidget* parent) : QDialog(parent), Model(env, std::move(host))
{
    setWindowTitle(QStringLiteral("Delete (old) records"));
    ComboBoxDb = new QComboBox(this);
    ComboBoxStId = new QComboBox(this);
    // Editable, so a station that isn't in the list can be typed.
    ComboBoxStId->setEditable(true);
    EditFrom = new QLineEdit(this);
    EditTo = new QLineEdit(this);
    EditPName = new QLineEdit(this);
    EditPValue = new QLineEdit(this);
    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("Cancel"), this);
    StatusBar1 = new QLabel(this);
    StatusBar1->setFrameStyle(QFrame::Panel | QFrame::Sunken);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Database selecion"), this), 0, 0);
    grid->addWidget(ComboBoxDb, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Station Id"), this), 1, 0);
    grid->addWidget(ComboBoxStId, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Sequence From/To"), this), 2, 0);
    grid->addWidget(EditFrom, 2, 1);
    grid->addWidget(EditTo, 2, 2);
    grid->addWidget(new QLabel(QStringLiteral("Property filter/value"), this), 3, 0);
    grid->addWidget(EditPName, 3, 1);
    grid->addWidget(EditPValue, 3, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(buttons);
    layout->addWidget(StatusBar1);
    resize(420, 220);

    Model.StatusChanged = [this](const std::string& text) {
        StatusBar1->setText(QFrom1253(text));
        // Painted at once, because a status sent during Ok would otherwise wait until the call
        // returns to the event loop.
        StatusBar1->repaint();
    };
    connect(ComboBoxDb, &QComboBox::currentIndexChanged, this, [this](int index) {
        Model.ComboBoxDbChange(index);
        Refresh();
    });
    // Follows the selected entry, not the text being typed; that is why BitBtn1Click reads the
    // station's text again.
    connect(ComboBoxStId, &QComboBox::currentIndexChanged, this, [this](int) {
        Model.Station = QTo1253(ComboBoxStId->currentText());
        Model.fill_other_controls();
        Refresh();
    });
    // textEdited comes only from the user's typing, not from setText in code. The new text itself
    // reaches the model at OK.
    connect(EditPName, &QLineEdit::textEdited, this, [this] {
        Model.EditPNameChange();
        Refresh();
    });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, &QWidget::close);
}

void TFormDel::BitBtn1Click()
{
    Model.Station = QTo1253(ComboBoxStId->currentText());
    Model.From = QTo1253(EditFrom->text());
    Model.To = QTo1253(EditTo->text());
    Model.PName = QTo1253(EditPName->text());
    Model.PValue = QTo1253(EditPValue->text());
    const bool committed = Model.Ok();
    // Done on failure too, so the window that stays open shows the station and range as the model
    // left them.
    Refresh();
    if (committed)
        close();
}

void TFormDel::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    Model.FormShow();
    FillCombo(ComboBoxDb, Model.Aliases, Model.DbIndex);
    Refresh();
}

void TFormDel::closeEvent(QCloseEvent* event)
{
    Model.FormClose();
    QDialog::closeEvent(event);
}

void TFormDel::Refresh()
{
    FillCombo(ComboBoxStId, Model.Stations, -1);
    {
        // While this lives the combo box sends no signals, so putting the text back can't start
        // the station handler, which would call Refresh again.
        const QSignalBlocker quiet(ComboBoxStId);
        ComboBoxStId->setEditText(QFrom1253(Model.Station));
    }
    // The property name and value aren't written back, so what the user typed there survives a
    // refresh.
    EditFrom->setText(QFrom1253(Model.From));
    EditTo->setText(QFrom1253(Model.To));
}
