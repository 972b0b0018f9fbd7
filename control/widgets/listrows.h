// Rows of form design objects in a list view: one row per object, its kind,
// id and sequence number, and one column per property name that any object
// of the view has. The form designer, the text viewers and the database
// tools share them.
#pragma once

#include <string>

class QTreeWidget;
class QTreeWidgetItem;
class cOBJECT;

// Adds a row: caption the kind's name, item data the id, then the id and
// the sequence number, then the object's properties.
QTreeWidgetItem* AddObjectRow(QTreeWidget* view, const cOBJECT& object);
// Adds a row captioned with caption (1253): then the kind's name, the id,
// the sequence number and extra (1253), then the object's properties.
QTreeWidgetItem* AddObjectRowEx(QTreeWidget* view, const cOBJECT& object, const std::string& caption,
                                const std::string& extra);
// Puts each property value under the column captioned with its name
// (exact comparison), adding the column at the end when the view has none.
void AddObjectProperties(QTreeWidget* view, QTreeWidgetItem* item, const cOBJECT& object);
// The text (1253) under column `column` of the item; column 0 is the
// caption. Columns before it that the item has no text for stay empty.
void SetListSubItem(QTreeWidgetItem* item, int column, const std::string& text);

// The id an object row carries as its item data.
int ObjectRowId(const QTreeWidgetItem* item);
