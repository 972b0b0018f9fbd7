/*
 * Puts the job's controls and log in a dialog and leaves the work to Model. The constructor hooks
 * Model's LogChanged and Pump callbacks to the window before showEvent first asks the model for
 * its databases and stations. OK hands the edited texts to the model and runs the job in the
 * window's own thread, so clicks and closes can arrive through Pump while that call is still on
 * the stack. A close that the model refuses is ignored, and the timer tries again later.
 */
#include "control/dbtools/cleanup/neglectedform.h"

#include "control/dbtools/shared/toolview.h"
#include "desktop/qtext.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

using desktop::QFrom1253;
using desktop::QTo1253;

TFormNeglected::TFormNeglected(cENVIRON& env, cDBTOOLHOST host, QWidget* parent)
    : QDialog(parent), Model(env, std::move(host))
{
    setWindowTitle(QStringLiteral("Clean up Neglected"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette info = Memo1->palette();
    info.setColor(QPalette::Base, QApplication::palette().color(QPalette::ToolTipBase));
    info.setColor(QPalette::Text, QApplication::palette().color(QPalette::ToolTipText));
    Memo1->setPalette(info);

    ComboBoxDb = new QComboBox(this);
    ComboBoxStId = new QComboBox(this);
    ComboBoxStId->setEditable(true);
    EditNrec = new QLineEdit(QStringLiteral("20000"), this);
    BitBtnOk = new QPushButton(QStringLiteral("OK"), this);
    BitBtnOk->setDefault(true);
    BitBtnCan = new QPushButton(QStringLiteral("Cancel"), this);

    auto* controls = new QGridLayout;
    controls->addWidget(new QLabel(QStringLiteral("Database selecion"), this), 0, 0);
    controls->addWidget(ComboBoxDb, 1, 0);
    controls->addWidget(new QLabel(QStringLiteral("Station Id"), this), 0, 1);
    controls->addWidget(ComboBoxStId, 1, 1);
    controls->addWidget(new QLabel(QStringLiteral("Records in batch"), this), 0, 2);
    controls->addWidget(EditNrec, 1, 2);
    controls->setColumnStretch(0, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtnOk);
    buttons->addWidget(BitBtnCan);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Memo1, 1);
    layout->addLayout(controls);
    layout->addLayout(buttons);
    resize(560, 380);

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    // The timer keeps ticking after the window is hidden, so isVisible() stops it from closing a
    // closed window every second.
    connect(Timer1, &QTimer::timeout, this, [this] {
        if (Model.TimerTick() && isVisible())
            close();
    });
    Timer1->start();

    Model.LogChanged = [this] { ShowLog(); };
    Model.Pump = [] { QApplication::processEvents(); };
    connect(ComboBoxDb, &QComboBox::currentIndexChanged, this, [this](int index) {
        Model.ComboBoxDbChange(index);
        FillStations();
    });
    connect(BitBtnOk, &QPushButton::clicked, this, [this] { BitBtnOkClick(); });
    connect(BitBtnCan, &QPushButton::clicked, this, &QWidget::close);
}

void TFormNeglected::BitBtnOkClick()
{
    // Pump delivers clicks while Ok is still running; the disabled button keeps a second job from
    // being started inside the first.
    BitBtnOk->setEnabled(false);
    Model.Station = QTo1253(ComboBoxStId->currentText());
    Model.Batch = QTo1253(EditNrec->text());
    Model.Ok();
    BitBtnOk->setEnabled(true);
}

void TFormNeglected::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    Model.FormShow();
    FillCombo(ComboBoxDb, Model.Aliases, Model.DbIndex);
    FillStations();
}

void TFormNeglected::closeEvent(QCloseEvent* event)
{
    // CloseQuery also records the wish to stop, so a refused close still has an effect. Ignoring
    // the event keeps the window in place while the job uses it.
    if (!Model.CloseQuery()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TFormNeglected::FillStations()
{
    // The station chosen by the model, none at opening.
    FillCombo(ComboBoxStId, Model.Stations, -1);
    // Set after the list is filled, because refilling a combo box can replace the text in its
    // edit.
    ComboBoxStId->setEditText(QFrom1253(Model.Station));
}

void TFormNeglected::ShowLog()
{
    QString text;
    for (const std::string& line : Model.Log)
        text += QFrom1253(line) + QLatin1Char('\n');
    // Drops the newline after the last line; on an empty log chop leaves the text empty.
    text.chop(1);
    Memo1->setPlainText(text);
    Memo1->verticalScrollBar()->setValue(Memo1->verticalScrollBar()->maximum());
    // Painted at once, since the job holds this thread and a queued paint would wait for the next
    // Pump.
    Memo1->repaint();
}
