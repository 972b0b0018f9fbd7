// The words the scan model editor and the PDF view show for the numbers of
// a field rule, and the numbers read back from them.
#pragma once

#include <string>
#include <vector>

// "First" .. "End date previous month" (0 to 6).
const std::vector<std::string>& PageWords();
// "After", "At".
const std::vector<std::string>& StartWords();
// "At", "Before".
const std::vector<std::string>& EndWords();
// "Database (string)", "Filter only", "Date (dd.mm.[yy]yy)".
const std::vector<std::string>& FieldTypeWords();

// The word of a page application; "" outside 0 to 6.
std::string PageWord(int pgtyp);
// The first page word whose first letter is the cell's; 0 when none is.
int PageFromCell(const std::string& cell);
// The field type's words ("Database (string)" outside 0 to 2) and its
// number from a cell (0 when the words are not in the list).
std::string FieldTypeWord(int type);
int FieldTypeFromCell(const std::string& cell);
// "Yes" ignoring case.
bool YesFromCell(const std::string& cell);
// The leading number of a cell ("12,5" reads 12); 0.0 without one.
double CellNumber(const std::string& cell);
// "%lf".
std::string CellReal(double v);
