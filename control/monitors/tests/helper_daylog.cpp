// Writes day-log lines as a program of the system writes them: started as
// "helper_daylog Orviklis.Exe [PORT]", it takes the program's name (and so
// its letter) and writes every stdin line "yyyymmdd hh:mm:ss.mmm text"
// through its environment's day log at that date and time (TESKLOGD is the
// log folder). With a port its log forwarder also sends the lines to the
// log service there, as a running worker's does; it ends once they went.
#include "platform/proc/progname.h"
#include "platform/tests/systemtime.h"
#include "support/environ/environ.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3)
        return 2;
    platform::SetProgramFileName(argv[1]);
    cENVIRON env;
    TheEnviron = &env;
    if (argc == 3) {
        env.LogPort = std::atoi(argv[2]);
        env.StartLogForwarder();
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0, used = 0;
        if (std::sscanf(line.c_str(), "%4d%2d%2d %d:%d:%d.%d %n", &y, &mo, &d, &h, &mi, &s, &ms, &used) < 7)
            return 3;
        env.LogMessageAt(MakeSystemTime(y, mo, d, h, mi, s, ms), line.c_str() + used);
    }
    if (argc == 3) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            bool empty = false;
            {
                platform::TCriticalSection* lock = env.LogLock.get();
                lock->Enter();
                empty = env.LogQueue.Empty();
                lock->Leave();
            }
            if (empty || std::chrono::steady_clock::now() > deadline)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    TheEnviron = nullptr;
    return 0;
}
