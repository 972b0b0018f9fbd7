/*
 * Runs update requests on a thread of their own, one run at a time. Start refuses while a run is
 * busy or after Stop. Stop only signals, so WaitFor must follow before the run is known to be
 * over.
 */
#include "processor/update/fileupd.h"

#include <exception>

TFileUpdThread::TFileUpdThread(cENVIRON& env, ztax_maicomm3_fn maicomm3, int step_seconds)
    : run_{env, env.Settings(), maicomm3, step_seconds, [this] { return Terminated(); }}
{
}

TFileUpdThread::~TFileUpdThread()
{
    // run_ goes before the base destructor would wait for Execute.
    Terminate();
    WaitFor();
}

void TFileUpdThread::Execute()
{
    try {
        RunUpdateRequests(run_);
    } catch (const std::exception& e) {
        // A failure ends this run only; a later Start may begin another.
        run_.Env.LogMessage(std::string("Update requests: ") + e.what());
    }
}

bool cFILEUPDATES::Start(cENVIRON& env, ztax_maicomm3_fn maicomm3)
{
    if (stopped_ || Busy())
        return false;
    run_.reset();
    run_ = std::make_unique<TFileUpdThread>(env, maicomm3, StepSeconds);
    run_->Resume();
    return true;
}

bool cFILEUPDATES::Busy() const
{
    // A finished thread stays in run_ until the next Start replaces it.
    return run_ && !run_->Finished();
}

void cFILEUPDATES::Stop()
{
    stopped_ = true;
    if (run_)
        run_->Terminate();
}

void cFILEUPDATES::WaitFor()
{
    if (run_)
        run_->WaitFor();
}
