/*
 * Holds the mapping table as a rectangle of strings and converts it from and to the field and
 * label maps. Row 0 has the titles and column 0 the row numbers; field value and email follow, and
 * from FixedColumns on there is one column per group, whose number is its position. Fill builds
 * the table, the edit methods change it, and Transfer turns it back into maps. SaveEnabled records
 * that there is something to save, and Fill resets it.
 */
#include "control/einvoice/editor/einvgrid.h"

#include "platform/base/text.h"
#include "support/settings/ifkeymap.h"

#include <algorithm>

void cEINVGRID::Fill(const cEINVFIELDMAP& fields, const cEINVLABELMAP& labels)
{
    std::int32_t highest = 0;
    for (const auto& [value, field] : fields)
        if (!field.Methods.empty())
            highest = std::max<std::int32_t>(highest, static_cast<std::int32_t>(field.Methods.rbegin()->first));
    if (!labels.empty())
        highest = std::max(highest, labels.rbegin()->first);
    // The lower bound guarantees a column for group 0 even with empty maps; the upper one keeps
    // the width within MaxColumns.
    highest = std::clamp(highest, 0, MaxColumns - FixedColumns - 1);

    const int columns = highest + FixedColumns + 1;
    // Two rows more than there are fields: the title row and a blank last row for a new entry.
    cells_.assign(fields.size() + 2, std::vector<std::string>(static_cast<std::size_t>(columns)));
    cells_[0][1] = "Field Value";
    cells_[0][2] = "Email";
    for (int c = FixedColumns; c < columns; ++c)
        cells_[0][c] = GetCopyName(labels, c - FixedColumns);
    Renumber();

    PurposeList.clear();
    // Offers up to nine groups past the highest in use, so an import can open a new one. With
    // highest 2 the list runs from group 0 to 11, unless MaxColumns cuts it short.
    for (int g = 0; g <= std::min(highest + 9, MaxColumns - FixedColumns - 1); ++g)
        PurposeList.push_back(GetCopyName(labels, g));

    int row = 1;
    for (const auto& [value, field] : fields) {
        cells_[row][1] = value;
        cells_[row][2] = field.Email;
        // Groups beyond the clamped width have no column and are not shown.
        for (const auto& [group, method] : field.Methods)
            if (static_cast<int>(group) + FixedColumns < columns)
                cells_[row][group + FixedColumns] = EinvMethodName(method);
        ++row;
    }
    SaveEnabled = false;
}

void cEINVGRID::Renumber()
{
    for (std::size_t r = 1; r < cells_.size(); ++r)
        cells_[r][0] = std::to_string(r);
}

// An index outside the table throws. Writing the same text again does not count as a change.
void cEINVGRID::SetCell(int col, int row, const std::string& text)
{
    std::string& cell = cells_.at(row).at(col);
    if (cell != text) {
        cell = text;
        SaveEnabled = true;
    }
}

bool cEINVGRID::CanAddColumn() const
{
    return ColCount() < MaxColumns;
}

std::string cEINVGRID::ProposedTitle(const cEINVLABELMAP& labels) const
{
    // The next free group number: with columns for groups 0 and 1, the title proposed is that of
    // group 2.
    return GetCopyName(labels, ColCount() - FixedColumns);
}

void cEINVGRID::AddColumn(const std::string& title)
{
    if (!CanAddColumn())
        return;
    // Every row grows by one cell, because the other methods rely on all rows having the same
    // length.
    for (auto& row : cells_)
        row.emplace_back();
    cells_[0].back() = title;
    SaveEnabled = true;
}

bool cEINVGRID::DeleteColumn()
{
    // The first group column always stays. Only the last one can go, so the numbers of the other
    // groups do not shift.
    if (ColCount() <= FixedColumns + 1)
        return false;
    for (auto& row : cells_)
        row.pop_back();
    SaveEnabled = true;
    return true;
}

// SaveEnabled is left alone, since Transfer skips a row with no field value.
int cEINVGRID::AddRow()
{
    cells_.emplace_back(static_cast<std::size_t>(ColCount()));
    Renumber();
    return RowCount() - 1;
}

std::vector<std::string> cEINVGRID::GroupTitles() const
{
    return std::vector<std::string>(cells_[0].begin() + FixedColumns, cells_[0].end());
}

void cEINVGRID::SetGroupTitles(const std::vector<std::string>& titles)
{
    // Surplus titles are ignored, and columns without a new title keep the old one.
    for (std::size_t i = 0; i < titles.size() && FixedColumns + i < cells_[0].size(); ++i)
        cells_[0][FixedColumns + i] = titles[i];
    SaveEnabled = true;
}

void cEINVGRID::Transfer(const cEINVFIELDMAP& before, cEINVFIELDMAP& fields, std::set<std::string>& deleted,
                         cEINVLABELMAP& labels) const
{
    fields.clear();
    for (std::size_t r = 1; r < cells_.size(); ++r) {
        const std::string key = platform::Trim(cells_[r][1]);
        // Blank rows are dropped here. Keys are trimmed, so "A" and " A " are the same field and
        // the lower row wins.
        if (key.empty())
            continue;
        cEINVFIELD field(cells_[r][2], false);
        for (int c = FixedColumns; c < ColCount(); ++c) {
            std::int32_t method = 0;
            // A cell whose text is not accepted as a method leaves its group out of Methods.
            if (EinvMethodOf(cells_[r][c], method))
                field.Methods[static_cast<std::uint32_t>(c - FixedColumns)] = method;
        }
        fields.insert_or_assign(key, std::move(field));
    }
    deleted.clear();
    // A renamed field value counts as two changes: the old key is deleted and the new one is
    // stored.
    for (const auto& [value, field] : before)
        if (!fields.count(value))
            deleted.insert(value);
    labels.clear();
    for (int c = FixedColumns; c < ColCount(); ++c)
        labels[c - FixedColumns] = cells_[0][c];
}

bool cEINVGRID::PlaceRecord(const cCSVRECORD& record, int purpose, const cEINVLABELMAP& labels, std::string& error)
{
    const int column = FixedColumns + purpose;
    if (purpose < 0 || column >= MaxColumns) {
        error = "No group " + std::to_string(purpose);
        return false;
    }
    // The check above keeps column below MaxColumns, so AddColumn cannot refuse and the loop ends.
    while (ColCount() <= column)
        AddColumn(GetCopyName(labels, ColCount() - FixedColumns));
    int row = 1;
    while (row < RowCount() && cells_[row][1] != record.Field)
        ++row;
    // An unknown field goes into the last row, and AddRow then puts a blank one after it for the
    // next record. A field already present keeps its email and only gets the method below.
    if (row == RowCount()) {
        row = RowCount() - 1;
        cells_[row][1] = record.Field;
        cells_[row][2] = record.Addresses;
        AddRow();
    }
    cells_[row][column] = "LevySpooler";
    SaveEnabled = true;
    return true;
}

std::string cEINVGRID::GridFile() const
{
    std::string out;
    // The title row and the number column are left out. Each cell is followed by a separator, the
    // last one of a line too.
    for (std::size_t r = 1; r < cells_.size(); ++r) {
        for (int c = 1; c < ColCount(); ++c)
            out += CsvPart(cells_[r][c], ';') + ";";
        out += "\r\n";
    }
    return out;
}
