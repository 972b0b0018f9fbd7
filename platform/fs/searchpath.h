// Finding a program the way a shell does, in the folders of PATH.
#pragma once

#include <string>

namespace platform {

// The full path (1253 text) of the first file named name in the absolute
// folders of PATH that this process may run; empty when there is none. A name that
// holds a "/" is not searched: it is returned when it names such a file.
std::string SearchProgramPath(const std::string& name);

} // namespace platform
