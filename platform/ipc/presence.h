// Who holds a program's named objects: the process that owns a named mutex
// and the process that owns a published window.
//
// A program of the system that runs holds its single-instance mutex and
// publishes its main window. Window entries are files of the runtime folder
// that any program of the system's group could write, so a supervisor that
// must know whether a program really runs asks the kernel as well: which
// process holds the mutex's lock, and which program file that process runs.
#pragma once

#include "platform/ipc/window.h"
#include "platform/base/winerror.h"

#include <string>

namespace platform {

// The id of the process that holds the named mutex (the name as
// NamedMutex::Create takes it, such as "Global\Orvikex.Exe"), read from the
// kernel's table of file locks. The probe takes no lock of its own, so it
// never stands in the way of a program that claims the name at the same
// moment. pid is 0 when nobody holds it. 0, or the Windows error of reading
// the table or the runtime folder.
DWORD GetNamedMutexOwner(const std::string& name, DWORD& pid);

// True when process pid runs the program file at program_path (1253 text):
// the same file, however the path names it (links resolved). A program file
// replaced since the process started (an update) still counts as its.
bool ProcessRunsProgram(DWORD pid, const std::string& program_path);

// GetWindowThreadProcessId's process part: the id of the process that owns
// the window, as its handle carries it; 0 for a null handle.
DWORD GetWindowProcessId(HWND hwnd);

} // namespace platform
