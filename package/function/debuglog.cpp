// The debug log of TTeskFunction: off unless the registry switches it on,
// and written only into the package's own log folder.
#include "package/function/teskfunction.h"

#include "package/function/tesksettings.h"

#include "platform/fs/fileops.h"
#include "platform/fs/folders.h"
#include "platform/fs/fspath.h"
#include "platform/fs/safename.h"
#include "support/text/strutil.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace {

// -1 undecided, 0 off, anything else on; decided once per process.
std::atomic<int> DebugGate{-1};

// The gate, read from the registry until a read succeeds.
int ReadGate(const std::string& suffix)
{
    const int known = DebugGate.load();
    if (known >= 0)
        return known;
    std::string value;
    if (ReadTeskSetting("DebugBackDll" + suffix, value) != 0)
        return 0;
    const int gate = StrToIntDef(value, 0);
    int expected = -1;
    DebugGate.compare_exchange_strong(expected, gate);
    return DebugGate.load();
}

// The package's log folder, made when missing.
std::string LogFolder()
{
    std::string folder = platform::CommonAppDataFolder();
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    folder += "Tesk Marlov/tesk";
    platform::ForceDirectories(folder);
    return folder;
}

// The last component of a Windows or Linux path.
std::string LastComponent(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

void TTeskFunction::dlog(const std::string& file_name, const std::string& text, const std::string& suffix)
{
    if (ReadGate(suffix) == 0)
        return;
    const std::string path = LogFolder() + "/" + platform::SafeFileNameComponent(LastComponent(file_name));
    const int fd = ::open(platform::SysPath(path).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                          0600);
    if (fd < 0)
        return;
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const unsigned ms = static_cast<unsigned>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[48];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d,%03u ", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, ms);
    const std::string line = stamp + text + "\r\n";
    // One write, so that lines of concurrent callers do not interleave.
    const ssize_t written = ::write(fd, line.data(), line.size());
    (void)written;
    ::close(fd);
}
