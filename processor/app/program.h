// The processor as a program: its command line and its run from start-up
// to exit.
//
//   orvikex [--working-set-limit BYTES]
//
// --working-set-limit: the working set at which the program closes itself
// (default 500,000,001 bytes); the service manager starts it again.
#pragma once

#include "platform/proc/stopsignal.h"

#include <cstdint>

struct cPROCESSOROPTIONS {
    std::uint64_t WorkingSetLimit = 0; // 0: the system's default
};

// False on an unknown or malformed argument.
bool ParseProcessorOptions(int argc, char** argv, cPROCESSOROPTIONS& options);

// The main window and its message loop; a stop signal closes the window
// as WM_CLOSE does. The exit code: 0 after a close, 1 when the start-up
// failed or an error escaped the message loop.
int RunProcessor(const cPROCESSOROPTIONS& options, const platform::TStopSignals& stop_signals);
