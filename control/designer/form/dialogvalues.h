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
// Why a density typed into the row ("Characters per inch", "Lines per
// inch") cannot be taken: a number that the form file cannot hold (see
// Fixed6). Empty when it can be taken.
std::string DensityRefusal(const std::string& text, const std::string& row);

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

// The Code 39 placement dialog's inputs (flag, X, Y, deviation, prepend,
// append, font), shown from a placement text and made into one again.
struct cBAR39TEXTS {
    bool On = false;
    std::string X, Y, Deviation, Prepend, Append, Font;
};
cBAR39TEXTS Bar39Texts(const std::string& setting);
// The placement text, each input as typed. False, with the message in
// error, when the prepend or append text holds ";" (it would split the
// setting into other fields).
bool Bar39Setting(const cBAR39TEXTS& texts, std::string& setting, std::string& error);

// The Code 128 placement dialog's inputs (flag, X, Y, minimum width, font).
struct cBAR128TEXTS {
    bool On = false;
    std::string X, Y, MinWidth, Font;
};
cBAR128TEXTS Bar128Texts(const std::string& setting);
// Each input without surrounding blanks.
std::string Bar128Setting(const cBAR128TEXTS& texts);

// "Forward setup": a destination beginning with "\\EINVFOREIGN" (any case)
// is a foreign e-invoice one; choosing it gives "\\EINVFOREIGN:" for the
// address to follow, choosing any host an empty destination to type.
bool IsForeignInvoiceDestination(const std::string& destination);
std::string ForwardDestination(bool foreign_invoice);
