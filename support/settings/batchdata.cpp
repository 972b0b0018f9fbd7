/*
 * Parses decimal byte values token by token, so "13 10" gives CR LF; blank text and an invalid
 * token both give an empty string.
 */
#include "support/settings/batchdata.h"

#include "platform/base/text.h"
#include "support/text/strutil.h"

std::string FindTextToBytes(const std::string& text)
{
    std::string bytes;
    std::size_t pos = 0;
    for (;;) {
        pos = text.find_first_not_of(" \r\n\t", pos);
        if (pos == std::string::npos)
            break;
        std::size_t end = text.find_first_of(" \r\n\t", pos);
        const std::string token = platform::Trim(text.substr(pos, end == std::string::npos ? end : end - pos));
        // The default -1 lies outside the byte range, so a non-number fails the check below.
        const int value = StrToIntDef(token, -1);
        if (value < 0 || value > 255)
            return std::string();
        bytes += static_cast<char>(value);
        if (end == std::string::npos)
            break;
        pos = end;
    }
    return bytes;
}
