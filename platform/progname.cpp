/*
 * Holds one process-wide program name: a name set explicitly wins, otherwise the base name of the
 * running executable is looked up at the first request and kept.
 */
#include "platform/progname.h"

#include <mutex>
#include <unistd.h>

namespace platform {

namespace {

std::mutex name_mutex;
std::string program_name;
bool name_set = false;

std::string BinaryFileName()
{
    char buf[4096];
    // readlink writes no ending NUL, so the string below is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return std::string();
    std::string path(buf, static_cast<std::size_t>(n));
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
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
    // The flag, not an empty name, says whether the name is known, so a failed lookup is not
    // repeated.
    if (!name_set) {
        program_name = BinaryFileName();
        name_set = true;
    }
    return program_name;
}

} // namespace platform
