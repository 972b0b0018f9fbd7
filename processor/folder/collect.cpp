// Collection of a spool folder's files and the generic filter with its
// rejection to another definition.
#include "processor/folder/procdirthread.h"

#include "platform/base/text.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "support/environ/logstream.h"
#include "support/environ/profiler.h"
#include "support/text/strsplit.h"
#include "processor/folder/spoolnames.h"

#include <algorithm>
#include <string_view>

bool TProcDirThread::GetTxFiles(const std::string& folder, const std::u16string& others,
                                std::set<std::string>& names)
{
    cPROFILER profiler("TProcDirThread::GetTxFiles", 1000);

    // The further input types: parts are not trimmed, and an empty part
    // stands for the names that end in a dot.
    std::vector<std::string> extensions;
    const cANSISTRSPLIT parts(platform::WideTo1253(others), ";,");
    for (unsigned i = 0; i < parts.Count(); ++i) {
        std::string ext = platform::AnsiUpperCase(parts[i]);
        if (ext.empty() || ext[0] != '.')
            ext.insert(ext.begin(), '.');
        extensions.push_back(ext);
    }

    const std::string pattern = folder + "*.*";
    std::vector<platform::FileInfo> entries;
    const platform::DWORD error = platform::FindFiles(pattern, entries);
    listed_.clear();
    if (error == platform::ERROR_FILE_NOT_FOUND || error == platform::ERROR_PATH_NOT_FOUND)
        return error == platform::ERROR_FILE_NOT_FOUND; // an empty folder, or none
    if (error != platform::ERROR_SUCCESS) {
        Log << CLR("TProcDirThread::GetTxFiles") << "FindFirstFile(" << pattern << ") error " << error;
        LogLine(Log.str());
        return false;
    }
    const std::uint64_t listed_at = platform::FileTimeToU64(platform::GetSystemTimeAsFileTime());

    for (const platform::FileInfo& entry : entries) {
        if (Terminated())
            break;
        if (entry.IsFolder())
            continue;
        listed_.insert(entry.Name);
        if (platform::FileTimeToU64(entry.LastWriteTime) > listed_at)
            continue;
        if (entry.NameLossy) {
            // Its name has characters that the system's code page lacks: it
            // cannot be opened under the name the processor knows, so it is
            // left alone (and reported once) rather than deleted or moved.
            LogOnce(folder + entry.Name, cTOPIC::Name, "TProcDirThread::GetTxFiles: " + folder + entry.Name +
                                             " has characters that code page 1253 lacks in its name; left in place");
            continue;
        }
        const std::string ext = ExtractFileExt(entry.Name);
        if (ext.empty())
            continue;
        if ((ext.size() >= 3 && StartsWithNoCase(ext, ".tx")) || StartsWithNoCase(ext, ".sc")) {
            names.insert(entry.Name);
            continue;
        }
        const std::string upper = platform::AnsiUpperCase(ext);
        if (std::find(extensions.begin(), extensions.end(), upper) == extensions.end())
            continue;
        std::string fresh;
        do
            fresh = std::to_string(RandomSpoolNumber()) + ".txt";
        while (platform::FileExists(folder + fresh));
        const platform::DWORD moved =
            platform::MoveFileEx(folder + entry.Name, folder + fresh, platform::MOVEFILE_WRITE_THROUGH);
        if (moved == platform::ERROR_SUCCESS) {
            names.insert(fresh);
            listed_.insert(fresh);
        } else {
            Log << CLR(nullptr) << "TProcDirThread::GetTxFiles MoveFileEx error " << moved;
            LogLine(Log.str());
        }
    }
    return true;
}

bool TProcDirThread::GenericFilterAccepts(const std::string& data)
{
    const cSNAPSHOT snapshot = Snapshot();
    const cIFKEYMAP& definition = *snapshot.Definition;
    if (definition.GenericFilter.empty())
        return true;
    // The filter is a plain byte sequence, case counting, never a pattern.
    const bool found = std::string_view(data).find(definition.GenericFilter) != std::string_view::npos;
    return definition.GenFilterType <= 1 ? found : !found;
}

int TProcDirThread::RejectToTab(const std::string& path)
{
    const cSNAPSHOT snapshot = Snapshot();
    const cSETTINGS& settings = *snapshot.Settings;
    const std::int32_t tab = snapshot.Definition->RejectFilterTab;
    if (tab == snapshot.Definition->Id) {
        LogLine("Can not reject to same TAB: " + path);
        DeleteWithBinCopies(path);
        return 0;
    }
    const auto target_definition = std::find_if(settings.Maps.begin(), settings.Maps.end(),
                                                 [tab](const cIFKEYMAP& map) { return map.Id == tab; });
    if (target_definition == settings.Maps.end()) {
        LogLine("Did not find rejection TAB #" + std::to_string(tab) + " for " + path);
        DeleteWithBinCopies(path);
        return 0;
    }

    // The document arrives there as a captured file: its name without the
    // "!", in the other definition's spool folder.
    const std::string target_folder = SpoolFolder(settings, tab);
    const std::string target = target_folder + "/" + ExtractFileName(path).substr(1);
    auto move_there = [&](const std::string& source) -> bool {
        platform::ForceDirectories(target_folder);
        const platform::DWORD error = platform::MoveFileEx(source, target, platform::MOVEFILE_WRITE_THROUGH);
        if (error != platform::ERROR_SUCCESS) {
            LogLine("Failed to move " + source + " to " + target + " error " + std::to_string(error));
            return false;
        }
        return true;
    };

    const std::vector<cCOMPANION> companions = ListCompanions(path);
    if (!companions.empty()) {
        if (!move_there(companions.front().Path))
            return 0;
        DeleteWithBinCopies(path);
        return 1;
    }
    // Without a raw companion the prepared file is the document as it is:
    // it goes over itself rather than being lost.
    LogLine("binN not found for " + path + ", moving it as it is");
    return move_there(path) ? 1 : 0;
}

void TProcDirThread::DeleteWithBinCopies(const std::string& path)
{
    for (const cCOMPANION& companion : ListCompanions(path))
        platform::DeleteFile(companion.Path);
    platform::DeleteFile(path);
}
