// The scan model editor's model: the profiles being edited, the grid of the
// current profile's rules as the operator sees and types them, and the
// operations of the editor's buttons. Rows are 1253 texts.
#pragma once

#include "platform/base/winerror.h"
#include "support/parse/scanmodel.h"

#include <string>
#include <vector>

using cSCANROW = std::vector<std::string>; // the fourteen cells of a rule

// A rule as its grid row: "Id" .. "Field type".
cSCANROW RowOfRecord(const cSCANRECORD& r);
// The rule a row holds; numbers are read leniently (leading numbers, first
// letters), as the operator typed them.
cSCANRECORD RecordOfRow(const cSCANROW& row);

// One field name found in the scan model folder.
struct cSCANFIELD {
    std::string File, Profile, Field;
};

// The field names of every "*.xml" file of the folder (case ignored; files
// that do not parse are skipped), and the sorted list without repeats
// (ignoring case) that the scan-object dialog offers. A listing that fails
// (but for a missing folder) gives its error, logged; an entry that cannot
// be read is logged, named in unreadable ("Could not read <path>, error
// <code>: <text>"), and passed over.
std::vector<cSCANFIELD> LoadScanFields(const std::string& folder, platform::DWORD& error,
                                       std::vector<std::string>* unreadable = nullptr);
std::vector<std::string> FieldNameList(const std::vector<cSCANFIELD>& fields);

enum class cMOVE { First, Up, Down, Last };

class cSCANMODELEDIT {
public:
    std::string Folder;   // the scan model folder
    std::string FileName; // without folder; empty for a new model
    std::string FullPath; // the file last read or written
    bool Outside = false; // opened from another folder
    // The file could not be read as a scan model: it is never replaced
    // without the save dialog.
    bool Unreadable = false;
    std::vector<cSCANPROFILE> Profiles;
    int Current = 0;            // the tab shown
    std::vector<cSCANROW> Grid; // its rules
    std::string Alias;          // its name as edited
    bool Modified = false;      // Save enabled

    // Reads FileName in the folder (or path, for "File open"); a missing
    // file gives no profiles, one that does not parse also sets Unreadable.
    void Open(const std::string& path);
    // Shows profile n in the grid (the first with n out of range).
    void ShowProfile(int n);
    // The grid and the alias into profile n (appended when n is no profile).
    void StoreGrid(int n);
    void StoreGrid() { StoreGrid(Current); }
    // Changing tabs: stores the tab left and shows the new one.
    void ChangeTab(int n);

    // The caption of tab n: "n+1# alias".
    std::string TabCaption(int n) const;
    // The id proposed for a new rule: one more than the highest of the grid.
    int NewRuleId() const;
    // The row of a new rule with that id.
    cSCANROW NewRuleRow() const;
    // "Add new Tab": a profile "Profile #n" holding the supplier constant.
    void AddProfile();
    // "Import Tabs from file": false when the file cannot be read.
    bool ImportProfiles(const std::string& path);
    // "Drop tab": false with fewer than two profiles.
    bool DropProfile();
    // The move popup: false (a beep) at the first or last tab.
    bool MoveProfile(cMOVE how);

    // "Save" goes through the save dialog when this is true.
    bool NeedsSaveDialog() const { return FileName.empty() || Outside || Unreadable; }
    // A name for a new model: "%d.xml" from a random number.
    static std::string RandomFileName();
    // Writes the profiles (the grid stored first) to path; on success the
    // path and name are taken and Save disabled. 0, or the Windows error,
    // Save then staying enabled.
    platform::DWORD SaveTo(const std::string& path);
};
