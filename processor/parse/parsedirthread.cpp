// The parse-folder thread's loop, its pass over the parse folder and the
// move of dropped files into their date folder.
#include "processor/parse/parsedirthread.h"

#include "platform/base/text.h"
#include "platform/base/time.h"
#include "platform/fs/file.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "support/environ/logstream.h"
#include "support/parse/parseload.h"
#include "support/parse/parsetext.h"
#include "support/text/datefolder.h"
#include "support/text/pathnames.h"

#include <cstdio>
#include <stdexcept>
#include <vector>

namespace {


} // namespace

std::string TParseDirThread::LinkLeftInPlace(const char* label, const std::string& path)
{
    return std::string(label) + ": " + path + " is a symbolic link; left in place";
}

TParseDirThread::TParseDirThread(int index) : DefinitionIndex(index) {}

// The wait has to happen here and not in the base class: the loop uses said_, touched_ and Log,
// which are destroyed once this body returns. Terminate comes first because Execute's loop runs
// until that flag is set.
TParseDirThread::~TParseDirThread()
{
    Terminate();
    WaitFor();
}

// Definition points into the Maps of the settings held by the same struct, so it stays valid only
// while a copy of that struct is alive. Callers keep the snapshot in a local for as long as they
// use the definition.
TParseDirThread::cSNAPSHOT TParseDirThread::Snapshot() const
{
    cSNAPSHOT snapshot;
    snapshot.Settings = TheEnviron->Settings();
    // With two definitions, indexes 0 and 1 pass and 2 throws. Execute catches the exception:
    // before its loop it ends the thread, inside a pass it costs only that pass.
    if (DefinitionIndex < 0 || static_cast<std::size_t>(DefinitionIndex) >= snapshot.Settings->Maps.size())
        throw std::out_of_range("no document definition at index " + std::to_string(DefinitionIndex));
    snapshot.Definition = &snapshot.Settings->Maps[static_cast<std::size_t>(DefinitionIndex)];
    return snapshot;
}

std::string TParseDirThread::ParseFolder(const cIFKEYMAP& definition)
{
    return platform::WideTo1253(definition.ScanFolder);
}

void TParseDirThread::LogLine(const std::string& line) const
{
    TheEnviron->LogMessage(line);
}

void TParseDirThread::Touch(const std::string& key)
{
    touched_.insert(key);
}

// True means the same line is already stored under the key. The key is touched first, so that a
// silent repeat also keeps it alive through ForgetUntouched. Only the latest line is kept: lines
// A, A, B, A for one key return false, true, false, false. Announce passes a file's size and time
// as the line, so a changed file counts as new.
bool TParseDirThread::Said(const std::string& key, const std::string& line)
{
    Touch(key);
    auto [it, fresh] = said_.emplace(key, line);
    if (!fresh && it->second == line)
        return true;
    it->second = line;
    return false;
}

void TParseDirThread::LogOnce(const std::string& key, const std::string& line)
{
    if (!Said(key, line))
        LogLine(line);
}

// Clearing touched_ starts the count for the next pass. A condition that skips one complete pass
// is therefore logged again when it returns.
void TParseDirThread::ForgetUntouched()
{
    for (auto it = said_.begin(); it != said_.end();)
        it = touched_.count(it->first) ? std::next(it) : said_.erase(it);
    touched_.clear();
}

// --- The thread body ------------------------------------------------------------------

bool TParseDirThread::MakeFiscalFolder()
{
    const cSNAPSHOT snapshot = Snapshot();
    FiscalFolder = platform::WideTo1253(snapshot.Settings->TempAscii) + "/" + std::to_string(snapshot.Definition->Id) +
                   "/tax";
    // The outcome is judged by the second look at the folder, not by the result of
    // ForceDirectories, so it does not matter who made the folder.
    if (!platform::DirectoryExists(FiscalFolder))
        platform::ForceDirectories(FiscalFolder);
    if (platform::DirectoryExists(FiscalFolder))
        return true;
    LogLine("Could not create folder: " + FiscalFolder);
    LogLine("Stopping scan for " + ParseFolder(*snapshot.Definition));
    return false;
}

void TParseDirThread::Execute()
{
    try {
        if (!MakeFiscalFolder() || ParseFolder(*Snapshot().Definition).empty())
            return;
    } catch (const std::exception& e) {
        LogLine(std::string("TParseDirThread::Execute error: ") + e.what());
        return;
    }

    while (!Terminated()) {
        // Whatever a pass meets, the folder stays served: the error is logged
        // and the pause follows, so that an error that repeats does not spin.
        bool handed_on = false;
        try {
            handed_on = DoScanFolder();
        } catch (const std::exception& e) {
            LogLine(std::string("TParseDirThread::Execute error: ") + e.what());
        } catch (...) {
            LogLine("TParseDirThread::Execute error: unknown exception");
        }
        // A pass that moved something on is followed by the next at once. One that threw leaves
        // handed_on false and so takes the pause.
        if (handed_on)
            continue;
        // By default 30 waits of 100 ms, about 3 seconds. The short steps let a terminate request,
        // and the destructor waiting on it, get through after one step.
        for (int step = 0; step < IdleSteps && !Terminated(); ++step)
            platform::Sleep(IdleStepMs);
    }
}

// --- One pass --------------------------------------------------------------------------

bool TParseDirThread::DoScanFolder()
{
    const cSNAPSHOT snapshot = Snapshot();
    const std::string folder = ParseFolder(*snapshot.Definition);
    const std::string pattern = folder + "/*.*";
    bool handed_on = false;

    std::vector<platform::FileInfo> entries;
    // A missing folder or one without matches is not treated as an error; the loops below then
    // find no entries.
    platform::DWORD error = platform::FindFiles(pattern, entries);
    if (error != platform::ERROR_SUCCESS && error != platform::ERROR_FILE_NOT_FOUND &&
        error != platform::ERROR_PATH_NOT_FOUND) {
        LastError = error;
        Log << CLR("TParseDirThread::DoScanFolder") << "FindFirstFile(" << pattern << ") error " << error;
        LogOnce(pattern, Log.str());
    } else {
        // Source path -> destination path, in ascending order of the source.
        std::map<std::string, std::string> moves;
        std::set<std::string> ready;
        for (const platform::FileInfo& entry : entries) {
            if (Terminated())
                break;
            // A name without a dot stays in the parse folder; CollectAndProcess would pass over it
            // as well.
            if (entry.IsFolder() || entry.Name.find('.') == std::string::npos)
                continue;
            const std::string source = folder + "/" + entry.Name;
            if (entry.NameLossy) {
                // Its name has characters that code page 1253 lacks: it cannot
                // be opened under the name known here, so it stays.
                LogOnce(source, "TParseDirThread::DoScanFolder: " + source +
                                    " has characters that code page 1253 lacks in its name; left in place");
                continue;
            }
            if (entry.SymbolicLink) {
                LogOnce(source, LinkLeftInPlace("TParseDirThread::DoScanFolder", source));
                continue;
            }
            // The date is read for each entry, so a listing that runs past midnight uses the new
            // day's folder from there on. ready spares the folder check for later entries of the
            // same date; a folder that could not be made is not put in it and is tried again for
            // the next entry.
            const std::string date_folder = folder + "/" + TodayFolderName();
            if (!ready.count(date_folder)) {
                platform::ForceDirectories(date_folder);
                if (!platform::DirectoryExists(date_folder)) {
                    LogOnce(date_folder, "Could not create folder " + date_folder);
                    continue;
                }
                ready.insert(date_folder);
            }
            moves[source] = date_folder + "/" + entry.Name;
        }
        for (const auto& [source, destination] : moves) {
            if (Terminated())
                break;
            MoveToInnerDir(source, destination);
        }
    }

    // Read once, so that all date folders of this pass are compared with the same day.
    const std::string today = TodayFolderName();
    entries.clear();
    // Listed a second time because the moves above may have just created today's folder.
    error = platform::FindFiles(pattern, entries);
    if (error != platform::ERROR_SUCCESS && error != platform::ERROR_FILE_NOT_FOUND &&
        error != platform::ERROR_PATH_NOT_FOUND) {
        LastError = error;
        Log << CLR("TParseDirThread::DoScanFolder") << "FindFirstFile(" << pattern << ") error " << error;
        LogOnce(pattern, Log.str());
    }
    for (const platform::FileInfo& entry : entries) {
        if (Terminated())
            break;
        if (!entry.IsFolder() || !IsDateFolderName(entry.Name))
            continue;
        const std::string date_folder = folder + "/" + entry.Name;
        if (entry.SymbolicLink) {
            LogOnce(date_folder, LinkLeftInPlace("TParseDirThread::DoScanFolder", date_folder));
            continue;
        }
        // Counts the files found on listing, including those handed on afterwards. A past folder
        // emptied by this pass thus still has a count above 0 and is removed by a later one. The
        // names compare as text in date order: "20240131" is less than "20240201".
        int count = 0;
        if (CollectAndProcess(date_folder, count))
            handed_on = true;
        // Only an empty folder goes; one that still holds the folders the
        // parser set documents aside in stays.
        if (count == 0 && entry.Name < today)
            platform::RemoveDirectory(date_folder);
    }
    // Comes after both halves, since CollectAndProcess touches keys too. A pass that throws does
    // not get here, and its touched keys carry over into the next pass.
    ForgetUntouched();
    return handed_on;
}

// --- The move into the date folder ---------------------------------------------------

void TParseDirThread::MoveToInnerDir(const std::string& source, const std::string& destination)
{
    const char* label = "TParseDirThread::MoveToInnerDir";
    // Opened sharing nothing: while whoever drops the file still holds it
    // open through the platform's share modes the open is refused, and the
    // file is left for a later pass.
    platform::DWORD error;
    {
        // The inner block closes the handle before the move, which would otherwise meet this
        // exclusive open.
        platform::FileHandle file;
        error = file.Open(source, platform::GENERIC_READ | platform::FILE_WRITE_ATTRIBUTES, 0,
                          platform::OPEN_EXISTING);
        if (error != platform::ERROR_SUCCESS) {
            LastError = error;
            Log << CLR(label) << "CreateFile(OPEN " << source << ") error " << error;
            LogOnce(source, Log.str());
            return;
        }
        // Without the stamp a file last written days ago would look rested as soon as it reached
        // the date folder. A failed stamp therefore also prevents the move.
        const platform::FILETIME now = platform::GetSystemTimeAsFileTime();
        error = file.SetFileTime(nullptr, nullptr, &now);
        if (error != platform::ERROR_SUCCESS) {
            LastError = error;
            Log << CLR(label) << "SetFileTime(" << source << " -> " << destination << ") error " << error;
            LogOnce(source, Log.str());
            return;
        }
    }

    // A file of the same name that waits in the date folder is not
    // replaced: this one takes a free name beside it.
    std::string target = destination;
    const std::string name = ExtractFileName(destination);
    // Keeps the trailing slash, which is cut off again for FreeFileName. For "in/20240131/a.pdf"
    // the name is "a.pdf" and date_folder is "in/20240131/"; a free name "a (2).pdf" gives the
    // target "in/20240131/a (2).pdf".
    const std::string date_folder = destination.substr(0, destination.size() - name.size());
    const std::string free_name = FreeFileName(date_folder.substr(0, date_folder.size() - 1), name);
    if (free_name != name) {
        target = date_folder + free_name;
        Log << CLR(label) << destination << " exists, " << source << " moved as " << target;
        LogLine(Log.str());
    }
    // MOVEFILE_REPLACE_EXISTING is left out on purpose: if the free name is taken after it was
    // chosen, the move fails and the source stays, instead of a waiting document being
    // overwritten.
    error = platform::MoveFileEx(source, target, platform::MOVEFILE_WRITE_THROUGH | platform::MOVEFILE_COPY_ALLOWED);
    if (error != platform::ERROR_SUCCESS) {
        LastError = error;
        Log << CLR(label) << "MoveFileEx(" << source << " -> " << target << ") error " << error;
        LogOnce(source, Log.str());
    }
}
