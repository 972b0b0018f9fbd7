// The Global tab of the preferences window as data: the Properties table
// (the fixed rows of the general settings, then one row per fiscal device
// and per scanned folder), the SMTP table, the Sign report table, the
// Scheduler grid, the Neglected list and the Substitute grid, with the
// rules of their edits and the Save button's state. The view shows these
// rows and hands every edit here; the save (prefssave.h) reads them back.
#pragma once

#include "control/prefs/prefslists.h"
#include "support/environ/environ.h"
#include "support/settings/settingstree.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// How a row is edited.
enum class cROWEDITOR : std::uint8_t {
    Text,       // free text
    Digits,     // an edit mask of Digits optional digits
    Time,       // "00:00"
    Pick,       // a fixed drop-down list (PickList)
    PickTyped,  // a drop-down list whose cell can be typed into
    Folder,     // a folder edit button
    File,       // a file edit button
    Password,   // hidden text, always shown empty
    ReadOnly,
};

struct cPREFROW {
    std::string Caption; // the key column
    std::string Value;   // the value column, as shown
    const cSETTINGDEF* Def = nullptr; // null for device, scan and report rows
    cROWEDITOR Editor = cROWEDITOR::Text;
    int Digits = 0;
    const cPICKLIST* PickList = nullptr;
    // The text the refill put into the cell: a value shown and not touched
    // is saved as it was held, whatever its text converts to.
    std::string Filled;
};

using cSCHEDROW = std::array<std::string, 8>; // minute .. run how
using cSUBSTROW = std::array<std::string, 3>; // property, original, substitute

// The tables of the Global tab.
enum class cPREFTABLE { Global, Smtp, Report };

class cGLOBALMODEL {
public:
    explicit cGLOBALMODEL(const cPREFLISTS& lists);

    // RefreshGlobal: every table from the settings, Save disabled. A send
    // method outside its list is set to 0 in settings itself, as the
    // window shows it. eafdss_catalog is the tax-signing spooler's data
    // folder, shown only.
    void Refill(cSETTINGS& settings);

    // --- The tables ---------------------------------------------------------
    std::vector<cPREFROW> Global;
    std::vector<cPREFROW> Smtp;
    std::vector<cPREFROW> Report;
    std::vector<cSCHEDROW> Schedule; // always ends with one empty row
    std::vector<std::string> Neglected;
    std::vector<cSUBSTROW> Substitutes; // always ends with one empty row

    // The number of fixed rows of the Properties table; device and scan
    // rows follow.
    static constexpr std::size_t kFixedRows = 43;
    // The row of a value in the Properties or SMTP table; -1 when none.
    int RowOf(cPREFTABLE table, const cSETTINGDEF& def) const;
    std::vector<cPREFROW>& Table(cPREFTABLE table);
    bool IsScanRow(std::size_t row) const;
    bool IsDeviceRow(std::size_t row) const;

    // --- Edits (each enables Save as the window does) ------------------------
    // A typed or picked cell text; Save only when it differs. A number or
    // time row refuses a text that is not its number: the row keeps its
    // value and the message naming the row is returned (empty: taken).
    std::string SetText(cPREFTABLE table, std::size_t row, const std::string& text);
    // A source picked from the Sign report's drop-down list: added to the
    // sources typed so far (a typed text replaces them, SetText).
    void PickReportSource(const std::string& source);
    // Scheduler: typing into the last row adds an empty row after it.
    void SetScheduleText(std::size_t row, std::size_t column, const std::string& text);
    void SetSubstituteText(std::size_t row, std::size_t column, const std::string& text);
    void AddSubstitute();
    void RemoveSubstitute(std::size_t row); // empties the row's cells
    void AddNeglected();                    // an item "..." to overwrite
    void SetNeglected(std::size_t index, const std::string& text);
    // False when nothing is selected (the window beeps).
    bool RemoveNeglected(int index);

    // Fiscal devices: "" when done, else the message to show (and ask
    // again when the text had the wrong length).
    std::string AddEafdss(const std::string& typed);
    std::string EditEafdss(int row, const std::string& typed);
    std::string RemoveEafdss(int row);

    bool SaveEnabled = false;
    // The cell a refused save spoke of (Row -1: none), for the window to
    // select.
    struct cCELL {
        cPREFTABLE Table = cPREFTABLE::Global;
        int Row = -1;
    };
    cCELL BadCell;
    // Set after a refill when no password is stored (nothing may be saved
    // before one is set).
    bool PasswordMissing = false;

private:
    void FillDeviceRows(const cSETTINGS& settings);
    // The serial typed for a device: "" when accepted (serial set), else
    // the message.
    std::string CheckSerial(const std::string& typed, std::string& serial) const;

    const cPREFLISTS& lists_;
};

// The Sign report's fixed command text.
inline constexpr const char* kSignReportCommand = "php ...{path}...\\orvik_signrpt.php";
