// Runs the registered benchmarks and keeps one counter of every run, so a
// program can print its comparison after Google Benchmark's own table.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class RateCollector : public benchmark::ConsoleReporter {
public:
    explicit RateCollector(std::string counter) : counter_(std::move(counter)) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            auto it = run.counters.find(counter_);
            if (it != run.counters.end() && !run.error_occurred)
                rates_[run.benchmark_name()] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The rate of the benchmark whose name starts with prefix: the median
    // of its repetitions when it was repeated, else its single run; 0 when
    // it did not run.
    double Rate(const std::string& prefix) const
    {
        double single = 0.0;
        for (const auto& [name, value] : rates_) {
            if (name.rfind(prefix, 0) != 0)
                continue;
            if (EndsWith(name, "_median"))
                return value;
            if (!EndsWith(name, "_mean") && !EndsWith(name, "_stddev") && !EndsWith(name, "_cv"))
                single = value;
        }
        return single;
    }

    // The same for the benchmark of exactly that name, whatever follows it
    // ("/manual_time", "_median"): a name that begins another's picks only
    // its own.
    double RateOf(const std::string& name) const
    {
        double single = 0.0;
        for (const auto& [run, value] : rates_) {
            std::string base = run;
            std::string aggregate;
            for (const char* suffix : {"_median", "_mean", "_stddev", "_cv"})
                if (EndsWith(base, suffix)) {
                    aggregate = suffix;
                    base.erase(base.size() - aggregate.size());
                }
            base = base.substr(0, base.find('/'));
            if (base != name)
                continue;
            if (aggregate == "_median")
                return value;
            if (aggregate.empty())
                single = value;
        }
        return single;
    }

    // Initialises Google Benchmark, runs what the command line selects and
    // reports through this collector. False on an unknown argument.
    bool RunAll(int& argc, char** argv)
    {
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv))
            return false;
        benchmark::RunSpecifiedBenchmarks(this);
        benchmark::Shutdown();
        return true;
    }

    // RunAll with the given number of interleaved repetitions unless the
    // command line names a number itself.
    bool RunAllRepeated(int argc, char** argv, int repetitions)
    {
        std::vector<char*> args(argv, argv + argc);
        std::string reps = "--benchmark_repetitions=" + std::to_string(repetitions);
        std::string mix = "--benchmark_enable_random_interleaving=true";
        bool given = false;
        for (int i = 1; i < argc; ++i)
            given = given || std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
        if (!given) {
            args.push_back(reps.data());
            args.push_back(mix.data());
        }
        int count = static_cast<int>(args.size());
        args.push_back(nullptr);
        return RunAll(count, args.data());
    }

private:
    static bool EndsWith(const std::string& s, const std::string& suffix)
    {
        return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
    }

    std::string counter_;
    std::map<std::string, double> rates_;
};
