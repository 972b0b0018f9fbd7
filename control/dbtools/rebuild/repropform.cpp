/*
 * Lays out the rebuild dialog in Qt and ties its controls to the model, which holds the state and
 * does the work. Each event first copies the controls into the model with Take, then calls the
 * model, and Refresh copies the result back. A pass runs inside the OK click on the window's own
 * thread, so the status line and the Stop button work only through the SetStatus and Pump hooks.
 * The filling_ flag marks the times when the code itself changes the combos, so that those changes
 * are not taken for the operator's.
 */
#include "control/dbtools/rebuild/repropform.h"

#include "control/dbtools/shared/toolview.h"
#include "desktop/qtext.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using desktop::QFrom1253;
using desktop::QTo1253;

TFormReProp::TFormReProp(cENVIRON& env, cDBTOOLHOST host, QWidget* parent)
    : QDialog(parent), Model(env, std::move(host))
{
    setWindowTitle(QStringLiteral("Remake Properties"));
    ComboStrId = new QComboBox(this);
    ComboType = new QComboBox(this);
    EditStId = new QComboBox(this);
    EditStId->setEditable(true);
    // Focus may reach the combo or its inner line edit, so both are watched. The line edit exists
    // only after setEditable(true).
    EditStId->installEventFilter(this);
    if (EditStId->lineEdit())
        EditStId->lineEdit()->installEventFilter(this);
    ComboBoxWhat = new QComboBox(this);
    for (const std::string& item : ReProPWhatItems())
        ComboBoxWhat->addItem(QString::fromStdString(item));
    // A combo selects its first item when it is filled; resetting to -1 makes the operator choose,
    // and the model refuses to run until then.
    ComboBoxWhat->setCurrentIndex(-1);
    DateTimePicker1 = new QDateEdit(this);
    DateTimePicker0 = new QDateEdit(this);
    for (QDateEdit* d : {DateTimePicker1, DateTimePicker0}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    }
    // Only this date is set here; the other comes from the model's Till when the window is shown.
    DateTimePicker0->setDate(QDate::currentDate());
    StaticText1 = new QLabel(this);
    StaticText1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    StaticText1->setMinimumWidth(260);
    BitBtnOk = new QPushButton(QStringLiteral("OK"), this);
    BitBtnOk->setDefault(true);
    BitBtnCan = new QPushButton(QStringLiteral("Cancel"), this);

    auto* grid = new QGridLayout;
    int row = 0;
    auto add = [&](const char* label, QWidget* control) {
        grid->addWidget(new QLabel(QString::fromLatin1(label), this), row, 0);
        // The row advances only after both widgets are placed, so label and control share it:
        // "String Id" is in row 0 and "Processing" in row 6.
        grid->addWidget(control, row++, 1);
    };
    add("String Id", ComboStrId);
    add("Type", ComboType);
    add("Station Id", EditStId);
    add("What", ComboBoxWhat);
    add("From", DateTimePicker0);
    add("Till", DateTimePicker1);
    add("Processing", StaticText1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtnOk);
    buttons->addWidget(BitBtnCan);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(buttons);
    resize(360, 280);

    Model.View.SetStatus = [this](const std::string& text) {
        StaticText1->setText(QFrom1253(text));
        // Painted at once, since during a pass control does not return to the event loop.
        StaticText1->repaint();
    };
    // This is where a click on Stop gets through during a pass. It would let a second click on OK
    // through as well, which is why that button is disabled before the pass starts.
    Model.View.Pump = [] { QApplication::processEvents(); };
    Model.View.Close = [this] { close(); };

    connect(ComboStrId, &QComboBox::activated, this, [this](int index) {
        if (filling_)
            return;
        Take();
        Model.StrIdIndex = index;
        Model.ComboStrIdChange();
        Refresh();
    });
    connect(BitBtnOk, &QPushButton::clicked, this, [this] {
        Take();
        // The view follows the pass: the controls disabled, "Stop".
        BitBtnOk->setEnabled(false);
        BitBtnCan->setText(QStringLiteral("Stop"));
        Model.BitBtnOkClick();
        // After a pass the model has closed the window and there is nothing to refresh. When the
        // model turned the request down, the window is still open and Refresh brings back the OK
        // button and the "Cancel" caption.
        if (isVisible())
            Refresh();
    });
    connect(BitBtnCan, &QPushButton::clicked, this, [this] {
        Model.BitBtnCanClick();
        StaticText1->setText(QFrom1253(Model.Status));
    });
}

void TFormReProp::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The model is reset on show before Refresh, so the controls display the new lists and today's
    // date.
    Model.FormShow();
    Refresh();
}

void TFormReProp::closeEvent(QCloseEvent* event)
{
    // The refused close has already set the stop request; the window closes through View.Close
    // once the pass has ended.
    if (!Model.FormClose()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

bool TFormReProp::eventFilter(QObject* watched, QEvent* event)
{
    // The station list is reloaded each time the box gets focus; filling_ keeps out focus events
    // that arise while the list is being rebuilt.
    if (event->type() == QEvent::FocusIn && (watched == EditStId || watched == EditStId->lineEdit()) && !filling_) {
        Take();
        Model.EditStIdEnter();
        filling_ = true;
        // Clearing and refilling the combo changes its edit text, so what the operator typed is
        // saved and put back.
        const QString text = EditStId->currentText();
        EditStId->clear();
        for (const std::string& s : Model.Stations)
            EditStId->addItem(QFrom1253(s));
        EditStId->setEditText(text);
        filling_ = false;
    }
    // The event is passed on, so the box still handles its focus as usual.
    return QDialog::eventFilter(watched, event);
}

void TFormReProp::Take()
{
    Model.StrIdIndex = ComboStrId->currentIndex();
    Model.StrIdText = QTo1253(ComboStrId->currentText());
    Model.TypeIndex = ComboType->currentIndex();
    Model.StationText = QTo1253(EditStId->currentText());
    Model.What = ComboBoxWhat->currentIndex();
    Model.Till = DayOfDate(DateTimePicker1->date());
    Model.From = DayOfDate(DateTimePicker0->date());
}

void TFormReProp::Refresh()
{
    filling_ = true;
    FillCombo(ComboStrId, Model.StrIds, Model.StrIdIndex);
    FillCombo(ComboType, Model.Types, Model.TypeIndex);
    // Selecting item 0 overwrites the edit text, so the model's station text has to be set after
    // this line.
    FillCombo(EditStId, Model.Stations, Model.Stations.empty() ? -1 : 0);
    EditStId->setEditText(QFrom1253(Model.StationText));
    DateTimePicker1->setDate(DateOfDay(Model.Till));
    ComboStrId->setEnabled(Model.StrIdEnabled);
    ComboType->setEnabled(Model.TypeEnabled);
    DateTimePicker1->setEnabled(Model.TillEnabled);
    BitBtnOk->setEnabled(Model.OkEnabled);
    BitBtnCan->setText(QString::fromStdString(Model.CancelCaption));
    StaticText1->setText(QFrom1253(Model.Status));
    filling_ = false;
}
