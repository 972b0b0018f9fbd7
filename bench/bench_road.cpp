// The whole road from the print to the filed row: throughput and latency.
//
// The road of the road tests (road/tests/road_site.h, the demo
// configuration) runs from the build tree on a scratch folder: the service
// manager starts the listener, the processor, the database processor and
// the background jobs; the capture backend of the build is installed into
// the private CUPS scheduler of the test services and a queue of it names
// the road's listener; each invoice (the demo's sample with a number of its
// own) is printed on it. Needs the test services (scripts/services/start-all.sh,
// then export ORVIK_SVC_DIR and source $ORVIK_SVC_DIR/env).
//
// Three runs, each on a fresh road:
//  - Burst: 200 invoices printed at once by eight programs side by side,
//    each printing through the print system's interface on a connection of
//    its own; the time runs from the first print to the last filed row
//    (invoices per minute; to the last PDF, pdf per minute). Latencies
//    here include the wait in the queue behind the earlier invoices. This
//    is the road's own rate: the printing programs cost the machine next
//    to nothing.
//  - Burst with lp: the same burst printed by eight lp commands side by
//    side. Each lp costs some 70 ms of processor time (it starts, loads
//    the print system's library and reads the queue's attributes), so
//    while the burst is printed the lp commands take most of the machine
//    and the road shares what is left: the rate is that of the machine
//    with its printing clients, not of the road alone.
//  - One at a time: 30 invoices, one printed every 1.37 s (longer than the
//    road takes, and out of step with both poll intervals, so that the
//    invoices meet the pollers at every phase); its latencies are the
//    road's own.
// For each invoice: print to PDF (the processor's print of its first action,
// the PDF for delivery, finished) and print to filed row (its ORVIK_MAIN row
// inserted), median and 95th percentile, read from the programs' day log
// lines against the time it was printed (lp started); and the processor's print time of
// that action (printer set-up, composition on the form and the PDF
// written), its median; the rate at which the capture stored the jobs in
// the listener's spool folder, and the processor's own time for a document
// (its first to its last line: both actions and the database copy), its
// median; and from the print to the listener's writing of the job (the
// printing program, the print system and the capture backend), its
// median. Every invoice must be filed once; a lost or doubled one is
// reported.
#include "capture/tests/capture_queues.h"
#include "road/tests/road_site.h"

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Milliseconds since local midnight, the clock of the day log's lines.
double LocalMsOfDay()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    return ((local.tm_hour * 60.0 + local.tm_min) * 60.0 + local.tm_sec) * 1000.0 + static_cast<double>(ms);
}

// The time of a day log line "HH:MM:SS.mmm L text", in ms of the day.
double LineMs(const std::string& line)
{
    int h = 0, m = 0, s = 0, ms = 0;
    std::sscanf(line.c_str(), "%d:%d:%d.%d", &h, &m, &s, &ms);
    return ((h * 60.0 + m) * 60.0 + s) * 1000.0 + ms;
}

// The sequence number of a spool name "...!orvik_0000000017.tx1" in text
// after at; 0 when none.
int SpoolSeqno(const std::string& text, std::size_t at = 0)
{
    const std::size_t name = text.find("!orvik_", at);
    return name == std::string::npos ? 0 : std::atoi(text.c_str() + name + 7);
}

// The sequence number of the document a processor line names
// ("orvik_0000000017" in any of its files); 0 when none.
int ProcessorSeqno(const std::string& line)
{
    const std::size_t name = line.find("orvik_");
    return name == std::string::npos ? 0 : std::atoi(line.c_str() + name + 6);
}

// When each document reached each stage, by sequence number, from the day
// log: its print started and finished, its row inserted.
struct cSTAGES {
    std::map<int, double> PrintStart, PrintEnd, Filed;
    // The listener's writing of each job into the spool folder; the first
    // and the last processor line naming each document.
    std::vector<double> Stored;
    std::map<int, double> StoredBySeqno;
    std::map<int, double> ProcessorFirst, ProcessorLast;
};

cSTAGES ReadStages(const std::string& log, const std::string& printer)
{
    cSTAGES stages;
    std::istringstream lines(log);
    std::string line;
    const std::string filed = "Insert OK into ORVIK_MAIN for stationid=1, seqno=";
    while (std::getline(lines, line)) {
        if (const std::size_t at = line.find(" L Writing "); at != std::string::npos) {
            stages.Stored.push_back(LineMs(line));
            stages.StoredBySeqno.emplace(std::atoi(line.c_str() + at + 11), LineMs(line));
        }
        if (line.find(" X ") == 12)
            if (const int seqno = ProcessorSeqno(line)) {
                stages.ProcessorFirst.emplace(seqno, LineMs(line));
                stages.ProcessorLast[seqno] = LineMs(line);
            }
        const bool first_action = line.find(".tx1") != std::string::npos;
        if (first_action && line.find(" X Printing ") != std::string::npos &&
            line.find(" on " + printer) != std::string::npos)
            stages.PrintStart.emplace(SpoolSeqno(line), LineMs(line));
        else if (first_action && line.find(" X Finished printing ") != std::string::npos)
            stages.PrintEnd.emplace(SpoolSeqno(line), LineMs(line));
        else if (const std::size_t at = line.find(filed); at != std::string::npos)
            stages.Filed.emplace(std::atoi(line.c_str() + at + filed.size()), LineMs(line));
    }
    return stages;
}

double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

// How many programs print a burst side by side.
constexpr int kBurstSubmitters = 8;

// How the invoices are printed: all at once through the print interface or
// with lp, or one every 1.37 s with lp.
enum class Printing { Burst, BurstLp, OneAtATime };

// Runs count invoices through a fresh road.
void RunRoad(benchmark::State& state, int count, Printing how)
{
    const bool burst = how != Printing::OneAtATime;
    ScratchFolder scratch(std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp"));
    RoadSite site(scratch);
    std::string error = site.Configure();
    if (error.empty())
        error = site.StartService();
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<std::string> files;
    for (int n = 1; n <= count; ++n) {
        files.push_back(scratch / ("invoice" + std::to_string(n) + ".prn"));
        WriteFileText(files.back(), RoadSite::Invoice(n));
    }

    std::vector<double> submitted(static_cast<std::size_t>(count) + 1, 0);
    // When the last print returned: the rate at which the printing programs
    // handed the invoices over.
    std::atomic<double> last_printed{0};
    bool done = false;
    for (auto _ : state) {
        // A burst comes from several programs at once: one print after
        // another would measure the printing program, not the road.
        std::atomic<int> next{1};
        std::atomic<bool> failed{false};
        const auto submit = [&] {
            CupsPrintConnection connection;
            for (int n = next++; n <= count && !failed; n = next++) {
                submitted[static_cast<std::size_t>(n)] = LocalMsOfDay();
                const std::string& file = files[static_cast<std::size_t>(n) - 1];
                if ((how == Printing::Burst ? site.Print(connection, file) : site.Print(file)) <= 0)
                    failed = true;
                const double now = LocalMsOfDay();
                for (double seen = last_printed; now > seen && !last_printed.compare_exchange_weak(seen, now);) {
                }
                if (!burst)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1370));
            }
        };
        std::vector<std::thread> submitters;
        for (int i = 0; i < (burst ? kBurstSubmitters : 1); ++i)
            submitters.emplace_back(submit);
        for (auto& submitter : submitters)
            submitter.join();
        if (failed)
            error = how == Printing::Burst ? std::string("printing failed: ") + cupsLastErrorString() : "lp failed";
        done = error.empty() && WaitUntil([&] { return site.Filed() >= count; }, 600000);
    }
    if (!done) {
        state.SkipWithError(("the road did not file every invoice: " + error).c_str());
        return;
    }

    // Which invoice each sequence number is.
    std::map<int, int> invoice_of;
    {
        std::istringstream pairs(site.Query("SELECT GROUP_CONCAT(CONCAT(SEQNO, ':', RIGHT(DOCID, 6)) SEPARATOR ' ') "
                                            "FROM ORVIK_MAIN"));
        std::string pair;
        while (pairs >> pair) {
            const std::size_t colon = pair.find(':');
            if (colon != std::string::npos)
                invoice_of[std::atoi(pair.c_str())] = std::atoi(pair.c_str() + colon + 1);
        }
    }
    const std::string day_log = site.DayLog();
    // ORVIK_BENCH_DAY_LOG keeps the run's day log for a look at where the
    // time went.
    if (const char* keep = std::getenv("ORVIK_BENCH_DAY_LOG"))
        WriteFileText(std::string(keep) + (how == Printing::Burst     ? ".burst"
                                           : how == Printing::BurstLp ? ".burst-lp"
                                                                      : ".single"),
                      day_log);
    const cSTAGES stages = ReadStages(day_log, site.Printer());
    std::vector<double> to_pdf, to_row, printing, to_stored;
    int lost_or_doubled = count - static_cast<int>(invoice_of.size());
    for (const auto& [seqno, invoice] : invoice_of) {
        if (invoice < 1 || invoice > count) {
            ++lost_or_doubled;
            continue;
        }
        const double printed = submitted[static_cast<std::size_t>(invoice)];
        if (stages.PrintEnd.count(seqno))
            to_pdf.push_back(stages.PrintEnd.at(seqno) - printed);
        if (stages.StoredBySeqno.count(seqno))
            to_stored.push_back(stages.StoredBySeqno.at(seqno) - printed);
        if (stages.Filed.count(seqno))
            to_row.push_back(stages.Filed.at(seqno) - printed);
        if (stages.PrintStart.count(seqno) && stages.PrintEnd.count(seqno))
            printing.push_back(stages.PrintEnd.at(seqno) - stages.PrintStart.at(seqno));
    }
    if (site.Query("SELECT COUNT(DISTINCT DOCID) FROM ORVIK_MAIN") != std::to_string(count))
        ++lost_or_doubled;

    const double first = *std::min_element(submitted.begin() + 1, submitted.end());
    const double last_filed = stages.Filed.empty() ? first : std::max_element(stages.Filed.begin(), stages.Filed.end(),
                                                                              [](const auto& a, const auto& b) {
                                                                                  return a.second < b.second;
                                                                              })->second;
    state.counters["invoices_per_min"] = count * 60000.0 / std::max(1.0, last_filed - first);
    // The same to the last PDF: without the database processor's scan,
    // which takes the last documents at its next whole second, so that
    // the rate to the row of a burst this short moves by a second's worth.
    if (!stages.PrintEnd.empty()) {
        const double last_pdf = std::max_element(stages.PrintEnd.begin(), stages.PrintEnd.end(),
                                                 [](const auto& a, const auto& b) { return a.second < b.second; })
                                    ->second;
        state.counters["pdf_per_min"] = count * 60000.0 / std::max(1.0, last_pdf - first);
    }
    state.counters["printed_per_min"] = count * 60000.0 / std::max(1.0, last_printed - first);
    state.counters["pdf_p50_ms"] = Percentile(to_pdf, 0.5);
    state.counters["pdf_p95_ms"] = Percentile(to_pdf, 0.95);
    state.counters["row_p50_ms"] = Percentile(to_row, 0.5);
    state.counters["row_p95_ms"] = Percentile(to_row, 0.95);
    state.counters["print_p50_ms"] = Percentile(printing, 0.5);
    // From the print to the listener's writing of the job: the printing
    // program, the print system and the capture backend.
    state.counters["stored_p50_ms"] = Percentile(to_stored, 0.5);
    state.counters["lost_or_doubled"] = lost_or_doubled;
    // What limits the rate: the invoices the printing programs handed over
    // per minute (printed_per_min, above), the jobs the capture brought to
    // the listener per minute, and the processor's own time for a document (from its first
    // line to its last, both print actions and the database copy), whose
    // inverse is the rate the processor alone could keep.
    if (stages.Stored.size() > 1) {
        const auto [lo, hi] = std::minmax_element(stages.Stored.begin(), stages.Stored.end());
        state.counters["stored_per_min"] = (stages.Stored.size() - 1) * 60000.0 / std::max(1.0, *hi - *lo);
    }
    std::vector<double> spans;
    for (const auto& [seqno, first_line] : stages.ProcessorFirst)
        spans.push_back(stages.ProcessorLast.at(seqno) - first_line);
    state.counters["processor_p50_ms"] = Percentile(spans, 0.5);
}

void BM_RoadBurst(benchmark::State& state) { RunRoad(state, 200, Printing::Burst); }
void BM_RoadBurstLp(benchmark::State& state) { RunRoad(state, 200, Printing::BurstLp); }
void BM_RoadOneAtATime(benchmark::State& state) { RunRoad(state, 30, Printing::OneAtATime); }

BENCHMARK(BM_RoadBurst)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_RoadBurstLp)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_RoadOneAtATime)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    // The programs and the spooler client library of the build.
    setenv("ORVIK_PROGRAM_BIN", ORVIK_PROGRAM_BIN, 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nThe processor polls its spool folder every 200 ms and the database processor scans every 1 s:\n"
                "compare pdf_p50_ms with 2 x 200 ms + print_p50_ms, and row_p50_ms with that plus 1 s.\n");
    return 0;
}
