// The remake of stored documents: each document's stored text written into
// the chosen definition's spool folder as the prepared text of one of its
// print actions ("!orvik_<station>-<number>.tx<action>"), which the
// document processor then carries out as for a newly captured document.
#include "control/dbtools/query/remake.h"
#include "control/dbtools/query/querydb.h"

#include "platform/base/text.h"
#include "platform/fs/fileops.h"
#include "platform/fs/folderhandle.h"
#include "support/environ/environ.h"
#include "support/environ/msgbox.h"
#include "support/text/pathnames.h"

#include <cstdlib>

namespace {

const char* const kNoData = "(No data)";

// The first definition with the alias wins. The pointer leads into settings.Maps, so the caller
// must keep its settings object while using it.
const cIFKEYMAP* DefinitionOf(const cSETTINGS& settings, const std::string& alias)
{
    for (const cIFKEYMAP& map : settings.Maps)
        if (map.Alias == alias)
            return &map;
    return nullptr;
}

// Blanks count as empty, but other text comes back untrimmed.
std::string OrNoData(const std::string& text)
{
    return platform::Trim(text).empty() ? kNoData : text;
}

} // namespace

// Loads the aliases and selects the first, which in turn fills the action list and the details.
// False means there is no definition to choose.
bool cREMAKEDIALOG::FormShow()
{
    StringIds.clear();
    const auto settings = env_.Settings();
    for (const cIFKEYMAP& map : settings->Maps)
        StringIds.push_back(map.Alias);
    if (StringIds.empty()) {
        StrIdIndex = -1;
        ShowMessage("No data available!");
        // Index -1 makes Alias() empty; with no definitions this clears Types and sets the detail
        // fields to kNoData.
        ComboStrIdChange(-1);
        return false;
    }
    ComboStrIdChange(0);
    return true;
}

void cREMAKEDIALOG::ComboStrIdChange(int index)
{
    StrIdIndex = index;
    Types.clear();
    const auto settings = env_.Settings();
    if (const cIFKEYMAP* map = DefinitionOf(*settings, Alias()))
        for (const cPRACTION& action : map->Actions)
            Types.push_back(action.Aname);
    // Selects the first action, or passes -1 so that the details of the previous definition do not
    // linger.
    OnComboChanged(Types.empty() ? -1 : 0);
}

void cREMAKEDIALOG::OnComboChanged(int index)
{
    TypeIndex = index;
    // Reset first, so that the early return below leaves no old values.
    Forward = DbFolder = Printer = kNoData;
    const auto settings = env_.Settings();
    const cIFKEYMAP* map = DefinitionOf(*settings, Alias());
    if (!map || index < 0 || index >= static_cast<int>(map->Actions.size()))
        return;
    const cPRACTION& action = map->Actions[index];
    Forward = OrNoData(action.ServerIp);
    if (action.ServerIp == "\\\\RDBMS") {
        // A negative TxtDbPref means no database and is treated like a key missing from AdoMap.
        // DbFolder is filled only when the entry is found.
        const auto source = map->TxtDbPref < 0 ? settings->AdoMap.end() : settings->AdoMap.find(map->TxtDbPref);
        if (source != settings->AdoMap.end()) {
            Forward = "\\\\RDBMS " + source->second.AdoAlias;
            DbFolder = OrNoData(source->second.SourceTempDir);
        } else {
            Forward = std::string("\\\\RDBMS ") + kNoData;
        }
    }
    Printer = OrNoData(platform::WideTo1253(action.Printer));
}

std::string cREMAKEDIALOG::Alias() const
{
    return StrIdIndex >= 0 && StrIdIndex < static_cast<int>(StringIds.size()) ? StringIds[StrIdIndex] : "";
}

std::optional<cDOCKEY> cQUERYDB::CurrentRecordKey()
{
    return CheckedRow(false);
}

// Rows with fewer than two columns or station 0 are passed over and do not count towards n.
// Columns 0 and 1 must be station and sequence number, as the queries select them.
std::vector<cDOCKEY> cQUERYDB::FirstKeys(int n)
{
    std::vector<cDOCKEY> keys;
    int row = 0;
    for (; row < static_cast<int>(Result.Rows.size()) && static_cast<int>(keys.size()) < n; ++row) {
        const std::vector<std::string>& r = Result.Rows[row];
        if (r.size() < 2)
            continue;
        const cDOCKEY key{std::atoi(r[0].c_str()), std::atoi(r[1].c_str())};
        if (key.StationId != 0)
            keys.push_back(key);
    }
    // Moves the current row just past the last one examined, held to the last row. With 10 usable
    // rows, n=3 leaves index 3 and n=20 leaves index 9.
    if (!Result.Rows.empty())
        Result.Current = std::min(row, static_cast<int>(Result.Rows.size()) - 1);
    return keys;
}

bool cQUERYDB::RemakeReady()
{
    if (con_->Connected())
        return true;
    ShowMessage("Connection to database not established!");
    return false;
}

// Returns the full paths of the files put in place. A document that fails is skipped and the
// others go on, so the result may be shorter than keys. Position counts from 1.
std::vector<std::string> cQUERYDB::RemakeKeys(const std::vector<cDOCKEY>& keys, const std::string& alias,
                                              int position)
{
    std::vector<std::string> made;
    if (!RemakeReady())
        return made;
    const auto settings = env_.Settings();
    const cIFKEYMAP* map = DefinitionOf(*settings, alias);
    if (alias.empty() || position < 1 || (map && position > static_cast<int>(map->Actions.size()))) {
        ShowMessage("No selections...");
        return made;
    }
    // A non-empty alias without a definition ends here with no message.
    if (!map)
        return made;
    const std::string root = platform::WideTo1253(settings->TempAscii);
    const std::string folder_name = std::to_string(map->Id);
    for (const cDOCKEY& key : keys) {
        // Station 3, number 1520 and position 2 give "!orvik_3-1520.tx2", in the folder named
        // after the definition's Id.
        const std::string name = "!orvik_" + std::to_string(key.StationId) + "-" + std::to_string(key.SeqNo) +
                                 ".tx" + std::to_string(position);
        const std::string target = root + "/" + folder_name + "/" + name;
        platform::FolderHandle spool;
        // Opened before the export, so a failure here leaves no exported file to remove.
        if (const platform::DWORD err = spool.OpenBeneath(root, folder_name, true)) {
            ShowMessage("Failed to make file " + target + ": system error " + std::to_string(err));
            continue;
        }
        std::string exported;
        if (!ExportDocumentFile(key, cEXPORTMODE::Text, exported))
            continue;
        platform::FolderHandle work;
        platform::DWORD err = work.Open(ExtractFilePath(exported));
        // The processor takes a ".tx" file as soon as it is there: the text
        // comes in under a name it passes over and is renamed whole.
        const std::string part = "." + name + ".part";
        // The export may lie on another volume, where the move becomes a copy that can be seen
        // half written; the later rename stays within one folder.
        if (err == 0)
            err = platform::MoveFileEx(work, ExtractFileName(exported), spool, part,
                                       platform::MOVEFILE_COPY_ALLOWED | platform::MOVEFILE_WRITE_THROUGH);
        if (err == 0) {
            platform::FileInfo existing;
            // GetEntry returning 0 means the name is taken; that file is kept and this document
            // reported as failed.
            err = spool.GetEntry(name, existing) == 0 ? platform::ERROR_FILE_EXISTS
                                                        : platform::MoveFileEx(spool, part, spool, name,
                                                                               platform::MOVEFILE_WRITE_THROUGH);
        }
        if (err != 0) {
            // Depending on the step that failed, the text is still at the export path or already
            // under the part name, so both are deleted.
            spool.DeleteFile(part);
            platform::DeleteFile(exported);
            ShowMessage("Failed to make file " + target + ": system error " + std::to_string(err));
            continue;
        }
        made.push_back(target);
    }
    return made;
}
