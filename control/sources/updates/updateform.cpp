/*
 * Lets the user edit the update requests and the published files in two grids, and the request of
 * one file in a dialog. In the window the rows go from Lists into the grids and are collected from
 * the cells again before a save or a reload; a flag keeps changes made by the code from counting
 * as edits. The dialog first looks up the request of its file and keeps the number found, and OK
 * writes under that number, so ShowUpdateRequest must run before it. Text is converted to and from
 * code page 1253 at the widgets.
 */
#include "control/sources/updates/updateform.h"

#include "control/sources/shared/editbar.h"
#include "desktop/qtext.h"
#include "support/environ/msgbox.h"

#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

using desktop::QFrom1253;
using desktop::QTo1253;

namespace {

QTableWidget* MakeGrid(const QString& first, const QString& second)
{
    auto* grid = new QTableWidget(1, 2);
    grid->setHorizontalHeaderLabels({first, second});
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setColumnWidth(0, 300);
    return grid;
}

} // namespace

// Qt::Window makes this a window of its own even with a parent. The environment is held by
// reference and has to outlive the form.
TUpdateForm::TUpdateForm(cENVIRON& env, std::function<void()> notify, QWidget* parent)
    : QWidget(parent, Qt::Window), env_(env), saver_(env, std::move(notify))
{
    setWindowTitle(QStringLiteral("Updates setup"));
    resize(640, 380);
    auto* box = new QVBoxLayout(this);
    PageControl1 = new QTabWidget;
    // The file path is column 0 here but column 1 in the other grid; GridDblClick and the rows of
    // Lists rely on this order.
    StringGrid1 = MakeGrid(QStringLiteral("File path"), QStringLiteral("Id@server[:port]"));
    StringGrid2 = MakeGrid(QStringLiteral("Id"), QStringLiteral("File path"));
    StringGrid2->setColumnWidth(0, 160);
    PageControl1->addTab(StringGrid1, QStringLiteral("Update requests"));
    PageControl1->addTab(StringGrid2, QStringLiteral("Updates service"));
    box->addWidget(PageControl1);
    const cEDITBAR bar = AddEditBar(box, QStringLiteral("Add row"));
    BitBtnAdd = bar.Add;
    BitBtnDel = bar.Del;
    BitBtnSave = bar.Save;
    BitBtnCancel = bar.Cancel;
    BitBtnResetPref = bar.Reset;
    connect(BitBtnAdd, &QPushButton::clicked, this, [this] { BitBtnAddClick(); });
    connect(BitBtnDel, &QPushButton::clicked, this, [this] { BitBtnDelClick(); });
    connect(BitBtnSave, &QPushButton::clicked, this, [this] { BitBtnSaveClick(); });
    connect(BitBtnCancel, &QPushButton::clicked, this, [this] { close(); });
    connect(BitBtnResetPref, &QPushButton::clicked, this, [this] { ShowUpdateLists(); });
    for (QTableWidget* grid : {StringGrid1, StringGrid2}) {
        // setItem and setText raise itemChanged too, so filling_ separates the program's changes
        // from the user's.
        connect(grid, &QTableWidget::itemChanged, this, [this] {
            if (!filling_)
                BitBtnSave->setEnabled(true);
        });
        connect(grid, &QTableWidget::cellDoubleClicked, this,
                [this, grid](int row, int column) { GridDblClick(grid, row, column); });
    }
}

void TUpdateForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, as when a minimised window is restored;
    // reloading then would throw away unsaved edits.
    if (event->spontaneous())
        return;
    PageControl1->setCurrentIndex(0);
    ShowUpdateLists();
}

QTableWidget* TUpdateForm::ActiveGrid() const
{
    return PageControl1->currentIndex() == 0 ? StringGrid1 : StringGrid2;
}

void TUpdateForm::FillGrids()
{
    filling_ = true;
    for (auto [grid, rows] : {std::pair{StringGrid1, &Lists.Requests}, std::pair{StringGrid2, &Lists.Service}}) {
        grid->setRowCount(static_cast<int>(rows->size()));
        for (int r = 0; r < grid->rowCount(); ++r)
            for (int c = 0; c < 2; ++c)
                grid->setItem(r, c, new QTableWidgetItem(QFrom1253((*rows)[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)])));
    }
    filling_ = false;
}

// Makes the lists exactly as long as the grids, blank rows included, since a request's number is
// its row. A cell that was never filled has no item and leaves an empty string.
void TUpdateForm::CollectGrids()
{
    for (auto [grid, rows] : {std::pair{StringGrid1, &Lists.Requests}, std::pair{StringGrid2, &Lists.Service}}) {
        rows->assign(static_cast<std::size_t>(grid->rowCount()), cUPDATEROW{});
        for (int r = 0; r < grid->rowCount(); ++r)
            for (int c = 0; c < 2; ++c)
                if (QTableWidgetItem* item = grid->item(r, c))
                    (*rows)[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = QTo1253(item->text());
    }
}

// Collecting first does not keep the edits: it gives Lists the row count of the grids, and
// Lists.ShowUpdateLists then blanks the rows and refills them from the top. Six rows on screen
// with two stored requests stay six rows, four of them blank.
void TUpdateForm::ShowUpdateLists()
{
    CollectGrids();
    Lists.ShowUpdateLists(*env_.Settings());
    FillGrids();
    BitBtnSave->setEnabled(false);
}

// An empty row would be skipped by a save, so adding one does not enable Save.
void TUpdateForm::BitBtnAddClick()
{
    QTableWidget* grid = ActiveGrid();
    const bool was = filling_;
    filling_ = true;
    grid->insertRow(grid->rowCount());
    for (int c = 0; c < 2; ++c)
        grid->setItem(grid->rowCount() - 1, c, new QTableWidgetItem);
    filling_ = was;
}

// Blanks the row and leaves it in place, so the numbers of the requests below do not shift:
// clearing row 2 of 3 leaves the third as number 3.
void TUpdateForm::BitBtnDelClick()
{
    QTableWidget* grid = ActiveGrid();
    const int row = grid->currentRow();
    if (row < 0)
        return;
    for (int c = 0; c < 2; ++c)
        if (QTableWidgetItem* item = grid->item(row, c))
            item->setText(QString());
    BitBtnSave->setEnabled(true);
}

void TUpdateForm::BitBtnSaveClick()
{
    CollectGrids();
    if (Lists.Save(saver_))
        BitBtnSave->setEnabled(false);
}

void TUpdateForm::GridDblClick(QTableWidget* grid, int row, int column)
{
    const bool service = grid == StringGrid2;
    if (row < 0 || column != (service ? 1 : 0))
        return;
    QTableWidgetItem* item = grid->item(row, column);
    const QString start = item ? item->text() : QString();
    // A published file has to exist, so it is picked in an open dialog; a requested file may not
    // exist yet, so a save dialog is used. Overwriting is not asked about because only the name is
    // taken.
    const QString file =
        service ? QFileDialog::getOpenFileName(this, QStringLiteral("Filename to request from server"), start)
                : QFileDialog::getSaveFileName(this, QStringLiteral("Filename to request from server"), start,
                                               QString(), nullptr, QFileDialog::DontConfirmOverwrite);
    if (file.isEmpty())
        return;
    if (!item)
        grid->setItem(row, column, item = new QTableWidgetItem);
    item->setText(file); // an edit of the cell: enables Save
}

// --- The request of one file ---------------------------------------------------

TUpdRequestForm::TUpdRequestForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Add Updates request"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
    auto* form = new QFormLayout(this);
    StaticText1 = new QLabel;
    StaticText1->setTextInteractionFlags(Qt::TextSelectableByMouse);
    EditId = new QLineEdit;
    EditIP = new QLineEdit;
    EditPort = new QLineEdit;
    form->addRow(QStringLiteral("Filename"), StaticText1);
    form->addRow(QStringLiteral("String Id"), EditId);
    form->addRow(QStringLiteral("Server name/IP (if not local)"), EditIP);
    form->addRow(QStringLiteral("Server port (optional)"), EditPort);
    auto* bar = new QHBoxLayout;
    BitBtn1 = new QPushButton(QStringLiteral("OK"));
    BitBtn1->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    bar->addStretch();
    bar->addWidget(BitBtn1);
    bar->addWidget(cancel);
    form->addRow(bar);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    setMinimumWidth(460);
}

void TUpdRequestForm::ShowUpdateRequest(const std::string& file)
{
    file_ = file;
    const cFOUNDREQUEST found = FindUpdateRequest(file);
    RequestIndex = found.Index;
    readable_ = found.Readable;
    // No stored request gives empty fields and port 20004. A default port is then written out:
    // "FORMS@srv" is shown with 20004, and OK stores "FORMS@srv:20004".
    const cREQUESTID request(found.Request);
    StaticText1->setText(QFrom1253(file));
    EditId->setText(QFrom1253(request.Id));
    EditIP->setText(QFrom1253(request.Host));
    EditPort->setText(QString::number(request.Port));
}

void TUpdRequestForm::BitBtn1Click()
{
    if (!readable_) {
        // The number of the file's request is not known: writing under a
        // guess could overwrite another file's request.
        ShowMessage("Failed to open registry for reading!");
        return;
    }
    const std::string request =
        RequestText(QTo1253(EditId->text()), QTo1253(EditIP->text()), QTo1253(EditPort->text()));
    // On failure the reason has been shown, and the dialog stays open with the entries.
    if (WriteUpdateRequest(RequestIndex, file_, request))
        accept();
}
