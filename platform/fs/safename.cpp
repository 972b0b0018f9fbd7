/*
 * Builds the component byte by byte, then trims its front, cuts it and fills in an empty result,
 * in that order.
 */
#include "platform/fs/safename.h"

namespace platform {

std::string SafeFileNameComponent(std::string_view name, std::size_t max_length)
{
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || b < 0x20 || b == 0x7F)
            out += '_';
        else if (c == '.' && !out.empty() && out.back() == '.')
            continue; // ".." never survives
        else
            out += c;
    }
    // "../a" has become "._a" by now and leaves here as "_a"; a name of dots and blanks alone is
    // emptied.
    const std::size_t first = out.find_first_not_of(". ");
    out.erase(0, first == std::string::npos ? out.size() : first);
    if (max_length == 0)
        max_length = 1;
    if (out.size() > max_length)
        out.resize(max_length);
    if (out.empty())
        out.push_back('_');
    return out;
}

} // namespace platform
