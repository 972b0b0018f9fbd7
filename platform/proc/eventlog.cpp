#include "platform/proc/eventlog.h"

#include "platform/base/text.h"

#include <mutex>
#include <syslog.h>

namespace platform {

void ReportEvent(const std::string& source, const std::string& text)
{
    // openlog keeps the ident pointer, so the name must outlive the call,
    // and two threads must not swap it under each other.
    static std::mutex lock;
    std::lock_guard<std::mutex> hold(lock);
    const std::string ident = Cp1253ToUtf8(source);
    openlog(ident.c_str(), LOG_PID, LOG_USER);
    syslog(LOG_INFO, "%s", Cp1253ToUtf8(text).c_str());
    closelog();
}

} // namespace platform
