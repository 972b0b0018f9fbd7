// A worker program for the tests: a hidden main window with the
// single-instance names, the reload signal and the memory check of the
// system's workers, and the small jobs that tests need from a second
// process. What happens goes to the day log as in a worker, and to stdout,
// one line at a time, so that a test can follow it.
//
//   run [--name FILE] [--limit BYTES]   the worker ("Orvikex.Exe" unless
//                                       named); prints "ready HWND",
//                                       "reload N", "close", "destroy"
//   count N THREADS                     draws N numbers from the sequence
//                                       counter with THREADS threads, one
//                                       line each, then "done"
//   setevent NAME                       sets a named event, prints the result
//   serviceinfo FILE                    UpdateServiceInfo, then prints
//                                       "parent PATH" and "service 0|1"
//   spawn PROGRAM ARGS...               runs the program and passes on its
//                                       exit code (a parent with a name)
#include "platform/ipc/named_event.h"
#include "platform/proc/process.h"
#include "platform/proc/progname.h"
#include "platform/ipc/window.h"
#include "support/environ/environ.h"
#include "support/environ/handles.h"
#include "support/environ/sysprobe.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::mutex out_mutex;

void Say(const std::string& line)
{
    std::lock_guard<std::mutex> lock(out_mutex);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

class TWorkerForm : public platform::Window {
public:
    explicit TWorkerForm(std::string name) : name_(std::move(name)) {}

    // What a worker's main window does at its creation.
    bool FormCreate()
    {
        if (!Handles.Initialize(Handle(), name_)) {
            TheEnviron->LogMessage("Failed to initialize handles");
            Terminate(1);
            return false;
        }
        TheEnviron->UpdateServiceInfo(name_);
        SetTimer(1, 50, [this] {
            platform::DWORD rc = CheckWorkingMemory();
            if (rc != 0) {
                std::ostringstream line;
                line << "CheckWorkingMemory() error " << rc;
                TheEnviron->LogMessage(line.str());
            }
        });
        char hwnd[32];
        std::snprintf(hwnd, sizeof hwnd, "%lx",
                      static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(Handle())));
        Say(std::string("ready ") + hwnd);
        return true;
    }

    cHANDLES Handles;

protected:
    void OnMessage(platform::MSG& msg, bool& handled) override
    {
        if (msg.message == WM_RELOAD_SETTINGS) {
            handled = true;
            ++reloads_;
            TheEnviron->LogMessage("Reload " + std::to_string(reloads_));
            Say("reload " + std::to_string(reloads_) + " " + std::to_string(msg.wParam) + " " +
                std::to_string(msg.lParam));
        }
    }
    void OnClose() override
    {
        TheEnviron->LogMessage("About to close...");
        Say("close");
    }
    void OnDestroy() override
    {
        RemoveProp(name_);
        TheEnviron->LogMessage(name_ + " quit!");
        Say("destroy");
    }

private:
    std::string name_;
    int reloads_ = 0;
};

int RunWorker(const std::vector<std::string>& args)
{
    std::string name = "Orvikex.Exe";
    for (std::size_t i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--name")
            name = args[i + 1];
        else if (args[i] == "--limit")
            WorkingSetLimit = std::strtoull(args[i + 1].c_str(), nullptr, 10);
    }
    platform::SetProgramFileName(name);
    int rc;
    {
        TWorkerForm form(name);
        TheEnviron = new cENVIRON;
        form.FormCreate();
        rc = form.Run();
    }
    delete TheEnviron;
    TheEnviron = nullptr;
    return rc;
}

int Count(int n, int threads)
{
    cENVIRON env;
    TheEnviron = &env;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            for (int i = t; i < n; i += threads)
                Say(std::to_string(env.GetCounter(true)));
        });
    for (auto& th : pool)
        th.join();
    Say("done");
    TheEnviron = nullptr;
    return 0;
}

int ServiceInfo(const std::string& name)
{
    platform::SetProgramFileName(name);
    cENVIRON env;
    TheEnviron = &env;
    env.UpdateServiceInfo(name);
    Say("parent " + env.ParentPath);
    Say(std::string("service ") + (env.StartedByService ? "1" : "0"));
    TheEnviron = nullptr;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return 2;
    if (args[0] == "run")
        return RunWorker(args);
    if (args[0] == "count" && args.size() == 3)
        return Count(std::atoi(args[1].c_str()), std::atoi(args[2].c_str()));
    if (args[0] == "setevent" && args.size() == 2) {
        platform::DWORD rc = platform::SetNamedEvent(args[1]);
        Say(std::to_string(rc));
        return static_cast<int>(rc);
    }
    if (args[0] == "serviceinfo" && args.size() == 2)
        return ServiceInfo(args[1]);
    if (args[0] == "spawn" && args.size() >= 2) {
        platform::Process child;
        if (child.Start(std::vector<std::string>(args.begin() + 1, args.end())) != 0)
            return 3;
        child.Wait(platform::INFINITE);
        return static_cast<int>(child.ExitCode());
    }
    return 2;
}
