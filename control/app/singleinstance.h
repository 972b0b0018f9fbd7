// One control program per machine: it holds the mutex "Orvik.Exe" for its
// whole life. An instance started with "/restart" (the successor of one
// that restarts itself with other rights) waits for its predecessor to let
// the name go.
#pragma once

#include "platform/base/winerror.h"
#include "platform/ipc/named_mutex.h"

#include <functional>
#include <string>

// Claims the name into mutex. Without restart one attempt; with restart a
// wait of 2000 ms, then up to 10 attempts 1000 ms apart. 0 when the mutex
// is owned; ERROR_ALREADY_EXISTS when another instance kept it; another
// Windows error when the name could not be made. sleep waits the
// milliseconds given (tests count instead).
platform::DWORD ClaimSingleInstance(platform::NamedMutex& mutex, const std::string& name, bool restart,
                                    const std::function<void(platform::DWORD)>& sleep);
