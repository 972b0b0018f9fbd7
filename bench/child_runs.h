// Programs run by a benchmark and timed by their own CPU time rather than
// the wall clock, so that other work on the machine does not tilt them.
#pragma once

#include "platform/proc/process.h"

#include <benchmark/benchmark.h>

#include <string>
#include <sys/resource.h>
#include <vector>

// CPU seconds (user and system) of the ended children that this process
// waited for.
inline double ChildrenCpuSeconds()
{
    struct rusage ru;
    getrusage(RUSAGE_CHILDREN, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Runs the program (argv) once per iteration, each run's time its CPU
// time (the benchmark uses manual time). A run that fails or exits with
// an error ends the benchmark with an error naming what.
inline void TimeChildRuns(benchmark::State& state, const std::vector<std::string>& argv, const std::string& what)
{
    for (auto _ : state) {
        const double before = ChildrenCpuSeconds();
        platform::Process p;
        if (p.Start(argv) != 0 || p.Wait(platform::INFINITE) != platform::WAIT_OBJECT_0 || p.ExitCode() != 0) {
            state.SkipWithError((what + " did not run").c_str());
            return;
        }
        state.SetIterationTime(ChildrenCpuSeconds() - before);
    }
}
