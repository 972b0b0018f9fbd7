// The database sources as the "ADO Specifications" window holds them: one
// page of texts per tab, filled from the settings in force, checked and
// built into the sources (cPDFINDEX) on Save, and written to the numbered
// subkeys of "ADO" under the settings key in one registry transaction.
//
// Connection strings are held whole here; the view shows them with their
// passwords masked and gives back what the operator typed through
// TakeTypedConnection, which keeps the stored password where the mask
// still stands.
#pragma once

#include "platform/base/time.h"
#include "support/environ/environ.h"
#include "support/settings/pdfindex.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class cSETTINGSSAVE;

// The controls of one page (TFrameEx1) as texts, ticks and dates.
struct cADOPAGE {
    // The tab's caption: the number followed by "#"; empty for a
    // discarded (hidden) tab.
    std::string Caption;
    std::string Alias;
    std::string DbType = "adomssql"; // the chosen entry of "Database type"
    bool Utf8 = false;               // "Encoding": "UTF-8" chosen
    bool FullText = false;           // "Full text search"
    std::string Zip = "No";          // "Enable compression", an editable combo
    std::string CoStr, CoStrOld, CoStrCache;
    std::string DbCat, DbCat1, DbCat2, DbCat3;
    platform::TDateTime Date1 = 0, Date2 = 0, Date3 = 0;
    std::string DexSrcFilter, FnExFields, DexExportDir, DexImgReloadDir;
    std::string CacheDays = "0";
    std::string PosX, PosY, Height;
    bool Transparent = false;
    // "PDF/XPS temp. catalog": the folder the settings readers use.
    std::string TempCatalog;

    bool Visible() const { return !Caption.empty(); }
};

// The whole day of a date (the picker's date part).
platform::TDateTime DatePart(platform::TDateTime date);

// What a save found wrong before writing anything.
struct cADOCHECK {
    std::string Message; // empty: the pages may be saved
    bool Warning = false; // the date checks warn (topmost, warning icon)
};

class cADOSPECMODEL {
public:
    // The tabs, hidden ones included, in order; they are never removed.
    std::vector<cADOPAGE> Pages;

    // ShowSources: one visible tab per source of the settings, in
    // ascending number (a single "1#" when there is none); the tabs after
    // them hidden.
    void ShowSources(const cSETTINGS& settings);
    // The highest number among the captions (0 for a hidden tab).
    std::int32_t HighestSourceNumber() const;
    // "Add tab": a tab numbered one above the highest, its alias the
    // caption; the index of the new tab.
    std::size_t AddTab(const cSETTINGS& settings);
    // "Delete": hides the tab unless it is the only one shown; true when
    // it hid it.
    bool DeleteTab(std::size_t index);
    std::size_t VisibleCount() const;

    // The alias and date checks of Save, over the visible tabs in order.
    cADOCHECK Check() const;
    // The sources the visible tabs make, by number; each with the working
    // folder the settings readers give it.
    std::map<std::int32_t, cPDFINDEX> Build(const cSETTINGS& settings) const;
    // Save: checks, then writes "ADO" whole (stale subkeys deleted) and
    // replaces the settings' sources, all or nothing. True when saved;
    // every refusal has shown its message.
    bool Save(cSETTINGSSAVE& saver) const;
};

// Writes the sources under "ADO" of the base key as the only sources
// there: subkeys of no source deleted, the 24 values of each source
// written in their order. Throws on a registry error; false after its
// message when a key cannot be opened or deleted.
class cSAVECONTEXT;
bool WriteAdoSources(cSAVECONTEXT& save, const std::map<std::int32_t, cPDFINDEX>& sources);

// What the page shows of a stored connection string: its passwords masked.
std::string ShownConnection(const std::string& stored);
// The connection string the operator typed over the shown one: where the
// mask still stands for a password, the stored password is kept.
std::string TakeTypedConnection(const std::string& typed, const std::string& stored);
