/*
 * Lets the operator edit the batch rules in a grid and keeps the widgets and Rules in step.
 * FillGrid copies Rules into the widgets and CollectGrid copies them back, so a handler that
 * changes or saves Rules collects first, and one that changes them fills again afterwards. The
 * Save button's enabled state serves as the mark of unsaved edits. filling_ keeps the program's
 * own changes to the grid from setting that mark.
 */
#include "control/sources/batch/batchform.h"

#include "desktop/numbercell.h"
#include "desktop/qtext.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

using desktop::QFrom1253;
using desktop::QTo1253;

namespace {

// Also the width of column 0, which makes the indicator cell square.
constexpr int kRowHeight = 18;
const QString kIndicator = QStringLiteral("\u25B6");

// Columns 2 to 7 and 9 take at most three digits: other text is refused,
// the cell keeping what it held.
class cBATCHCELLS : public QStyledItemDelegate {
public:
    // The grid is also the QObject parent, so it deletes the delegate and grid_ stays valid as
    // long as the delegate is used.
    explicit cBATCHCELLS(QTableWidget* grid) : QStyledItemDelegate(grid), grid_(grid) {}
    // Runs when an editor's text is about to go into the cell. Leaving without the base call is
    // what keeps the old content.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (auto* line = qobject_cast<QLineEdit*>(editor); line && index.column() > 0) {
            // The grid has the indicator in front and counts rows from 0, the rules do neither:
            // the cell at row 0, column 2 is asked about as rule 1, column 1 (BcRow).
            const std::string refused =
                BatchCellRefusal(index.row() + 1, static_cast<std::size_t>(index.column() - 1), QTo1253(line->text()));
            if (!refused.empty()) {
                desktop::RefuseCell(grid_, index.row(), index.column(), refused);
                return;
            }
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    QTableWidget* grid_;
};

} // namespace

// Builds the window empty; the rules are loaded by showEvent. saver_ takes over notify, which is
// moved and must not be used after the initializer list.
TBatchForm::TBatchForm(cENVIRON& env, std::function<void()> notify, QWidget* parent)
    : QDialog(parent), env_(env), saver_(env, std::move(notify))
{
    setWindowTitle(QStringLiteral("Batch Separation"));
    setMinimumSize(525, 360);
    resize(900, 400);
    auto* box = new QVBoxLayout(this);
    // One column more than the rules have, for the indicator. Rule column c is therefore grid
    // column c + 1 throughout.
    StringGrid2 = new QTableWidget(0, 1 + BcCount);
    QStringList titles{QString()};
    for (const char* title : kBatchTitles)
        titles << QString::fromLatin1(title);
    StringGrid2->setHorizontalHeaderLabels(titles);
    StringGrid2->verticalHeader()->hide();
    StringGrid2->verticalHeader()->setDefaultSectionSize(kRowHeight);
    StringGrid2->horizontalHeader()->setDefaultSectionSize(86);
    StringGrid2->setColumnWidth(0, kRowHeight);
    StringGrid2->setColumnWidth(1 + BcWords, 140);
    StringGrid2->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    StringGrid2->setItemDelegate(new cBATCHCELLS(StringGrid2));
    StringGrid2->setSelectionMode(QAbstractItemView::SingleSelection);
    box->addWidget(StringGrid2);

    auto* line = new QHBoxLayout;
    CheckBoxBt = new QCheckBox(QStringLiteral("Apply batch separation"));
    HeaderBytes = new QLineEdit;
    FooterBytes = new QLineEdit;
    HeaderBytes->setMaximumWidth(80);
    FooterBytes->setMaximumWidth(80);
    line->addWidget(CheckBoxBt);
    line->addWidget(new QLabel(QStringLiteral("Header bytes")));
    line->addWidget(HeaderBytes);
    line->addWidget(new QLabel(QStringLiteral("Footer bytes")));
    line->addWidget(FooterBytes);
    line->addStretch();
    box->addLayout(line);

    auto* bar = new QHBoxLayout;
    // Adds a button to the bar at once, so the order of the calls below is the order on the
    // screen.
    auto button = [bar](const char* text, const char* hint) {
        auto* b = new QPushButton(QString::fromUtf8(text));
        b->setToolTip(QString::fromUtf8(hint));
        bar->addWidget(b);
        return b;
    };
    QPushButton* first = button("|\u25C0", "Μετακίνηση στην πρώτη εγγραφή");
    QPushButton* previous = button("\u25C0", "Μετακίνηση στην προηγούμενη εγγραφή");
    QPushButton* next = button("\u25B6", "Μετακίνηση στην επόμενη εγγραφή");
    QPushButton* last = button("\u25B6|", "Μετακίνηση στο τέλος");
    QPushButton* plus = button("+", "Προσθήκη νέας εγγραφής");
    QPushButton* minus = button("\u2212", "Διαγραφή τρέχουσας");
    BitBtnBatchSave = button("Σώσιμο", "Σώσιμο");
    BitBtnBatchSave->setDefault(true);
    BitBtnBatchCancel = button("Ακύρωση", "Ακύρωση");
    QPushButton* refresh = button("Ανανέωση", "Ανανέωση");
    bar->addStretch();
    box->addLayout(bar);

    connect(first, &QPushButton::clicked, this, [this] { BitBtnBatchLeftClick(); });
    connect(previous, &QPushButton::clicked, this, [this] { BitBtnBatchToLeftClick(); });
    connect(next, &QPushButton::clicked, this, [this] { BitBtnBatchToRightClick(); });
    connect(last, &QPushButton::clicked, this, [this] { BitBtnBatchRightClick(); });
    connect(plus, &QPushButton::clicked, this, [this] { BitBtnBatchPlusClick(); });
    connect(minus, &QPushButton::clicked, this, [this] { BitBtnBatchMinusClick(); });
    connect(BitBtnBatchSave, &QPushButton::clicked, this, [this] { BitBtnBatchSaveClick(); });
    // Nothing is written or restored here; edits left in Rules and the grid are replaced when the
    // window is next shown.
    connect(BitBtnBatchCancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(refresh, &QPushButton::clicked, this, [this] { BitBtnBatchRefrClick(); });

    // itemChanged also fires for changes made by the program, hence the test of filling_.
    // textEdited and clicked come only from the operator, so setText and setChecked do not get
    // here.
    auto dirty = [this] {
        if (!filling_)
            BitBtnBatchSave->setEnabled(true);
    };
    connect(StringGrid2, &QTableWidget::itemChanged, this, dirty);
    connect(HeaderBytes, &QLineEdit::textEdited, this, dirty);
    connect(FooterBytes, &QLineEdit::textEdited, this, dirty);
    connect(CheckBoxBt, &QCheckBox::clicked, this, dirty);
    connect(StringGrid2, &QTableWidget::currentCellChanged, this, [this](int row, int column, int old_row, int old_column) {
        // The indicator column is not for editing: the cell beside it is.
        if (column == 0 && row >= 0) {
            // Going to the row's last used column keeps the operator in place when the indicator
            // is clicked; with no earlier column it is column 1. The call raises this signal again
            // with a column above 0, and that second pass moves the indicator, so this one just
            // returns.
            StringGrid2->setCurrentCell(row, old_column > 0 ? old_column : 1);
            return;
        }
        (void)old_row;
        MoveIndicator();
    });
}

// The window object is used again for each showing, so what an earlier showing left behind is
// dropped here and the settings are read afresh.
void TBatchForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, for instance when a minimized window is
    // restored. Loading again then would throw away edits in progress.
    if (event->spontaneous())
        return;
    ShowRules();
    SetCurrentRow(1);
    // Comes after the loading so that the window starts with nothing to save, whatever the steps
    // above did to the button.
    BitBtnBatchSave->setEnabled(false);
    Saved = false;
}

// Makes new items for the whole grid, which takes ownership of them and deletes those they
// replace. The indicator cells are new and blank too, so MoveIndicator has to follow.
void TBatchForm::FillGrid()
{
    filling_ = true;
    HeaderBytes->setText(QFrom1253(Rules.HeaderBytes));
    FooterBytes->setText(QFrom1253(Rules.FooterBytes));
    CheckBoxBt->setChecked(Rules.Apply);
    StringGrid2->setRowCount(static_cast<int>(Rules.Rows.size()));
    for (int r = 0; r < StringGrid2->rowCount(); ++r) {
        auto* mark = new QTableWidgetItem;
        // Enabled only: the cell can be clicked but neither selected nor edited.
        mark->setFlags(Qt::ItemIsEnabled);
        mark->setBackground(palette().button());
        StringGrid2->setItem(r, 0, mark);
        for (std::size_t c = 0; c < BcCount; ++c)
            StringGrid2->setItem(r, static_cast<int>(c) + 1,
                                 new QTableWidgetItem(QFrom1253(Rules.Rows[static_cast<std::size_t>(r)][c])));
    }
    filling_ = false;
    MoveIndicator();
}

// The opposite of FillGrid. Everything is taken as typed, without checks; numbers are made of the
// text only when the rules are collected for saving.
void TBatchForm::CollectGrid()
{
    Rules.Apply = CheckBoxBt->isChecked();
    Rules.HeaderBytes = QTo1253(HeaderBytes->text());
    Rules.FooterBytes = QTo1253(FooterBytes->text());
    Rules.Rows.resize(static_cast<std::size_t>(StringGrid2->rowCount()));
    for (int r = 0; r < StringGrid2->rowCount(); ++r)
        for (std::size_t c = 0; c < BcCount; ++c) {
            // A cell without an item counts as empty text.
            QTableWidgetItem* item = StringGrid2->item(r, static_cast<int>(c) + 1);
            Rules.Rows[static_cast<std::size_t>(r)][c] = item ? QTo1253(item->text()) : std::string();
        }
}

void TBatchForm::ShowRules()
{
    Rules.ShowRules(*env_.Settings());
    FillGrid();
}

int TBatchForm::CurrentRow() const
{
    // Qt gives -1 when there is no current cell, so 0 here means no row.
    return StringGrid2->currentRow() + 1;
}

// Takes a row counted from 1 and ignores one outside the grid. Callers may thus pass the 0 of
// CurrentRow or the row count of an empty grid.
void TBatchForm::SetCurrentRow(int row)
{
    if (row < 1 || row > StringGrid2->rowCount())
        return;
    // Keeps the column while moving between rows, and avoids the indicator column.
    const int column = StringGrid2->currentColumn() > 0 ? StringGrid2->currentColumn() : 1;
    StringGrid2->setCurrentCell(row - 1, column);
    // Needed even after setCurrentCell: if the cell was already the current one, no signal comes
    // and the mark would not be drawn.
    MoveIndicator();
}

// Setting the mark's text raises itemChanged, so filling_ is held true meanwhile; otherwise merely
// moving through the grid would enable Save. The former value is put back, not false, so a call
// made during a fill does not end the guard early.
void TBatchForm::MoveIndicator()
{
    const bool was = filling_;
    filling_ = true;
    for (int r = 0; r < StringGrid2->rowCount(); ++r)
        if (QTableWidgetItem* mark = StringGrid2->item(r, 0))
            mark->setText(r == StringGrid2->currentRow() ? kIndicator : QString());
    filling_ = was;
}

void TBatchForm::BitBtnBatchLeftClick()
{
    SetCurrentRow(1);
}

void TBatchForm::BitBtnBatchToLeftClick()
{
    if (CurrentRow() > 1)
        SetCurrentRow(CurrentRow() - 1);
}

void TBatchForm::BitBtnBatchToRightClick()
{
    if (CurrentRow() < StringGrid2->rowCount())
        SetCurrentRow(CurrentRow() + 1);
}

void TBatchForm::BitBtnBatchRightClick()
{
    SetCurrentRow(StringGrid2->rowCount());
}

// Collects first, since FillGrid would otherwise overwrite cells typed since the last collect. The
// new row goes to the end and the current row stays where it was.
void TBatchForm::BitBtnBatchPlusClick()
{
    CollectGrid();
    Rules.AddRow();
    // An empty row alone is not an edit worth saving, as rows without words are skipped on Save.
    // The button therefore gets back the state it had.
    const bool enabled = BitBtnBatchSave->isEnabled();
    const int row = CurrentRow();
    FillGrid();
    SetCurrentRow(row);
    BitBtnBatchSave->setEnabled(enabled);
}

// The row is emptied, not removed, so the row count stays and the same row can be made current
// again. Without a current row nothing happens.
void TBatchForm::BitBtnBatchMinusClick()
{
    const int row = CurrentRow();
    if (row < 1)
        return;
    CollectGrid();
    Rules.DeleteRow(static_cast<std::size_t>(row - 1));
    FillGrid();
    SetCurrentRow(row);
    BitBtnBatchSave->setEnabled(true);
}

void TBatchForm::BitBtnBatchSaveClick()
{
    // Save works on Rules, not on the widgets, so the typed text must be collected before it.
    CollectGrid();
    // Only ever set to true here: a later failed save does not take back an earlier one made in
    // the same showing.
    if (Rules.Save(saver_))
        Saved = true;
    BitBtnBatchSave->setEnabled(false);
}

// Reads the settings in force again and drops unsaved edits without asking.
void TBatchForm::BitBtnBatchRefrClick()
{
    ShowRules();
    BitBtnBatchSave->setEnabled(false);
}
