/*
 * Connects the conversion's controls, progress window and question dialog to Model. Choosing a
 * database updates the model first and then shows its catalog; the other inputs stay in the
 * widgets until OK, when Take copies them and Model.Ok runs the conversion in this thread. During
 * that call the model reaches back through its callbacks for progress and for the answer about a
 * missing file. A close in that time is turned into an abort, and the connection is closed only
 * when no run is using it.
 */
#include "control/dbtools/conversion/convertform.h"

#include "control/dbtools/transfer/transferform.h"
#include "control/widgets/messageignore.h"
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
#include <QRadioButton>
#include <QVBoxLayout>


using desktop::QFrom1253;
using desktop::QTo1253;


// A dialog passed in stays its owner's; one made here has this window as parent, so Qt deletes it
// with the window.
TConvertDbForm::TConvertDbForm(cENVIRON& env, cDBTOOLHOST host, TFormAbortIgnore* ask, QWidget* parent)
    : QDialog(parent), Model(env, std::move(host)), AbortIgnore(ask ? ask : new TFormAbortIgnore(this))
{
    setWindowTitle(QStringLiteral("Convert Database"));
    Progress = new TTraProgressForm(this);

    ComboBoxDb = new QComboBox(this);
    auto* action = new QGroupBox(QStringLiteral("Action"), this);
    RadioExport = new QRadioButton(QStringLiteral("Export to disk"), action);
    RadioImport = new QRadioButton(QStringLiteral("Import to database"), action);
    RadioExport->setChecked(true);
    auto* ag = new QVBoxLayout(action);
    ag->addWidget(RadioExport);
    ag->addWidget(RadioImport);
    CheckBoxDel = new QCheckBox(QStringLiteral("Delete data when done"), this);

    auto* dates = new QGroupBox(QStringLiteral("Date"), this);
    DateTimePickerFrom = new QDateEdit(dates);
    DateTimePickerTo = new QDateEdit(dates);
    for (QDateEdit* d : {DateTimePickerFrom, DateTimePickerTo}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    }
    // The pickers start from the model's day numbers, so From's 36526 appears as 01/01/2000.
    DateTimePickerFrom->setDate(DateOfDay(Model.From));
    DateTimePickerTo->setDate(DateOfDay(Model.To));
    auto* dg = new QGridLayout(dates);
    dg->addWidget(new QLabel(QStringLiteral("From"), dates), 0, 0);
    dg->addWidget(DateTimePickerFrom, 0, 1);
    dg->addWidget(new QLabel(QStringLiteral("To"), dates), 1, 0);
    dg->addWidget(DateTimePickerTo, 1, 1);

    EditCatalog = new QLineEdit(this);
    Button3 = new QPushButton(QStringLiteral("..."), this);
    QFont bold = Button3->font();
    bold.setBold(true);
    Button3->setFont(bold);
    Button3->setFixedWidth(32);
    BitBtn3 = new QPushButton(QStringLiteral("Open"), this);
    BitBtn3->setToolTip(QStringLiteral("Open the folder"));
    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("Done"), this);

    auto* db = new QHBoxLayout;
    db->addWidget(new QLabel(QStringLiteral("Database"), this));
    db->addWidget(ComboBoxDb, 1);
    auto* middle = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(action);
    left->addWidget(CheckBoxDel);
    middle->addLayout(left);
    middle->addWidget(dates);
    auto* cat = new QGridLayout;
    cat->addWidget(new QLabel(QStringLiteral("PDF/XPS catalog"), this), 0, 0, 1, 3);
    cat->addWidget(EditCatalog, 1, 0);
    cat->addWidget(Button3, 1, 1);
    cat->addWidget(BitBtn3, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(db);
    layout->addLayout(middle);
    layout->addLayout(cat);
    layout->addStretch();
    layout->addLayout(buttons);
    resize(440, 300);

    connect(ComboBoxDb, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The model looks up the catalog of the chosen source, so it must be called before the
        // edit is filled; a path typed earlier is replaced.
        Model.ComboBoxDbChange(index);
        EditCatalog->setText(QFrom1253(Model.Catalog));
    });
    connect(Button3, &QPushButton::clicked, this, [this] { BrowseCatalog(this, EditCatalog, u"PDF/XPS catalog"); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { OpenCatalogFolder(EditCatalog); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        // Ok reads the model and not the widgets, so the values are copied first. The window is
        // then disabled because messages pumped during the run could otherwise start other actions
        // here.
        Take();
        setEnabled(false);
        Model.Ok();
        setEnabled(true);
    });
    connect(BitBtn2, &QPushButton::clicked, this, &QWidget::close);

    Progress->Serve(Model.Progress);
    connect(Progress->BitBtn1, &QPushButton::clicked, this, [this] { Model.Abort(); });
    // exec() waits for the operator in the middle of a row, and its result goes back unchanged, so
    // the dialog must end with one of the codes Missing compares.
    Model.AskAbortIgnore = [this](const std::string& text) {
        AbortIgnore->Label1->setText(QFrom1253(text));
        return AbortIgnore->exec();
    };
}

void TConvertDbForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Qt sends a show event again when a minimised window is restored. During a run FormShow must
    // not reset the alias list and catalog.
    if (Model.Running())
        return;
    Model.FormShow();
    FillCombo(ComboBoxDb, Model.Aliases, Model.DbIndex);
    EditCatalog->setText(QFrom1253(Model.Catalog));
}

void TConvertDbForm::closeEvent(QCloseEvent* event)
{
    // The event is ignored because Ok is still on the stack and uses the model. Nothing closes the
    // window afterwards, so the user has to close it again once the run has ended.
    if (Model.Running()) {
        Model.Abort();
        event->ignore();
        return;
    }
    Model.FormClose();
    QDialog::closeEvent(event);
}

void TConvertDbForm::Take()
{
    // An empty list gives -1, which Ok turns away before it does anything.
    Model.DbIndex = ComboBoxDb->currentIndex();
    Model.Export = RadioExport->isChecked();
    Model.DeleteWhenDone = CheckBoxDel->isChecked();
    Model.From = DayOfDate(DateTimePickerFrom->date());
    // The chosen day itself is included, as Ok adds one day to form the end of the range.
    Model.To = DayOfDate(DateTimePickerTo->date());
    // Taken as typed, so it may differ from the source's own catalog; Ok trims it.
    Model.Catalog = QTo1253(EditCatalog->text());
}
