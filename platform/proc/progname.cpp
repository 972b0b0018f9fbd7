#include "platform/proc/progname.h"

#include "platform/proc/sysinfo.h"

#include <mutex>

namespace platform {

namespace {

// Made at their first use: a shared library that links this layer may ask
// for the name from its own load-time constructor, before the static
// objects of this file would have been made.
struct cPROGRAMNAME {
    std::mutex Mutex;
    std::string Name;
    bool Set = false;
};

cPROGRAMNAME& State()
{
    static cPROGRAMNAME state;
    return state;
}

std::string BinaryFileName()
{
    const std::string path = GetProgramPath();
    return path.substr(path.rfind('/') + 1);
}

} // namespace

void SetProgramFileName(const std::string& name)
{
    cPROGRAMNAME& state = State();
    std::lock_guard<std::mutex> lock(state.Mutex);
    state.Name = name;
    state.Set = true;
}

std::string ProgramFileName()
{
    cPROGRAMNAME& state = State();
    std::lock_guard<std::mutex> lock(state.Mutex);
    if (!state.Set) {
        state.Name = BinaryFileName();
        state.Set = true;
    }
    return state.Name;
}

} // namespace platform
