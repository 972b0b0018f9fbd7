/*
 * Claims the named objects that mark a running program and turns its reload event into a window
 * message. Initialize goes step by step and returns false at the first failure. The wait is
 * registered on the event, so the wait is released before the event.
 */
#include "support/environ/handles.h"

#include "support/environ/environ.h"
#include "support/environ/secured_event.h"

#include <sstream>

cHANDLES::cHANDLES() = default;

cHANDLES::~cHANDLES()
{
    Mutex.reset();
    // Unregistering lets a callback in progress finish its post first.
    ReloadWait.reset();
    ReloadEvent.reset();
}

bool cHANDLES::Initialize(platform::HWND window, const std::string& exeName)
{
    const std::string mutex_name = "Global\\" + exeName;
    Mutex = std::make_unique<platform::NamedMutex>();
    platform::DWORD error = Mutex->Create(mutex_name);
    if (!Mutex->IsOpen())
        Mutex.reset();
    // Create reports an error together with an open handle when the name already exists, so the
    // error is tested as well as the handle.
    if (!Mutex || error != platform::ERROR_SUCCESS) {
        // A handle to an existing mutex stays until destruction.
        std::ostringstream line;
        line << "CreateMutex FAILURE for " << mutex_name << ": error " << error;
        LogToEnviron(line.str());
        return false;
    }
    LogToEnviron("Created mutex " + mutex_name);

    if (!platform::SetProp(window, exeName, 1)) {
        std::ostringstream line;
        line << "SetProp error " << platform::GetLastError();
        LogToEnviron(line.str());
        Mutex.reset();
        return false;
    }

    ReloadEvent = CreateSecuredEvent("Global\\EV_" + exeName, error);
    if (!ReloadEvent) {
        std::ostringstream line;
        line << "CreateEvent error " << error;
        LogToEnviron(line.str());
        Mutex.reset();
        return false;
    }

    ReloadWait = std::make_unique<platform::RegisteredWait>();
    // The lambda copies window and captures nothing of this object. It passes timedOut as false,
    // so each call leads to a post.
    error = ReloadWait->Register(*ReloadEvent, [window] { ReloadEventCallback(window, false); });
    if (error != platform::ERROR_SUCCESS) {
        std::ostringstream line;
        line << "RegisterWaitForSingleObject error " << error;
        LogToEnviron(line.str());
        Mutex.reset();
        // The wait goes before the event it watches, as in the destructor.
        ReloadWait.reset();
        ReloadEvent.reset();
        return false;
    }
    return true;
}

void ReloadEventCallback(platform::HWND context, bool timedOut)
{
    if (!timedOut)
        platform::PostMessage(context, WM_RELOAD_SETTINGS, 0, 0);
}
