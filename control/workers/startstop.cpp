/*
 * Sends start, close and reload requests to the workers. Whether a worker runs is decided by who
 * holds its mutex, and RunningWorkerWindow and StartWorker both ask that first. StartStopWorkers
 * goes through the checked workers and uses StartWorker or CloseWorker for each, collecting the
 * texts for the operator. NotifyPrograms works without the mutex and sets each worker's named
 * event.
 */
#include "control/workers/startstop.h"

#include "control/workers/programstate.h"
#include "platform/ipc/named_event.h"
#include "platform/ipc/presence.h"
#include "platform/proc/process.h"
#include "platform/proc/sysinfo.h"
#include "support/environ/msgbox.h"
#include "support/environ/workerprograms.h"

#include <iterator>

platform::HWND RunningWorkerWindow(const cWORKERPROGRAM& program)
{
    platform::DWORD pid = 0;
    // A successful probe with pid 0 means that nobody holds the mutex, so both have to be checked.
    if (WorkerHolder(program.FileName, pid) != platform::ERROR_SUCCESS || pid == 0)
        return nullptr;
    return platform::FindWindowByPropOfProcess(program.FileName, pid);
}

platform::DWORD StartWorker(const cWORKERPROGRAM& program, const std::string& folder, bool& started)
{
    started = false;
    platform::DWORD pid = 0;
    // Only a known holder stops the start; when the probe itself fails, the start is still tried.
    if (WorkerHolder(program.FileName, pid) == platform::ERROR_SUCCESS && pid != 0)
        return platform::ERROR_SUCCESS;
    platform::ProcessOptions options;
    // The worker outlives this call, so it gets an empty input and not the one of the control
    // program.
    options.Stdin = platform::StdStream::Null;
    platform::Process process;
    const platform::DWORD error = process.Start({folder + "/" + program.Binary}, options);
    // The worker runs on by itself; the object lets it go.
    started = error == platform::ERROR_SUCCESS;
    return error;
}

bool CloseWorker(const cWORKERPROGRAM& program)
{
    platform::HWND window = RunningWorkerWindow(program);
    // True means that the request was posted, not that the worker has ended.
    return window && platform::PostMessage(window, platform::WM_CLOSE, 0, 0);
}

std::string StartStopWorkers(bool start, const bool checked[4], const std::string& folder,
                             platform::DWORD& last_error, std::string* notice)
{
    std::string failure;
    std::string restarted;
    platform::DWORD service = 0;
    // Cleared for a start as well, so a caller that reuses its string does not show an old notice.
    if (notice)
        notice->clear();
    for (std::size_t i = 0; i < std::size(WorkerPrograms); ++i) {
        if (!checked[i])
            continue;
        if (!start) {
            platform::DWORD pid = 0, parent = 0;
            bool by_service = false;
            // Who started the worker must be found out before the close is posted: once it has
            // ended there is no holder left to ask about.
            if (WorkerHolder(WorkerPrograms[i].FileName, pid) == platform::ERROR_SUCCESS && pid != 0 &&
                IsStartedByService(pid, by_service, &parent) == platform::ERROR_SUCCESS && by_service) {
                restarted += std::string(restarted.empty() ? "" : ", ") + WorkerPrograms[i].FileName;
                // One pid is kept for the whole notice, that of the last such worker in the list.
                service = parent;
            }
            // The result is not needed: a checked worker that does not run or has no window yet is
            // passed over.
            CloseWorker(WorkerPrograms[i]);
            continue;
        }
        bool started = false;
        const platform::DWORD error = StartWorker(WorkerPrograms[i], folder, started);
        if (error != platform::ERROR_SUCCESS) {
            // A later failure replaces an earlier one, so the returned text and last_error belong
            // to the same worker.
            last_error = error;
            failure = "Failed to start helper app., error " + std::to_string(error);
        }
    }
    if (notice && !restarted.empty()) {
        // Names are joined by ", ", so a comma means at least two: "Orviklis.Exe, Orvikex.Exe"
        // takes "them", a single name takes "it".
        const char* them = restarted.find(',') == std::string::npos ? "it" : "them";
        *notice = restarted + " closed. The service program " + SERVICE_PROGRAM_BINARY + " (pid " +
                  std::to_string(service) + ") that started " + them + " starts " + them +
                  " again within 3 seconds: stop the service to keep " + them + " stopped.";
    }
    return failure;
}

void StopPdfProcessing()
{
    // Chosen by position: the database processor is the third entry of WorkerPrograms, and a
    // change in that order must be followed here.
    CloseWorker(WorkerPrograms[2]);
}

void NotifyPrograms()
{
    for (const cWORKERPROGRAM& program : WorkerPrograms) {
        const std::string name = std::string("Global\\EV_") + program.FileName;
        const platform::DWORD error = platform::SetNamedEvent(name);
        // A missing event means that the worker does not run, which is no error here.
        if (error == platform::ERROR_SUCCESS || error == platform::ERROR_FILE_NOT_FOUND)
            continue;
        // Nobody to set it for us, or not allowed to: the event could not
        // be opened. Anything else failed in the setting.
        if (error == platform::ERROR_ACCESS_DENIED)
            ShowMessage("Could not notify " + name + ": error " + std::to_string(error));
        else
            ShowMessage("SetEvent error " + std::to_string(error));
    }
}
