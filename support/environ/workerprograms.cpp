#include "support/environ/workerprograms.h"

#include "platform/base/text.h"
#include "platform/proc/sysinfo.h"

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

platform::DWORD IsStartedByService(platform::DWORD pid, bool& started)
{
    started = false;
    platform::DWORD parent = 0;
    if (platform::DWORD err = platform::GetProcessParentId(pid, parent))
        return err;
    if (parent == 0)
        return platform::ERROR_SUCCESS;
    std::string name;
    if (platform::DWORD err = platform::GetProcessImageName(parent, name))
        return err;
    started = IsServiceProgramFile(name);
    return platform::ERROR_SUCCESS;
}
