#include "platform/proc/eventlog.h"

#include "platform/base/text.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

namespace platform {

void ReportEvent(const std::string& source, const std::string& text)
{
    ReportEvent(source, EVENTLOG_INFORMATION_TYPE, text);
}

void ReportEvent(const std::string& source, unsigned short type, const std::string& text)
{
    const int priority = type == EVENTLOG_ERROR_TYPE ? LOG_ERR : type == EVENTLOG_WARNING_TYPE ? LOG_WARNING : LOG_INFO;
    // openlog keeps the ident pointer, so the name must outlive the call,
    // and two threads must not swap it under each other.
    static std::mutex lock;
    std::lock_guard<std::mutex> hold(lock);
    const std::string ident = Cp1253ToUtf8(source);
    openlog(ident.c_str(), LOG_PID, LOG_USER);
    syslog(priority, "%s", Cp1253ToUtf8(text).c_str());
    closelog();
}

bool StderrIsJournal()
{
    // systemd names the stream it connected as "device:inode".
    const char* stream = std::getenv("JOURNAL_STREAM");
    if (!stream || !*stream)
        return false;
    unsigned long long dev = 0, ino = 0;
    if (std::sscanf(stream, "%llu:%llu", &dev, &ino) != 2)
        return false;
    struct stat st;
    return fstat(STDERR_FILENO, &st) == 0 && static_cast<unsigned long long>(st.st_dev) == dev &&
           static_cast<unsigned long long>(st.st_ino) == ino;
}

} // namespace platform
