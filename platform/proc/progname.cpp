#include "platform/proc/progname.h"

#include "platform/proc/sysinfo.h"

#include <mutex>

namespace platform {

namespace {

std::mutex name_mutex;
std::string program_name;
bool name_set = false;

std::string BinaryFileName()
{
    const std::string path = GetProgramPath();
    return path.substr(path.rfind('/') + 1);
}

} // namespace

void SetProgramFileName(const std::string& name)
{
    std::lock_guard<std::mutex> lock(name_mutex);
    program_name = name;
    name_set = true;
}

std::string ProgramFileName()
{
    std::lock_guard<std::mutex> lock(name_mutex);
    if (!name_set) {
        program_name = BinaryFileName();
        name_set = true;
    }
    return program_name;
}

} // namespace platform
