// The output mover's loop and its pass over the output queue.
#include "jobs/movefilethread.h"

#include "jobs/saydesc.h"
#include "platform/base/stringlist.h"
#include "platform/base/text.h"
#include "platform/base/time.h"
#include "platform/fs/file.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "platform/fs/pathcheck.h"
#include "platform/fs/tempfile.h"
#include "support/decode/gzipfile.h"
#include "support/documents/outqueue.h"
#include "support/environ/environ.h"
#include "support/environ/fileage.h"
#include "support/environ/logstream.h"
#include "support/environ/profiler.h"
#include "support/text/pathnames.h"
#include "support/text/strutil.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace {

const char kBinLabel[] = "TMoveFileThread::ProcessForBin";

// Writes a description under a temporary name beside it and moves it into
// place, so that nobody reads half of it. 0 or the Windows error.
platform::DWORD SaveDescription(const platform::TStringList& lines, const std::string& path)
{
    const std::string temp = path + ".tmp";
    if (!lines.SaveToFile(temp)) {
        const platform::DWORD err = platform::GetLastError();
        platform::DeleteFile(temp);
        return err ? err : platform::ERROR_WRITE_FAULT;
    }
    const platform::DWORD err =
        platform::MoveFileEx(temp, path, platform::MOVEFILE_REPLACE_EXISTING | platform::MOVEFILE_WRITE_THROUGH);
    if (err)
        platform::DeleteFile(temp);
    return err;
}

} // namespace

TMoveFileThread::TMoveFileThread(cENVIRON& env) : env_(env)
{
    verbose_ = (env_.Settings()->DebugFlags & 1) != 0;
}

TMoveFileThread::~TMoveFileThread()
{
    // Execute uses the members: it must be over before they go.
    Terminate();
    WaitFor();
}

void TMoveFileThread::Log(const std::string& text)
{
    env_.LogMessage(text);
}

void TMoveFileThread::Log(const char* label, const std::string& text)
{
    log_ << CLR(label) << text;
    env_.LogMessage(log_);
}

void TMoveFileThread::LogRefusal(const std::string& key, const std::string& text)
{
    const std::uint32_t now = platform::GetTickCount();
    auto it = refusals_.find(key);
    if (it != refusals_.end() && now - it->second <= kMissingFolderMs)
        return;
    refusals_[key] = now;
    Log(text);
}

void TMoveFileThread::Execute()
{
    cPROFILER profiler("TMoveFileThread::Execute", 1000);
    while (!Terminated()) {
        int done = 0;
        try {
            if (verbose_)
                Log("TMoveFileThread running");
            done = ProcessForBin();
            done += ProcessForMov();
        } catch (const std::exception& e) {
            // One bad file must not end the delivery of all the others.
            Log("TMoveFileThread::Execute", std::string("error: ") + e.what());
            done = 0;
        }
        if (done > 0)
            continue;
        for (int step = 0; !Terminated() && step < env_.Settings()->MvFilesInterval * 10; ++step)
            platform::Sleep(100);
    }
}

int TMoveFileThread::ProcessForBin()
{
    cPROFILER profiler(kBinLabel, 1000);
    const std::shared_ptr<const cSETTINGS> settings = env_.Settings();
    roots_ = cDELIVERYROOTS::FromSettings(*settings, env_.DataDir);
    const std::string queue = IncludeTrailingPathDelimiter(platform::WideTo1253(settings->TempAscii)) + "outdir";
    const std::uint32_t now = platform::GetTickCount();
    int delivered_count = 0;

    // Missing folders are looked at again once their time is up.
    for (auto it = NonExistent.begin(); it != NonExistent.end();) {
        if (now - it->second > kMissingFolderMs)
            it = NonExistent.erase(it);
        else
            ++it;
    }

    std::vector<platform::FileInfo> entries;
    const platform::DWORD listed = platform::FindFiles(queue + "/*.*", entries);
    if (listed != platform::ERROR_SUCCESS) {
        if (listed != platform::ERROR_FILE_NOT_FOUND && listed != platform::ERROR_PATH_NOT_FOUND)
            Log(kBinLabel, "FindFirstFile() error " + std::to_string(listed));
        return 0;
    }

    for (const platform::FileInfo& entry : entries) {
        if (Terminated())
            break;
        if (entry.IsFolder())
            continue;
        const std::string& name = entry.Name;
        const std::string path = queue + "/" + name;
        if (entry.SymbolicLink) {
            // The processor writes plain files; a link would deliver whatever
            // it points to.
            LogRefusal(path, "ProcessForBin() not a file of the queue (a symbolic link): " + name);
            continue;
        }
        if (entry.Size == 0) {
            if (verbose_)
                Log("ProcessForBin() zero size: " + name);
            continue;
        }
        if (EndsWithText(".say", name))
            continue;
        if (!IsQueuedName(name)) {
            if (verbose_)
                Log("ProcessForBin() not of accepted type: " + name);
            continue;
        }
        const bool is_gz = EndsWithText(".bin.gz", name);
        const bool is_bin = is_gz || EndsWithText(".bin", name);
        const bool is_pdf = EndsWithText(".pdf", name);
        if (is_bin && !env_.IsFileRested(entry.LastWriteTime)) {
            if (verbose_)
                Log("ProcessForBin() not old enough: " + name);
            continue;
        }
        {
            platform::FileHandle probe;
            const platform::DWORD err =
                probe.Open(path, platform::GENERIC_READ, 0, platform::OPEN_EXISTING);
            if (err != platform::ERROR_SUCCESS) {
                if (verbose_)
                    Log("ProcessForBin()/CreateFile(open lock) error " + std::to_string(err));
                continue;
            }
        }

        const std::string say = QueueDescriptionOf(path);
        if (!platform::FileExists(say)) {
            // The processor writes the description first; one that is still
            // missing may be on its way. Only a file left without one for a
            // long time is an orphan.
            if (!IsFileOldEnough(entry.LastWriteTime, kDescriptionWaitSeconds)) {
                if (verbose_)
                    Log("ProcessForBin() no description yet: " + name);
                continue;
            }
            Log("Could not read " + path + " (will delete). Reason: SAY does not exist!");
            platform::DeleteFile(path);
            Forget(path);
            continue;
        }
        platform::TStringList lines;
        if (!lines.LoadFromFile(say)) {
            // A description that is there but cannot be read now (its rights,
            // a lock) is no reason to lose the output: it is tried again.
            const platform::DWORD err = platform::GetLastError();
            LogFailure(path, "say", "Could not read " + path + " (will retry). Reason: " + platform::ErrorText(err));
            continue;
        }

        std::vector<std::string> destinations = SayDestinations(lines);
        const std::size_t n = destinations.size();
        std::vector<bool> served(n, false);
        std::size_t pdf_count = 0;
        for (std::size_t k = 0; k < n; ++k) {
            std::string destination = destinations[k];
            if (is_pdf)
                destination = ChangeFileExt(destination, ".pdf");
            else if (is_bin && EndsWithText(".psa", destination)) {
                delivered_count += MakePdf(path);
                ++pdf_count;
                continue;
            }
            // A gzip copy goes where its plain file would, as a gzip file.
            if (is_gz)
                destination += ".gz";
            const std::string folder = ExtractFileDir(destination);
            if (NonExistent.count(folder))
                continue;
            if (Deliver(path, say, destination, now))
                served[k] = true, ++delivered_count;
        }

        const std::string pdf_path = QueuePdfOf(path);
        if (pdf_count >= 1 && pdf_count == n && platform::FileExists(pdf_path))
            platform::DeleteFile(path);

        std::vector<std::string> remaining;
        for (std::size_t k = 0; k < n; ++k)
            if (!served[k])
                remaining.push_back(destinations[k]);
        if (remaining.empty()) {
            platform::DeleteFile(say);
            platform::DeleteFile(path);
            Forget(path);
        } else if (remaining.size() != n) {
            const platform::DWORD err = SaveDescription(SayLines(remaining), say);
            if (err != platform::ERROR_SUCCESS)
                Log("Failed to rewrite " + say + ", error: " + platform::ErrorText(err));
        }
    }
    // Files gone from the queue by other hands take their logged failures
    // with them.
    for (auto it = failures_.begin(); it != failures_.end();) {
        const std::string name = it->first.substr(queue.size() + 1);
        const bool listed = std::any_of(entries.begin(), entries.end(),
                                        [&](const platform::FileInfo& e) { return e.Name == name; });
        it = listed ? std::next(it) : failures_.erase(it);
    }
    return delivered_count;
}

bool TMoveFileThread::Deliver(const std::string& path, const std::string& say, const std::string& destination,
                              std::uint32_t now)
{
    // The folder is checked and written in one resolution: it is opened
    // beneath its allowed folder without following a link, and the copy is
    // made in that open folder, so that nothing swapped in between is
    // followed.
    const std::string folder = ExtractFileDir(destination);
    const std::string name = ExtractFileName(destination);
    platform::FolderHandle dir;
    platform::DWORD err = folder.empty() ? platform::ERROR_PATH_NOT_FOUND : roots_.OpenFolder(folder, false, dir);
    if (err == platform::ERROR_SUCCESS && !platform::IsPlainEntryName(name))
        err = platform::ERROR_ACCESS_DENIED;
    if (err == platform::ERROR_PATH_NOT_FOUND) {
        NonExistent[folder] = now;
        if (verbose_)
            Log("Add to NonExistent: " + folder);
        return false;
    }
    if (err == platform::ERROR_ACCESS_DENIED || err == platform::ERROR_CANT_RESOLVE_FILENAME) {
        // Who wrote the description tells an operator where a hostile
        // destination came from.
        std::string owner = "?";
        platform::GetFileOwnerName(say, owner);
        LogRefusal(path + "|" + destination, "Refused destination " + destination + " of " + path +
                                                 " described by " + owner + ": " + cDELIVERYROOTS::Reason(err));
        return false;
    }
    if (err == platform::ERROR_SUCCESS)
        err = platform::CopyFile(path, dir, name, false);
    if (err == platform::ERROR_CANT_RESOLVE_FILENAME) {
        std::string owner = "?";
        platform::GetFileOwnerName(say, owner);
        LogRefusal(path + "|" + destination, "Refused destination " + destination + " of " + path +
                                                 " described by " + owner + ": " + cDELIVERYROOTS::Reason(err));
        return false;
    }
    if (err != platform::ERROR_SUCCESS) {
        LogFailure(path, destination + "|" + std::to_string(err),
                   "Could not deliver " + path + " to " + destination + ": " + platform::ErrorText(err));
        return false;
    }
    // Each copy is told, so that where a file went (and when) can be read
    // back from the log.
    Log(kBinLabel, "Delivered " + path + " to " + destination);
    return true;
}

void TMoveFileThread::LogFailure(const std::string& path, const std::string& cause, const std::string& text)
{
    if (failures_[path].insert(cause).second)
        Log(text);
}

void TMoveFileThread::Forget(const std::string& path)
{
    failures_.erase(path);
}

int TMoveFileThread::MakePdf(const std::string& queue_file)
{
    const std::string pdf_path = QueuePdfOf(queue_file);
    // A gzip copy is unpacked beside it, under a name that the queue does
    // not take, and made into PDF as its plain file would be.
    platform::TTempFile unpacked;
    std::string source = queue_file;
    if (EndsWithText(".bin.gz", queue_file)) {
        if (platform::FileExists(pdf_path))
            return 0;
        unpacked.Name = ChangeFileExt(pdf_path, ".ps_");
        if (!GunzipFile(platform::WideFrom1253(queue_file), platform::WideFrom1253(unpacked.Name))) {
            Log(kBinLabel, "Failed to unpack " + queue_file);
            return 0;
        }
        source = unpacked.Name;
    }
    bool is_pdf = false;
    {
        platform::FileHandle file;
        const platform::DWORD err = file.Open(source, platform::GENERIC_READ | platform::GENERIC_WRITE, 0,
                                              platform::OPEN_EXISTING);
        if (err != platform::ERROR_SUCCESS) {
            Log(kBinLabel, "Failed to open " + source + ", error " + std::to_string(err));
        } else {
            char head[4];
            std::size_t got = 0;
            is_pdf = file.Read(head, sizeof head, &got) == platform::ERROR_SUCCESS && got == 4 &&
                     std::string(head, 4) == "%PDF";
        }
    }
    if (platform::FileExists(pdf_path))
        return 0;
    if (is_pdf) {
        // Copied under another name first: the next pass must not take a
        // half-written PDF for a queue file.
        const std::string temp = ChangeFileExt(pdf_path, ".pd_");
        platform::DWORD err = platform::CopyFile(source, temp, false);
        if (err == platform::ERROR_SUCCESS)
            err = platform::MoveFileEx(temp, pdf_path, platform::MOVEFILE_REPLACE_EXISTING);
        if (err != platform::ERROR_SUCCESS) {
            platform::DeleteFile(temp);
            Log(kBinLabel, "Failed to copy " + queue_file + " as PDF, error " + std::to_string(err));
            return 0;
        }
        return 1;
    }
    if (env_.convert_ps2pdf(source, pdf_path))
        return 1;
    Log("Could not convert " + queue_file);
    return 0;
}
