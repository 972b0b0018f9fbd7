// The output mover's pass over the folder move requests.
#include "jobs/movefilethread.h"

#include "jobs/movrequest.h"
#include "platform/base/stringlist.h"
#include "platform/fs/file.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "platform/fs/pathcheck.h"
#include "support/environ/environ.h"
#include "support/environ/logstream.h"
#include "support/text/pathnames.h"

#include <cstring>
#include <map>
#include <vector>

namespace {

const char kMovLabel[] = "TMoveFileThread::ProcessForMov";
const char kDirLabel[] = "TMoveFileThread::MoveDirectory";

// What the first loop of MoveDirectory decides for an entry and the second loop carries out.
enum class Action { Folder, Delete, Move, Link };

// True when the entry name of both folders holds the same bytes. A file
// that cannot be read (or is a link) counts as different.
bool SameContent(const platform::FolderHandle& from, const platform::FolderHandle& to, const std::string& name)
{
    platform::FileHandle fa, fb;
    if (fa.Open(from, name, platform::GENERIC_READ, platform::FILE_SHARE_READ, platform::OPEN_EXISTING) != 0 ||
        fb.Open(to, name, platform::GENERIC_READ, 0, platform::OPEN_EXISTING) != 0)
        return false;
    // Unequal sizes settle the question without reading any content.
    std::uint64_t size_a = 0, size_b = 0;
    if (fa.GetSize(size_a) != 0 || fb.GetSize(size_b) != 0 || size_a != size_b)
        return false;
    std::vector<char> ba(1 << 16), bb(1 << 16);
    // Compares in steps of up to 64 KiB. With full reads, two equal files of 100000 bytes take
    // steps of 65536 and 34464, then a read of 0 bytes on both sides ends the loop with true. A
    // read error or unequal counts give false, which only means the file is moved instead of
    // dropped.
    for (;;) {
        std::size_t na = 0, nb = 0;
        if (fa.Read(ba.data(), ba.size(), &na) != 0 || fb.Read(bb.data(), bb.size(), &nb) != 0 || na != nb)
            return false;
        if (na == 0)
            return true;
        if (std::memcmp(ba.data(), bb.data(), na) != 0)
            return false;
    }
}

// True when path is folder or lies beneath it (both plain absolute paths).
bool WithinFolder(const std::string& path, const std::string& folder)
{
    std::string p, f;
    // A path that cannot be normalized gives false here; OpenFolder refuses it later in the pass.
    if (!platform::NormalizeAbsolutePath(path, p) || !platform::NormalizeAbsolutePath(folder, f))
        return false;
    return platform::IsPlainPathWithin(p, f);
}

} // namespace

// Returns how many requests were carried out in full. The request file is the record of unfinished
// work: it is deleted only after a complete move, and each skip, refusal or failure leaves it in
// place.
int TMoveFileThread::ProcessForMov()
{
    const std::shared_ptr<const cSETTINGS> settings = env_.Settings();
    // The allowed folders are rebuilt at each pass from the current settings, before any request
    // is judged by them.
    roots_ = cDELIVERYROOTS::FromSettings(*settings, env_.DataDir);
    const std::string folder = env_.DataDir;
    std::vector<platform::FileInfo> entries;
    const platform::DWORD listed = platform::FindFiles(folder + "/*.mov", entries);
    if (listed != platform::ERROR_SUCCESS) {
        // Finding no request file is the normal idle case and is not logged.
        if (listed != platform::ERROR_FILE_NOT_FOUND && listed != platform::ERROR_PATH_NOT_FOUND)
            Log(kMovLabel, "FindFirstFile() error " + std::to_string(listed));
        return 0;
    }

    int count = 0;
    for (const platform::FileInfo& entry : entries) {
        if (Terminated())
            break;
        if (entry.IsFolder())
            continue;
        const std::string request_file = folder + "/" + entry.Name;
        std::string owner = "?";
        platform::GetFileOwnerName(request_file, owner);
        // Tested before the file is loaded, because reading a link would read whatever it points
        // to.
        if (entry.SymbolicLink) {
            LogRefusal(request_file, "Refused request " + request_file + " of " + owner + ": a symbolic link");
            continue;
        }
        platform::TStringList lines;
        lines.LoadFromFile(request_file); // an unreadable request stays empty, and stays
        const cMOVREQUEST request = ReadMovRequest(lines);
        if (!request.Complete() || !platform::DirectoryExists(request.Source))
            continue;

        // The destination inside the source would take in what it moves at
        // every pass, one folder deeper each time.
        if (WithinFolder(request.Destination, request.Source)) {
            LogRefusal(request_file, "Refused request " + request_file + " of " + owner + ": destination " +
                                         request.Destination + " lies inside its source " + request.Source);
            continue;
        }
        // Both folders are opened once, beneath their allowed folders and
        // without following a link; the move then works on what was opened.
        platform::FolderHandle source, destination;
        platform::DWORD allowed = roots_.OpenFolder(request.Source, false, source);
        // The source can vanish between the existence test above and this open; it is then skipped
        // quietly, as it would have been there.
        if (allowed == platform::ERROR_PATH_NOT_FOUND)
            continue;
        // Names the folder being opened, so that the shared refusal below reports the right one;
        // its first letter also selects the path to print.
        const char* which = "source";
        if (allowed == platform::ERROR_SUCCESS) {
            which = "destination";
            allowed = roots_.OpenFolder(request.Destination, true, destination);
            // A denial or a link falls through to the refusal below. Other errors mean the
            // destination could not be made or opened, and are logged as such.
            if (allowed != platform::ERROR_SUCCESS && allowed != platform::ERROR_ACCESS_DENIED &&
                allowed != platform::ERROR_CANT_RESOLVE_FILENAME) {
                Log("About to examin " + request.Source);
                Log("Cound not create folder " + request.Destination);
                continue;
            }
        }
        if (allowed != platform::ERROR_SUCCESS) {
            LogRefusal(request_file, "Refused request " + request_file + " of " + owner + ": " + which + " " +
                                         (which[0] == 's' ? request.Source : request.Destination) + " " +
                                         cDELIVERYROOTS::Reason(allowed));
            continue;
        }
        Log("Move request " + request_file + " of " + owner + ": " + request.Source + " into " +
            request.Destination);
        // After a partial move the request stays, and a later pass deals with what is still in the
        // source.
        if (MoveDirectory(source, destination)) {
            ++count;
            platform::DeleteFile(request_file);
        }
    }
    return count;
}

// Opens both folders by path and leaves the work to the overload that takes open folders.
bool TMoveFileThread::MoveDirectory(const std::string& source, const std::string& destination)
{
    platform::FolderHandle from, to;
    if (from.Open(source) != platform::ERROR_SUCCESS) {
        Log("About to examin " + source);
        return true; // nothing there to move
    }
    // Has to come before the folder is created or opened, as either could act on the link's
    // target.
    if (platform::IsSymbolicLink(destination)) {
        Log("About to examin " + source);
        Log(kDirLabel, "Failed to move " + source + " into " + destination + ", a symbolic link is in the way");
        return false;
    }
    // Creation is tried only when the folder is missing; the open then runs for an existing folder
    // and a newly made one alike.
    if ((!platform::DirectoryExists(destination) &&
         platform::ForceDirectories(destination) != platform::ERROR_SUCCESS) ||
        to.Open(destination) != platform::ERROR_SUCCESS) {
        Log("About to examin " + source);
        Log("Cound not create folder " + destination);
        return false;
    }
    return MoveDirectory(from, to);
}

// Works in two loops: the first classifies the entries without changing anything, the second acts
// on them and calls this method again for subfolders. One failed entry does not stop the others,
// but it makes the result false, which keeps the folders above it and the request.
bool TMoveFileThread::MoveDirectory(const platform::FolderHandle& source, const platform::FolderHandle& destination)
{
    Log("About to examin " + source.Path());

    std::vector<platform::FileInfo> entries;
    const platform::DWORD listed = source.List(entries);
    if (listed == platform::ERROR_FILE_NOT_FOUND)
        return true; // nothing in it
    if (listed != platform::ERROR_SUCCESS) {
        // A folder that cannot be read has not been moved: the request stays.
        Log(kDirLabel, "FindFirstFile() error " + std::to_string(listed));
        return false;
    }

    bool result = true;
    // Keyed by name, so the second loop works in name order, whatever order the listing had.
    std::map<std::string, Action> actions;
    for (const platform::FileInfo& entry : entries) {
        // A stop gives false even if no entry failed, so that an unfinished folder never counts as
        // moved.
        if (Terminated()) {
            result = false;
            break;
        }
        // The link test comes first, so a link is never entered as a folder or compared by
        // content. Empty files and files of 4 GiB (4294967296 bytes) or more skip the comparison
        // and are simply moved again.
        Action action = Action::Move;
        if (entry.SymbolicLink)
            action = Action::Link;
        else if (entry.IsFolder())
            action = Action::Folder;
        else if (entry.Size > 0 && entry.Size < (std::uint64_t(1) << 32) &&
                 SameContent(source, destination, entry.Name))
            // Moved before (the request was cut short after the copy): the
            // destination holds these very bytes.
            action = Action::Delete;
        actions[entry.Name] = action;
    }

    // These joined paths serve only the log messages; the operations themselves use the open
    // folders and the bare name.
    const std::string source_dir = IncludeTrailingPathDelimiter(source.Path());
    const std::string target_dir = IncludeTrailingPathDelimiter(destination.Path());
    for (const auto& [name, action] : actions) {
        if (Terminated()) {
            result = false;
            break;
        }
        const std::string from = source_dir + name;
        const std::string to = target_dir + name;
        switch (action) {
        case Action::Folder: {
            platform::FolderHandle sub_from, sub_to;
            // The destination subfolder is made only once the source subfolder is open. Otherwise
            // made takes over the source's error, so the link test below covers both sides.
            const platform::DWORD opened = sub_from.OpenSubfolder(source, name, false);
            const platform::DWORD made =
                opened == platform::ERROR_SUCCESS ? sub_to.OpenSubfolder(destination, name, true) : opened;
            if (made == platform::ERROR_CANT_RESOLVE_FILENAME) {
                Log(kDirLabel, "Failed to move " + from + " into " + to + ", a symbolic link is in the way");
                result = false;
            } else if (opened != platform::ERROR_SUCCESS) {
                // A folder that cannot be opened cannot be listed either.
                Log(kDirLabel, "FindFirstFile() error " + std::to_string(opened));
                result = false;
            } else if (made != platform::ERROR_SUCCESS) {
                Log("Cound not create folder " + to);
                result = false;
            } else if (MoveDirectory(sub_from, sub_to)) {
                // Reached only when everything below has moved, so no unmoved entry is lost with
                // the folder.
                source.RemoveSubfolder(name);
            } else {
                result = false;
            }
            break;
        }
        case Action::Delete:
            source.DeleteFile(name);
            break;
        case Action::Move:
        case Action::Link: {
            platform::FileInfo there;
            // A link already at the destination blocks this entry, and the source keeps it. If
            // nothing is there, GetEntry fails and the move goes on.
            if (destination.GetEntry(name, there) == platform::ERROR_SUCCESS && there.SymbolicLink) {
                Log(kDirLabel, "Failed to move " + from + " into " + to + ", a symbolic link is in the way");
                result = false;
                break;
            }
            // A link moves as the link itself, never as a copy of what it
            // points to.
            platform::DWORD flags = platform::MOVEFILE_REPLACE_EXISTING | platform::MOVEFILE_WRITE_THROUGH;
            // Permits copy and delete where a rename cannot cross file systems. A link goes
            // without this flag, so such a move fails instead of copying.
            if (action == Action::Move)
                flags |= platform::MOVEFILE_COPY_ALLOWED;
            const platform::DWORD err = platform::MoveFileEx(source, name, destination, name, flags);
            if (err != platform::ERROR_SUCCESS) {
                Log(kDirLabel, "Failed to move " + from + " into " + to + ", error " + std::to_string(err));
                // A move by copy can report success although the source could not be removed. An
                // entry still present therefore counts as a failure; on a later pass, a file with
                // equal bytes in both places is classed as Delete.
                result = false;
            } else if (platform::FileInfo left; source.GetEntry(name, left) == platform::ERROR_SUCCESS) {
                Log(kDirLabel, "Failed to move " + from + " into " + to + ", no-error");
                result = false;
            }
            break;
        }
        }
    }
    return result;
}
