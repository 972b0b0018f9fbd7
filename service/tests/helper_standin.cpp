// A stand-in for a worker program of the system, for the service manager's
// tests: copied into the service's folder under a worker's program file name
// ("orviklis", "orvikex", "orvikdb", "orvikcpy"), it claims that worker's
// single-instance names as the worker does (the mutex, the window property
// on its main window, the reload event) and runs until WM_CLOSE. It prints
// "ready NAME PID", "close NAME PID" and, when the names are taken, "taken
// NAME PID". With ORVIK_STANDIN_DELAY_MS set it waits that long before it
// claims the names, as a worker still starting up.
#include "platform/ipc/window.h"
#include "platform/proc/progname.h"
#include "platform/proc/sysinfo.h"
#include "support/environ/handles.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string LogicalName(const std::string& binary)
{
    if (binary == "orviklis")
        return "Orviklis.Exe";
    if (binary == "orvikex")
        return "Orvikex.Exe";
    if (binary == "orvikdb")
        return "Orvikdb.Exe";
    if (binary == "orvikcpy")
        return "Orvikcpy.Exe";
    return "";
}

class TStandIn : public platform::Window {
public:
    explicit TStandIn(std::string name) : name_(std::move(name)) {}
    void Say(const char* what)
    {
        std::printf("%s %s %d\n", what, name_.c_str(), static_cast<int>(getpid()));
        std::fflush(stdout);
    }

protected:
    void OnClose() override { Say("close"); }

private:
    std::string name_;
};

} // namespace

int main()
{
    const std::string path = platform::GetProgramPath();
    const std::string name = LogicalName(path.substr(path.rfind('/') + 1));
    if (name.empty())
        return 2;
    platform::SetProgramFileName(name);
    if (const char* delay = std::getenv("ORVIK_STANDIN_DELAY_MS"))
        usleep(static_cast<useconds_t>(std::atoi(delay)) * 1000);
    TStandIn window(name);
    cHANDLES handles;
    if (!handles.Initialize(window.Handle(), name)) {
        window.Say("taken");
        return 1;
    }
    window.Say("ready");
    return window.Run();
}
