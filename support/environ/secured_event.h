// The reload event of a program, created so that the control program may
// set it.
#pragma once

#include "platform/ipc/named_event.h"
#include "platform/base/winerror.h"

#include <memory>
#include <string>

// Creates the named event (1253 text, such as "Global\EV_Orvikex.Exe"),
// auto-reset and not signalled. Who may set it: the system's own account
// and group (and root), whose credentials the event checks on every set;
// nobody else, in place of a world-settable event. Returns the event, or
// null with the Windows error of the failed step in error.
std::unique_ptr<platform::NamedEvent> CreateSecuredEvent(const std::string& name, platform::DWORD& error);
