/*
 * Turns objects into tree rows and grows the view's columns as the data needs. AddRow creates the
 * item with caption and id, the public builders fill the fixed columns, and AddObjectProperties
 * then files values under matching header captions; cells after the caption go through
 * SetListSubItem, which widens the view. Properties come last, so one named like a fixed column's
 * caption replaces that cell.
 */
#include "control/widgets/listrows.h"

#include "desktop/qtext.h"
#include "support/forms/xmlpage.h"

#include <QTreeWidget>

namespace {

QTreeWidgetItem* AddRow(QTreeWidget* view, const cOBJECT& object, const std::string& caption)
{
    // Passing the view as parent adds the item as a top-level row and makes the view its owner.
    auto* item = new QTreeWidgetItem(view);
    item->setText(0, desktop::QFrom1253(caption));
    item->setData(0, Qt::UserRole, object.GetId());
    return item;
}

} // namespace

QTreeWidgetItem* AddObjectRow(QTreeWidget* view, const cOBJECT& object)
{
    QTreeWidgetItem* item = AddRow(view, object, ObjectKindName(object.Kind));
    SetListSubItem(item, 1, std::to_string(object.GetId()));
    SetListSubItem(item, 2, std::to_string(object.GetSequence()));
    AddObjectProperties(view, item, object);
    return item;
}

QTreeWidgetItem* AddObjectRowEx(QTreeWidget* view, const cOBJECT& object, const std::string& caption,
                                const std::string& extra)
{
    QTreeWidgetItem* item = AddRow(view, object, caption);
    SetListSubItem(item, 1, ObjectKindName(object.Kind));
    SetListSubItem(item, 2, std::to_string(object.GetId()));
    SetListSubItem(item, 3, std::to_string(object.GetSequence()));
    SetListSubItem(item, 4, extra);
    AddObjectProperties(view, item, object);
    return item;
}

void AddObjectProperties(QTreeWidget* view, QTreeWidgetItem* item, const cOBJECT& object)
{
    QTreeWidgetItem* header = view->headerItem();
    for (const auto& [name, value] : object.Properties) {
        const QString caption = desktop::QFrom1253(name);
        int column = -1;
        for (int c = 0; c < view->columnCount() && column < 0; ++c)
            if (header->text(c) == caption)
                column = c;
        if (column < 0) {
            // The old count is the new column's index: with columns 0 to 2 the name goes to 3 and
            // the count becomes 4.
            column = view->columnCount();
            view->setColumnCount(column + 1);
            header->setText(column, caption);
        }
        SetListSubItem(item, column, value);
    }
}

void SetListSubItem(QTreeWidgetItem* item, int column, const std::string& text)
{
    if (column < 0)
        return;
    // The list view's cells before the column exist, empty, as the class
    // library's sub-items are added empty up to it.
    QTreeWidget* view = item->treeWidget();
    if (view && view->columnCount() <= column)
        view->setColumnCount(column + 1);
    item->setText(column, desktop::QFrom1253(text));
}

int ObjectRowId(const QTreeWidgetItem* item)
{
    // A null item and a row without data both give 0, so 0 does not tell them from an object whose
    // id is 0.
    return item ? item->data(0, Qt::UserRole).toInt() : 0;
}
