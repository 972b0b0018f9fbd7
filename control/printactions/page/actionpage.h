// The settings page of one print action (TVTabForm's model): a name/value
// table of 41 fixed rows, filled from a cPRACTION (ShowPrintAction), edited
// by the operator and its dialogs, and read back into the cPRACTION
// (SavePrintAction). The definition's save writes the record's values to
// the registry; this page only keeps them in memory.
//
// Row texts are UTF-8: the printer and output folder rows carry names as
// CUPS and the file system spell them, so they never pass through code
// page 1253. The record's 1253 texts are converted on the way in and out.
#pragma once

#include "control/prefs/prefslists.h"
#include "support/settings/ifkeymap.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The rows by index (the row below the title row is 0).
enum cACTIONROW : int {
    rowAlias,          // "Copy alias"
    rowForward,        // "Forward Host(IP):port"
    rowPrinter,        // "Destination printer"
    rowTimeout,        // "Printer timeout (ms)"
    rowOutDir,         // "Printer output catalog"
    rowOutCopy,        // "Printer output copy"
    rowExType,         // "Output file type (extension)"
    rowFilterKey,      // "Copy filter key"
    rowFilterType,     // "Copy filter type"
    rowOutZip,         // "Enable outfile compression"
    rowEinvCopy,       // "Additional E-Invoice copy"
    rowDpi,            // "Printer DPI (for PDF source)"
    rowPageSize,       // "Page size"
    rowUserWidth,      // "User size width"
    rowUserHeight,     // "User size height"
    rowPaperSource,    // "Paper source"
    rowOrientation,    // "Orientation"
    rowDuplex,         // "Duplex"
    rowCopies,         // "Copies"
    rowFont,           // "Font"
    rowOpaque,         // "Opaque text"
    rowXmlForm,        // "XML form"
    rowRawText,        // "Raw text info."
    rowMakeBarcode,    // "Barcode creation"
    rowBarcode39,      // "Data Barcode #1/39 params"
    rowBarcode239,     // "Data Barcode #2/39 params"
    rowBarcodeSetup,   // "Barcode setup"
    rowBarDataSep,     // "Barcode data separator"
    rowBarcode128,     // "Id Barcode c128 params"
    rowEmailFinding,   // "Email finding"
    rowSubstitution,   // "Substitution word"
    rowQrPosX,         // "Esend QR code pos X (mm)"
    rowQrPosY,
    rowQrWidth,
    rowMyQrPosX,       // "myDATA QR code pos X (mm)"
    rowMyQrPosY,
    rowMyQrWidth,
    rowMyMarkPrint,    // "Print myDATA MARK string"
    rowMyMarkPosX,
    rowMyMarkPosY,
    rowMyMarkFont,     // "myDATA MARK str. font"
    kActionRows
};

// What a row's value cell offers.
enum class cROWEDIT { Plain, Ellipsis, PickList };
// The shared list a pick-list row offers.
enum class cROWLIST { None, YesNo, FilterTypes, PageSizes, PaperSources, Orientations, DuplexModes,
                      BarcodeCreation, EmailFinding, Printers };

struct cACTIONROWDEF {
    const char* Caption;
    cROWEDIT Edit;
    const char* Mask;  // "999999": digits only, at most that many; null: any text
    cROWLIST List;
    bool ChooseOnly;   // changes only through its drop-down or dialog
};

// The row definitions by index.
const cACTIONROWDEF& ActionRow(int row);

// The text "Barcode setup" always shows.
inline const char* const kBarcodeSetupText = "[Parameters collection...]";

// What the page needs of its document definition and of the settings.
struct cACTIONCONTEXT {
    std::int32_t DefinitionId = 0;   // the definition's number
    cIFKEYMAP Definition{0};         // its input rules, as its page shows them
    std::string InitialWord;         // its "Initial word (to be substituted)" (1253)
    // Every definition's number and String Id (1253), in the program's order.
    std::vector<std::pair<std::int32_t, std::string>> Definitions;
    // E-invoice group number -> its name (1253).
    std::map<std::int32_t, std::string> EinvGroups;
    // Highest e-invoice group number in use by the field mapping (0: none).
    std::int32_t HighestEinvGroup = 0;
    std::string BarcDllPath;         // the barcode wrapper's folder setting
    std::string ProgramFolder;       // where the control program lies
    std::string SettingsKey = "Software\\Tesk Marlov\\Orvik";
    // Where the action's barcode settings are kept until its definition is
    // saved (a key below HKEY_LOCAL_MACHINE); empty: under its name.
    std::string BarcodeFrom;
};

class cACTIONPAGE {
public:
    // lists: the preferences window's shared pick lists; they outlive the
    // page. master: row 0 cannot be edited (the Master page).
    cACTIONPAGE(const cPREFLISTS& lists, bool master);

    const std::string& Value(int row) const { return values_.at(row); }
    // Writes a row as a dialog or a fill does: no change tracking; row 0
    // also sets the caption.
    void SetValue(int row, const std::string& text);
    // The operator set a cell's text: when it differs, it is taken, row 0
    // renames the tab, and the page is marked changed. False when the row
    // refuses typing (read-only, choose only with a text not in its list,
    // or a masked row given what is not its number); for a masked row,
    // refused then gets the message naming the row. A masked row takes its
    // digits without the blanks around them.
    bool SetByUser(int row, const std::string& text, std::string* refused = nullptr);
    // A dialog changed a row: the page is marked changed.
    void MarkChanged();

    bool IsMaster() const { return master_; }
    bool ReadOnly(int row) const;
    // The texts a pick-list row offers (empty for other rows).
    std::vector<std::string> Choices(int row) const;

    // The tab caption: the action's name, following row 0.
    std::string Caption;
    // Set by MarkChanged; the host clears it after a save.
    bool Changed = false;
    // Called by MarkChanged (the definition page's Save button).
    std::function<void()> OnChanged;

    // The printer drop-down's entries, as FillPrinterList left them.
    std::vector<std::string> Printers;

    const cPREFLISTS& Lists() const { return lists_; }

private:
    const cPREFLISTS& lists_;
    bool master_;
    std::array<std::string, kActionRows> values_;
};

// The page sizes list: "User defined" (code 0), then every paper of the
// paper table with its code.
const cNUMBEREDLIST& PageSizeList();

// Fills every row from the record and sets the caption to its name.
void ShowPrintAction(cACTIONPAGE& page, const cPRACTION& action, const cACTIONCONTEXT& context);

// Reads every row into the record, converting as the rows say, and puts the
// normalised barcode texts back into their rows. warnings receives the
// texts to show the operator (the substitution word longer than the
// initial word); the value is taken all the same. Always true: the record
// in memory cannot refuse a value.
bool SavePrintAction(cACTIONPAGE& page, const std::string& initial_word, cPRACTION& action,
                     std::vector<std::string>* warnings = nullptr);

// Copies the value column of source into target: from row 0 with the
// alias, else from row 1.
void CopyValuesFrom(cACTIONPAGE& target, const cACTIONPAGE& source, bool with_alias);

// The printer drop-down: the spooler's local and remote queues, sorted
// without regard to case, names that differ only in case once. False with
// the message to show when the list cannot be read (the list stays empty).
bool FillPrinterList(cACTIONPAGE& page, std::string& message);
// The same over a given list of names (what the spooler answered).
std::vector<std::string> SortedPrinterNames(const std::vector<std::u16string>& names);

// "Additional E-Invoice copy": the row text for a stored "a;b;c", and the
// stored "%d;%d;%d" for a row text.
std::string EinvCopyShown(const std::string& stored, const cACTIONCONTEXT& context);
std::string EinvCopyStored(const std::string& row);
