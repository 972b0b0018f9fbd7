// Starting, stopping and signalling the worker programs from the control
// program. Nothing here waits for a worker: a start or a close request
// shows in the states at the next poll.
//
// Requests go only to the worker itself: a close to the window that the
// holder of the worker's mutex published (not to any window that carries
// the worker's name), a reload to the worker's event, which takes sets
// from the system's own account and group only.
#pragma once

#include "platform/base/winerror.h"
#include "platform/ipc/window.h"

#include <string>

struct cWORKERPROGRAM;

// The main window of the running worker: the window with the worker's
// property of the process that holds its mutex; null when it does not run
// or shows no window yet.
platform::HWND RunningWorkerWindow(const cWORKERPROGRAM& program);

// Starts the worker's program file from folder with no arguments, in this
// process's current folder, without waiting, unless the worker runs
// already (its mutex is held, also while it is still starting). 0 (started
// tells whether a process was started), or the Windows error of the start.
platform::DWORD StartWorker(const cWORKERPROGRAM& program, const std::string& folder, bool& started);

// Posts WM_CLOSE to the running worker's window; false when there is none.
bool CloseWorker(const cWORKERPROGRAM& program);

// The "Start" or "Stop" of the "Start/ Stop EXEs" dialog for the checked
// workers (in the order of WorkerPrograms), starting from folder. A failed
// start leaves the others to be started: the result is the text for the
// message panel of the last failure ("Failed to start helper app., error
// N"), empty when none failed; last_error gets the error. A worker that
// the service program started comes back at its next check: for such
// workers closed, notice gets what to tell the operator (empty when none).
std::string StartStopWorkers(bool start, const bool checked[4], const std::string& folder,
                             platform::DWORD& last_error, std::string* notice = nullptr);

// "Stop PDF/XPS processing": WM_CLOSE to the database processor, when it
// runs.
void StopPdfProcessing();

// Tells every running worker to reload its settings (its event
// "Global\EV_<file name>"). A worker that does not run is passed over
// silently; any other failure is shown, one message per worker, and the
// caller goes on.
void NotifyPrograms();
