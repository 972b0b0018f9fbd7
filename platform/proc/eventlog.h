// The system's event log: the journal through syslog.
#pragma once

#include <string>

namespace platform {

// Writes one information entry under the source name (1253 text, as the
// rest of the system keeps names); the text is 1253 and goes out as UTF-8.
void ReportEvent(const std::string& source, const std::string& text);

} // namespace platform
