// What the private CUPS scheduler of the test services says of a capture
// queue and its jobs, for the tests that print through it with lp
// (platform/tests/runtool.h).
#pragma once

#include "platform/tests/cupstest.h"
#include "platform/tests/runtool.h"
#include "platform/tests/scratch.h"

#include <cstdlib>
#include <string>
#include <vector>

// The job's state as ippAttributeString names it ("pending", "processing",
// "completed" ...).
inline std::string CupsJobState(int id) { return CupsJobAttributes(id)["job-state"]; }

// Waits until every job is in the state; false when the time ran out.
inline bool WaitCupsJobs(const std::vector<int>& ids, const std::string& state, int limit_ms = 30000)
{
    return WaitUntil(
        [&] {
            for (int id : ids)
                if (CupsJobState(id) != state)
                    return false;
            return true;
        },
        limit_ms);
}

// Waits until the queue's attribute holds the text; false when the time
// ran out.
inline bool WaitCupsQueue(const std::string& queue, const std::string& attribute, const std::string& text,
                          int limit_ms = 30000)
{
    return WaitUntil([&] { return CupsPrinterAttributes(queue)[attribute].find(text) != std::string::npos; },
                     limit_ms);
}

// The end of the scheduler's log, for a failure message.
inline std::string CupsSchedulerLog()
{
    const char* server = std::getenv("CUPS_SERVER");
    if (!server)
        return {};
    const std::string socket(server);
    std::string log;
    RunTool({"tail", "-c", "4000", socket.substr(0, socket.rfind('/')) + "/error.log"}, &log);
    return log;
}
