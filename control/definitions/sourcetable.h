// The Source table of a document definition page: the definition's 22
// input settings as caption/value rows, how each is shown from the
// definition (cIFKEYMAP) and how the texts become the definition's values
// again. The captions and value names come from the settings tree.
#pragma once

#include "control/prefs/prefslists.h"
#include "support/environ/environ.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The rows, in their order.
enum class cSRCROW : std::uint8_t {
    Encoding, EscFile, FileTypesOther, GenericFilter, GenFilterType, RejectFilterTab, LinesPerPage,
    PageSeparator, ProcessCRasNL, FirstPageLine, FirstLinePos, LastLinePos, FirstItemPos, FirstFooterPos,
    FloatFieldReset, SaveImage, TxtDbPref, ForwardEafdss, ScanFolder, ScanModel, EafdssPackage, InitialWord,
};
inline constexpr std::size_t kSourceRows = 22;

// How a row's value is edited.
enum class cSRCEDITOR : std::uint8_t {
    Text,        // typed
    Digits4,     // typed, digits only (mask "9999")
    List,        // a drop-down whose cell cannot be typed into
    Definitions, // a drop-down filled with the definitions when it opens
    EscFile,     // a button: the escape sequence file
    Folder,      // a button: a folder
    ScanModel,   // a button: the scan model editor
};

struct cSOURCEROW {
    std::string Caption;
    std::string Value;
    cSRCEDITOR Editor = cSRCEDITOR::Text;
    // The pick list of a List row (the preferences window's).
    std::vector<std::string> List;
};

struct cSOURCETABLE {
    std::vector<cSOURCEROW> Rows;

    cSOURCEROW& operator[](cSRCROW row) { return Rows[static_cast<std::size_t>(row)]; }
    const cSOURCEROW& operator[](cSRCROW row) const { return Rows[static_cast<std::size_t>(row)]; }
};

// The 22 rows with their captions and editors (values empty).
void BuildSourceTable(cSOURCETABLE& table, const cPREFLISTS& lists);
// The value column from the definition; settings: the definitions and the
// database sources the rows name.
void ShowSourceTable(cSOURCETABLE& table, const cIFKEYMAP& definition, const cSETTINGS& settings,
                     const cPREFLISTS& lists);

// "%d# %s": a definition's entry in the "New TAB on rejection" list.
std::string DefinitionEntry(const cIFKEYMAP& definition);
// The entries of every definition, in the settings' order.
std::vector<std::string> DefinitionEntries(const cSETTINGS& settings);

// "Input file types other than TXT": the message that refuses the list,
// or "" when every item is accepted.
std::string CheckFileTypes(const std::string& text);
// "Page separator": "\f" is 12; otherwise the number as "%i" reads it
// (decimal, "0x" hexadecimal, leading-zero octal) in its low 8 bits; a
// text that is no number gives 12, the separator a reader takes for 0.
std::uint8_t PageSeparatorValue(const std::string& text);
// The rows' texts into the definition (the values a save writes).
void TakeSourceTable(const cSOURCETABLE& table, cIFKEYMAP& definition, const cSETTINGS& settings,
                     const cPREFLISTS& lists);
