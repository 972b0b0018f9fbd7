// The grid of the "E-Invoice Fields" window as data: row 0 the headers,
// column 0 the row numbers, column 1 the field value, column 2 the e-mail
// addresses, column 3 + g the method name of group g (its header the
// group's label or default name). Rows 1 to n hold the mappings in key
// order and one empty input row follows. The view shows these cells and
// hands every edit back here.
#pragma once

#include "control/einvoice/editor/einvcsv.h"
#include "control/einvoice/mapping/einvtables.h"

#include <set>
#include <string>
#include <vector>

class cEINVGRID {
public:
    static constexpr int FixedColumns = 3;
    // Groups 0 to 30.
    static constexpr int MaxColumns = FixedColumns + 31;

    // FillGrid: the cells from the maps, the purpose list (groups 0 to the
    // highest in use + 9, at most 30), Save disabled.
    void Fill(const cEINVFIELDMAP& fields, const cEINVLABELMAP& labels);

    int RowCount() const { return static_cast<int>(cells_.size()); }
    int ColCount() const { return cells_.empty() ? 0 : static_cast<int>(cells_[0].size()); }
    const std::string& Cell(int col, int row) const { return cells_.at(row).at(col); }
    // An edit of a cell; Save is enabled when the text changed.
    void SetCell(int col, int row, const std::string& text);
    bool IsGroupColumn(int col) const { return col >= FixedColumns; }

    // "Add column": false at the limit (the message shown). The title to
    // propose comes from ProposedTitle.
    bool CanAddColumn() const;
    std::string ProposedTitle(const cEINVLABELMAP& labels) const;
    void AddColumn(const std::string& title);
    // "Delete column": the last group column goes while more than one is
    // left; false otherwise.
    bool DeleteColumn();
    // "Add field": a new empty row; its number.
    int AddRow();
    // The group headers in column order, and new ones for them ("Edit
    // labels").
    std::vector<std::string> GroupTitles() const;
    void SetGroupTitles(const std::vector<std::string>& titles);

    // "Save", first half: the maps the grid holds (keys trimmed, rows
    // without one skipped, the last of rows with one key winning, only
    // the method names counted), the labels from the group headers, and the
    // field values of before that the grid no longer holds.
    void Transfer(const cEINVFIELDMAP& before, cEINVFIELDMAP& fields, std::set<std::string>& deleted,
                  cEINVLABELMAP& labels) const;

    // Import of one record into group purpose: into the first row whose
    // field value is the record's (its addresses kept), else into the input
    // row (a new input row added); the group's cell gets "LevySpooler". A
    // group without a column gets the columns up to it. False, with the
    // reason, for a group beyond the last.
    bool PlaceRecord(const cCSVRECORD& record, int purpose, const cEINVLABELMAP& labels, std::string& error);

    // "Export CSV": every row from 1 (the input row too), the texts of
    // columns 1 to the last each followed by ";", CR LF.
    std::string GridFile() const;

    std::vector<std::string> PurposeList;
    bool SaveEnabled = false;

private:
    void Renumber();
    std::vector<std::vector<std::string>> cells_;
};
