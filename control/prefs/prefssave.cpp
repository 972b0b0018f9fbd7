/*
 * Turns the edited rows of the preferences window into settings and registry values.
 * SavePreferences hands a copy of the model to a cPREFSWRITER inside save.Run, and the writer goes
 * through its sections in a fixed order, each filling the draft settings and writing its own key.
 * The first section to return false ends the save, and of the copy only the marked cell then goes
 * back to the caller's model. After a full run the model is refilled from the settings now in
 * force.
 */
#include "control/prefs/prefssave.h"

#include "control/prefs/cellvalue.h"
#include "control/prefs/prefpassword.h"
#include "platform/base/text.h"
#include "platform/fs/drivetype.h"
#include "platform/fs/fileops.h"
#include "support/environ/settingmembers.h"
#include "support/environ/sourcetempdir.h"

#include <set>

namespace tree = settingstree;

namespace {

std::string SubKey(std::string_view name)
{
    return std::string(tree::BaseKey) + "\\" + std::string(name);
}

// The held value of def written under its name, by its registry type.
void WriteHeld(platform::TRegistry& reg, const cSETTINGDEF& def, const cSETTINGS& s)
{
    // A definition without a binding has no member to read, so nothing is written for it and its
    // registry value stays as it was.
    const cSETTINGBINDING* binding = FindSettingBinding(def);
    if (!binding)
        return;
    std::visit(
        [&](auto m) {
            using T = std::remove_cvref_t<decltype(s.*m)>;
            // The C++ type of the bound member picks the write call, not def.Type. Whatever is not
            // a bool, a 32-bit integer or a std::string falls to the last branch and is converted
            // to code page 1253 first.
            if constexpr (std::is_same_v<T, bool>)
                reg.WriteBool(def.Name, s.*m);
            else if constexpr (std::is_same_v<T, std::int32_t>)
                reg.WriteInteger(def.Name, s.*m);
            else if constexpr (std::is_same_v<T, std::string>)
                reg.WriteString(def.Name, s.*m);
            else
                reg.WriteString(def.Name, platform::WideTo1253(s.*m));
        },
        binding->Member);
}

std::string RangeText(const cSETTINGDEF& def)
{
    // INT32_MAX stands for no upper limit: Min 5 alone gives "should be 5 or more!", while 1 and
    // 60 give "should be between 1 and 60!".
    if (def.Max == INT32_MAX)
        return std::string(def.Caption) + " should be " + std::to_string(def.Min) + " or more!";
    return std::string(def.Caption) + " should be between " + std::to_string(def.Min) + " and " +
           std::to_string(def.Max) + "!";
}

bool HasRange(const cSETTINGDEF& def)
{
    // One bound moved from its extreme is enough; a Dword with both at the extremes is not checked
    // at all.
    return def.Type == cREGTYPE::Dword && (def.Min != INT32_MIN || def.Max != INT32_MAX);
}

// Folders that must be on a local drive: the message when one is not.
const char* LocalFolderMessage(const cSETTINGDEF& def)
{
    // Definitions are recognised by address, so def must be the object in settingstree itself; a
    // copy of it would get nullptr and escape the check.
    if (&def == &tree::RdbmsTempDir)
        return "RDBMS working directory should be on a local drive!";
    if (&def == &tree::ScanMetaDir)
        return "Scan Meta directory should be on a local drive!";
    if (&def == &tree::ScanEmailDir)
        return "Scan Email directory should be on a local drive!";
    if (&def == &tree::ScanHRDir)
        return "Scan HR directory should be on a local drive!";
    if (&def == &tree::FirstTempDir)
        return "Port Monitor directory should be on a local drive!";
    return nullptr;
}

// Carries out one save on the edited model and the draft. The order of its sections matters:
// Password() sets new_password_, which BaseValues() hashes, and BaseValues() settles the RDBMS
// folder, from which ReportAndCatalogs() derives the sources' folders.
class cPREFSWRITER {
public:
    cPREFSWRITER(cGLOBALMODEL& model, cSAVECONTEXT& save, const cSETTINGS& held)
        : model_(model), save_(save), s_(save.Draft), held_(held)
    {
    }

    bool Run()
    {
        // The && chain stops at the first section that fails. ReportAndCatalogs() returns nothing
        // and cannot refuse, so the comma supplies its true.
        return Password() && BaseValues() && PortMonitor() && Devices() && Schedule() && Neglected() &&
               Substitutes() && Dexchange() && (ReportAndCatalogs(), true);
    }

private:
    // No password stored: one must be typed before anything is saved.
    bool Password()
    {
        const int row = model_.RowOf(cPREFTABLE::Global, tree::UserPwd);
        // Kept for BaseValues(), since TakeRow() passes over password rows. Trimming makes a cell
        // of blanks count as nothing typed.
        new_password_ = platform::Trim(model_.Global[static_cast<std::size_t>(row)].Value);
        if (model_.PasswordMissing && new_password_.empty()) {
            model_.BadCell = {cPREFTABLE::Global, row};
            save_.Message("Please set a password in \"New Password\" before saving!");
            return false;
        }
        return true;
    }

    // Converts one row into the draft; false after a message that ends the
    // save. A refused folder keeps the held value.
    bool TakeRow(cPREFTABLE table, std::size_t index)
    {
        cPREFROW& row = model_.Table(table)[index];
        // Marked before any check, so each return of false leaves the offending cell marked; the
        // returns of true clear it again.
        model_.BadCell = {table, static_cast<int>(index)};
        const cSETTINGDEF& def = *row.Def;
        // An untouched row is not converted or checked, so an old value outside its range does not
        // block the saving of other rows.
        if (def.Conv == cCONV::Password || row.Value == row.Filled) {
            model_.BadCell = {};
            return true;
        }
        std::string shown;
        // The draft is changed before the checks, because the range is tested on the converted
        // number and not on the typed text. A refusal below therefore has to end the save or put
        // the old value back.
        ApplyCellText(def, row.Value, row.PickList, s_, &shown);
        if (HasRange(def)) {
            const std::int32_t v = HeldNumber(def, s_);
            if (v < def.Min || v > def.Max) {
                save_.Message(RangeText(def));
                return false;
            }
        }
        if (const char* refused = LocalFolderMessage(def)) {
            // The scan e-mail and scan HR folders may be left empty; the scan meta and RDBMS
            // folders may not.
            const bool may_be_empty = &def == &tree::ScanEmailDir || &def == &tree::ScanHRDir;
            if (!(may_be_empty && row.Value.empty()) && !platform::IsLocalDrive(row.Value)) {
                save_.Message(refused);
                if (&def == &tree::RdbmsTempDir)
                    return false;
                // The draft already has the refused folder, so the held setting is turned into
                // cell text and converted back over it. The save then goes on.
                ApplyCellText(def, CellText(def, held_, row.PickList), row.PickList, s_);
                model_.BadCell = {};
                return true;
            }
        }
        row.Value = shown;
        model_.BadCell = {};
        return true;
    }

    bool BaseValues()
    {
        platform::TRegistry reg;
        if (!save_.OpenKey(reg, tree::BaseKey)) {
            save_.Message(kBaseKeyFailure);
            return false;
        }
        for (std::size_t i = 0; i < model_.Global.size(); ++i) {
            const cSETTINGDEF* def = model_.Global[i].Def;
            // Rows without a definition are the devices and scanned folders, which Devices()
            // handles. The port monitor's folder belongs to another key and waits for
            // PortMonitor().
            if (def && def != &tree::FirstTempDir && !TakeRow(cPREFTABLE::Global, i))
                return false;
        }
        for (std::size_t i = 0; i < model_.Smtp.size(); ++i)
            if (!TakeRow(cPREFTABLE::Smtp, i))
                return false;
        const int smtp_pwd = model_.RowOf(cPREFTABLE::Smtp, tree::SmtpPassword);
        const std::string smtp_password = model_.Smtp[static_cast<std::size_t>(smtp_pwd)].Value;
        // An empty cell is not copied here, so it doesn't wipe the password in the draft. Unlike
        // the preferences password, this one is taken untrimmed.
        if (!smtp_password.empty())
            s_.SmtpPassword = smtp_password;

        // Writing starts only after every row above has been accepted. All rows with a binding are
        // written, changed or not.
        return save_.Step("", [&] {
            auto write_rows = [&](const std::vector<cPREFROW>& rows) {
                for (const cPREFROW& row : rows) {
                    // The password row is left out because only its hash may reach the registry,
                    // and that is written separately below.
                    if (!row.Def || row.Def == &tree::FirstTempDir || row.Def == &tree::UserPwd)
                        continue;
                    WriteHeld(reg, *row.Def, s_);
                }
            };
            write_rows(model_.Global);
            write_rows(model_.Smtp);
            if (!new_password_.empty()) {
                const std::string hash = HashPrefPassword(new_password_);
                // An empty hash means that hashing failed. Written as it is, it would read as no
                // password stored, and CheckPrefPassword would let an empty text in.
                if (hash.empty()) {
                    save_.Message("The new password could not be stored.");
                    return false;
                }
                reg.WriteString(tree::UserPwd.Name, hash);
            }
            platform::ForceDirectories(s_.RdbmsTempDir);
            platform::ForceDirectories(s_.ScanMetaDir);
            return true;
        });
    }

    bool PortMonitor()
    {
        const int row = model_.RowOf(cPREFTABLE::Global, tree::FirstTempDir);
        cPREFROW& cell = model_.Global[static_cast<std::size_t>(row)];
        if (!platform::IsLocalDrive(cell.Value)) {
            // A folder that is not local is reported only when it was edited; an untouched one is
            // passed over silently. Either way the draft keeps its folder and the save goes on.
            if (cell.Value != cell.Filled)
                save_.Message(LocalFolderMessage(tree::FirstTempDir));
            return true; // the key keeps its folder
        }
        s_.FirstTempDir = cell.Value;
        platform::TRegistry reg;
        if (!save_.OpenKey(reg, tree::PortMonitorKey)) {
            save_.Message("Failed to open registry (port monitor) for update!");
            return false;
        }
        return save_.Step("", [&] {
            reg.WriteString(tree::FirstTempDir.Name, s_.FirstTempDir);
            platform::ForceDirectories(s_.FirstTempDir);
            return true;
        });
    }

    bool Devices()
    {
        std::map<std::string, std::string> devices;
        std::vector<cSCANDIR> scans;
        for (std::size_t i = cGLOBALMODEL::kFixedRows; i < model_.Global.size(); ++i) {
            const cPREFROW& row = model_.Global[i];
            // The method number of a scanned folder is read from the caption after its first five
            // characters; substr throws on a shorter caption. In the other rows the caption is the
            // serial and the value its catalog, and of two equal serials the later row wins.
            if (model_.IsScanRow(i))
                scans.emplace_back(SettingLeadingNumber(row.Caption.substr(5)), platform::Trim(row.Value));
            else
                devices[row.Caption] = row.Value;
        }
        platform::TRegistry reg;
        if (!save_.OpenKey(reg, SubKey(tree::EafdssKey))) {
            save_.Message("Failed to open registry (EAFDSS) for update!");
            return false;
        }
        std::vector<std::string> names;
        if (!save_.Step("Error reading EAFDSS key: ", [&] {
                names = reg.GetValueNames();
                return true;
            }))
            return false;
        // Only values whose serial has no row any more are deleted; the others are overwritten
        // below.
        for (const std::string& name : names)
            if (!devices.count(name))
                reg.DeleteValue(name);
        for (const auto& [serial, catalog] : devices)
            if (!save_.Step("Failed to update registry for " + serial + ", error: ", [&] {
                    reg.WriteString(serial, catalog);
                    return true;
                }))
                return false;
        s_.EafdssDevices = devices;
        s_.EafdssActive.clear();
        for (const auto& [serial, catalog] : devices)
            s_.EafdssActive.push_back(serial);
        reg.CloseKey();

        if (!save_.OpenKey(reg, SubKey(tree::ScanKey))) {
            save_.Message("Failed to open registry (SCAN) for update!");
            return false;
        }
        // Entries are numbered anew from 1, so the old ones must go first: with three folders
        // before and two now, number 3 would otherwise remain.
        if (!save_.Step("Error reading/deleting SCAN key: ", [&] {
                for (const std::string& name : reg.GetValueNames())
                    reg.DeleteValue(name);
                return true;
            }))
            return false;
        for (std::size_t n = 1; n <= scans.size(); ++n) {
            const std::string method = std::string(tree::ScanMethodPrefix) + std::to_string(n);
            const std::string folder = std::string(tree::ScanFolderPrefix) + std::to_string(n);
            // Follows the value being written, so that the error text names the method or the
            // folder, whichever failed.
            std::string current = method;
            if (!save_.Step("", [&] {
                    try {
                        reg.WriteInteger(method, scans[n - 1].Method);
                        current = folder;
                        reg.WriteString(folder, scans[n - 1].Folder);
                    } catch (const std::exception& e) {
                        throw std::runtime_error("Failed to write SCAN key: " + current + ", error: " + e.what());
                    }
                    return true;
                }))
                return false;
        }
        s_.ScanDirs = scans;
        return true;
    }

    // Deletes every subkey of the open key.
    static void DeleteSubkeys(platform::TRegistry& reg)
    {
        // Subkeys only; values directly in the open key stay.
        for (const std::string& name : reg.GetKeyNames())
            reg.DeleteKey(name);
    }

    bool Schedule()
    {
        platform::TRegistry reg;
        if (!save_.OpenKey(reg, SubKey(tree::ScheduleKey))) {
            save_.Message("Failed to open registry (SCHEDULE) for update!");
            return false;
        }
        return save_.Step("Error writing Scheduler key: ", [&] {
            // All old entries go before the rows are written, so a row that was cleared leaves no
            // key behind. The key is then closed because reg is reused for each entry.
            DeleteSubkeys(reg);
            reg.CloseKey();
            s_.Schedules.clear();
            // Empty timetable cells are stored as 0, 0, 1, 1.
            const char* empty_as[4] = {"0", "0", "1", "1"};
            for (std::size_t r = 0; r < model_.Schedule.size(); ++r) {
                cSCHEDROW& row = model_.Schedule[r];
                // Column 4 is the command, and a row without one is not stored. Keys take the
                // row's number, so with commands in the first and third rows only, the keys end in
                // 1 and 3.
                if (platform::Trim(row[4]).empty())
                    continue;
                if (!save_.OpenKey(reg, SubKey(tree::ScheduleKey) + "\\" + std::string(tree::CrontabPrefix) +
                                            std::to_string(r + 1))) {
                    save_.Message("Failed to open registry (CRONTAB) for update!");
                    return false;
                }
                // A command with four blank time cells is stored with minute 0, hour 0, day 1 and
                // month 1.
                for (int c = 0; c < 4; ++c)
                    if (platform::Trim(row[c]).empty())
                        row[c] = empty_as[c];
                cSCHEDULE entry;
                // The pointers stand in column order, which must match both the row's cells and
                // tree::ScheduleValues, as one index serves all three.
                std::string* texts[8] = {&entry.MINUTE, &entry.HOUR,    &entry.MDAY,    &entry.MONTH,
                                         &entry.COMMAND, &entry.PARAMS, &entry.STARTIN, &entry.RUNHOW};
                // Written command first, as the key's reason to be.
                const int order[8] = {4, 0, 1, 2, 3, 5, 6, 7};
                for (int c : order) {
                    *texts[c] = platform::Trim(row[c]);
                    reg.WriteString(tree::ScheduleValues[c], *texts[c]);
                }
                s_.Schedules.push_back(entry);
                reg.CloseKey();
            }
            return true;
        });
    }

    bool Neglected()
    {
        platform::TRegistry reg;
        if (!save_.OpenKey(reg, SubKey(tree::NeglectKey))) {
            save_.Message("Failed to open registry (NEGLECT) for update!");
            return false;
        }
        return save_.Step("Error writing Neglected key: ", [&] {
            for (const std::string& name : reg.GetValueNames())
                reg.DeleteValue(name);
            s_.Neglected.clear();
            for (std::size_t k = 0; k < model_.Neglected.size(); ++k) {
                const std::string name = platform::Trim(model_.Neglected[k]);
                // Blank and repeated names are skipped but still use up their number: "A", "",
                // "A", "B" is stored as 1 = "A" and 4 = "B".
                if (name.empty() || s_.Neglected.count(name))
                    continue;
                reg.WriteString(std::to_string(k + 1), name);
                s_.Neglected.insert(name);
            }
            return true;
        });
    }

    bool Substitutes()
    {
        platform::TRegistry reg;
        if (!save_.OpenKey(reg, SubKey(tree::SubstituteKey))) {
            save_.Message("Failed to open registry (SUBSTITUTE) for update!");
            return false;
        }
        return save_.Step("Error writing PvalAlias key: ", [&] {
            DeleteSubkeys(reg);
            reg.CloseKey();
            s_.Substitutes.clear();
            for (std::size_t r = 0; r < model_.Substitutes.size(); ++r) {
                std::string v[3];
                for (int c = 0; c < 3; ++c)
                    v[c] = platform::Trim(model_.Substitutes[r][c]);
                // A row needs all three cells. Since the old subkeys are already deleted, emptying
                // one cell of a stored row removes that substitution.
                if (v[0].empty() || v[1].empty() || v[2].empty())
                    continue;
                const std::string key = SubKey(tree::SubstituteKey) + "\\" + std::to_string(r + 1);
                if (!save_.OpenKey(reg, key)) {
                    save_.Message("Failed to create registry key " + key);
                    return false;
                }
                for (int c = 0; c < 3; ++c)
                    reg.WriteString(tree::SubstituteValues[c], v[c]);
                // Looked up by the first cell, then the second; a later row with the same pair
                // replaces the earlier one in the draft.
                s_.Substitutes[v[0]][v[1]] = v[2];
                reg.CloseKey();
            }
            return true;
        });
    }

    bool Dexchange()
    {
        platform::TRegistry reg;
        // No value is written here, but a key that cannot be opened still ends the save.
        if (!save_.OpenKey(reg, SubKey(tree::DexchangeKey))) {
            save_.Message("Failed to open registry (DEXCHANGE) for update!");
            return false;
        }
        return true;
    }

    // The sign report's settings live in memory only; the database sources'
    // working folders follow the RDBMS folder.
    void ReportAndCatalogs()
    {
        // Rows are taken by fixed position without a bounds check, so the report table must have
        // at least four; row 0 is not read.
        s_.SignRptDaysBack = SettingLeadingNumber(model_.Report[1].Value);
        s_.SignRptSources = model_.Report[2].Value;
        s_.SignRptOutDir = model_.Report[3].Value;
        // Uses the RDBMS folder as BaseValues() left it in the draft, so this must run after it.
        for (auto& [number, source] : s_.AdoMap)
            source.SourceTempDir = SourceTempDirOf(s_.RdbmsTempDir, number);
    }

    cGLOBALMODEL& model_;
    cSAVECONTEXT& save_;
    // The draft inside save_, changed in place by the sections.
    cSETTINGS& s_;
    // The settings from before the save, used to restore a refused folder.
    const cSETTINGS& held_;
    // Trimmed; when empty, the stored password is left alone.
    std::string new_password_;
};

} // namespace

bool SavePreferences(cGLOBALMODEL& model, cSETTINGSSAVE& save, cENVIRON& env)
{
    // The shared pointer keeps the old settings alive while the writer refers to them, even if the
    // environment moves on to new ones.
    const std::shared_ptr<const cSETTINGS> held = env.Settings();
    // The rows are converted on a copy: a save that stops leaves the
    // operator's texts as typed.
    model.BadCell = {};
    cGLOBALMODEL edited = model;
    const bool saved = save.Run([&](cSAVECONTEXT& context) {
        cPREFSWRITER writer(edited, context, *held);
        return writer.Run();
    });
    if (!saved) {
        // Only the mark is copied back, so the window can point at the cell that stopped the save.
        model.BadCell = edited.BadCell;
        return false;
    }
    // Asked for again, since held still points to the settings from before the save.
    cSETTINGS now = *env.Settings();
    model.Refill(now);
    return true;
}
