// The system's event log: the journal through syslog.
#pragma once

#include <string>

namespace platform {

// Event types, as ReportEvent takes them.
enum : unsigned short {
    EVENTLOG_ERROR_TYPE = 0x0001,
    EVENTLOG_WARNING_TYPE = 0x0002,
    EVENTLOG_INFORMATION_TYPE = 0x0004,
};

// Writes one information entry under the source name (1253 text, as the
// rest of the system keeps names); the text is 1253 and goes out as UTF-8.
void ReportEvent(const std::string& source, const std::string& text);
// The same with an event type: error, warning or information (any other
// value counts as information).
void ReportEvent(const std::string& source, unsigned short type, const std::string& text);

// True when this process's standard error goes to the journal already (the
// service manager connected it there), so that a line written to it would
// be a second copy of an event log entry.
bool StderrIsJournal();

} // namespace platform
