// The model of one document definition page: its String Id (alias), its
// Source table and its print action tabs, with the page's commands (add,
// remove and duplicate print actions, duplicate a whole definition, drop a
// test file into the spool folder). The page stores nothing itself: the
// definition tabs (deftabs.h) save, reload and delete it.
//
// Tab 0 is "Source"; tab k (from 1) holds Actions[k - 1]: 1 is the Master,
// the others are copies. A removed copy stays in its place, hidden, so that
// every later tab keeps its position, which names its key ("cp" and the
// position) when the page is saved.
#pragma once

#include "control/definitions/sourcetable.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct cACTIONTAB {
    cPRACTION Action{""};
    bool Visible = true;
    // Where the barcode settings of the action are kept now (the
    // definition's number and the action's name); empty name: none yet.
    // A save moves them under the action's name when it was renamed or
    // copied from another action.
    std::int32_t BarcodeDefinition = 0;
    std::string BarcodeName;
};

// Asks the operator to pick one of the entries (the choice dialog): the
// entry taken, or nothing when cancelled.
using cCHOOSE = std::function<std::optional<std::string>(const std::string& label,
                                                         const std::vector<std::string>& entries)>;

class cDEFPAGE {
public:
    explicit cDEFPAGE(const cPREFLISTS& lists);

    std::int32_t Number = 0;
    std::string Alias;
    cSOURCETABLE Source;
    std::vector<cACTIONTAB> Actions;
    // The page holds changes not saved yet.
    bool SaveEnabled = false;
    // The tab shown (0: "Source").
    int ActiveTab = 0;

    // The page of a definition as it is created: alias, Source table, one
    // tab per print action, Save off, "Source" active.
    void Fill(const cIFKEYMAP& definition, const cSETTINGS& settings);
    // Back to the definition as held: the Source table, the action tabs
    // reused in order (shown again), new ones added, the rest hidden.
    void Reload(const cIFKEYMAP& definition, const cSETTINGS& settings);

    // The host tab's caption: "12#", or "12# Invoices" once named.
    std::string Caption() const;
    int TabCount() const { return static_cast<int>(Actions.size()) + 1; }
    int VisibleTabCount() const;
    // The tab's caption: "Source", an action's name, "" for a hidden tab.
    std::string TabCaption(int tab) const;
    bool TabVisible(int tab) const;

    // Edits.
    void SetAlias(const std::string& alias);
    // A typed cell of the Source table; a digits row refuses a text that is
    // not its number: the row keeps its value and the message naming it is
    // returned (empty: taken).
    std::string SetSourceText(cSRCROW row, const std::string& text);
    // The print action of a tab after its editor changed it.
    void SetAction(int tab, const cPRACTION& action);
    // The barcode wrapper stored the settings of the tab's action under
    // name, in this definition, while its editor was open: they are the
    // action's from now on, and the place they were kept before is cleared
    // at the save. Enables Save when the place changed.
    void BarcodeSetUp(int tab, const std::string& name);
    // Names in this definition whose barcode settings no action keeps any
    // more: cleared at the save.
    std::vector<std::string> ReleasedBarcodes;

    // The commands of the button bar; each refusal shows its message and
    // leaves the page as it was.
    void AddAction();
    void RemoveAction();                        // the active tab
    void DuplicateMainTab(const cSETTINGS& settings, const cCHOOSE& choose);
    void DuplicateCopyTab(const cCHOOSE& choose);
    // Copies file into "<spool root>/<number>/test<r>.txt", never over an
    // existing file; the path written, or "" (after the message).
    std::string TestDrop(const std::string& file, const std::string& spool_root);

    // The "New TAB on rejection" list as it drops down.
    std::vector<std::string> RejectionEntries(const cSETTINGS& settings) const;

private:
    void AddActionTab(const cPRACTION& action);

    const cPREFLISTS& lists_;
};

// The leading decimal number of a tab caption ("12# Invoices" is 12).
std::int32_t CaptionNumber(const std::string& caption);

// "Scan catalog" Ctrl-click: appends "<folder> Files: <n> Dirs: <n>" for
// the folder and, before it, for each folder below it (links to folders
// are counted, not followed); an unreadable folder shows "No data for
// <folder>, error <code>" and adds no line.
void CountFolder(const std::string& folder, std::string& text);
