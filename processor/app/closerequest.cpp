/*
 * Holds one atomic flag that threads can set, read or clear without a lock.
 */
#include "processor/app/closerequest.h"

#include <atomic>

namespace {
std::atomic<bool> close_requested{false};
}

void RequestProcessorClose()
{
    close_requested = true;
}

bool ProcessorCloseRequested()
{
    return close_requested;
}

void ClearProcessorCloseRequest()
{
    close_requested = false;
}
