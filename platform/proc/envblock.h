// The process's environment block, as GetEnvironmentStrings gives it.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Every "name=value" string of this process's environment, in the block's
// order, as 1253 text.
std::vector<std::string> GetEnvironmentStrings();

} // namespace platform
