/*
 * Returns null instead of a worker, so callers must test it.
 */
#include "dbprocessor/sendemailthread.h"

std::unique_ptr<platform::TThread> NewSendEmailThread()
{
    return nullptr;
}
