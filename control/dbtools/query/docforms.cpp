/*
 * Builds the dialogs around a single document: its text, its properties and words, the choice of a
 * property value, and the remake settings. The first two are plain views that get their content
 * through Fill. The other two load from their model each time they are shown, and leave their
 * result in Chosen or in Model when accepted. Text passes through QFrom1253 on its way to the
 * controls and through QTo1253 on its way back.
 */
#include "control/dbtools/query/docforms.h"

#include "control/widgets/textout.h"
#include "desktop/qtext.h"
#include "support/environ/msgbox.h"

#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using desktop::QFrom1253;
using desktop::QTo1253;

namespace {

// Starts without rows; the callers set the row count before they fill cells. Whole single rows are
// selected, so the current row alone tells what was chosen.
QTableWidget* ReadOnlyGrid(QWidget* parent, const QStringList& titles)
{
    auto* grid = new QTableWidget(0, titles.size(), parent);
    grid->setHorizontalHeaderLabels(titles);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->setDefaultSectionSize(20);
    grid->horizontalHeader()->setStretchLastSection(true);
    return grid;
}

// The row must exist already, since setItem does nothing outside the grid. The grid owns the new
// item and deletes the one it replaces.
void SetCell(QTableWidget* grid, int row, int column, const std::string& text)
{
    grid->setItem(row, column, new QTableWidgetItem(QFrom1253(text)));
}

} // namespace

TShowTextDataForm::TShowTextDataForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Document Text"));
    Memo1 = NewTextMemo(this);
    BitBtnClose = new QPushButton(QStringLiteral("Close"), this);
    connect(BitBtnClose, &QPushButton::clicked, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Memo1);
    layout->addWidget(BitBtnClose, 0, Qt::AlignRight);
    resize(640, 480);
}

void TShowTextDataForm::Fill(const cDOCTEXT& text)
{
    setWindowTitle(QFrom1253(text.Caption));
    Memo1->setPlainText(QFrom1253(text.Text));
}

// The four arrow buttons share one handler and differ only in the step they pass to Navigate.
TFormDocInfo::TFormDocInfo(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Document info"));
    PageControl1 = new QTabWidget(this);
    GridProps = ReadOnlyGrid(PageControl1, {QStringLiteral("Name"), QStringLiteral("Value")});
    GridProps->setColumnWidth(0, 180);
    GridWords = ReadOnlyGrid(PageControl1, {QStringLiteral("WSTR")});
    PageControl1->addTab(GridProps, QStringLiteral("Properties"));
    PageControl1->addTab(GridWords, QStringLiteral("Any word"));
    auto* nav = new QHBoxLayout;
    // Here -2 and 2 stand for the first and the last row, not for a move by two.
    const std::pair<QStyle::StandardPixmap, int> buttons[] = {{QStyle::SP_MediaSkipBackward, -2},
                                                              {QStyle::SP_MediaSeekBackward, -1},
                                                              {QStyle::SP_MediaSeekForward, 1},
                                                              {QStyle::SP_MediaSkipForward, 2}};
    for (const auto& [icon, step] : buttons) {
        auto* b = new QToolButton(this);
        b->setIcon(style()->standardIcon(icon));
        // The step is copied into the lambda under its own name, because a structured binding
        // can't be captured directly before C++20 and the loop variable is gone when the button is
        // clicked.
        connect(b, &QToolButton::clicked, this, [this, step = step] { Navigate(step); });
        nav->addWidget(b);
    }
    nav->addStretch();
    BitBtnClose = new QPushButton(QStringLiteral("Close"), this);
    connect(BitBtnClose, &QPushButton::clicked, this, &QDialog::close);
    nav->addWidget(BitBtnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    layout->addLayout(nav);
    resize(480, 420);
}

// Setting the row count first also drops surplus rows of the document shown before. Each row is
// then overwritten, so nothing old remains.
void TFormDocInfo::Fill(const cDOCINFO& info)
{
    setWindowTitle(QFrom1253(info.Caption));
    GridProps->setRowCount(static_cast<int>(info.Properties.size()));
    for (int i = 0; i < static_cast<int>(info.Properties.size()); ++i) {
        SetCell(GridProps, i, 0, info.Properties[i].first);
        SetCell(GridProps, i, 1, info.Properties[i].second);
    }
    // Puts the name column back to its starting width for each document, even if the user has
    // dragged it.
    GridProps->setColumnWidth(0, 180);
    GridWords->setRowCount(static_cast<int>(info.Words.size()));
    for (int i = 0; i < static_cast<int>(info.Words.size()); ++i)
        SetCell(GridWords, i, 0, info.Words[i]);
}

// Moves within the grid of the visible tab. Steps of one stop at the ends: with 5 rows and row 4
// current, step 1 gives 5, which is clamped to 4.
void TFormDocInfo::Navigate(int step)
{
    auto* grid = PageControl1->currentIndex() == 0 ? GridProps : GridWords;
    const int rows = grid->rowCount();
    if (rows == 0)
        return;
    // This is -1 when no row is current; a step of 1 then lands on row 0, and a step of -1 is
    // clamped to 0 as well.
    int row = grid->currentRow();
    row = step == -2 ? 0 : step == 2 ? rows - 1 : std::clamp(row + step, 0, rows - 1);
    grid->setCurrentCell(row, 0);
}

TSearchForm::TSearchForm(cQUERYDB& model, QWidget* parent) : QDialog(parent), model_(model)
{
    setWindowTitle(QStringLiteral("Search criteria"));
    EditFilter = new QLineEdit(this);
    BitBtnGo = new QToolButton(this);
    BitBtnGo->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    Grid = ReadOnlyGrid(this, {QStringLiteral("PVALUE")});
    BitBtnOk = new QPushButton(QStringLiteral("OK"), this);
    BitBtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(BitBtnGo, &QToolButton::clicked, this, &TSearchForm::LoadValues);
    connect(BitBtnOk, &QPushButton::clicked, this, &TSearchForm::Ok);
    connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The double click first makes its cell the current one, so Ok can read the current row and
    // needs no arguments from the signal.
    connect(Grid, &QTableWidget::cellDoubleClicked, this, &TSearchForm::Ok);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Filter"), this));
    top->addWidget(EditFilter);
    top->addWidget(BitBtnGo);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(BitBtnOk);
    bottom->addWidget(BitBtnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(Grid);
    layout->addLayout(bottom);
    resize(360, 400);
}

// Only stores the name. It has to be called before the dialog is shown, as showEvent takes the
// title and the values from it.
void TSearchForm::SetProperty(const std::string& name)
{
    name_ = name;
}

void TSearchForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, for instance when a minimized window is
    // restored. Reloading then would wipe the filter and the selection the user is working with.
    if (event->spontaneous())
        return;
    setWindowTitle(QStringLiteral("Search criteria ") + QFrom1253(name_));
    // The filter is emptied before LoadValues reads it, so each opening starts with the unfiltered
    // list. Chosen is emptied too, and stays empty if the dialog is cancelled.
    EditFilter->clear();
    Chosen.clear();
    LoadValues();
}

// Runs on opening and on the button beside the filter; typing in the filter alone loads nothing.
void TSearchForm::LoadValues()
{
    const std::vector<std::string> values = model_.LoadValues(name_, QTo1253(EditFilter->text()));
    Grid->setRowCount(static_cast<int>(values.size()));
    for (int i = 0; i < static_cast<int>(values.size()); ++i)
        SetCell(Grid, i, 0, values[i]);
    // Selecting the first value lets OK work at once, without a click in the list.
    if (!values.empty())
        Grid->setCurrentCell(0, 0);
}

// Serves both the button and the double click. Without a current row the dialog stays open: an
// empty list only beeps, as there is nothing to select, otherwise a message asks for a row.
void TSearchForm::Ok()
{
    if (Grid->currentRow() < 0 || !Grid->item(Grid->currentRow(), 0)) {
        if (Grid->rowCount() == 0)
            QApplication::beep();
        else
            ShowMessage("Please select a row first!");
        return;
    }
    // Must be set before accept, which ends the dialog and lets the caller read Chosen.
    Chosen = QTo1253(Grid->item(Grid->currentRow(), 0)->text());
    accept();
}

TFormRmk::TFormRmk(cENVIRON& env, QWidget* parent) : QDialog(parent), Model(env)
{
    setWindowTitle(QStringLiteral("Remake PDF"));
    auto* group = new QGroupBox(QStringLiteral("Remake based on"), this);
    ComboStrId = new QComboBox(group);
    ComboType = new QComboBox(group);
    EditForward = new QLineEdit(group);
    EditDbFolder = new QLineEdit(group);
    EditPrinter = new QLineEdit(group);
    // These three only display what the model holds for the chosen string id and type, so the user
    // can't edit them.
    for (QLineEdit* e : {EditForward, EditDbFolder, EditPrinter})
        e->setReadOnly(true);
    auto* form = new QFormLayout(group);
    form->addRow(QStringLiteral("String Id"), ComboStrId);
    form->addRow(QStringLiteral("Type"), ComboType);
    form->addRow(QStringLiteral("Forward"), EditForward);
    form->addRow(QStringLiteral("DB folder"), EditDbFolder);
    form->addRow(QStringLiteral("Printer"), EditPrinter);
    BitBtnOk = new QPushButton(QStringLiteral("OK"), this);
    BitBtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtnOk);
    buttons->addWidget(BitBtnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    connect(ComboStrId, &QComboBox::currentIndexChanged, this, [this](int i) {
        // Refresh refills the combo boxes, which sends this same signal. Only a change made by the
        // user may reach the model.
        if (filling_)
            return;
        Model.ComboStrIdChange(i);
        Refresh();
    });
    connect(ComboType, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (filling_)
            return;
        Model.OnComboChanged(i);
        Refresh();
    });
    connect(BitBtnOk, &QPushButton::clicked, this, [this] {
        // When the model refuses, the dialog beeps and stays open so that another choice can be
        // made.
        if (!Model.Ok()) {
            QApplication::beep();
            return;
        }
        accept();
    });
    connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(420, 230);
}

void TFormRmk::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // As in the search dialog, only a real opening reloads the model; otherwise restoring the
    // window would discard the choices made so far.
    if (event->spontaneous())
        return;
    Model.FormShow();
    Refresh();
}

// Copies the whole model into the controls after every change, because one choice may alter the
// other list and the fields below.
void TFormRmk::Refresh()
{
    // Has to be set before the first clear: clear, the first addItem and setCurrentIndex can all
    // send currentIndexChanged. Unguarded, the handlers would change the model while its lists are
    // being read here, and call Refresh again from within itself.
    filling_ = true;
    ComboStrId->clear();
    for (const std::string& s : Model.StringIds)
        ComboStrId->addItem(QFrom1253(s));
    // The index is set after the items are in, since the first addItem selects row 0 by itself. An
    // index of -1 leaves the box without a selection.
    ComboStrId->setCurrentIndex(Model.StrIdIndex);
    ComboType->clear();
    for (const std::string& s : Model.Types)
        ComboType->addItem(QFrom1253(s));
    ComboType->setCurrentIndex(Model.TypeIndex);
    EditForward->setText(QFrom1253(Model.Forward));
    EditDbFolder->setText(QFrom1253(Model.DbFolder));
    EditPrinter->setText(QFrom1253(Model.Printer));
    filling_ = false;
}
