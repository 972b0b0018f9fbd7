// The Scheduler's "Run": starts one row's command at once, as the
// background-jobs program would, without waiting for it.
#pragma once

#include "control/prefs/globalmodel.h"

#include <string>

// The message to show: "No command for selection!", "Result: " and the
// shell's code, "ExecuteStdOutErr() returned o.k." or "Execution failed: ..."
std::string RunScheduleRow(const cSCHEDROW& row);
