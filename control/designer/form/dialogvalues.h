// What the designer's small dialogs compute from what is typed into them,
// apart from their windows: the grid ("Load parameters"), the barcode
// sequence and the group values' number range.
#pragma once

#include "support/forms/xmlpage.h"

#include <string>
#include <vector>

// "Load parameters" shown: cpi and lpi with six decimals, margins whole.
struct cGRIDTEXTS {
    std::string Cpi, Lpi, Left, Top;
};
cGRIDTEXTS GridTexts(const PageTransform& grid);
// ... and read back: a density that is no number above 0 becomes 10 cpi or
// 6 lpi; "12,5" is read as 12.5 as the form reader reads it; a margin that
// is no number becomes 0.
PageTransform ReadGridTexts(const cGRIDTEXTS& texts);

// "On duplicate" of "Load parameters".
enum class cONDUPLICATE { FollowAbove = 0, AdvanceByMaxHeight = 1 };

// The last number of a range of count numbers from first (count taken as
// 1 when it is not above 0).
int LastOfRange(int first, int count);

// The editor's list columns kept per user: every value followed by ";".
std::string JoinColumnTexts(const std::vector<std::string>& values);
// The widths to apply from a kept text, for columns 1 .. (column 0 keeps
// its own): up to the first part that is no number above 0, and no more
// than the list has columns.
std::vector<int> ColumnWidthsToApply(const std::string& kept, int columns);
