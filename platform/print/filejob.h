// Whole files sent to a queue as one job with job options, and the queues
// that the scheduler knows as fax queues.
//
// A fax queue on CUPS is a queue whose driver marks it as a fax
// ("*cupsFax: True" in its PPD): the scheduler reports it with the fax bit
// of its printer type, and its backend dials the number that the job
// option "phone" gives.
#pragma once

#include "platform/base/winerror.h"
#include "platform/print/devmode.h"

#include <string>
#include <vector>

namespace platform {

// Sends the file (1253 path) to the queue (UTF-8 name) as one job under the
// title (UTF-8) with the options, its type recognised by the scheduler.
// 0 with the job's number in job_id; ERROR_INVALID_PRINTER_NAME (1801) for
// an unknown queue, ERROR_BUSY (170) when the queue takes no jobs, the
// file's error when it cannot be read (nothing is sent then), otherwise the
// scheduler's error. A file without a byte sends nothing (0, job_id 0).
DWORD PrintFileJob(const std::string& queue, const std::string& file, const std::string& title,
                   const TPrintOptions& options, int& job_id);

// The names of the scheduler's fax queues (UTF-8), in the scheduler's
// order; an empty list is no error. RPC_S_SERVER_UNAVAILABLE (1722) when
// the scheduler does not answer.
DWORD EnumFaxQueues(std::vector<std::string>& queues);

} // namespace platform
