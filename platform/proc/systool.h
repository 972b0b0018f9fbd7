// The system's administration tools (systemctl, useradd) run to their end.
#pragma once

#include "platform/base/winerror.h"

#include <string>
#include <vector>

namespace platform {

// Runs argv (its first item found on PATH) to its end, within a minute: 0
// with its exit code and its output (standard output and error together,
// as 1253 text), or the Windows error of starting it or ERROR_TIMEOUT, with
// message saying what failed.
DWORD RunSystemTool(const std::vector<std::string>& argv, DWORD& exit_code, std::string& output,
                    std::string& message);

} // namespace platform
