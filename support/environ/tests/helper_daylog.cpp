// Writes lines into the day log from several threads, as one program of the
// system: helper_daylog PROGRAM_FILE_NAME PROCESS_NO THREADS LINES
// Each line is "p<process> t<thread> n<number> " and a fixed tail, so that a
// reader can tell a lost, doubled or interleaved line.
#include "platform/proc/progname.h"
#include "support/environ/environ.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s NAME PROCESS THREADS LINES\n", argv[0]);
        return 2;
    }
    platform::SetProgramFileName(argv[1]);
    const int process = std::atoi(argv[2]);
    const int threads = std::atoi(argv[3]);
    const int lines = std::atoi(argv[4]);

    cENVIRON env;
    TheEnviron = &env;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([=, &env] {
            for (int n = 0; n < lines; ++n) {
                std::string text = "p" + std::to_string(process) + " t" + std::to_string(t) + " n" +
                                   std::to_string(n) + " " + std::string(60, 'x') + "\t\tend";
                env.LogMessage(text);
            }
        });
    }
    for (std::thread& w : workers)
        w.join();
    TheEnviron = nullptr;
    return 0;
}
