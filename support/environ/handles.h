// The single-instance names of a worker program and its reload signal.
//
// Every worker claims three named objects once its hidden main window
// exists: the mutex "Global\<program file>" (it runs), the window property
// "<program file>" = 1 on its main window (where to find it), and the event
// "Global\EV_<program file>", whose setting posts 0x8001 to the main window
// (re-read the settings).
#pragma once

#include "platform/ipc/named_event.h"
#include "platform/ipc/named_mutex.h"
#include "platform/ipc/window.h"

#include <memory>
#include <string>

// The message the reload event posts to the main window (WM_APP + 1).
constexpr platform::UINT WM_RELOAD_SETTINGS = 0x8001;

class cHANDLES {
public:
    cHANDLES();
    // Closes the mutex, unregisters the wait, closes the event (each when
    // held). The window property belongs to the window and stays.
    ~cHANDLES();
    cHANDLES(const cHANDLES&) = delete;
    cHANDLES& operator=(const cHANDLES&) = delete;

    // Claims the mutex, the property on window and the reload event, in
    // that order, logging each failure; true when all three are claimed.
    bool Initialize(platform::HWND window, const std::string& exeName);

    std::unique_ptr<platform::NamedMutex> Mutex;
    std::unique_ptr<platform::NamedEvent> ReloadEvent;
    std::unique_ptr<platform::RegisteredWait> ReloadWait;
};

// The wait callback of the reload event: posts 0x8001 (both parameters 0)
// to the window context when the event was set.
void ReloadEventCallback(platform::HWND context, bool timedOut);
