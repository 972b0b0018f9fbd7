// The slot of the signature image thread (AddSignatureThread), the fourth
// worker of the database processor, which also files retail receipts. The
// thread comes with the signature images; until then this build has none,
// and the main window starts and stops only the workers that exist.
#pragma once

#include "platform/proc/thread.h"

#include <memory>

// A new, suspended AddSignatureThread; null while this build has none.
std::unique_ptr<platform::TThread> NewAddSignatureThread();
