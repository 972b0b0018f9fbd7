/*
 * Shows one field rule as a grid of fourteen texts and hands the edited texts back in the same row
 * order. SetValues fills the cells and lays a combo box over the rows with choices; Values reads
 * the box where there is one and the cell elsewhere. Typing in a cell fires the cellChanged
 * handler, which either takes the text into held_ or puts the held text back. SetFieldNames has to
 * come before SetValues, because the name box is filled from FieldNames at that moment.
 */
#include "control/scanmodel/scanobjform.h"

#include "control/scanmodel/scanwords.h"
#include "desktop/numbercell.h"
#include "desktop/qtext.h"
#include "desktop/valuelisteditor.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QVBoxLayout>

using desktop::QFrom1253;
using desktop::QTo1253;

namespace {

// The order is fixed: PickList, IsSizeRow, SetValues and Values all address these rows by number,
// so a key put in between shifts them all.
const char* const kKeys[] = {"Id", "X (left)", "Y (top)", "Width", "Height", "Field name", "Page application",
                             "Filter", "Is regular expression", "Start how", "Start string", "End how",
                             "End string", "Field type"};

// The word list of a row that offers one; null for free text.
const std::vector<std::string>* PickList(int row)
{
    static const std::vector<std::string> yes_no = {"Yes", "No"};
    switch (row) {
    case 6: return &PageWords();
    case 8: return &yes_no;
    case 9: return &StartWords();
    case 11: return &EndWords();
    case 13: return &FieldTypeWords();
    default: return nullptr;
    }
}

// "X (left)", "Y (top)", "Width" and "Height": numbers.
bool IsSizeRow(int row)
{
    return row >= 1 && row <= 4;
}

} // namespace

TScanObjForm::TScanObjForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Scan object data");
    auto* v = new QVBoxLayout(this);
    ValueListEditor1 = new desktop::ValueListEditor(this);
    for (const char* key : kKeys)
        ValueListEditor1->InsertRow(key, QString());
    ValueListEditor1->setColumnWidth(0, 150);
    ValueListEditor1->horizontalHeader()->setStretchLastSection(true);
    ValueListEditor1->item(0, 1)->setFlags(ValueListEditor1->item(0, 1)->flags() & ~Qt::ItemIsEditable);
    // One held text per row, empty until SetValues runs; a number refused before that falls back
    // to an empty cell.
    held_.resize(std::size(kKeys));
    connect(ValueListEditor1, &QTableWidget::cellChanged, this, [this](int row, int column) {
        if (filling_ || column != 1 || row < 0 || row >= static_cast<int>(held_.size()))
            return;
        QTableWidgetItem* cell = ValueListEditor1->item(row, 1);
        const std::string refused = IsSizeRow(row) ? desktop::NumberCellRefusal(kKeys[row], QTo1253(cell->text()),
                                                                                desktop::kRealNumber)
                                                   : std::string();
        if (refused.empty()) {
            held_[static_cast<std::size_t>(row)] = cell->text();
            return;
        }
        // Putting the old text back fires cellChanged again; the flag makes that nested call
        // return at once.
        filling_ = true;
        cell->setText(held_[static_cast<std::size_t>(row)]);
        filling_ = false;
        desktop::RefuseCell(ValueListEditor1, row, 1, refused);
    });
    v->addWidget(ValueListEditor1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(buttons);
    resize(420, 470);
}

void TScanObjForm::SetFieldNames(const std::vector<std::string>& names)
{
    FieldNames = names;
}

void TScanObjForm::SetValues(const std::vector<std::string>& values)
{
    // Loaded values bypass the number check because the grid's signals are blocked, so held_ has
    // to be set by hand below.
    const QSignalBlocker quiet(ValueListEditor1);
    for (int row = 0; row < 14 && row < static_cast<int>(values.size()); ++row) {
        const QString value = QFrom1253(values[row]);
        ValueListEditor1->removeCellWidget(row, 1);
        ValueListEditor1->item(row, 1)->setText(value);
        held_[static_cast<std::size_t>(row)] = value;
        const std::vector<std::string>* list = PickList(row);
        // Row 5 has no fixed list but still gets a box, filled from FieldNames.
        if (!list && row != 5)
            continue;
        auto* box = new QComboBox(ValueListEditor1);
        for (const std::string& w : list ? *list : FieldNames)
            box->addItem(QFrom1253(w));
        box->setEditable(row == 5);
        if (row == 5)
            box->setEditText(value);
        else {
            // A value outside the list (a frame not set) stays as it is.
            if (box->findText(value) < 0)
                box->addItem(value);
            box->setCurrentIndex(box->findText(value));
        }
        ValueListEditor1->setCellWidget(row, 1, box);
    }
}

std::vector<std::string> TScanObjForm::Values() const
{
    std::vector<std::string> out;
    for (int row = 0; row < 14; ++row) {
        // The box comes first because a choice made in it is not written to the cell beneath,
        // which still holds the text from SetValues.
        if (auto* box = qobject_cast<QComboBox*>(ValueListEditor1->cellWidget(row, 1)))
            out.push_back(QTo1253(box->currentText()));
        else
            out.push_back(QTo1253(ValueListEditor1->item(row, 1)->text()));
    }
    return out;
}
