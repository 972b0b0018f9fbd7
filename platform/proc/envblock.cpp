/*
 * Copies the environ array, up to its null terminator, into strings converted to code page 1253.
 */
#include "platform/proc/envblock.h"

#include "platform/base/text.h"

#include <unistd.h>

namespace platform {

std::vector<std::string> GetEnvironmentStrings()
{
    std::vector<std::string> block;
    for (char** e = environ; e && *e; ++e)
        block.push_back(Utf8ToCp1253(*e));
    return block;
}

} // namespace platform
