/*
 * Turns scan model rules into rows of fourteen texts and back, collects field names from a
 * folder's XML files, and carries out the editor's operations on a list of profiles. Grid and
 * Alias are the working copy of the profile shown, and Profiles[Current] may lag behind them.
 * StoreGrid writes the copy back and ShowProfile replaces it, so whatever switches, adds, imports,
 * drops, moves or saves profiles has to store first, or the operator's edits are lost.
 */
#include "control/scanmodel/scanedit.h"

#include "control/scanmodel/scanwords.h"
#include "platform/base/random.h"
#include "platform/base/text.h"
#include "platform/base/winerror.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fspath.h"
#include "support/decode/filebytes.h"
#include "support/environ/environ.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>
#include <strings.h>

// The order of the cells is a contract: RecordOfRow, NewRuleRow and the form's column headings
// rely on the same positions.
cSCANROW RowOfRecord(const cSCANRECORD& r)
{
    return {std::to_string(r.id),
            CellReal(r.x),
            CellReal(r.y),
            CellReal(r.width),
            CellReal(r.height),
            r.fieldname,
            PageWord(r.pgtyp),
            r.filterstr,
            r.isregex ? "Yes" : "No",
            r.starthow == 0 ? "After" : "At",
            r.startstr,
            r.endhow == 0 ? "At" : "Before",
            r.endstr,
            FieldTypeWord(r.fieldtype)};
}

// Reads the cells by position without checking the size, so the row must hold all fourteen.
cSCANRECORD RecordOfRow(const cSCANROW& row)
{
    cSCANRECORD r;
    char* end = nullptr;
    const long id = std::strtol(row[0].c_str(), &end, 10);
    // The id counts only when the whole cell is a number: "12" gives 12, while "12a" and an empty
    // cell give 0.
    r.id = end != row[0].c_str() && *end == '\0' ? static_cast<std::int32_t>(id) : 0;
    r.x = CellNumber(row[1]);
    r.y = CellNumber(row[2]);
    r.width = CellNumber(row[3]);
    r.height = CellNumber(row[4]);
    r.fieldname = row[5];
    r.pgtyp = static_cast<std::uint8_t>(PageFromCell(row[6]));
    r.filterstr = row[7];
    r.isregex = YesFromCell(row[8]);
    // The word "At" stands for 1 here but for 0 in endhow below, so the two tests cannot share one
    // helper. Any text other than "After" is taken as 1.
    r.starthow = row[9] == "After" ? 0 : 1;
    r.startstr = row[10];
    r.endhow = row[11] == "At" ? 0 : 1;
    r.endstr = row[12];
    r.fieldtype = FieldTypeFromCell(row[13]);
    return r;
}

// Gives one entry for each rec that has a fieldname element, so repeats and empty names are still
// in the result; FieldNameList removes them.
std::vector<cSCANFIELD> LoadScanFields(const std::string& folder, platform::DWORD& error,
                                       std::vector<std::string>* unreadable)
{
    std::vector<cSCANFIELD> out;
    error = 0;
    const std::string pattern = folder + "/*.xml";
    std::vector<platform::FileInfo> entries;
    if (const platform::DWORD listed = platform::FindFiles(pattern, entries); listed != platform::ERROR_SUCCESS) {
        // A folder that is missing or has no XML file is a normal case: the result is empty and
        // error stays 0.
        if (listed != platform::ERROR_FILE_NOT_FOUND && listed != platform::ERROR_PATH_NOT_FOUND) {
            error = listed;
            LogToEnviron("TScanModelForm::LoadScanFields: FindFirstFile(" + pattern + ") error " +
                         std::to_string(listed));
        }
        return out;
    }
    for (const platform::FileInfo& entry : entries) {
        if (entry.IsFolder())
            continue;
        const std::string path = folder + "/" + entry.Name;
        // An entry that cannot be read (a link that leads nowhere or round
        // in a loop, a file without rights) is told and passed over.
        std::string bytes;
        if (entry.NameLossy || !ReadFileBytes(path, bytes)) {
            // For a lossy name the read is not attempted, so there is no last error belonging to
            // this entry and a fixed code is used. Otherwise the last error is fetched at once,
            // before other calls can change it.
            const platform::DWORD failed = entry.NameLossy ? platform::ERROR_FILE_NOT_FOUND : platform::GetLastError();
            const std::string line =
                "Could not read " + path + ", error " + std::to_string(failed) + ": " + platform::ErrorText(failed);
            LogToEnviron("TScanModelForm::LoadScanFields: " + line);
            if (unreadable)
                unreadable->push_back(line);
            continue;
        }
        pugi::xml_document doc;
        if (!doc.load_buffer(bytes.data(), bytes.size()))
            continue;
        // The name of the root element is not checked. pugixml answers a missing node or attribute
        // with an empty one, so a file without profiles adds nothing and a profile without a name
        // gives an empty text.
        for (pugi::xml_node p = doc.document_element().child("profile"); p; p = p.next_sibling("profile"))
            for (pugi::xml_node rec = p.child("rec"); rec; rec = rec.next_sibling("rec"))
                if (pugi::xml_node name = rec.child("fieldname"))
                    out.push_back({entry.Name, platform::Utf8ToCp1253(p.attribute("name").value()),
                                   platform::Utf8ToCp1253(name.text().get())});
    }
    return out;
}

std::vector<std::string> FieldNameList(const std::vector<cSCANFIELD>& fields)
{
    std::vector<std::string> names;
    for (const cSCANFIELD& f : fields)
        if (!f.Field.empty())
            names.push_back(f.Field);
    auto lower = [](const std::string& s) { return platform::AnsiLowerCase(s); };
    std::sort(names.begin(), names.end(), [&](const auto& a, const auto& b) { return lower(a) < lower(b); });
    // unique drops only neighbours that are equal, so it must compare by the same lower-case key
    // as the sort. "Total", "Date", "total" become "Date" and one spelling of the other; which
    // spelling stays is not fixed.
    names.erase(std::unique(names.begin(), names.end(), [&](const auto& a, const auto& b) { return lower(a) == lower(b); }),
                names.end());
    return names;
}

// Leaves FileName and Outside alone; the caller sets them to match the path.
void cSCANMODELEDIT::Open(const std::string& path)
{
    Profiles.clear();
    Unreadable = false;
    FullPath = path;
    // A failed read counts as Unreadable only if the file exists, so a missing file simply starts
    // a new model.
    if (!ReadScanProfiles(path, Profiles))
        Unreadable = platform::FileExists(path);
    ShowProfile(0);
    Modified = false;
}

// Throws away the grid and alias without storing them; call StoreGrid first if they are to be
// kept.
void cSCANMODELEDIT::ShowProfile(int n)
{
    Grid.clear();
    if (n < 0 || n >= static_cast<int>(Profiles.size()))
        n = 0;
    Current = n;
    // With no profiles the editor still shows one blank profile. It enters the list only at the
    // next StoreGrid, which appends it.
    if (Profiles.empty()) {
        Alias = "Profile #1";
        return;
    }
    Alias = Profiles[n].name;
    for (const cSCANRECORD& r : Profiles[n].records)
        Grid.push_back(RowOfRecord(r));
}

void cSCANMODELEDIT::StoreGrid(int n)
{
    cSCANPROFILE p;
    for (const cSCANROW& row : Grid)
        p.records.push_back(RecordOfRow(row));
    p.name = Alias;
    // A name of spaces only ends up empty: the first search finds nothing and erases everything,
    // and the second then gives npos + 1, which is 0, a valid position in an empty string.
    p.name.erase(0, p.name.find_first_not_of(' '));
    p.name.erase(p.name.find_last_not_of(' ') + 1);
    if (n >= 0 && n < static_cast<int>(Profiles.size()))
        Profiles[n] = std::move(p);
    else
        Profiles.push_back(std::move(p));
}

void cSCANMODELEDIT::ChangeTab(int n)
{
    StoreGrid();
    ShowProfile(n);
}

std::string cSCANMODELEDIT::TabCaption(int n) const
{
    // The tab being edited takes its name from Alias, as the one in Profiles is older until the
    // grid is stored.
    const std::string alias = n == Current ? Alias : n < static_cast<int>(Profiles.size()) ? Profiles[n].name : "";
    return std::to_string(n + 1) + "# " + alias;
}

int cSCANMODELEDIT::NewRuleId() const
{
    int highest = 0;
    for (const cSCANROW& row : Grid)
        highest = std::max(highest, static_cast<int>(CellNumber(row[0])));
    return highest + 1;
}

cSCANROW cSCANMODELEDIT::NewRuleRow() const
{
    return {std::to_string(NewRuleId()), "0", "0", "0", "0", "", "First", "", "No", "After", "", "At", "",
            "Database (string)"};
}

void cSCANMODELEDIT::AddProfile()
{
    StoreGrid();
    // One more than the highest number of the "Profile #n" names.
    long highest = 0;
    // The prefix is 9 characters long and strtol stops at the first non-digit, so "Profile #2" and
    // "Profile #7b" lead to "Profile #8". Storing the grid beforehand lets a name just typed count
    // too.
    for (const cSCANPROFILE& p : Profiles)
        if (p.name.rfind("Profile #", 0) == 0)
            highest = std::max(highest, std::strtol(p.name.c_str() + 9, nullptr, 10));
    cSCANRECORD supplier;
    supplier.id = 1;
    supplier.fieldname = "Source";
    supplier.pgtyp = SCAN_ADDITIONAL;
    supplier.filterstr = "SUPPLIER";
    Profiles.push_back(cSCANPROFILE{"Profile #" + std::to_string(highest + 1), {supplier}});
    ShowProfile(static_cast<int>(Profiles.size()) - 1);
    Modified = true;
}

bool cSCANMODELEDIT::ImportProfiles(const std::string& path)
{
    std::vector<cSCANPROFILE> more;
    if (!ReadScanProfiles(path, more))
        return false;
    // Stored only after the read succeeded, so a failed import changes nothing. It must come
    // before the insert: a blank profile not yet in the list would otherwise be written over the
    // first imported one.
    StoreGrid();
    Profiles.insert(Profiles.end(), more.begin(), more.end());
    ShowProfile(static_cast<int>(Profiles.size()) - 1);
    Modified = true;
    return true;
}

bool cSCANMODELEDIT::DropProfile()
{
    StoreGrid();
    if (Profiles.size() < 2)
        return false;
    Profiles.erase(Profiles.begin() + Current);
    ShowProfile(0);
    Modified = true;
    return true;
}

bool cSCANMODELEDIT::MoveProfile(cMOVE how)
{
    const int last = std::max<int>(0, static_cast<int>(Profiles.size()) - 1);
    // With an empty list last and Current are both 0, so every move is refused here and
    // Profiles[Current] below is not reached.
    if (((how == cMOVE::First || how == cMOVE::Up) && Current == 0) ||
        ((how == cMOVE::Down || how == cMOVE::Last) && Current >= last))
        return false;
    StoreGrid();
    cSCANPROFILE p = std::move(Profiles[Current]);
    Profiles.erase(Profiles.begin() + Current);
    // The target is a position in the list after the profile was taken out. Moving A down in A, B,
    // C leaves B, C, and inserting at 1 gives B, A, C; for Last the target 2 is then the end of
    // the list.
    int to = how == cMOVE::First ? 0 : how == cMOVE::Up ? Current - 1 : how == cMOVE::Down ? Current + 1 : last;
    Profiles.insert(Profiles.begin() + to, std::move(p));
    ShowProfile(to);
    Modified = true;
    return true;
}

std::string cSCANMODELEDIT::RandomFileName()
{
    std::uint32_t n = 0;
    platform::SecureRandomRange(0, 999999999, n);
    return std::to_string(n) + ".xml";
}

platform::DWORD cSCANMODELEDIT::SaveTo(const std::string& path)
{
    StoreGrid();
    const platform::DWORD err = WriteScanProfiles(path, Profiles);
    // On failure the grid is already stored, but the path, the name and the flags keep their old
    // values.
    if (err)
        return err;
    FullPath = path;
    const std::size_t cut = path.find_last_of('/');
    FileName = cut == std::string::npos ? path : path.substr(cut + 1);
    const std::string folder = cut == std::string::npos ? "." : path.substr(0, cut);
    // Saving into the scan model folder clears Outside, so the next Save can write without the
    // dialog.
    Outside = strcasecmp(folder.c_str(), Folder.c_str()) != 0;
    Unreadable = false;
    Modified = false;
    return 0;
}
