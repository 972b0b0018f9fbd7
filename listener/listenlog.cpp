#include "listener/listenlog.h"

#include "support/environ/environ.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

void ListenLog(const char* format, ...)
{
    if (!TheEnviron)
        return;
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (size >= 0) {
        std::vector<char> text(static_cast<std::size_t>(size) + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
        TheEnviron->LogMessage(std::string(text.data(), static_cast<std::size_t>(size)));
    }
    va_end(args);
}
