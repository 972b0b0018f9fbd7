/*
 * Moves definitions between the page, the settings held in memory and the settings tree.
 * StoreDefinition does its work inside one run of the saver: it changes the draft settings and the
 * keys side by side, then reloads the page from the environment's settings. Within that run the
 * order matters, since barcode settings have to be read before the old keys are cleared and
 * written back after the actions. DeleteDefinition uses the saver too, while AddNewDefinition
 * touches only memory and WriteAlias only the tree.
 */
#include "control/definitions/defstore.h"

#include "control/definitions/definitionwrite.h"
#include "control/definitions/spoolfolder.h"
#include "platform/base/text.h"
#include "support/environ/msgbox.h"
#include "support/settings/settingstree.h"

#include <algorithm>
#include <map>

namespace {

namespace m = settingstree::maps;
constexpr unsigned kWarn = platform::MB_ICONWARNING | platform::MB_TOPMOST;

// The pointer leads into the vector, so it holds only as long as no definition is added or
// removed.
cIFKEYMAP* FindDefinition(std::vector<cIFKEYMAP>& maps, std::int32_t number)
{
    for (cIFKEYMAP& d : maps)
        if (d.Id == number)
            return &d;
    return nullptr;
}

} // namespace

// The path has no leading "\"; code that opens it through a registry object of its own puts one in
// front.
std::string DefinitionKey(std::int32_t number)
{
    return std::string(settingstree::BaseKey) + "\\" + std::string(settingstree::MapsKey) + "\\" +
           std::to_string(number);
}

bool SaveSourceTable(cSAVECONTEXT& save, const cSOURCETABLE& table, const std::string& key, cIFKEYMAP& definition,
                     const cPREFLISTS& lists)
{
    // Checked before the key is opened, so refused file types leave the key and the draft
    // untouched.
    const std::string refused = CheckFileTypes(table[cSRCROW::FileTypesOther].Value);
    if (!refused.empty()) {
        ShowMsgBox(refused, kWarn);
        return false;
    }
    platform::TRegistry reg;
    if (!save.OpenKey(reg, key)) {
        save.Message("Failed to open registry (" + key + ") for update!");
        return false;
    }
    return save.Step("", [&] {
        // The table has to be taken into the definition first, because the next call writes the
        // definition's fields. Only the float reset text goes straight from the table, as typed.
        TakeSourceTable(table, definition, save.Draft, lists);
        WriteDefinitionValues(reg, definition, table[cSRCROW::FloatFieldReset].Value);
        return true;
    });
}

bool SavePrintAction(cSAVECONTEXT& save, const std::string& key, const std::string& initial_word, cPRACTION& action)
{
    platform::TRegistry reg;
    if (!save.OpenKey(reg, key)) {
        save.Message("Failed to open registry (" + key + ") for update!");
        return false;
    }
    // Changes the caller's action, so the draft later holds the same values as the key. It also
    // comes before the length test, which should not count trailing blanks.
    NormalisePrintAction(action);
    // Only a warning; the save goes on. With the initial word "INV" the substitution "COPY" brings
    // it up, 4 being more than 3.
    if (!action.SubstitutionWord.empty() && action.SubstitutionWord.size() > initial_word.size())
        ShowMsgBox("Substitution string longer then initial word!", kWarn);
    return save.Step("", [&] {
        WritePrintActionValues(reg, action);
        return true;
    });
}

bool StoreDefinition(cDEFPAGE& page, cSETTINGSSAVE& saver, cENVIRON& env, const cPREFLISTS& lists)
{
    const std::int32_t number = page.Number;
    const std::string key = DefinitionKey(number);
    // A name with "\" would put its barcode settings below another key.
    for (int tab = 1; tab < page.TabCount(); ++tab)
        if (page.TabVisible(tab) && page.TabCaption(tab).find('\\') != std::string::npos) {
            ShowMsgBox("A print action's name can not hold \"\\\": " + page.TabCaption(tab), kWarn);
            return false;
        }
    // definition points into save.Draft.Maps, which must not grow or shrink during this run.
    const bool saved = saver.Run([&](cSAVECONTEXT& save) {
        cIFKEYMAP* definition = FindDefinition(save.Draft.Maps, number);
        if (!definition)
            return false;
        if (!SaveSourceTable(save, page.Source, key, *definition, lists))
            return false;

        // The barcode settings each action takes along, read before any
        // key is changed (a rename may take the name of another action).
        std::map<std::size_t, cBARCODESET> barcodes;
        // Gathers the names whose barcode values are to be cleared: those released on the page and
        // the present place of each tab, hidden tabs included.
        std::vector<std::string> moved = page.ReleasedBarcodes;
        for (std::size_t k = 0; k < page.Actions.size(); ++k) {
            const cACTIONTAB& tab = page.Actions[k];
            // Settings that lie under another definition are only read, never cleared, because
            // that definition still uses them.
            if (tab.BarcodeDefinition == number && IsKeyName(tab.BarcodeName))
                moved.push_back(tab.BarcodeName);
            // Both names have to be usable as keys, one to read from and the other to write to. If
            // actions A and B swapped names, each set is picked up here under its old name and
            // kept by its index k.
            if (tab.Visible && IsKeyName(tab.BarcodeName) && IsKeyName(tab.Action.Aname))
                barcodes[k] = ReadBarcodeSet(DefinitionKey(tab.BarcodeDefinition) + "\\" + tab.BarcodeName);
        }
        // Has to stand between the reads above and the writes below: earlier it would destroy sets
        // not yet read, later it would remove the new action keys.
        if (!save.Step("", [&] {
                ClearActionKeys(key, moved);
                return true;
            }))
            return false;

        definition->Actions.clear();
        for (std::size_t k = 0; k < page.Actions.size(); ++k) {
            const cACTIONTAB& tab = page.Actions[k];
            if (!tab.Visible)
                continue;
            cPRACTION action = tab.Action;
            // k counts hidden tabs as well, so numbers may have gaps: Master, a removed copy and a
            // third action are stored as places 1 and 3.
            const std::string action_key = key + "\\" + std::string(m::ActionKeyPrefix) + std::to_string(k + 1);
            if (!SavePrintAction(save, action_key, definition->InitialWord, action))
                return false;
            definition->Actions.push_back(std::move(action));
        }
        for (const auto& [k, set] : barcodes) {
            // An action without barcode settings gets no key of its own name.
            if (set.empty())
                continue;
            platform::TRegistry reg;
            const std::string barcode_key = key + "\\" + page.Actions[k].Action.Aname;
            if (!save.OpenKey(reg, barcode_key)) {
                save.Message("Failed to open registry (" + barcode_key + ") for update!");
                return false;
            }
            if (!save.Step("", [&] {
                    WriteBarcodeSet(reg, set);
                    return true;
                }))
                return false;
        }
        if (definition->Actions.empty())
            definition->Actions.emplace_back("Master"); // as the readers hold it

        definition->Alias = platform::Trim(page.Alias);
        platform::TRegistry reg;
        if (!save.OpenKey(reg, key)) {
            save.Message("Failed to open registry (" + key + ") for update!");
            return false;
        }
        return save.Step("", [&] {
            reg.WriteString(m::Alias.Name, definition->Alias);
            return true;
        });
    });
    if (!saved)
        return false;
    // Besides showing the stored values, this empties ReleasedBarcodes and notes the new barcode
    // places, which the next save starts from.
    ReloadDefinition(page, env);
    // The folder its jobs go to, so that "Test" and the processor find it
    // before the first job comes through the listener.
    const std::string missing = MakeDefinitionSpoolFolder(platform::WideTo1253(env.Settings()->TempAscii), number);
    // The definition is already stored, so a folder that cannot be made brings a message but not a
    // failed save.
    if (!missing.empty())
        ShowMsgBox(missing, kWarn);
    return true;
}

// The path may lie under another definition: after a duplication the settings stay at the source
// until the page is saved.
std::string BarcodeKeyOf(const cACTIONTAB& tab)
{
    if (!IsKeyName(tab.BarcodeName))
        return {};
    return DefinitionKey(tab.BarcodeDefinition) + "\\" + tab.BarcodeName;
}

void ReloadDefinition(cDEFPAGE& page, const cENVIRON& env)
{
    // Holding the shared pointer keeps these settings alive while d refers into them. If the
    // number is not found, the page stays as it is.
    const std::shared_ptr<const cSETTINGS> settings = env.Settings();
    for (const cIFKEYMAP& d : settings->Maps)
        if (d.Id == page.Number) {
            page.Reload(d, *settings);
            return;
        }
}

bool DeleteDefinition(std::int32_t number, cSETTINGSSAVE& saver)
{
    return saver.Run([&](cSAVECONTEXT& save) {
        return save.Step("", [&] {
            platform::TRegistry reg;
            reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
            const std::string key = "\\" + DefinitionKey(number);
            // A missing key is no error: a definition from AddNewDefinition is held in memory
            // before it has been stored. The draft loses its entry only once the key is gone.
            if (reg.KeyExists(key) && !reg.DeleteKey(key)) {
                save.Message("Failed to delete registry key (" + DefinitionKey(number) + ")!");
                return false;
            }
            auto& maps = save.Draft.Maps;
            const auto found = std::find_if(maps.begin(), maps.end(), [&](const cIFKEYMAP& d) { return d.Id == number; });
            if (found != maps.end())
                maps.erase(found);
            return true;
        });
    });
}

// Gaps are not filled: 1, 2 and 5 give 6, and no definitions at all give 1. The number of a
// deleted last definition can come back.
std::int32_t NewDefinitionNumber(const cSETTINGS& settings)
{
    std::int32_t highest = 0;
    for (const cIFKEYMAP& d : settings.Maps)
        highest = std::max(highest, d.Id);
    return highest + 1;
}

cIFKEYMAP AddNewDefinition(cENVIRON& env)
{
    cIFKEYMAP definition(NewDefinitionNumber(*env.Settings()));
    definition.Alias = "New Id " + std::to_string(definition.Id);
    definition.LinesPerPage = 66;
    definition.PageSeparator = 12;
    // Without actions, a page filled from this definition shows only "Source", and the first
    // AddAction makes the Master.
    definition.Actions.clear();
    env.UpdateSettings([&](cSETTINGS& s) { s.Maps.push_back(definition); });
    return definition;
}

// Runs outside the saver and leaves the settings in memory alone. The alias is written as given,
// whereas StoreDefinition trims it; an exception becomes a message and false.
bool WriteAlias(std::int32_t number, const std::string& alias)
{
    platform::TRegistry reg;
    reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
    try {
        if (!reg.OpenKey("\\" + DefinitionKey(number), true)) {
            ShowMsgBox("Failed to open registry (" + DefinitionKey(number) + ") for update!", platform::MB_ICONWARNING);
            return false;
        }
        reg.WriteString(m::Alias.Name, alias);
        return true;
    } catch (const std::exception& e) {
        ShowMsgBox(e.what(), platform::MB_ICONWARNING);
        return false;
    }
}
