/*
 * Shows the transfer model as a dialog and gives it a progress window. On showing, the model sets
 * its defaults and Refresh writes them into the controls; before "OK" or "Drop all", Take reads
 * the controls back, so the model works on what is on the screen. A new choice in a combo goes to
 * the model at once, because the catalog text follows from it. During a copy the model drives the
 * progress window through the callbacks that Serve installs.
 */
#include "control/dbtools/transfer/transferform.h"

#include "control/dbtools/shared/toolview.h"
#include "desktop/qtext.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>


using desktop::QFrom1253;
using desktop::QTo1253;


TTraProgressForm::TTraProgressForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Transfer progress"));
    Label1 = new QLabel(this);
    Label2 = new QLabel(this);
    Label1->setMinimumWidth(360);
    Label2->setMinimumWidth(360);
    // Has no handler of its own: TTransferDbForm connects it to the model's Abort.
    BitBtn1 = new QPushButton(QStringLiteral("Abort"), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Label2);
    layout->addWidget(BitBtn1, 0, Qt::AlignHCenter);
    resize(393, 114);
}

void TTraProgressForm::Serve(cTRANSFERPROGRESS& progress)
{
    // The window that runs disables itself, and with it this window of
    // its own: "Abort" must stay usable.
    progress.Show = [this](bool visible) {
        if (visible) {
            show();
            // Works although the parent is disabled, because this is a window; Qt would not enable
            // a plain child widget under a disabled parent.
            setEnabled(true);
        } else {
            hide();
        }
    };
    progress.SetLine = [this](int line, const std::string& text) {
        (line == 1 ? Label1 : Label2)->setText(QFrom1253(text));
        // Paints now. The copy holds the thread, so an ordinary update would wait for the next
        // time events are processed.
        repaint();
    };
    // Any handler of the program can run inside this call, the Abort button and the form's
    // closeEvent among them, so the code around a Pump must expect the model's state to change.
    progress.Pump = [] { QApplication::processEvents(); };
}

void TTraProgressForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    Label2->clear();
}

TTransferDbForm::TTransferDbForm(cENVIRON& env, cDBTOOLHOST host, QWidget* parent)
    : QDialog(parent), Model(env, std::move(host))
{
    setWindowTitle(QStringLiteral("Transfer Database"));
    Progress = new TTraProgressForm(this);

    // The button is made as a child of the dialog; adding it to a group's grid moves it under that
    // group box.
    auto bold_button = [this] {
        auto* b = new QPushButton(QStringLiteral("..."), this);
        QFont f = b->font();
        f.setBold(true);
        b->setFont(f);
        b->setFixedWidth(32);
        return b;
    };
    auto open_button = [this] {
        auto* b = new QPushButton(QStringLiteral("Open"), this);
        b->setToolTip(QStringLiteral("Open the folder"));
        return b;
    };

    auto* src = new QGroupBox(QStringLiteral("Source"), this);
    ComboBoxSrc = new QComboBox(src);
    EditSrcCat = new QLineEdit(src);
    Button1 = bold_button();
    BitBtn4 = open_button();
    auto* sg = new QGridLayout(src);
    sg->addWidget(new QLabel(QStringLiteral("Database"), src), 0, 0);
    sg->addWidget(ComboBoxSrc, 0, 1, 1, 3);
    sg->addWidget(new QLabel(QStringLiteral("PDF/XPS cat."), src), 1, 0);
    sg->addWidget(EditSrcCat, 1, 1);
    sg->addWidget(Button1, 1, 2);
    sg->addWidget(BitBtn4, 1, 3);

    auto* dst = new QGroupBox(QStringLiteral("Destination"), this);
    ComboBoxDest = new QComboBox(dst);
    CheckBoxOvr = new QCheckBox(QStringLiteral("Overwrite existing records"), dst);
    EditDestCat = new QLineEdit(dst);
    Button2 = bold_button();
    BitBtn5 = open_button();
    auto* dg = new QGridLayout(dst);
    dg->addWidget(new QLabel(QStringLiteral("Database"), dst), 0, 0);
    dg->addWidget(ComboBoxDest, 0, 1, 1, 3);
    dg->addWidget(CheckBoxOvr, 1, 1, 1, 3);
    dg->addWidget(new QLabel(QStringLiteral("PDF/XPS cat."), dst), 2, 0);
    dg->addWidget(EditDestCat, 2, 1);
    dg->addWidget(Button2, 2, 2);
    dg->addWidget(BitBtn5, 2, 3);

    auto* dates = new QGroupBox(QStringLiteral("Date"), this);
    DateTimePickerFrom = new QDateEdit(dates);
    DateTimePickerTo = new QDateEdit(dates);
    for (QDateEdit* d : {DateTimePickerFrom, DateTimePickerTo}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    }
    auto* tg = new QHBoxLayout(dates);
    tg->addWidget(new QLabel(QStringLiteral("From"), dates));
    tg->addWidget(DateTimePickerFrom);
    tg->addWidget(new QLabel(QStringLiteral("To"), dates));
    tg->addWidget(DateTimePickerTo);

    auto* kinds = new QGroupBox(QStringLiteral("Data type"), this);
    CheckBoxDoc = new QCheckBox(QStringLiteral("Documents"), kinds);
    CheckBoxTax = new QCheckBox(QStringLiteral("Taxation"), kinds);
    CheckBoxDel = new QCheckBox(QStringLiteral("Delete source records if succesfully transfered"), kinds);
    CheckBoxLog = new QCheckBox(QStringLiteral("Enable Log"), kinds);
    auto* kg = new QGridLayout(kinds);
    kg->addWidget(CheckBoxDoc, 0, 0);
    kg->addWidget(CheckBoxTax, 0, 1);
    kg->addWidget(CheckBoxDel, 1, 0, 1, 2);
    kg->addWidget(CheckBoxLog, 2, 0);

    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("Done"), this);
    BitBtn3 = new QPushButton(QStringLiteral("Drop all"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BitBtn3);
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(src);
    layout->addWidget(dst);
    layout->addWidget(dates);
    layout->addWidget(kinds);
    layout->addStretch();
    layout->addLayout(buttons);
    resize(455, 400);

    // Closes the form shortly after a failed FormShow, which runs inside the show event, so that
    // the close comes after that event is done. The timer repeats by nature and therefore stops
    // itself first.
    TimerClose = new QTimer(this);
    TimerClose->setInterval(200);
    connect(TimerClose, &QTimer::timeout, this, [this] {
        TimerClose->stop();
        close();
    });

    // These three are set once, here, and not in Refresh, so the user's choice survives closing
    // and showing the form again.
    CheckBoxDoc->setChecked(Model.Documents);
    CheckBoxTax->setChecked(Model.Taxation);
    CheckBoxLog->setChecked(Model.EnableLog);

    connect(ComboBoxSrc, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (filling_)
            return;
        // Picking another database replaces the catalog text, including one typed by hand.
        Model.SrcChanged(index);
        EditSrcCat->setText(QFrom1253(Model.SrcCat));
    });
    connect(ComboBoxDest, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (filling_)
            return;
        Model.DestChanged(index);
        EditDestCat->setText(QFrom1253(Model.DestCat));
    });
    connect(Button1, &QPushButton::clicked, this, [this] { BrowseCatalog(this, EditSrcCat, u"Database"); });
    connect(Button2, &QPushButton::clicked, this, [this] { BrowseCatalog(this, EditDestCat, u"Database"); });
    connect(BitBtn4, &QPushButton::clicked, this, [this] { OpenCatalogFolder(EditSrcCat); });
    connect(BitBtn5, &QPushButton::clicked, this, [this] { OpenCatalogFolder(EditDestCat); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        Take();
        // Ok returns only when the run is over and events are processed meanwhile. A disabled form
        // keeps a combo change from altering the model's index and catalog in the middle of a
        // copy.
        setEnabled(false);
        Model.Ok();
        setEnabled(true);
    });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::close);
    connect(BitBtn3, &QPushButton::clicked, this, [this] {
        // DropAll goes by the model's DestIndex, which must match the combo before anything is
        // dropped.
        Take();
        Model.DropAll();
    });

    // The copy asks the window to show, fill and repaint the progress
    // window, and lets both windows process their messages between
    // records: that is how "Abort" reaches it.
    Progress->Serve(Model.Progress);
    connect(Progress->BitBtn1, &QPushButton::clicked, this, [this] { Model.Abort(); });
}

// Every show event sets the form up anew, which brings the dates, "Overwrite" and "Delete source"
// back to their defaults.
void TTransferDbForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TTransferDbForm::closeEvent(QCloseEvent* event)
{
    // The close is refused during a run, as the copy still uses the model and its connections. It
    // counts as an Abort, and the form has to be closed again once the run has ended.
    if (Model.Running()) {
        // Closing while a copy runs stops it before its next record.
        Model.Abort();
        event->ignore();
        return;
    }
    TimerClose->stop();
    // The dialog object can be shown again later; the next run opens the connections anew.
    Model.FormClose();
    QDialog::closeEvent(event);
}

void TTransferDbForm::FormShow()
{
    // A show event during a run must not reset the dates and flags the copy is working with.
    if (Model.Running())
        return;
    if (!Model.FormShow()) {
        TimerClose->start();
        return;
    }
    Refresh();
}

void TTransferDbForm::Refresh()
{
    // Clearing a combo reports index -1 and its first new entry reports 0. Without this guard a
    // kept SrcIndex of 2 would have become 0 before setCurrentIndex could restore it.
    filling_ = true;
    for (QComboBox* combo : {ComboBoxSrc, ComboBoxDest}) {
        combo->clear();
        for (const std::string& alias : Model.Aliases)
            combo->addItem(QFrom1253(alias));
    }
    ComboBoxSrc->setCurrentIndex(Model.SrcIndex);
    ComboBoxDest->setCurrentIndex(Model.DestIndex);
    filling_ = false;
    // Written by hand, since the combo handlers that normally do it were held back above.
    EditSrcCat->setText(QFrom1253(Model.SrcCat));
    EditDestCat->setText(QFrom1253(Model.DestCat));
    // Set before the date, so an earlier day in From is raised to 1 January 2000. The "To" picker
    // gets no such limit.
    DateTimePickerFrom->setMinimumDate(QDate(2000, 1, 1));
    DateTimePickerFrom->setDate(DateOfDay(Model.From));
    DateTimePickerTo->setDate(DateOfDay(Model.To));
    CheckBoxOvr->setChecked(Model.Overwrite);
    CheckBoxDel->setChecked(Model.DeleteSource);
}

// Writes the indexes and catalogs straight into the model. Going through SrcChanged and
// DestChanged would replace a catalog typed by hand with the one of the definition.
void TTransferDbForm::Take()
{
    Model.SrcIndex = ComboBoxSrc->currentIndex();
    Model.DestIndex = ComboBoxDest->currentIndex();
    Model.SrcCat = QTo1253(EditSrcCat->text());
    Model.DestCat = QTo1253(EditDestCat->text());
    Model.From = DayOfDate(DateTimePickerFrom->date());
    Model.To = DayOfDate(DateTimePickerTo->date());
    Model.Overwrite = CheckBoxOvr->isChecked();
    Model.Documents = CheckBoxDoc->isChecked();
    Model.Taxation = CheckBoxTax->isChecked();
    Model.DeleteSource = CheckBoxDel->isChecked();
    Model.EnableLog = CheckBoxLog->isChecked();
}
