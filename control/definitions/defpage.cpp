/*
 * Keeps the editable state of one definition page and carries out its commands. Fill or Reload
 * turns a held definition into the Source table and action tabs; edits and commands then change
 * that state and set SaveEnabled, which Fill and Reload clear again. A removed action is only
 * hidden, so its index in Actions goes on naming its place. A tab also notes where its barcode
 * settings lie, and the commands change that note, not the settings, so that the save can move
 * them. TestDrop and CountFolder work on the file system instead.
 */
#include "control/definitions/defpage.h"

#include "control/definitions/spoolfolder.h"
#include "desktop/numbercell.h"
#include "platform/base/text.h"
#include "platform/base/winerror.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "support/environ/msgbox.h"
#include "support/settings/settingstree.h"

#include <random>

namespace {

constexpr unsigned kWarn = platform::MB_ICONWARNING | platform::MB_TOPMOST;
// The Source tab is counted too, so AddAction stops at nine visible print actions; hidden tabs do
// not count.
constexpr int kMaxVisibleTabs = 10;

bool Confirm(const std::string& text)
{
    return ShowMsgBox(text, platform::MB_OKCANCEL | platform::MB_ICONQUESTION) == platform::IDOK;
}

} // namespace

std::int32_t CaptionNumber(const std::string& caption)
{
    return SettingLeadingNumber(caption);
}

// lists_ is a reference: the preference lists have to outlive the page, since Fill, Reload and
// DuplicateMainTab read them again.
cDEFPAGE::cDEFPAGE(const cPREFLISTS& lists) : lists_(lists)
{
    BuildSourceTable(Source, lists_);
}

void cDEFPAGE::AddActionTab(const cPRACTION& action)
{
    cACTIONTAB tab;
    tab.Action = action;
    Actions.push_back(std::move(tab));
}

// Number is set first because the barcode places noted in the loop are recorded under it. Old tabs
// are dropped, hidden ones included, so positions start afresh.
void cDEFPAGE::Fill(const cIFKEYMAP& definition, const cSETTINGS& settings)
{
    Number = definition.Id;
    Alias = definition.Alias;
    BuildSourceTable(Source, lists_);
    ShowSourceTable(Source, definition, settings, lists_);
    Actions.clear();
    ReleasedBarcodes.clear();
    for (const cPRACTION& action : definition.Actions) {
        AddActionTab(action);
        Actions.back().BarcodeDefinition = Number;
        Actions.back().BarcodeName = action.Aname;
    }
    SaveEnabled = false;
    ActiveTab = 0;
}

// Number is left alone, so the definition given has to be the page's own. Positions close up here:
// if the page had Master, a hidden copy and a third action, a definition of two actions fills tabs
// 1 and 2 and tab 3 is hidden.
void cDEFPAGE::Reload(const cIFKEYMAP& definition, const cSETTINGS& settings)
{
    ShowSourceTable(Source, definition, settings, lists_);
    ReleasedBarcodes.clear();
    for (std::size_t k = 0; k < definition.Actions.size(); ++k) {
        // k grows by one each round, so a single added tab is enough to make Actions[k] valid.
        if (k >= Actions.size())
            AddActionTab(definition.Actions[k]);
        cACTIONTAB& tab = Actions[k];
        tab.Action = definition.Actions[k];
        tab.Visible = true;
        tab.BarcodeDefinition = Number;
        tab.BarcodeName = tab.Action.Aname;
    }
    for (std::size_t k = definition.Actions.size(); k < Actions.size(); ++k)
        Actions[k].Visible = false;
    Alias = platform::Trim(definition.Alias);
    if (ActiveTab > 0 && !TabVisible(ActiveTab))
        ActiveTab = 0;
    SaveEnabled = false;
}

void cDEFPAGE::BarcodeSetUp(int tab, const std::string& name)
{
    if (tab < 1 || tab >= TabCount() || name.empty())
        return;
    cACTIONTAB& action = Actions[static_cast<std::size_t>(tab - 1)];
    if (action.BarcodeDefinition == Number && action.BarcodeName == name)
        return;
    // Only a place inside this definition is released. If the page is definition 5 and the tab's
    // settings still lie under definition 3 after a duplication, nothing is noted: they belong to
    // definition 3 and have to stay there.
    if (action.BarcodeDefinition == Number && !action.BarcodeName.empty())
        ReleasedBarcodes.push_back(action.BarcodeName);
    action.BarcodeDefinition = Number;
    action.BarcodeName = name;
    SaveEnabled = true;
}

std::string cDEFPAGE::Caption() const
{
    return std::to_string(Number) + "#" + (Alias.empty() ? "" : " " + Alias);
}

int cDEFPAGE::VisibleTabCount() const
{
    int count = 1;
    for (const cACTIONTAB& tab : Actions)
        count += tab.Visible ? 1 : 0;
    return count;
}

bool cDEFPAGE::TabVisible(int tab) const
{
    if (tab == 0)
        return true;
    // The range is tested before the index is used, so a negative or too large tab answers false.
    // TabCaption relies on this for its empty caption.
    return tab > 0 && tab < TabCount() && Actions[static_cast<std::size_t>(tab - 1)].Visible;
}

std::string cDEFPAGE::TabCaption(int tab) const
{
    if (tab == 0)
        return "Source";
    return TabVisible(tab) ? Actions[static_cast<std::size_t>(tab - 1)].Action.Aname : std::string();
}

void cDEFPAGE::SetAlias(const std::string& alias)
{
    if (alias == Alias)
        return;
    Alias = alias;
    SaveEnabled = true;
}

std::string cDEFPAGE::SetSourceText(cSRCROW row, const std::string& text)
{
    const cSOURCEROW& cell = Source[row];
    // The check runs before anything is changed, so a refused text leaves both the row and
    // SaveEnabled as they were.
    if (cell.Editor == cSRCEDITOR::Digits4)
        if (std::string refused = desktop::NumberCellRefusal(cell.Caption, text, desktop::DigitsMask(4));
            !refused.empty())
            return refused;
    if (cell.Value == text)
        return {};
    Source[row].Value = text;
    SaveEnabled = true;
    return {};
}

void cDEFPAGE::SetAction(int tab, const cPRACTION& action)
{
    if (tab < 1 || tab >= TabCount())
        return;
    cPRACTION& held = Actions[static_cast<std::size_t>(tab - 1)].Action;
    // The Master keeps its name.
    const std::string name = tab == 1 ? held.Aname : action.Aname;
    // held refers into Actions, so the name had to be copied out before this line overwrites the
    // whole action. From tab 2 on the editor's name is taken.
    held = action;
    held.Aname = name;
    SaveEnabled = true;
}

// Hidden tabs count for the place but not for the limit. With Master and one removed copy,
// Actions.size() is 2, so the new action is named "Copy #3", becomes tab 3 and is saved under
// "cp3". It starts with no barcode place.
void cDEFPAGE::AddAction()
{
    if (VisibleTabCount() >= kMaxVisibleTabs) {
        ShowMsgBox("Can not add more copies!", kWarn);
        return;
    }
    // The readers' name for the place the action takes, which its key
    // ("cp" and the place) names too: "Master", "Copy", "Copy #3" ...
    AddActionTab(cPRACTION(ActionPositionName(Actions.size())));
    ActiveTab = TabCount() - 1;
}

void cDEFPAGE::RemoveAction()
{
    if (ActiveTab <= 1) {
        ShowMsgBox("Can not delete Source or Master!", kWarn);
        return;
    }
    if (!Confirm("All data in copy tabsheet [" + TabCaption(ActiveTab) +
                 "] will be destroyed.\r\nAre you sure?"))
        return;
    // The entry stays in Actions with its barcode place, which lets the save clear the settings of
    // the removed action.
    Actions[static_cast<std::size_t>(ActiveTab - 1)].Visible = false;
    ActiveTab = 1;
    SaveEnabled = true;
}

void cDEFPAGE::DuplicateMainTab(const cSETTINGS& settings, const cCHOOSE& choose)
{
    if (settings.Maps.size() < 2) {
        ShowMessage("No tabs exist yet to copy from!");
        return;
    }
    auto find = [&](std::int32_t number) -> const cIFKEYMAP* {
        for (const cIFKEYMAP& d : settings.Maps)
            if (d.Id == number)
                return &d;
        return nullptr;
    };
    const cIFKEYMAP* self = find(Number);
    if (!self) {
        ShowMsgBox("Could not find this data pointer!", kWarn);
        return;
    }
    std::vector<std::string> entries;
    for (const cIFKEYMAP& d : settings.Maps)
        if (&d != self)
            entries.push_back(DefinitionEntry(d));
    const std::optional<std::string> chosen = choose("Duplicate Tab " + Caption() + " from:", entries);
    if (!chosen)
        return;
    // The choice comes back as text, so the definition is found again by the number the entry
    // starts with.
    const cIFKEYMAP* source = find(CaptionNumber(*chosen));
    if (!source) {
        ShowMsgBox("Could not find source data pointer!", kWarn);
        return;
    }
    // Number and alias are replaced in a copy, so the page keeps its own identity while the table
    // and actions come from the source. The settings themselves are not changed until a save.
    cIFKEYMAP copy = *source;
    copy.Id = Number;
    copy.Alias = Alias;
    ShowSourceTable(Source, copy, settings, lists_);
    Actions.clear();
    for (const cPRACTION& action : copy.Actions) {
        AddActionTab(action);
        // The copied actions bring the barcode settings of the source's.
        Actions.back().BarcodeDefinition = source->Id;
        Actions.back().BarcodeName = action.Aname;
    }
    ActiveTab = 0;
    SaveEnabled = true;
}

void cDEFPAGE::DuplicateCopyTab(const cCHOOSE& choose)
{
    if (ActiveTab == 0) {
        ShowMsgBox("Can not copy SRC tab from any other copy tab!", kWarn);
        return;
    }
    std::vector<std::string> entries;
    for (int tab = 1; tab < TabCount(); ++tab)
        if (tab != ActiveTab && TabVisible(tab))
            entries.push_back(TabCaption(tab));
    if (entries.empty()) {
        ShowMsgBox("No copy tabs exist yet to copy from!", kWarn);
        return;
    }
    const std::optional<std::string> chosen =
        choose("Duplicate Tab \"" + TabCaption(ActiveTab) + "\" from:", entries);
    if (!chosen)
        return;
    // Tabs are matched by caption, so if two visible actions share the chosen name, the first in
    // tab order is copied.
    for (int tab = 1; tab < TabCount(); ++tab) {
        if (tab == ActiveTab || !TabVisible(tab) || TabCaption(tab) != *chosen)
            continue;
        const cACTIONTAB& from = Actions[static_cast<std::size_t>(tab - 1)];
        cACTIONTAB& to = Actions[static_cast<std::size_t>(ActiveTab - 1)];
        const std::string name = to.Action.Aname;
        to.Action = from.Action;
        to.Action.Aname = name;
        // Every value but the name: the barcode settings come along.
        to.BarcodeDefinition = from.BarcodeDefinition;
        to.BarcodeName = from.BarcodeName;
        SaveEnabled = true;
        return;
    }
}

std::string cDEFPAGE::TestDrop(const std::string& file, const std::string& spool_root)
{
    // A definition saved before this program made spool folders has none
    // until its first job comes through the listener.
    if (const std::string missing = MakeDefinitionSpoolFolder(spool_root, Number); !missing.empty()) {
        ShowMsgBox(missing, kWarn);
        return {};
    }
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<int> draw(0, 999999999);
    const std::string folder = DefinitionSpoolFolder(spool_root, Number) + "/";
    std::string path;
    // A taken name leads to a new draw, up to 1000 times; any other error ends the search at once,
    // as another name would not help. The message after the loop is reached only when all the
    // draws hit existing files.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        path = folder + "test" + std::to_string(draw(random)) + ".txt";
        // Created exclusively: a file of that name is never overwritten.
        const platform::DWORD error = platform::CopyFile(file, path, true);
        if (error == platform::ERROR_SUCCESS)
            return path;
        // Only a name that is taken is worth another draw.
        if (error != platform::ERROR_FILE_EXISTS && error != platform::ERROR_ALREADY_EXISTS) {
            ShowMsgBox("Failed to copy file into destination: " + path + "\r\nError " + std::to_string(error) + ", " +
                           platform::ErrorText(error),
                       kWarn);
            return {};
        }
    }
    ShowMsgBox("Failed to copy file into destination: " + path, kWarn);
    return {};
}

std::vector<std::string> cDEFPAGE::RejectionEntries(const cSETTINGS& settings) const
{
    return DefinitionEntries(settings);
}

// Recursion adds the lines of the subfolders before the folder's own. A folder with 2 files and
// one subfolder of 3 files gives "Files: 3 Dirs: 0" for the subfolder, then "Files: 2 Dirs: 1" for
// itself; the counts are not summed over levels.
void CountFolder(const std::string& folder, std::string& text)
{
    std::vector<platform::FileInfo> entries;
    const platform::DWORD error = platform::FindFiles(folder + "/*", entries);
    // Finding nothing is not a failure: the folder then gets a line with two zeros.
    if (error != 0 && error != platform::ERROR_FILE_NOT_FOUND) {
        ShowMsgBox("No data for " + folder + ", error " + std::to_string(error), kWarn);
        return;
    }
    int files = 0;
    int folders = 0;
    for (const platform::FileInfo& entry : entries) {
        // These two entries stand for the folder itself and its parent; following them would make
        // the recursion endless.
        if (entry.Name == "." || entry.Name == "..")
            continue;
        if (entry.IsFolder()) {
            // Counted before the descent, so a subfolder that cannot be read still shows in its
            // parent's Dirs.
            ++folders;
            // A link may lead back to a folder above, which would never end.
            if (!entry.SymbolicLink)
                CountFolder(folder + "/" + entry.Name, text);
        } else {
            ++files;
        }
    }
    text += folder + " Files: " + std::to_string(files) + " Dirs: " + std::to_string(folders) + "\r\n";
}
