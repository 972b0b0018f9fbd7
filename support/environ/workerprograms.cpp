/*
 * Finds out which processes belong to the service by combining two facts: who holds a worker's
 * named mutex, and which program that holder's parent runs. ServiceProgramProcess puts the other
 * functions together, going from mutex to worker to parent, and falls back on the process list
 * when that path gives nothing.
 */
#include "support/environ/workerprograms.h"

#include "platform/base/text.h"
#include "platform/ipc/presence.h"
#include "platform/proc/proclist.h"
#include "platform/proc/sysinfo.h"

#include <vector>

const cWORKERPROGRAM WorkerPrograms[4] = {
    {"Orviklis.Exe", "orviklis"},
    {"Orvikex.Exe", "orvikex"},
    {"Orvikdb.Exe", "orvikdb"},
    {"Orvikcpy.Exe", "orvikcpy"},
};

bool IsServiceProgramFile(const std::string& file_name)
{
    return platform::AnsiSameText(file_name, SERVICE_PROGRAM_FILE) ||
           platform::AnsiSameText(file_name, SERVICE_PROGRAM_BINARY);
}

platform::DWORD IsStartedByService(platform::DWORD pid, bool& started, platform::DWORD* service)
{
    started = false;
    platform::DWORD parent = 0;
    if (platform::DWORD err = platform::GetProcessParentId(pid, parent))
        return err;
    // Having no parent is an answer, not a failure: success is returned with started false.
    if (parent == 0)
        return platform::ERROR_SUCCESS;
    std::string name;
    if (platform::DWORD err = platform::GetProcessImageName(parent, name))
        return err;
    started = IsServiceProgramFile(name);
    // The caller's service is written only on a match and otherwise keeps its value.
    if (started && service)
        *service = parent;
    return platform::ERROR_SUCCESS;
}

platform::DWORD WorkerHolder(const char* file_name, platform::DWORD& pid)
{
    // The "Global\" prefix names the mutex across all Windows sessions, so a holder in another
    // session is found too.
    return platform::GetNamedMutexOwner(std::string("Global\\") + file_name, pid);
}

platform::DWORD ServiceProgramProcess(const std::string& program_folder)
{
    for (const cWORKERPROGRAM& program : WorkerPrograms) {
        platform::DWORD pid = 0, service = 0;
        bool by_service = false;
        // The first worker in table order with a service parent decides. A failed probe only moves
        // on to the next worker.
        if (WorkerHolder(program.FileName, pid) == platform::ERROR_SUCCESS && pid != 0 &&
            IsStartedByService(pid, by_service, &service) == platform::ERROR_SUCCESS && by_service)
            return service;
    }
    // No worker runs under it (yet): the service program of this folder.
    std::vector<platform::TProcessEntry> processes;
    if (platform::ListProcesses(processes) != platform::ERROR_SUCCESS)
        return 0;
    const std::string path = program_folder + "/" + SERVICE_PROGRAM_BINARY;
    // The name test comes first, so the path check is made only for processes that bear one of the
    // service's names.
    for (const platform::TProcessEntry& process : processes)
        if (IsServiceProgramFile(process.Name) && platform::ProcessRunsProgram(process.Pid, path))
            return process.Pid;
    return 0;
}
