/*
 * Formats a printf-style message and hands it to the environment's log; a message that fails to
 * format is dropped.
 */
#include "listener/listenlog.h"

#include "support/environ/environ.h"
#include "support/text/strutil.h"

#include <cstdarg>

void ListenLog(const char* format, ...)
{
    if (!TheEnviron)
        return;
    va_list args;
    va_start(args, format);
    std::string text;
    const bool formatted = FormatV(text, format, args);
    va_end(args);
    if (formatted)
        TheEnviron->LogMessage(text);
}
