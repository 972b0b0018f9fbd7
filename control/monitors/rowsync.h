// Keeps a monitor's list view in step with its model's rows without
// rebuilding it: rows that went are removed, rows that stayed keep their
// place (and their selection) with their texts brought up to date, new
// rows are inserted where the model has them.
#pragma once

#include <QIcon>

#include <string>
#include <vector>

class QTreeWidget;

struct cLISTROW {
    std::string Key;                // what makes the row the same row
    std::vector<std::string> Texts; // the columns (1253)
    int Icon = -1;                  // index into the icons, -1 none
};

void SyncListRows(QTreeWidget* view, const std::vector<cLISTROW>& rows, const std::vector<QIcon>& icons = {});
// The indexes of the selected rows, in list order.
std::vector<int> SelectedRowIndexes(const QTreeWidget* view);
// Three small icons told apart by colour, for the kinds of rows.
std::vector<QIcon> KindIcons();
