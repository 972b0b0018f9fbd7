// The batch separation rules as the "Batch Separation" window holds them:
// the switch, the header and footer byte counts and a grid of rules, one
// row per rule and an empty row after the last; collected on Save into
// the settings' cBATCHVAR and written to "BatchType" and "BatchData" of
// the settings key in one registry transaction.
#pragma once

#include "support/environ/environ.h"

#include <array>
#include <string>
#include <vector>

class cSETTINGSSAVE;
class cSAVECONTEXT;

// The grid's columns 1 to 9.
enum cBATCHCOLUMN : std::size_t {
    BcWords, BcRow, BcColumn, BcPageHeight, BcEnumRow, BcEnumColumn, BcEnumWidth, BcFindBytes, BcClearLines,
    BcCount
};
inline constexpr const char* kBatchTitles[BcCount] = {"Word(s)",    "Row",        "Column",
                                                      "Page height", "Enum row",  "Enum column",
                                                      "Enum width",  "Find bytes", "Clear lines"};

using cBATCHROW = std::array<std::string, BcCount>;

class cBATCHRULES {
public:
    bool Apply = false;      // "Apply batch separation"
    std::string HeaderBytes; // "Header bytes" as typed
    std::string FooterBytes; // "Footer bytes" as typed
    // Grid rows 1 and down (index 0 is row 1).
    std::vector<cBATCHROW> Rows;

    // ShowRules: from the settings in force; one empty row after the rules.
    void ShowRules(const cSETTINGS& settings);
    // "Προσθήκη νέας εγγραφής": one more empty row.
    void AddRow();
    // "Διαγραφή τρέχουσας": the row's cells emptied except "Clear lines".
    void DeleteRow(std::size_t row);
    // The rules the grid makes: every row whose words are not empty, in
    // grid order; numbers by their leading digits.
    cBATCHVAR Collect() const;
    // Σώσιμο: the switch and the rules written and put into the settings,
    // all or nothing; "Failed to save data" when the keys cannot be written.
    bool Save(cSETTINGSSAVE& saver) const;
};

// Cell input of the grid: columns 2 to 7 and 9 take up to three digits.
bool IsBatchNumberColumn(std::size_t column);
// The message refusing text typed into the cell of grid row row (1 and
// down) and column (a cBATCHCOLUMN); empty when the cell takes it.
std::string BatchCellRefusal(int row, std::size_t column, const std::string& text);

// Writes the switch and "BatchData" whole: rule subkeys 1, 2, ... in the
// list's order, no other subkey left. Throws on a registry error.
bool WriteBatchSettings(cSAVECONTEXT& save, bool apply, const cBATCHVAR& batch);
