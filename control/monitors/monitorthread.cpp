/*
 * Runs a body on its own thread and ends it by agreement: Stop raises a flag, the body notices it
 * and returns, and only then is the thread joined. The monitor's loop sits on top, taking requests
 * from IdleFlag and napping between looks.
 */
#include "control/monitors/monitorthread.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <chrono>

cUITHREAD::cUITHREAD(cBODY body)
{
    thread_ = std::thread([this, body = std::move(body)] {
        body(terminated_);
        ended_ = true;
    });
}

cUITHREAD::~cUITHREAD()
{
    Stop(false);
}

void cUITHREAD::Stop(bool serve_events)
{
    // After a join the thread is no longer joinable, so a second Stop, such as the destructor's,
    // returns here.
    if (!thread_.joinable())
        return;
    terminated_ = true;
    while (!ended_) {
        if (serve_events && QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    thread_.join();
}

bool cUITHREAD::Nap(const std::atomic<bool>& terminated, int ms)
{
    // Sleeps in slices of at most 20 ms, so the flag is seen soon: 50 ms becomes 20, 20 and 10.
    for (int slept = 0; slept < ms && !terminated; slept += 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(20, ms - slept)));
    return !terminated;
}

cMONITORTHREAD::cMONITORTHREAD(cPASS pass)
    : pass_(std::move(pass)), thread_([this](const std::atomic<bool>& terminated) { Execute(terminated); })
{
}

void cMONITORTHREAD::Execute(const std::atomic<bool>& terminated)
{
    while (!terminated) {
        // Set before the request is taken: otherwise IsIdle could see IdleFlag true and running_
        // false just before the pass begins.
        running_ = true;
        // The exchange reads and takes the request in one step. A request made during the pass
        // sets the flag to false again and is found on the next round.
        if (IdleFlag.exchange(true)) {
            running_ = false;
            cUITHREAD::Nap(terminated, 100);
            continue;
        }
        pass_(terminated);
        running_ = false;
    }
}
