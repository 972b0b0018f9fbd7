#include "platform/fs/searchpath.h"

#include "platform/fs/fspath.h"
#include "platform/base/text.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

bool IsRunnableFile(const std::string& sys_path)
{
    struct stat st;
    return stat(sys_path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           access(sys_path.c_str(), X_OK) == 0;
}

} // namespace

std::string SearchProgramPath(const std::string& name)
{
    if (name.empty())
        return std::string();
    const std::string sys_name = SysPath(name);
    if (name.find('/') != std::string::npos)
        return IsRunnableFile(sys_name) ? name : std::string();

    const char* path = std::getenv("PATH");
    // The default search path of execvp when PATH is unset.
    const std::string folders = path ? path : "/bin:/usr/bin";
    std::size_t start = 0;
    for (;;) {
        std::size_t end = folders.find(':', start);
        std::string folder = folders.substr(start, end == std::string::npos ? end : end - start);
        // An empty or relative entry would make the answer depend on the
        // current folder; only absolute folders count.
        if (!folder.empty() && folder[0] == '/') {
            const std::string candidate = folder + "/" + sys_name;
            if (IsRunnableFile(candidate))
                return Utf8ToCp1253(candidate);
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return std::string();
}

} // namespace platform
