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

enum class Action { Folder, Delete, Move, Link };

// True when both files hold the same bytes. A file that cannot be read
// counts as different.
bool SameContent(const std::string& a, const std::string& b)
{
    platform::FileHandle fa, fb;
    if (fa.Open(a, platform::GENERIC_READ, platform::FILE_SHARE_READ, platform::OPEN_EXISTING) != 0 ||
        fb.Open(b, platform::GENERIC_READ, 0, platform::OPEN_EXISTING) != 0)
        return false;
    std::uint64_t size_a = 0, size_b = 0;
    if (fa.GetSize(size_a) != 0 || fb.GetSize(size_b) != 0 || size_a != size_b)
        return false;
    std::vector<char> ba(1 << 16), bb(1 << 16);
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

} // namespace

int TMoveFileThread::ProcessForMov()
{
    const std::shared_ptr<const cSETTINGS> settings = env_.Settings();
    roots_ = cDELIVERYROOTS::FromSettings(*settings, env_.DataDir);
    const std::string folder = env_.DataDir;
    std::vector<platform::FileInfo> entries;
    const platform::DWORD listed = platform::FindFiles(folder + "/*.mov", entries);
    if (listed != platform::ERROR_SUCCESS) {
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
        if (entry.SymbolicLink) {
            LogRefusal(request_file, "Refused request " + request_file + " of " + owner + ": a symbolic link");
            continue;
        }
        platform::TStringList lines;
        lines.LoadFromFile(request_file); // an unreadable request stays empty, and stays
        const cMOVREQUEST request = ReadMovRequest(lines);
        if (!request.Complete() || !platform::DirectoryExists(request.Source))
            continue;

        platform::DWORD allowed = roots_.Check(request.Source);
        const char* which = "source";
        if (allowed == platform::ERROR_SUCCESS) {
            allowed = roots_.Check(request.Destination);
            which = "destination";
        }
        if (allowed != platform::ERROR_SUCCESS) {
            LogRefusal(request_file, "Refused request " + request_file + " of " + owner + ": " + which + " " +
                                         (which[0] == 's' ? request.Source : request.Destination) + " " +
                                         cDELIVERYROOTS::Reason(allowed));
            continue;
        }
        Log("Move request " + request_file + " of " + owner + ": " + request.Source + " into " +
            request.Destination);
        if (MoveDirectory(request.Source, request.Destination)) {
            ++count;
            platform::DeleteFile(request_file);
        }
    }
    return count;
}

bool TMoveFileThread::MoveDirectory(const std::string& source, const std::string& destination)
{
    Log("About to examin " + source);
    if (platform::IsSymbolicLink(destination)) {
        Log(kDirLabel, "Failed to move " + source + " into " + destination + ", a symbolic link is in the way");
        return false;
    }
    if (!platform::DirectoryExists(destination) &&
        platform::ForceDirectories(destination) != platform::ERROR_SUCCESS) {
        Log("Cound not create folder " + destination);
        return false;
    }

    std::vector<platform::FileInfo> entries;
    const platform::DWORD listed = platform::FindFiles(source + "/*.*", entries);
    if (listed == platform::ERROR_FILE_NOT_FOUND)
        return true; // nothing in it
    if (listed != platform::ERROR_SUCCESS) {
        // A folder that cannot be read has not been moved: the request stays.
        Log(kDirLabel, "FindFirstFile() error " + std::to_string(listed));
        return false;
    }

    bool result = true;
    std::map<std::string, Action> actions;
    const std::string source_dir = IncludeTrailingPathDelimiter(source);
    const std::string target_dir = IncludeTrailingPathDelimiter(destination);
    for (const platform::FileInfo& entry : entries) {
        if (Terminated()) {
            result = false;
            break;
        }
        Action action = Action::Move;
        if (entry.SymbolicLink)
            action = Action::Link;
        else if (entry.IsFolder())
            action = Action::Folder;
        else if (entry.Size > 0 && entry.Size < (std::uint64_t(1) << 32) &&
                 SameContent(source_dir + entry.Name, target_dir + entry.Name))
            // Moved before (the request was cut short after the copy): the
            // destination holds these very bytes.
            action = Action::Delete;
        actions[entry.Name] = action;
    }

    for (const auto& [name, action] : actions) {
        if (Terminated()) {
            result = false;
            break;
        }
        const std::string from = source_dir + name;
        const std::string to = target_dir + name;
        switch (action) {
        case Action::Folder:
            if (MoveDirectory(from, to))
                platform::RemoveDirectory(from);
            else
                result = false;
            break;
        case Action::Delete:
            platform::DeleteFile(from);
            break;
        case Action::Move:
        case Action::Link: {
            if (platform::IsSymbolicLink(to)) {
                Log(kDirLabel, "Failed to move " + from + " into " + to + ", a symbolic link is in the way");
                result = false;
                break;
            }
            // A link moves as the link itself, never as a copy of what it
            // points to.
            platform::DWORD flags = platform::MOVEFILE_REPLACE_EXISTING | platform::MOVEFILE_WRITE_THROUGH;
            if (action == Action::Move)
                flags |= platform::MOVEFILE_COPY_ALLOWED;
            const platform::DWORD err = platform::MoveFileEx(from, to, flags);
            if (err != platform::ERROR_SUCCESS) {
                Log(kDirLabel, "Failed to move " + from + " into " + to + ", error " + std::to_string(err));
                result = false;
            } else if (platform::FileExists(from) || platform::IsSymbolicLink(from)) {
                Log(kDirLabel, "Failed to move " + from + " into " + to + ", no-error");
                result = false;
            }
            break;
        }
        }
    }
    return result;
}
