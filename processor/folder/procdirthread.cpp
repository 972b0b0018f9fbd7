/*
 * Runs the life of a folder thread and holds the bookkeeping its stages share. The constructor
 * loads the forms on the creating thread; Execute then repeats RunPass until asked to end, drains
 * the hand-off queue and clears the form data. Snapshot supplies settings and definition together,
 * so an operation works on one consistent state. The remembered log lines and waiting files are
 * pruned against the last folder listing, so ForgetGone has to follow a fresh one.
 */
#include "processor/folder/procdirthread.h"

#include "platform/base/text.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "platform/ipc/window.h"
#include "support/environ/logstream.h"
#include "support/environ/profiler.h"

#include <stdexcept>

TProcDirThread::TProcDirThread(int index) : LastXmlCheck(platform::GetTickCount()), index_(index)
{
    // Snapshot throws for an index without a definition, and the exception leaves the constructor,
    // so no thread object comes into being.
    InitializeThreadXml();
}

TProcDirThread::~TProcDirThread()
{
    // The order matters: the request ends the loop in Execute, the wait keeps the members alive
    // until that loop has left them, and only then is the queue drained.
    Terminate();
    WaitFor();
    DrainHandOffs();
}

TProcDirThread::cSNAPSHOT TProcDirThread::Snapshot() const
{
    cSNAPSHOT snapshot;
    snapshot.Settings = TheEnviron->Settings();
    // With three definitions, 0 to 2 pass and 3 throws; the sign is tested before the cast to an
    // unsigned type.
    if (index_ < 0 || static_cast<std::size_t>(index_) >= snapshot.Settings->Maps.size())
        throw std::out_of_range("no document definition at index " + std::to_string(index_));
    // This points into the settings object, so it is valid only while the snapshot's shared
    // pointer, or another, keeps that object alive.
    snapshot.Definition = &snapshot.Settings->Maps[static_cast<std::size_t>(index_)];
    return snapshot;
}

std::string TProcDirThread::SpoolFolder(const cSETTINGS& settings, std::int32_t number)
{
    return platform::WideTo1253(settings.TempAscii) + "/" + std::to_string(number);
}

void TProcDirThread::LogLine(const std::string& line) const
{
    TheEnviron->LogMessage(line);
}

platform::DWORD TProcDirThread::DeleteLogged(const std::string& path)
{
    // Built without the thread's log stream: the hand-off queue's thread
    // deletes too.
    const platform::DWORD error = platform::DeleteFile(path);
    if (error != platform::ERROR_SUCCESS)
        LogLine("Error " + std::to_string(error) + ", while deleting " + path);
    return error;
}

void TProcDirThread::LogOnce(const std::string& path, cTOPIC topic, const std::string& line)
{
    // emplace leaves an existing entry alone. Error 32 on two passes is logged once; if error 5
    // follows, the text differs and is logged too.
    auto [it, fresh] = said_.emplace(std::make_pair(path, topic), line);
    if (!fresh && it->second == line)
        return;
    it->second = line;
    LogLine(line);
}

void TProcDirThread::Forget(const std::string& path, cTOPIC topic)
{
    said_.erase(std::make_pair(path, topic));
}

void TProcDirThread::ForgetGone(const std::string& folder)
{
    // The folder must end in "/": with "/spool/7/", the path "/spool/7/a.txt" is looked up as
    // "a.txt". A path under another folder counts as gone.
    auto listed = [&](const std::string& path) {
        return path.compare(0, folder.size(), folder) == 0 && listed_.count(path.substr(folder.size())) != 0;
    };
    for (auto it = said_.begin(); it != said_.end();)
        it = listed(it->first.first) ? std::next(it) : said_.erase(it);
    for (auto it = waiting_.begin(); it != waiting_.end();)
        it = listed(it->first) ? std::next(it) : waiting_.erase(it);
}

// --- Forms ------------------------------------------------------------------------

void TProcDirThread::InitializeThreadXml()
{
    cPROFILER profiler("TProcDirThread::InitializeThreadXml", 1000);
    const cSNAPSHOT snapshot = Snapshot();
    const std::vector<cPRACTION>& actions = snapshot.Definition->Actions;
    for (std::size_t p = 0; p < actions.size(); ++p) {
        const cPRACTION& action = actions[p];
        // Forms belong to the actions printed here: a local printer or one
        // of the special destinations ("\\RDBMS" ...).
        const bool printed_here = action.ServerIp.empty() || action.ServerIp.rfind("\\\\", 0) == 0;
        if (!printed_here || action.XmlFile.empty())
            continue;
        cXMLINFO info;
        info.FormFile = action.XmlFile;
        info.Loaded = info.PageData.LoadXml(action.XmlFile);
        info.FormTime = GetXmlFileTime(action.XmlFile);
        // Keys start at 1, so the action at index 0 is form 1. A form that failed to load is
        // stored too, which keeps its file under watch.
        Forms[static_cast<std::int32_t>(p + 1)] = std::move(info);
    }
}

platform::FILETIME TProcDirThread::GetXmlFileTime(const std::string& file)
{
    cPROFILER profiler("TProcDirThread::GetXmlFileTime", 1000);
    if (file.empty())
        return {};
    platform::FileInfo info;
    const platform::DWORD error = platform::GetFileAttributesEx(file, info);
    if (error != platform::ERROR_SUCCESS) {
        Log << CLR(nullptr) << "GetFileAttributesEx(" << file << ") error " << error;
        TheEnviron->LogMessage(Log);
        return {};
    }
    return info.LastWriteTime;
}

bool TProcDirThread::CheckXmlFiles()
{
    try {
        for (auto& [action, form] : Forms) {
            const platform::FILETIME now = GetXmlFileTime(form.FormFile);
            // An unreadable file gives time zero, so a form that vanishes asks for no reload,
            // while one that was unreadable at loading does once it can be read.
            if (platform::FileTimeToU64(now) > platform::FileTimeToU64(form.FormTime)) {
                LogLine("Need call XmlFileReload()");
                platform::PostMessage(platform::App().MainWindow, WM_XMLFILE_RELOAD,
                                      static_cast<platform::WPARAM>(index_), 0);
                // The caller then leaves its check time unchanged, so the next pass checks, and if
                // need be posts, again.
                return false;
            }
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// --- The thread body ------------------------------------------------------------------

void TProcDirThread::Execute()
{
    try {
        const cSNAPSHOT snapshot = Snapshot();
        LogLine("Starting TProcDirThread for " + SpoolFolder(*snapshot.Settings, snapshot.Definition->Id));
    } catch (const std::exception& e) {
        LogLine(std::string("TProcDirThread::Execute error: ") + e.what());
    }
    while (!Terminated()) {
        int count = 0;
        bool failed = false;
        // Whatever a pass meets, the definition stays served: the error is
        // logged and the next pass comes after the idle pause, so that an
        // error that repeats does not spin.
        try {
            count = RunPass();
        } catch (const std::exception& e) {
            failed = true;
            LogLine(std::string("TProcDirThread::Execute error: ") + e.what());
        } catch (...) {
            failed = true;
            LogLine("TProcDirThread::Execute error: unknown exception");
        }
        // A pass that handled something is followed by the next at once, so a backlog is worked
        // off without pauses.
        if ((count == 0 || failed) && !Terminated())
            platform::Sleep(IdleSleepMs);
    }
    // The next thread for this definition meets the spool folder as this
    // one left it: with every hand-off in place.
    DrainHandOffs();
    for (auto& [action, form] : Forms)
        form.PageData.Clear();
}
