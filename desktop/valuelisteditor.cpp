/*
 * Builds a two-column grid on QTableWidget, with header items as title captions and one row per
 * key and value. Readers return an empty string where a cell or caption has no item.
 */
#include "desktop/valuelisteditor.h"

#include <QHeaderView>
#include <QStyle>

namespace desktop {

ValueListEditor::ValueListEditor(QWidget* parent) : QTableWidget(0, 2, parent)
{
    setHorizontalHeaderLabels({QStringLiteral("Key"), QStringLiteral("Value")});
    verticalHeader()->setVisible(false);
    horizontalHeader()->setStretchLastSection(true);
}

QString ValueListEditor::TitleCaption(int index) const
{
    const QTableWidgetItem* item = horizontalHeaderItem(index);
    return item ? item->text() : QString();
}

void ValueListEditor::SetTitleCaption(int index, const QString& text)
{
    // A column may have no header item yet; one is then created and handed to the table, which
    // owns it.
    QTableWidgetItem* item = horizontalHeaderItem(index);
    if (!item) {
        item = new QTableWidgetItem;
        setHorizontalHeaderItem(index, item);
    }
    item->setText(text);
}

int ValueListEditor::InsertRow(const QString& key, const QString& value)
{
    const int row = rowCount();
    insertRow(row);
    setItem(row, 0, new QTableWidgetItem(key));
    setItem(row, 1, new QTableWidgetItem(value));
    // The cell's margins and its grid line beside the text.
    const int needed = fontMetrics().horizontalAdvance(key) + 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 12;
    // Only ever widens, so a short key added later does not cut off a longer one above.
    if (columnWidth(0) < needed)
        setColumnWidth(0, needed);
    return row;
}

QString ValueListEditor::Key(int row) const
{
    const QTableWidgetItem* cell = item(row, 0);
    return cell ? cell->text() : QString();
}

QString ValueListEditor::Value(int row) const
{
    const QTableWidgetItem* cell = item(row, 1);
    return cell ? cell->text() : QString();
}

} // namespace desktop
