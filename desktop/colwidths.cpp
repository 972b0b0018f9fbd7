/*
 * Turns a grid's column widths into one colon-separated registry string and back. Both directions
 * go by column position, so the model must be set before loading, and a stored list applies to
 * whatever columns the grid then has. Standard exceptions from the registry are swallowed; a load
 * that meets one leaves the grid as it is.
 */
#include "desktop/colwidths.h"

#include "platform/registry/registry.h"

#include <QAbstractItemModel>
#include <QTableView>

#include <algorithm>
#include <exception>

namespace desktop {

namespace {

int ColumnCount(QTableView* grid)
{
    // Without a grid or a model the count is 0, so neither loop below touches a null grid.
    return grid && grid->model() ? grid->model()->columnCount() : 0;
}

// A decimal number at pos, as C's atoi reads one: leading blanks, an
// optional sign, digits; 0 when there is none.
long ReadNumber(const std::string& text, std::size_t pos)
{
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+'))
        negative = text[pos++] == '-';
    long value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        // Capping after each digit keeps a long run of digits from overflowing; the cap is far
        // above the 500 applied later.
        value = std::min(value * 10 + (text[pos] - '0'), 1000000L);
        ++pos;
    }
    return negative ? -value : value;
}

} // namespace

void SaveColWidths(QTableView* grid, const std::string& key, const std::string& value_name)
{
    std::string text;
    for (int col = 0; col < ColumnCount(grid); ++col)
        text += std::to_string(grid->columnWidth(col)) + ":";
    try {
        platform::TRegistry reg;
        reg.SetRootKey(platform::HKEY_CURRENT_USER);
        if (reg.OpenKey(key, true))
            reg.WriteString(value_name, text);
        reg.CloseKey();
    } catch (const std::exception&) {
        // The widths are a convenience; a registry that refuses them is no
        // reason to trouble the operator.
    }
}

void LoadColWidths(QTableView* grid, const std::string& key, const std::string& value_name)
{
    std::string text;
    try {
        platform::TRegistry reg(platform::KEY_READ);
        reg.SetRootKey(platform::HKEY_CURRENT_USER);
        if (reg.OpenKeyReadOnly(key))
            text = reg.ReadString(value_name);
    } catch (const std::exception&) {
        text.clear();
    }
    if (text.empty())
        return;
    const int columns = ColumnCount(grid);
    std::size_t pos = 0;
    for (int col = 0; pos < text.size() && col < columns; ++col) {
        // With "64:5:900:" the first three columns become 64, 10 and 500 pixels wide.
        long width = std::clamp(ReadNumber(text, pos), 10L, 500L);
        grid->setColumnWidth(col, static_cast<int>(width));
        std::size_t colon = text.find(':', pos);
        if (colon == std::string::npos)
            break;
        // After the last colon pos equals the text's size, which ends the loop.
        pos = colon + 1;
    }
}

} // namespace desktop
