// Setting up print queues on the CUPS scheduler, as the Windows printer
// administration (SetPrinter with a port list, AddPrinter on a port) does:
// the queues with the device each sends its jobs to, a queue's device
// changed, and a queue made on a device.
//
// Changes go through the scheduler's own administration tool lpadmin (run
// from an argument vector, with a time limit); the scheduler decides who
// may change its queues (on Debian, root and the group lpadmin). Names and
// URIs are UTF-8, as the scheduler keeps them.
#pragma once

#include "platform/base/winerror.h"

#include <string>
#include <vector>

namespace platform {

struct TQueueDevice {
    std::string Name;      // the queue's name
    std::string DeviceUri; // where it sends its jobs; empty when not told
};

// The scheduler's queues (instances left out) with their devices. 0, also
// for no queue; RPC_S_SERVER_UNAVAILABLE (1722) when nothing answers.
DWORD ListQueueDevices(std::vector<TQueueDevice>& queues);

// Sends the queue's jobs to the device from now on (lpadmin -p QUEUE -v
// URI). 0; otherwise ERROR_ACCESS_DENIED (5) when the scheduler refused
// this user, ERROR_GEN_FAILURE (31) for any other refusal, or the error of
// starting lpadmin; message gets lpadmin's own words.
DWORD SetQueueDevice(const std::string& queue, const std::string& uri, std::string& message);

// Makes the queue (or changes it when it exists) on the device, enabled and
// taking jobs (lpadmin -p QUEUE -E -v URI); errors as SetQueueDevice.
DWORD AddQueue(const std::string& queue, const std::string& uri, std::string& message);

} // namespace platform
