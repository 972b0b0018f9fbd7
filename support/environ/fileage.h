// How long ago a file was written.
#pragma once

#include "platform/base/time.h"

#include <cstdint>

// True when the local time of file_time lies at least seconds before now;
// also true when the time cannot be converted to a local date and time.
bool IsFileOldEnough(const platform::FILETIME& file_time, std::int32_t seconds);
