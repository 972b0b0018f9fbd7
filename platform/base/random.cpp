#include "platform/base/random.h"

#include <cerrno>
#include <sys/random.h>

namespace platform {

bool SecureRandomBytes(void* buffer, std::size_t size)
{
    auto* out = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        ssize_t n = getrandom(out, size, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        out += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool SecureRandomRange(std::uint32_t low, std::uint32_t high, std::uint32_t& number)
{
    const std::uint64_t span = std::uint64_t{high} - low + 1;
    // Draws above the last whole multiple of span are drawn again, so that
    // every number of the range is equally likely.
    const std::uint64_t limit = (std::uint64_t{1} << 32) / span * span;
    for (;;) {
        std::uint32_t draw = 0;
        if (!SecureRandomBytes(&draw, sizeof draw))
            return false;
        if (draw < limit) {
            number = low + static_cast<std::uint32_t>(draw % span);
            return true;
        }
    }
}

} // namespace platform
