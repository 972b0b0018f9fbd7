// Temporary files of TTeskFunction: clock-numbered names, made exclusively
// with mode 0600 in the calling user's private temporary folder, so that no
// other user can read a file, plant one under a name about to be used, or
// redirect it through a link.
#include "package/function/teskfunction.h"

#include "platform/fs/fileops.h"
#include "platform/fs/privatefolder.h"

#include <chrono>
#include <cstring>
#include <new>

namespace {

// Enough for a burst of callers in one millisecond; a folder where no name
// can be had within this many is given up.
constexpr unsigned long kTempNameAttempts = 10000;

} // namespace

std::string TTeskFunction::AnsiTempFileName(std::string ext)
{
    if (ext.size() > 3)
        ext.resize(3);
    std::string folder;
    if (platform::PrivateTempFolder("tesk", folder) != 0)
        return {};
    using namespace std::chrono;
    const long long ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    std::string name;
    if (platform::CreateNumberedFile(folder, ext, ms, 0600, kTempNameAttempts, name) != 0)
        return {};
    return name;
}

char* TTeskFunction::TempFileName(const char* ext)
{
    const std::string name = AnsiTempFileName(ext ? ext : "");
    if (name.empty())
        return nullptr;
    char* copy = new (std::nothrow) char[name.size() + 1];
    if (!copy) {
        platform::DeleteFile(name);
        return nullptr;
    }
    std::memcpy(copy, name.c_str(), name.size() + 1);
    return copy;
}
