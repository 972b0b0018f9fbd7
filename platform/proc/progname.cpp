#include "platform/proc/progname.h"

#include "platform/proc/sysinfo.h"

#include <mutex>

namespace platform {

namespace {

// Made at its first use: code that runs while a library is being loaded
// (its constructor functions) may ask for the name before the library's
// own globals are made.
struct cPROGRAMNAME {
    std::mutex mutex;
    std::string name;
    bool set = false;
};

cPROGRAMNAME& Name()
{
    static cPROGRAMNAME name;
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
    cPROGRAMNAME& n = Name();
    std::lock_guard<std::mutex> lock(n.mutex);
    n.name = name;
    n.set = true;
}

std::string ProgramFileName()
{
    cPROGRAMNAME& n = Name();
    std::lock_guard<std::mutex> lock(n.mutex);
    if (!n.set) {
        n.name = BinaryFileName();
        n.set = true;
    }
    return n.name;
}

} // namespace platform
