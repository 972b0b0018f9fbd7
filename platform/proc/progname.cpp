#include "platform/proc/progname.h"

#include "platform/proc/sysinfo.h"

#include <mutex>

namespace platform {

namespace {

// Constant-initialised, or made at first use: a library's load-time code
// may ask for the name before the library's other globals are made.
constinit std::mutex name_mutex;
constinit bool name_set = false;

std::string& program_name()
{
    static std::string name;
    return name;
}

std::string BinaryFileName()
{
    const std::string path = GetProgramPath();
    return path.substr(path.rfind('/') + 1);
}

} // namespace

void SetProgramFileName(const std::string& name)
{
    std::lock_guard<std::mutex> lock(name_mutex);
    program_name() = name;
    name_set = true;
}

std::string ProgramFileName()
{
    std::lock_guard<std::mutex> lock(name_mutex);
    if (!name_set) {
        program_name() = BinaryFileName();
        name_set = true;
    }
    return program_name();
}

} // namespace platform
