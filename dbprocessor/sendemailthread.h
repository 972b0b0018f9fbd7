// The slot of the e-mail sending thread (TSendEmailThread), the third
// worker of the database processor. The thread comes with the e-mail
// sending; until then this build has none, and the main window starts and
// stops only the workers that exist.
#pragma once

#include "platform/proc/thread.h"

#include <memory>

// A new, suspended TSendEmailThread; null while this build has none.
std::unique_ptr<platform::TThread> NewSendEmailThread();
