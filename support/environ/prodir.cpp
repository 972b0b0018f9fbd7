#include "support/environ/prodir.h"

#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "support/environ/environ.h"

#include <exception>
#include <mutex>

namespace {

// Whether folder-tree threads may still use the environment. It is never
// freed: a thread may wake up while the process is running its exit
// handlers, and must still find the lock and the flag intact.
struct LogGate {
    std::mutex Lock;
    bool Closed = false;
};

LogGate& Gate()
{
    static LogGate* gate = new LogGate;
    return *gate;
}

} // namespace

TProdirThread::TProdirThread(const std::string& path) : Path(path)
{
    SetFreeOnTerminate(true);
}

void TProdirThread::CloseLog()
{
    std::lock_guard<std::mutex> hold(Gate().Lock);
    Gate().Closed = true;
}

void TProdirThread::Log(const std::string& text)
{
    // The line is written under the gate, so CloseLog returns only after a
    // line in progress is done.
    std::lock_guard<std::mutex> hold(Gate().Lock);
    if (!Gate().Closed && TheEnviron)
        TheEnviron->LogMessage(text);
}

bool TProdirThread::WaitForEnviron()
{
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(Gate().Lock);
            if (Gate().Closed)
                return false;
            if (TheEnviron)
                return true;
        }
        platform::Sleep(100);
    }
}

platform::DWORD TProdirThread::MakeFolder(const std::string& path)
{
    return platform::ForceDirectories(path);
}

void TProdirThread::Execute()
{
    try {
        if (!WaitForEnviron())
            return;
        if (Path.empty() || platform::DirectoryExists(Path))
            return;
        if (MakeFolder(Path) != 0)
            Log("Could not create " + Path);
    } catch (const std::exception& e) {
        Log(std::string("TProdirThread error ") + e.what());
    }
}
