/*
 * Polls the stop flag between sleeps and joins on destruction.
 */
#include "dbprocessor/app/propcheckthread.h"

PropCheckThread::~PropCheckThread()
{
    Terminate();
    WaitFor();
}

void PropCheckThread::Execute()
{
    while (!Terminated())
        platform::Sleep(100);
}
