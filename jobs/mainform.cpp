#include "jobs/mainform.h"

#include "jobs/movefilethread.h"
#include "jobs/schedulerthread.h"
#include "jobs/uqueriesthread.h"
#include "platform/base/text.h"
#include "platform/base/time.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "platform/fs/privatefile.h"
#include "platform/proc/envblock.h"
#include "platform/proc/progname.h"
#include "platform/proc/stopsignal.h"
#include "platform/proc/threadprio.h"
#include "support/environ/environ.h"
#include "support/environ/logstream.h"
#include "support/environ/profiler.h"
#include "support/environ/sysprobe.h"
#include "support/text/pathnames.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <thread>

const char kOrvikcpyExe[] = "Orvikcpy.Exe";

namespace {

enum : platform::UINT_PTR { kTimerPurgeLogs = 1, kTimerMSlot = 2 };

// The program's settings object, from the main window's creation to the
// end of the program (it outlives the window: the log goes on to the end).
std::unique_ptr<cENVIRON> program_environ;

// Names whose values say nothing secret; the environment record masks the
// values of all others (keys, passwords and tokens live in environments).
bool ValueMayBeRecorded(const std::string& name)
{
    static const char* const names[] = {
        "PATH", "HOME", "USER", "LOGNAME", "SHELL", "LANG", "LANGUAGE", "TZ", "TMPDIR", "TEMP", "TMP", "PWD",
        "HOSTNAME", "TERM", "ORVIK_ROOT", "TESKLOGD", "TAXEXEWAIT", "CUPS_SERVER", "INVOCATION_ID", "JOURNAL_STREAM",
        "XDG_RUNTIME_DIR", "SHLVL"};
    for (const char* n : names)
        if (name == n)
            return true;
    return name.rfind("LC_", 0) == 0;
}

// The priority of the mover: normal, lowered by the low byte of
// SendFilePriority (0 normal, 1 lower, 2 lowest, 3 and above idle).
int MoverPriority(std::int32_t setting)
{
    switch (setting & 0xFF) {
    case 0: return platform::THREAD_PRIORITY_NORMAL;
    case 1: return platform::THREAD_PRIORITY_BELOW_NORMAL;
    case 2: return platform::THREAD_PRIORITY_LOWEST;
    default: return platform::THREAD_PRIORITY_IDLE;
    }
}

// The local write time of a listed file as a date and time; false when it
// cannot be converted.
bool LocalWriteTime(const platform::FileInfo& entry, platform::TDateTime& written)
{
    platform::FILETIME local;
    platform::SYSTEMTIME st;
    return platform::FileTimeToLocalFileTime(entry.LastWriteTime, local) && platform::FileTimeToSystemTime(local, st) &&
           platform::SystemTimeToDateTime(st, written);
}

// Deletes every file of folder and its subfolders written at or before
// cut_off (links are neither followed nor deleted).
void DeleteOldFiles(const std::string& folder, platform::TDateTime cut_off)
{
    std::vector<platform::FileInfo> entries;
    if (platform::FindFiles(folder + "/*.*", entries) != platform::ERROR_SUCCESS)
        return;
    for (const platform::FileInfo& entry : entries) {
        if (entry.SymbolicLink)
            continue;
        const std::string path = folder + "/" + entry.Name;
        platform::TDateTime written = 0;
        if (entry.IsFolder())
            DeleteOldFiles(path, cut_off);
        else if (LocalWriteTime(entry, written) && written <= cut_off)
            platform::DeleteFile(path);
    }
}

} // namespace

TMainForm::TMainForm() = default;

TMainForm::~TMainForm()
{
    // The threads use the settings: they end before anything else goes.
    StopThreads();
    Destroy();
}

cENVIRON& TMainForm::Env() const
{
    return *TheEnviron;
}

bool TMainForm::FormCreate()
{
    program_environ = std::make_unique<cENVIRON>();
    TheEnviron = program_environ.get();
    cPROFILER profiler("TMainForm::FormCreate", 1000);
    Env().StartLogForwarder();

    if (!Handles.Initialize(Handle(), kOrvikcpyExe)) {
        Env().LogMessage("Failed to initialize handles");
        Terminate(1);
        return false;
    }
    Env().LogMessage(std::string(kOrvikcpyExe) + " " + Env().Version + " initialized as " + Env().UserName);
    RecordEnvironment();
    Env().UpdateServiceInfo(kOrvikcpyExe);

    // The first purge 20 seconds after the start, then once a day.
    SetTimer(kTimerPurgeLogs, 20000, [this] {
        SetTimer(kTimerPurgeLogs, 86400000u, [this] { PurgeOldFiles(Env()); });
        PurgeOldFiles(Env());
    });
    SetTimer(kTimerMSlot, 3000, [this] {
        const platform::DWORD rc = CheckWorkingMemory();
        if (rc != 0)
            Env().LogMessage("CheckWorkingMemory() error " + std::to_string(rc));
    });
    return true;
}

void TMainForm::RecordEnvironment()
{
    std::string text;
    for (const std::string& entry : platform::GetEnvironmentStrings()) {
        const std::size_t eq = entry.find('=');
        const std::string name = entry.substr(0, eq);
        text += (eq == std::string::npos || ValueMayBeRecorded(name)) ? entry : name + "=********";
        text += "\r\n";
    }
    const std::string file = Env().DataDir + "/orvikcpy.env.txt";
    const platform::DWORD err = platform::WritePrivateFile(file, text);
    if (err != platform::ERROR_SUCCESS) {
        std::ostringstream line;
        line << CLR("TMainForm::RecordEnvironment") << "error: " << platform::ErrorText(err);
        Env().LogMessage(line);
    }
}

void TMainForm::StartThreads()
{
    const std::shared_ptr<const cSETTINGS> settings = Env().Settings();
    mover_ = std::make_unique<TMoveFileThread>(Env());
    platform::SetThreadPriority(mover_->ThreadID(), MoverPriority(settings->SendFilePriority));
    mover_->Resume();
    for (const cSCHEDULE& entry : settings->Schedules) {
        schedulers_.push_back(std::make_unique<TSchedulerThread>(entry, Env()));
        schedulers_.back()->Resume();
    }
}

void TMainForm::StopThreads()
{
    if (mover_) {
        // The old mover is waited for, so that a new one never works on the
        // same queue file beside it.
        mover_->Terminate();
        Env().LogMessage("Asked cp2file thread to stop");
        mover_->WaitFor();
        mover_.reset();
        Env().LogMessage("Terminated cp2file thread");
    }
    for (std::size_t i = 0; i < schedulers_.size(); ++i) {
        schedulers_[i]->Terminate();
        Env().LogMessage("Asked vscht[" + std::to_string(i) + "] thread to stop");
    }
    for (std::size_t i = 0; i < schedulers_.size(); ++i) {
        schedulers_[i]->WaitFor();
        schedulers_[i].reset();
        Env().LogMessage("Terminated vscht[" + std::to_string(i) + "] thread");
    }
    schedulers_.clear();
}

void TMainForm::ReloadSettings()
{
    StopThreads();
    Env().RegReadSettings();
    StartThreads();
}

void PurgeOldFiles(cENVIRON& env)
{
    const std::shared_ptr<const cSETTINGS> settings = env.Settings();
    const platform::TDateTime today = std::floor(platform::Now());
    if (settings->keep_logs_for > 0)
        env.ClearOldLogs(nullptr, ".log", today - settings->keep_logs_for);
    const std::string pskeep = IncludeTrailingPathDelimiter(platform::WideTo1253(settings->TempAscii)) + "pskeep";
    DeleteOldFiles(pskeep, today - settings->keep_ps_for);
}

void TMainForm::OnMessage(platform::MSG& msg, bool& handled)
{
    if (msg.message == WM_RELOAD_SETTINGS) {
        handled = true;
        ReloadSettings();
    }
}

void TMainForm::OnIdle(bool& done)
{
    done = true;
    if (started_ || !TheEnviron)
        return;
    started_ = true;
    StartThreads();
}

void TMainForm::OnClose()
{
    Env().LogMessage("About to close...");
    StopThreads();
}

void TMainForm::OnDestroy()
{
    RemoveProp(kOrvikcpyExe);
    if (TheEnviron)
        Env().LogMessage(std::string(kOrvikcpyExe) + " quit!");
}

int RunOrvikcpy()
{
    // A fatal run-time error ends the hidden program at once: nobody could
    // answer a dialog.
    std::set_terminate([] { std::_Exit(1); });
    platform::SetProgramFileName(kOrvikcpyExe);
    const platform::TStopSignals stop_signals;

    int rc;
    {
        TMainForm form;
        std::atomic<bool> closing{false};
        const platform::HWND window = form.Handle();
        std::thread watcher([&] {
            stop_signals.Wait();
            if (!closing.load())
                platform::PostMessage(window, platform::WM_CLOSE, 0, 0);
        });
        rc = form.FormCreate() ? form.Run() : 1;
        closing.store(true);
        stop_signals.Raise();
        watcher.join();
    }
    // Users' queries still running use the settings and the log: they end
    // first. One that does not end in time (a long query) is not waited for
    // beyond it; the program ends at once instead of pulling the settings
    // from under it.
    if (!StopUserQueries(30000)) {
        if (TheEnviron)
            TheEnviron->LogMessage("User queries still running; ending without them");
        std::_Exit(rc);
    }
    TheEnviron = nullptr;
    program_environ.reset();
    return rc;
}
