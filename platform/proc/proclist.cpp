/*
 * Builds the process table by walking /proc and turning each directory whose name is a whole
 * number into one entry. ListProcesses reads the boot time and the tick rate once before the loop,
 * because a process's stat line gives its start only relative to boot. The name comes from the exe
 * link where that can be read, otherwise from the stat line. A process whose stat line cannot be
 * read is skipped and does not fail the listing.
 */
#include "platform/proc/proclist.h"

#include "platform/base/text.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace platform {

namespace {

// The boot time, from the "btime" line of /proc/stat; 0 when unknown.
std::int64_t BootTime()
{
    std::ifstream stat("/proc/stat");
    std::string key;
    std::int64_t value = 0;
    while (stat >> key) {
        if (key == "btime" && stat >> value)
            return value;
        // Drops the rest of the line, so that the next key read is the first word of the following
        // line and not one of this line's values.
        stat.ignore(1 << 20, '\n');
    }
    return 0;
}

// The start of the process in clock ticks since boot: field 22 of its
// stat line, counted after the closing parenthesis of its name.
bool StartTicks(const std::string& stat_line, std::uint64_t& ticks)
{
    // The last parenthesis counts, because the name may hold some itself: in "7 (a) b) S 1" the
    // fields go on after the second one.
    const std::size_t close = stat_line.rfind(')');
    if (close == std::string::npos)
        return false;
    std::istringstream rest(stat_line.substr(close + 1));
    std::string field;
    // The first word after the name is field 3, so twenty reads leave field 22 in the string.
    for (int i = 3; i <= 22; ++i)
        if (!(rest >> field))
            return false;
    const auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), ticks);
    return ec == std::errc() && ptr == field.data() + field.size();
}

} // namespace

DWORD ListProcesses(std::vector<TProcessEntry>& processes)
{
    namespace fs = std::filesystem;
    processes.clear();
    const std::int64_t boot = BootTime();
    const long hz = sysconf(_SC_CLK_TCK);
    std::error_code ec;
    fs::directory_iterator it("/proc", ec);
    if (ec)
        return SetLastErrorFromErrno(ec.value());
    for (const fs::directory_entry& entry : it) {
        const std::string pid_text = entry.path().filename().string();
        DWORD pid = 0;
        // The whole name must be digits that fit a DWORD; this passes over entries such as "self"
        // and "meminfo".
        const auto [ptr, err] = std::from_chars(pid_text.data(), pid_text.data() + pid_text.size(), pid);
        if (err != std::errc() || ptr != pid_text.data() + pid_text.size())
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue; // ended meanwhile
        TProcessEntry process;
        process.Pid = pid;
        std::error_code link_error;
        const fs::path exe = fs::read_symlink(entry.path() / "exe", link_error);
        if (!link_error) {
            std::string name = exe.filename().string();
            // A program file replaced while it runs reads "name (deleted)".
            const std::string deleted = " (deleted)";
            // The name must be longer than the suffix, so cutting it off never leaves an empty
            // name.
            if (name.size() > deleted.size() && name.compare(name.size() - deleted.size(), deleted.size(), deleted) == 0)
                name.resize(name.size() - deleted.size());
            process.Name = Utf8ToCp1253(name);
        } else {
            // The link is unreadable for kernel threads and usually for other users' processes;
            // the name between the outermost parentheses stands in, as in "12 (kthreadd) S".
            const std::size_t open = line.find('('), close = line.rfind(')');
            if (open != std::string::npos && close != std::string::npos && close > open)
                process.Name = Utf8ToCp1253(line.substr(open + 1, close - open - 1));
        }
        std::uint64_t ticks = 0;
        // Whole seconds only: 12345 ticks at 100 per second add 123 to the boot time. If any part
        // is unknown, StartTime stays 0.
        if (boot != 0 && hz > 0 && StartTicks(line, ticks))
            process.StartTime = boot + static_cast<std::int64_t>(ticks / static_cast<std::uint64_t>(hz));
        processes.push_back(std::move(process));
    }
    SetLastError(ERROR_SUCCESS);
    return ERROR_SUCCESS;
}

} // namespace platform
