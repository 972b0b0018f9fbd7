/*
 * Frames the life of a cDEBUG object; a non-empty text_ makes the destructor log.
 */
#include "dbprocessor/scan/debugtrace.h"

#include "support/environ/environ.h"

cDEBUG::cDEBUG(bool enabled, const std::string& text)
{
    if (!enabled)
        return;
    text_ = text;
    LogToEnviron("Start " + text_);
}

cDEBUG::~cDEBUG()
{
    if (!text_.empty())
        LogToEnviron("End " + text_);
}
