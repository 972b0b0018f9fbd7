// One pass of a folder thread over its spool folder.
#include "processor/folder/procdirthread.h"

#include "platform/base/text.h"
#include "platform/fs/file.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "support/decode/filebytes.h"
#include "support/environ/logstream.h"
#include "support/environ/logtexts.h"
#include "support/environ/profiler.h"
#include "processor/folder/spoolnames.h"

#include <vector>

namespace {

// Whether a file may be taken: it opens for reading and writing with
// nothing shared, and is closed again at once.
//
// This is how a folder thread knows that whoever writes a file into its
// spool folder has finished with it. The system's own writers (the
// listener, chaining, the capture backend) open their files through the
// platform's share modes and keep them open until the last byte is
// written; on Linux those share modes are file locks, and this open, which
// shares nothing, cannot take its lock while such a writer holds the file.
// So the probe fails with a sharing violation (32) until the writer closes
// it. Writers that know nothing of share modes are kept apart by the
// second guard, in the collection: a file whose last write is later than
// the moment the folder was listed is not taken in that pass.
platform::DWORD ProbeExclusive(const std::string& path)
{
    platform::FileHandle file;
    return file.Open(path, platform::GENERIC_READ | platform::GENERIC_WRITE, 0, platform::OPEN_EXISTING);
}

// "Cannot open file ..." in the words of the class library's file stream.
std::string OpenErrorText(const std::string& path, platform::DWORD error)
{
    return "Cannot open file \"" + path + "\". " + platform::ErrorText(error);
}

// What a file looked like before a dispatch step, to tell afterwards
// whether the step did anything with it.
struct cBEFORE {
    bool Exists = false;
    std::uint64_t Size = 0;
    std::uint64_t LastWrite = 0;
};

cBEFORE Look(const std::string& path)
{
    cBEFORE look;
    platform::FileInfo info;
    if (platform::GetFileAttributesEx(path, info) == platform::ERROR_SUCCESS && !info.IsFolder()) {
        look.Exists = true;
        look.Size = info.Size;
        look.LastWrite = platform::FileTimeToU64(info.LastWriteTime);
    }
    return look;
}

bool Unchanged(const cBEFORE& before, const std::string& path)
{
    const cBEFORE after = Look(path);
    return before.Exists && after.Exists && before.Size == after.Size && before.LastWrite == after.LastWrite;
}

} // namespace

bool TProcDirThread::Takeable(const std::string& path)
{
    const platform::DWORD error = ProbeExclusive(path);
    if (error != platform::ERROR_SUCCESS) {
        Log << CLR("TProcDirThread::ProcessTempDir") << "Error " << error << " trying to open " << path;
        LogOnce(path, cTOPIC::Open, Log.str());
        return false;
    }
    Forget(path, cTOPIC::Open);
    return true;
}

bool TProcDirThread::StillWaiting(const std::string& path, std::int32_t retry_seconds)
{
    const auto it = waiting_.find(path);
    if (it == waiting_.end())
        return false;
    const cBEFORE now = Look(path);
    const std::uint32_t waited = platform::GetTickCount() - it->second.Since;
    const std::uint64_t limit = retry_seconds > 0 ? static_cast<std::uint64_t>(retry_seconds) * 1000u : 0;
    if (now.Exists && now.Size == it->second.Size && now.LastWrite == it->second.LastWrite && waited < limit)
        return true;
    waiting_.erase(it);
    return false;
}

int TProcDirThread::ProcessTempDir()
{
    cPROFILER profiler("TProcDirThread::ProcessTempDir", 1000);

    // Form files: once a minute for each definition, by its own thread, so
    // that a change of any definition's form is seen within the minute. A
    // change ends the pass, and the time stays so that the next pass checks
    // again.
    const std::uint32_t now = platform::GetTickCount();
    if (static_cast<std::uint32_t>(now - LastXmlCheck) > 60000u) {
        if (!CheckXmlFiles())
            return 0;
        LastXmlCheck = now;
    }

    std::string folder;
    cSNAPSHOT snapshot;
    try {
        snapshot = Snapshot();
        folder = SpoolFolder(*snapshot.Settings, snapshot.Definition->Id);
        if (!platform::DirectoryExists(folder))
            return 0;
        folder += "/";
    } catch (const std::exception&) {
        return 0;
    }
    const cSETTINGS& settings = *snapshot.Settings;
    const cIFKEYMAP& definition = *snapshot.Definition;

    // The database copies whose hand-off was under way before the folder
    // was listed: one whose files are put in place meanwhile is gone, or
    // back for the next pass, by the time the pass would take it.
    const std::set<std::string> handing_off = HandOffsPending();
    std::set<std::string> collected;
    platform::TStringList process;
    process.SetSorted(true);
    process.SetDuplicates(platform::TStringList::dupAccept);

    try {
        const bool listed = GetTxFiles(folder, definition.FileTypesOther, collected);
        ForgetGone(folder);
        if (!listed || collected.empty())
            return 0;
    } catch (const std::exception& e) {
        LogLine(std::string("GetTxFiles() error: ") + e.what());
        return 0;
    }
    if (Terminated())
        return 0;

    // Printing stopped: the jobs wait in the folder, each told once, and
    // are taken when printing is switched on again. None is dropped.
    if (!settings.Printing) {
        for (const std::string& name : collected) {
            Log << CLR("TProcDirThread::ProcessTempDir") << "Printing is stopped, " << folder << name
                << " waits until it is switched on";
            LogOnce(folder + name, cTOPIC::Stopped, Log.str());
        }
        return 0;
    }
    for (const std::string& name : collected)
        Forget(folder + name, cTOPIC::Stopped);

    int count = 0;

    // Captured files. One that cannot be opened is reported once and passed
    // over; the files after it are still taken.
    for (const std::string& name : collected) {
        if (name[0] == '!')
            continue;
        if (Terminated())
            return count;
        const std::string path = folder + name;
        if (!Takeable(path))
            continue;
        if (StartsWithNoCase(ExtractFileExt(name), ".sc")) {
            RemoveEscapes(path, false);
        } else {
            LogLine(std::string(kLogBatchLead) + " for " + path);
            try {
                preprocForBatch(path, process);
            } catch (const std::exception& e) {
                LogLine(std::string("preprocForBatch() error: ") + e.what());
            }
        }
        ++count;
    }

    // Prepared files: the generic filter, then the process list.
    std::set<std::string> accepted;
    for (const std::string& name : collected) {
        if (name[0] != '!')
            continue;
        if (Terminated())
            return count;
        const std::string path = folder + name;
        if (StillWaiting(path, settings.FileRetryTime) || handing_off.count(path) || HandOffPending(path))
            continue;
        if (!Takeable(path))
            continue;
        if (!definition.GenericFilter.empty()) {
            std::string data;
            if (!ReadFileBytes(path, data, platform::FILE_SHARE_READ)) {
                Log << CLR("TProcDirThread::ProcessTempDir") << "Load from " << path
                    << " error: " << OpenErrorText(path, platform::GetLastError());
                LogLine(Log.str());
                continue;
            }
            if (!GenericFilterAccepts(data)) {
                RejectToTab(path);
                continue;
            }
        }
        Log << CLR("TProcDirThread::ProcessTempDir") << "Adding " << name << " in process list";
        LogLine(Log.str());
        process.Add(name);
        accepted.insert(name);
        ++count;
    }

    if (process.Count() > 0) {
        Log << CLR("TProcDirThread::ProcessTempDir") << "about to process " << process.Count() << " files";
        LogLine(Log.str());
    }

    // Dispatch by extension. An accepted file that its step leaves exactly
    // as it was (nothing could be done with it yet) does not count, and
    // waits: a pass that did nothing else is idle, and the file is met
    // again after FileRetryTime rather than on every pass.
    for (int i = 0; i < process.Count(); ++i) {
        if (Terminated())
            break;
        const std::string name = process[i];
        const std::string path = folder + name;
        const std::string ext = ExtractFileExt(name);
        const bool counted = accepted.count(name) != 0;
        const cBEFORE before = counted ? Look(path) : cBEFORE{};
        if (EndsWithNoCase(ext, ".txt") && ext.size() == 4) {
            try {
                ProcessFileT(path);
            } catch (const std::exception& e) {
                LogLine(std::string("ProcessFileT() error: ") + e.what());
            }
        } else if (StartsWithNoCase(ext, ".sc")) {
            try {
                ProcessFileT(path);
            } catch (const std::exception& e) {
                LogLine(std::string("ProcessFileT() error: ") + e.what());
            }
        } else if (ext.size() == 4 && StartsWithNoCase(ext, ".txx")) {
            try {
                ProcessFileTXX(path);
            } catch (const std::exception& e) {
                LogLine(std::string("ProcessFileTXX() error: ") + e.what());
            }
        } else if (StartsWithNoCase(ext, ".tx")) {
            try {
                ProcessFile_1_2(path, NumberAfter(ext, 3));
            } catch (const std::exception& e) {
                LogLine(std::string("ProcessFile_1_2(txN) error: ") + e.what());
            }
        }
        // A database copy given to the hand-off queue is dealt with, though
        // it stays until its files are in place.
        if (counted && !HandOffPending(path) && Unchanged(before, path)) {
            --count;
            waiting_[path] = {before.Size, before.LastWrite, platform::GetTickCount()};
        }
    }
    return count;
}
