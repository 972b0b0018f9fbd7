// The column widths of a grid, kept per user between runs: one string
// value under HKEY_CURRENT_USER holding every column's width in pixels,
// each followed by ":" ("64:120:80:"). Loaded widths are clamped to
// 10 ... 500 pixels.
#pragma once

#include <string>

class QTableView;

namespace desktop {

// Writes the widths of all the grid's columns; errors are ignored.
void SaveColWidths(QTableView* grid, const std::string& key, const std::string& value_name);
// Applies the stored widths to the columns they reach; a missing or empty
// value changes nothing, an entry that is no number gives 10.
void LoadColWidths(QTableView* grid, const std::string& key, const std::string& value_name);

} // namespace desktop
