// Pages timed by the CPU seconds of the thread that draws them, on the
// benchmark's own thread (warm: page after page on the same thread) or on
// a thread made for each page (fresh: as the processor composes every
// print on a print thread of its own). CPU seconds keep other work on the
// machine out of the figures; a benchmark using these runs with manual
// time.
#pragma once

#include <benchmark/benchmark.h>

#include <thread>
#include <time.h>

// CPU seconds of the calling thread.
inline double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Each iteration draws page number n (page(n) answers whether it was
// written), timed by the CPU seconds of the thread that drew it. Ends the
// benchmark with an error at the first page not written.
template <class Page>
void TimePages(benchmark::State& state, bool fresh_thread, Page page)
{
    long n = 0;
    for (auto _ : state) {
        ++n;
        bool ok = false;
        double seconds = 0;
        auto one = [&] {
            const double start = ThreadCpuSeconds();
            ok = page(n);
            seconds = ThreadCpuSeconds() - start;
        };
        if (fresh_thread)
            std::thread(one).join();
        else
            one();
        if (!ok) {
            state.SkipWithError("the page was not written");
            break;
        }
        state.SetIterationTime(seconds);
    }
}
