/*
 * Lists the files that wait under the spool root and acts on the rows an operator picks. A pass
 * turns the settings into watched folders, lists them one by one and hands each listing to a
 * callback; ApplyFolder then swaps that folder's rows into Rows. SendNow and Delete work on copies
 * of rows and rebuild each path through PathOf, so the folder layout there and in WatchedFolders
 * must stay the same. The pass does not touch Rows and no lock is taken here, so a caller that
 * runs the pass on its own thread has to bring the listings over to the thread that uses Rows.
 */
#include "control/monitors/fileprogress.h"

#include "control/monitors/filetimes.h"
#include "platform/base/text.h"
#include "platform/fs/file.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "support/environ/logstream.h"
#include "support/text/pathnames.h"

#include <algorithm>
#include <charconv>
#include <sstream>

std::string SpoolRoot(const cSETTINGS& settings)
{
    return IncludeTrailingPathDelimiter(platform::WideTo1253(settings.TempAscii));
}

std::vector<cWATCHEDFOLDER> WatchedFolders(const cSETTINGS& settings)
{
    const std::string root = SpoolRoot(settings);
    std::vector<cWATCHEDFOLDER> folders;
    for (const cIFKEYMAP& map : settings.Maps) {
        const std::string folder = root + std::to_string(map.Id) + "/";
        folders.push_back({PROGRESS_PRINTER, map.Id, folder, folder + "*.tx*"});
    }
    for (const auto& [number, source] : settings.AdoMap) {
        const std::string folder = root + "imgin/" + std::to_string(number) + "/";
        folders.push_back({PROGRESS_DB_NOW, number, folder, folder + "*.*"});
    }
    // A second loop keeps the delay folders behind all hand-off folders: definitions 3 and 5 give
    // 3, 5, 3/delay, 5/delay.
    for (const auto& [number, source] : settings.AdoMap) {
        const std::string folder = root + "imgin/" + std::to_string(number) + "/delay/";
        folders.push_back({PROGRESS_DB_WAITING, number, folder, folder + "*.*"});
    }
    return folders;
}

cFOLDERLISTING ListWatchedFolder(const cWATCHEDFOLDER& folder, std::int32_t db_retry_timeout)
{
    // Indexed by Kind, so the order must follow the PROGRESS_ values.
    static const char* const types[] = {"Printer", "Database (now)", "Database (waiting)"};
    cFOLDERLISTING listing;
    // Set before the folder is read: an empty or failed listing still says which folder it is for,
    // and ApplyFolder then clears that folder's old rows.
    listing.Kind = folder.Kind;
    listing.TabId = folder.TabId;
    std::vector<platform::FileInfo> entries;
    const platform::DWORD error = platform::FindFiles(folder.Pattern, entries);
    if (error != platform::ERROR_SUCCESS) {
        if (error != platform::ERROR_FILE_NOT_FOUND && error != platform::ERROR_PATH_NOT_FOUND) {
            std::ostringstream os;
            os << CLR("TFileProgressThread::onTimerExec") << "FindFirstFile(" << folder.Pattern << ") error "
               << error;
            LogToEnviron(os.str());
        }
        return listing;
    }
    for (const platform::FileInfo& entry : entries) {
        if (entry.IsFolder())
            continue;
        cPROGRESSROW row;
        row.Kind = folder.Kind;
        row.TabId = folder.TabId;
        row.Type = types[folder.Kind];
        row.TabIdText = std::to_string(folder.TabId);
        std::string message;
        // A time that cannot be converted leaves its column empty and adds a message; the file
        // still gets its row.
        if (!FileTimeText(entry.CreationTime, row.Created, &message))
            listing.Messages.push_back(message);
        switch (folder.Kind) {
        case PROGRESS_PRINTER:
            // For a spool file the last-write time is shown as the time of execution, which is why
            // SendNow changes just that time.
            if (!FileTimeText(entry.LastWriteTime, row.ExecuteAt, &message))
                listing.Messages.push_back(message);
            break;
        case PROGRESS_DB_NOW:
            row.ExecuteAt = "Immediate";
            break;
        default:
            row.ExecuteAt = "Every " + std::to_string(db_retry_timeout) + " seconds";
            break;
        }
        row.FileName = entry.Name;
        listing.Rows.push_back(std::move(row));
    }
    return listing;
}

void FileProgressPass(const cSETTINGS& settings, const std::atomic<bool>& terminated,
                      const std::function<void(cFOLDERLISTING)>& deliver)
{
    for (const cWATCHEDFOLDER& folder : WatchedFolders(settings)) {
        // Checked before each folder, so a listing already begun is still delivered. Folders not
        // reached keep the rows of the pass before.
        if (terminated)
            return;
        deliver(ListWatchedFolder(folder, settings.DbRetryTimeout));
    }
}

void cFILEPROGRESS::ApplyFolder(const cFOLDERLISTING& listing)
{
    // Both parts of the key are needed: database definition 3 has rows of two kinds, from two
    // folders. As new rows go to the end, indexes shift with each listing, so they must not be
    // kept across calls.
    std::erase_if(Rows, [&](const cPROGRESSROW& row) {
        return row.Kind == listing.Kind && row.TabId == listing.TabId;
    });
    Rows.insert(Rows.end(), listing.Rows.begin(), listing.Rows.end());
}

std::string cFILEPROGRESS::PathOf(const cSETTINGS& settings, const cPROGRESSROW& row)
{
    const std::string root = SpoolRoot(settings);
    switch (row.Kind) {
    case PROGRESS_PRINTER:
        return root + row.TabIdText + "/" + row.FileName;
    case PROGRESS_DB_NOW:
        return root + "imgin/" + row.TabIdText + "/" + row.FileName;
    default:
        return root + "imgin/" + row.TabIdText + "/delay/" + row.FileName;
    }
}

std::vector<cPROGRESSROW> cFILEPROGRESS::Chosen(const std::vector<int>& selected) const
{
    std::vector<cPROGRESSROW> chosen;
    // Indexes out of range are skipped: with 3 rows, the selection 0, 5, -1 gives row 0 alone.
    for (int index : selected)
        if (index >= 0 && index < static_cast<int>(Rows.size()))
            chosen.push_back(Rows[index]);
    return chosen;
}

std::vector<std::string> cFILEPROGRESS::SendNow(const cSETTINGS& settings, const std::vector<cPROGRESSROW>& chosen)
{
    std::vector<std::string> messages;
    for (const cPROGRESSROW& row : chosen) {
        const std::string path = PathOf(settings, row);
        if (row.Kind == PROGRESS_PRINTER) {
            platform::FileHandle file;
            // OPEN_EXISTING keeps a file that has gone since the listing from being created anew
            // as an empty one; it yields a message instead, and the next row follows.
            platform::DWORD error = file.Open(path, platform::FILE_WRITE_ATTRIBUTES, 0, platform::OPEN_EXISTING);
            if (error != platform::ERROR_SUCCESS) {
                messages.push_back("CreateFile(" + path + ") error " + std::to_string(error));
                continue;
            }
            const platform::FILETIME now = platform::GetSystemTimeAsFileTime();
            // The null pointers leave the creation and last-access times as they are. The current
            // time is taken in UTC, as file times are.
            error = file.SetFileTime(nullptr, nullptr, &now);
            if (error != platform::ERROR_SUCCESS)
                messages.push_back("SetFileTime(" + path + ") error " + std::to_string(error));
        } else if (row.Kind == PROGRESS_DB_WAITING && TheEnviron) {
            // The same folder without "delay/", which is the path PathOf gives for a
            // PROGRESS_DB_NOW row of this definition.
            const std::string target = SpoolRoot(settings) + "imgin/" + row.TabIdText + "/" + row.FileName;
            TheEnviron->MoveFileVerify(path, target, platform::MOVEFILE_WRITE_THROUGH);
        }
    }
    return messages;
}

void cFILEPROGRESS::Delete(const cSETTINGS& settings, const std::vector<cPROGRESSROW>& chosen)
{
    // Rows is not changed here; a deleted file's row goes when the next listing of its folder is
    // applied.
    for (const cPROGRESSROW& row : chosen)
        platform::DeleteFile(PathOf(settings, row));
}

// Meant for one call per second, since each call uses up a second of Countdown. With 2 rows and
// Countdown 1 it gives "2 records, 1 sec. left for refresh", then "2 records"; nothing in this
// class raises Countdown again.
std::string cFILEPROGRESS::TickLabel()
{
    std::string label = std::to_string(Rows.size()) + " records";
    if (Countdown > 0) {
        label += ", " + std::to_string(Countdown) + " sec. left for refresh";
        --Countdown;
    }
    return label;
}
