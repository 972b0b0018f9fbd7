/*
 * Brings the top-level items of a tree widget in line with a list of keyed rows without a rebuild.
 * Items carry their row's key in a data role of column 0, and that key alone decides whether an
 * item is kept. Items whose key is gone are deleted first; then the rows are walked in order, and
 * each position gets a kept, moved or new item before its texts and icon are set.
 */
#include "control/monitors/rowsync.h"

#include "desktop/qtext.h"

#include <QPainter>
#include <QPixmap>
#include <QTreeWidget>

#include <algorithm>
#include <set>

namespace {

constexpr int kKeyRole = Qt::UserRole + 1;

std::string KeyOf(const QTreeWidgetItem* item)
{
    return item->data(0, kKeyRole).toString().toStdString();
}

void SetTexts(QTreeWidgetItem* item, const cLISTROW& row, const std::vector<QIcon>& icons)
{
    for (std::size_t c = 0; c < row.Texts.size(); ++c) {
        const QString text = desktop::QFrom1253(row.Texts[c]);
        if (item->text(static_cast<int>(c)) != text)
            item->setText(static_cast<int>(c), text);
    }
    // An index outside the icons, such as -1, leaves the item's icon as it was.
    if (row.Icon >= 0 && row.Icon < static_cast<int>(icons.size()))
        item->setIcon(0, icons[row.Icon]);
}

} // namespace

void SyncListRows(QTreeWidget* view, const std::vector<cLISTROW>& rows, const std::vector<QIcon>& icons)
{
    std::set<std::string> keys;
    for (const cLISTROW& row : rows)
        keys.insert(row.Key);
    // Counted down, because taking an item shifts the ones behind it.
    for (int i = view->topLevelItemCount() - 1; i >= 0; --i)
        if (!keys.count(KeyOf(view->topLevelItem(i))))
            delete view->takeTopLevelItem(i);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int at = static_cast<int>(i);
        QTreeWidgetItem* item = at < view->topLevelItemCount() ? view->topLevelItem(at) : nullptr;
        if (!item || KeyOf(item) != rows[i].Key) {
            // A row the view has further down moves up; else a new one.
            QTreeWidgetItem* found = nullptr;
            // The places before at are settled, so the search starts behind it. With b, a wanted
            // and a, b in the view, b is taken from 1 and put in at 0, and a then matches at 1.
            for (int j = at + 1; j < view->topLevelItemCount(); ++j)
                if (KeyOf(view->topLevelItem(j)) == rows[i].Key) {
                    found = view->takeTopLevelItem(j);
                    break;
                }
            item = found ? found : new QTreeWidgetItem;
            item->setData(0, kKeyRole, QString::fromStdString(rows[i].Key));
            view->insertTopLevelItem(at, item);
        }
        SetTexts(item, rows[i], icons);
    }
}

std::vector<int> SelectedRowIndexes(const QTreeWidget* view)
{
    std::vector<int> indexes;
    for (QTreeWidgetItem* item : view->selectedItems())
        indexes.push_back(view->indexOfTopLevelItem(item));
    // selectedItems promises no list order.
    std::sort(indexes.begin(), indexes.end());
    return indexes;
}

std::vector<QIcon> KindIcons()
{
    std::vector<QIcon> icons;
    for (QColor colour : {QColor(0x30, 0x60, 0xc0), QColor(0x20, 0x90, 0x40), QColor(0xd0, 0x80, 0x10)}) {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setBrush(colour);
        painter.setPen(colour.darker());
        painter.drawRect(2, 1, 11, 13);
        painter.setPen(Qt::white);
        painter.drawLine(5, 5, 11, 5);
        painter.drawLine(5, 8, 11, 8);
        painter.drawLine(5, 11, 9, 11);
        icons.push_back(QIcon(pixmap));
    }
    return icons;
}
