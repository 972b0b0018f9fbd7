/*
 * Writes one error entry to the system's event log, without the colon when the caption is empty.
 */
#include "transport/util/translog.h"

#include "platform/proc/eventlog.h"

namespace encdec {

void LogLibraryError(const std::string& caption, const std::string& text)
{
    platform::ReportEvent("zencdec", platform::EVENTLOG_ERROR_TYPE, caption.empty() ? text : caption + ": " + text);
}

} // namespace encdec
