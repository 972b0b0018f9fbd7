/*
 * Returns null, so a caller finds no thread to start.
 */
#include "dbprocessor/addsignaturethread.h"

std::unique_ptr<platform::TThread> NewAddSignatureThread()
{
    return nullptr;
}
