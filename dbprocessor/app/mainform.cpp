/*
 * Builds the settings object, then the filer, the scan cycle and the imports on top of it, and
 * drives the cycle from a timer of the window. The first tick also starts the worker threads.
 * Messages are handled during a cycle too, so cycle_running_ keeps ticks from nesting and a close
 * request that arrives then is put off until the cycle returns. StopFlag, once set, turns later
 * ticks away, and closing joins the threads before the connections are closed.
 */
#include "dbprocessor/app/mainform.h"

#include "dbprocessor/app/propcheckthread.h"
#include "dbprocessor/imports/imports.h"
#include "dbprocessor/mail/sendemailthread.h"
#include "dbprocessor/signatures/addsignaturethread.h"
#include "dbprocessor/update/updatedocthread.h"
#include "platform/base/text.h"
#include "platform/base/time.h"
#include "platform/proc/progname.h"
#include "platform/proc/stopsignal.h"
#include "support/database/cachereload.h"
#include "support/environ/logstream.h"
#include "support/environ/sysprobe.h"

#include <cmath>
#include <exception>
#include <sstream>
#include <thread>

const char* const DbProcessorName = "Orvikdb.Exe";

namespace {

enum : platform::UINT_PTR { kTimer1 = 1, kTimerMSlot = 2 };

// MySQL: no such table; MS SQL Server: invalid object name.
bool IsMissingTable(const std::exception& e)
{
    // The pointer cast gives null for any other exception type, so such an error does not count as
    // a missing table.
    const auto* db = dynamic_cast<const platform::EDatabaseError*>(&e);
    return db && (db->NativeError() == 1146 || db->NativeError() == 208 || db->SqlState() == "42S02");
}

} // namespace

TMainForm::TMainForm(std::unique_ptr<cENVIRON>& environ) : environ_(environ) {}

TMainForm::~TMainForm()
{
    // OnDestroy uses the members: it runs before they go.
    Destroy();
}

bool TMainForm::FormCreate()
{
    environ_ = std::make_unique<cENVIRON>();
    // A plain pointer to the object that environ_ owns; RunDbProcessor clears it before the object
    // goes.
    TheEnviron = environ_.get();
    cENVIRON& env = *environ_;
    env.StartLogForwarder();

    // Returning here leaves both timers unset, so Timer1Timer does not run while cycle_ is still
    // null.
    if (!Handles.Initialize(Handle(), DbProcessorName)) {
        env.LogMessage("Failed to initialize handles");
        Terminate(1);
        return false;
    }

    filer_ = std::make_unique<cDOCFILER>(env, Connections, SrcCache);
    // The callback handles window messages in the middle of a pass, so ticks and WM_CLOSE can
    // arrive while doOnTimer1 is still on the stack.
    cycle_ = std::make_unique<cSCANCYCLE>(env, *filer_, StopFlag, [this] { ProcessMessages(); });
    imports_ = std::make_unique<cDBIMPORTS>(env, Connections);
    cycle_->Imports = imports_.get();
    const std::shared_ptr<const cSETTINGS> s = env.Settings();
    cycle_->RetryIntervalMs = static_cast<std::uint32_t>(s->DbRetryTimeout) * 1000u;

    env.LogMessage(std::string(DbProcessorName) + " " + env.Version + " initialized as " + env.UserName);
    env.LogMessage(std::string(DbProcessorName) + " temp ascii: " + platform::WideTo1253(s->TempAscii));
    env.UpdateServiceInfo(DbProcessorName);

    // The checks come before the timers are set, so the first cycle waits until they have
    // returned.
    for (const auto& [number, source] : s->AdoMap) {
        (void)number;
        if (!source.AdoCoStr.empty() && !source.AdoCoStrCache.empty() && source.CacheDays > 0)
            CheckCache(source.AdoCoStr, source.AdoCoStrCache, source.CacheDays);
    }

    SetTimer(kTimer1, 1000, [this] { Timer1Timer(); });
    SetTimer(kTimerMSlot, 3000, [this] { TimerMSlotTimer(); });
    return true;
}

void TMainForm::CheckCache(const std::string& main_connection, const std::string& cache_connection, int days)
{
    cENVIRON& env = *environ_;
    platform::TADOConnection connection;
    connection.LoginPrompt = false;
    try {
        connection.SetConnectionString(cache_connection);
        connection.Open();
    } catch (const std::exception& e) {
        env.LogMessage(std::string("Cache connection error: ") + e.what());
        return;
    }
    // Zero lies before any current date, so an empty cache or a missing table leads to the reload.
    platform::TDateTime newest = 0;
    try {
        platform::TADOQuery query(&connection);
        query.SetSQL("SELECT CREDAYTIME FROM orvik_main WHERE STATIONID = :STATION1 AND SEQNO = (SELECT MAX(SEQNO) "
                     "FROM orvik_main WHERE STATIONID = :STATION2)");
        const std::int32_t station = env.Settings()->StationId;
        query.Parameters().ParamByName("STATION1").SetInteger(station);
        query.Parameters().ParamByName("STATION2").SetInteger(station);
        query.Open();
        if (!query.Eof())
            newest = query.Fields(0).AsDateTime();
    } catch (const std::exception& e) {
        // A new cache database has no tables yet: the reload makes them.
        if (!IsMissingTable(e)) {
            env.LogMessage(std::string("Cache query error: ") + e.what());
            return;
        }
    }
    // The whole part of the value is the day: 45000.9 against a present 45001.1 compares 45000
    // with 45001 and reloads, though only about five hours have passed.
    if (std::floor(newest) >= std::floor(platform::Now()))
        return;
    connection.Close();
    ReloadCache(main_connection, cache_connection, days);
}

platform::TADOConnection* TMainForm::PrepareDBMS(std::int32_t number, cPDFINDEX& record, int& status)
{
    // The leading "::" is needed: the member of the same name hides the free function, and the
    // call would not compile.
    return ::PrepareDBMS(*environ_, Connections, number, record, status);
}

void TMainForm::StartWorkerThreads()
{
    // Set before the threads are made: if one of the steps below throws, the next tick does not
    // start a second set over the running ones.
    threads_started_ = true;
    threads_[0] = std::make_unique<PropCheckThread>();
    threads_[0]->Resume();
    threads_[1] = std::make_unique<TUpdateDocThread>();
    threads_[1]->Resume();
    threads_[2] = NewSendEmailThread(*environ_);
    if (threads_[2])
        threads_[2]->Resume();
    threads_[3] = NewAddSignatureThread(*environ_, SrcCache);
    if (threads_[3])
        threads_[3]->Resume();
}

void TMainForm::StopWorkerThreads()
{
    static const char* const waiting[] = {"Waiting for CheckThread...", "Waiting for UpdDocThread...",
                                          "Waiting for SendMailThread...", "Waiting for AddSignatureThread..."};
    // All threads are asked to stop before the first wait, so they wind down side by side and the
    // waits do not add up.
    for (auto& thread : threads_) {
        if (thread)
            thread->Terminate();
    }
    for (std::size_t i = 0; i < threads_.size(); ++i) {
        if (!threads_[i])
            continue;
        environ_->LogMessage(waiting[i]);
        threads_[i]->WaitFor();
        // The emptied slot makes a second call pass over this thread.
        threads_[i].reset();
    }
    environ_->LogMessage("All threads stopped");
}

void TMainForm::Timer1Timer()
{
    // Once the window closes no thread starts again and no cycle runs.
    if (StopFlag)
        return;
    if (!threads_started_)
        StartWorkerThreads();
    if (cycle_running_)
        return;
    cycle_running_ = true;
    try {
        // An exception ends only this cycle: it is logged, the flag below is cleared and the next
        // tick tries again.
        cycle_->doOnTimer1();
    } catch (const std::exception& e) {
        std::ostringstream line;
        line << CLR("TMainForm::Timer1Timer") << e.what();
        environ_->LogMessage(line);
    }
    cycle_running_ = false;
    // Repeats the close that OnMessage held back, now that no cycle is on the stack.
    if (close_pending_) {
        close_pending_ = false;
        Close();
    }
}

void TMainForm::TimerMSlotTimer()
{
    if (const platform::DWORD rc = CheckWorkingMemory()) {
        std::ostringstream line;
        line << "CheckWorkingMemory() error " << rc;
        environ_->LogMessage(line);
    }
}

void TMainForm::OnMessage(platform::MSG& msg, bool& handled)
{
    if (msg.message == platform::WM_CLOSE) {
        StopFlag = true;
        // Inside a cycle (a pass handles messages between files) the pass
        // ends after its current file; the window closes after the cycle.
        if (cycle_running_) {
            close_pending_ = true;
            handled = true;
        }
        return;
    }
    if (msg.message == WM_RELOAD_SETTINGS) {
        environ_->RegReadSettings();
        environ_->RegReadAdo();
        // The interval is a copied value in milliseconds, so it has to be set again after a
        // reload; 30 in the settings becomes 30000.
        if (cycle_)
            cycle_->RetryIntervalMs = static_cast<std::uint32_t>(environ_->Settings()->DbRetryTimeout) * 1000u;
        handled = true;
    }
}

void TMainForm::OnClose()
{
    StopFlag = true;
    KillTimer(kTimer1);
    StopWorkerThreads();
}

void TMainForm::OnDestroy()
{
    Connections.CloseAll();
    RemoveProp(DbProcessorName);
    if (environ_)
        environ_->LogMessage(std::string(DbProcessorName) + " quit!");
}

int RunDbProcessor()
{
    platform::SetProgramFileName(DbProcessorName);
    platform::TStopSignals signals;
    // The program-wide holder: the settings object outlives the window.
    std::unique_ptr<cENVIRON> environ;
    int rc = 0;
    {
        // The inner block destroys the window before environ is reset, since OnDestroy still logs
        // through it.
        TMainForm form(environ);
        const platform::HWND window = form.Handle();
        std::atomic<bool> ended{false};
        // This thread only posts the message; the closing itself runs in the message loop.
        std::thread stopper([&] {
            signals.Wait();
            if (!ended)
                platform::PostMessage(window, platform::WM_CLOSE, 0, 0);
        });
        try {
            form.FormCreate();
            rc = form.Run();
        } catch (const std::exception& e) {
            LogToEnviron(std::string("Exception: ") + e.what());
            rc = 1;
        }
        // Set before Raise wakes the waiting thread, which then posts nothing to a window that has
        // finished. Without Raise, join would wait for a signal from outside.
        ended = true;
        signals.Raise();
        stopper.join();
    }
    TheEnviron = nullptr;
    environ.reset();
    return rc;
}
