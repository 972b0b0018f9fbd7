// Job uploads per second through the spooler client library into a running
// listener on loopback, beside submitting the same jobs to a raw queue of
// the private CUPS server with libcups: 1 KB and 100 KB jobs, from 1 and 8
// clients at once.
//
// Needs the test services (scripts/services/start-all.sh, then source
// $ORVIK_SVC_DIR/env): CUPS_SERVER and the raw queue orvik_raw, whose
// socket:// device is ORVIK_TEST_CUPS_CAPTURE_PORT on loopback, where this
// program takes the jobs. The listener runs from the build's program folder
// on a scratch ORVIK_ROOT.
//
// After the table it prints both rates per case and checks that no job
// was lost or duplicated: every upload has a spool file of its own with
// its own bytes, and every CUPS job was accepted under an id of its own
// and reached the queue's device.
#include "platform/ipc/window.h"
#include "platform/net/acceptor.h"
#include "platform/proc/library.h"
#include "platform/proc/process.h"
#include "platform/proc/sysinfo.h"
#include "platform/fs/folders.h"
#include "platform/tests/loopback.h"
#include "taxclient/ztaxapi.h"

#include "rate_collector.h"

#include <benchmark/benchmark.h>
#include <cups/cups.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What the benchmarks and the checks share. It is filled before the first benchmark runs and only
// read by the client threads after that. maicomm2 points into the library held by ztax, so the two
// have to live equally long.
struct Setup {
    std::string scratch;
    std::string host;
    std::string queue = "orvik_raw";
    platform::Process listener;
    platform::Library ztax;
    ztax_maicomm2_fn maicomm2 = nullptr;
};
// Points to a local of main, set before StartListener, which already writes through it.
Setup* S = nullptr;

// These totals run over all cases and over the trial runs in which the benchmark library looks for
// its iteration count. They are never reset, because the spool folder also collects the files of
// all those runs. They are atomic because up to 8 clients count at once.
std::atomic<long> uploads{0};
std::atomic<long> upload_failures{0};
std::mutex ids_lock;
// Client threads insert under ids_lock; main reads the set without it, after the benchmarks have
// ended.
std::set<int> cups_ids;
std::atomic<long> cups_failures{0};
std::atomic<long> captured_jobs{0};

// Benchmarks build into the programs' folder.
std::string ProgramDir()
{
    return platform::GetProgramFolder();
}

// The tag replaces as many filler bytes as it has itself, so the length stays as asked: size 1024
// and seed 7 give "job 7 " and 1,018 times 'j'. A size below the tag's length would give a longer
// string than asked.
std::string Payload(std::size_t size, long seed)
{
    std::string p(size, 'j');
    const std::string tag = "job " + std::to_string(seed) + " ";
    p.replace(0, tag.size(), tag);
    return p;
}

bool WaitForLine(const std::string& log_folder, const std::string& text, int limit_ms)
{
    // Polls every 50 ms and reads each log whole again, so a line that was half written at one
    // look is found at the next. A folder that can't be opened counts as having no logs yet,
    // thanks to the error code argument.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    while (std::chrono::steady_clock::now() < end) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(log_folder, ec)) {
            if (e.path().extension() != ".log")
                continue;
            std::ifstream in(e.path());
            std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (all.find(text) != std::string::npos)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The listener on a scratch root, with one document definition.
bool StartListener()
{
    S->scratch = platform::TempFolder() + "/orvik-bench-listener." + std::to_string(getpid());
    // A process id can come round again, so the leftovers of an earlier run under the same name
    // are removed first.
    fs::remove_all(S->scratch);
    for (const char* f : {"root", "data", "spool"})
        fs::create_directories(S->scratch + "/" + f);
    setenv("ORVIK_ROOT", (S->scratch + "/root").c_str(), 1);
    setenv("TESKLOGD", (S->scratch + "/data").c_str(), 1);
    const std::uint16_t port = FreeLoopbackPort();
    S->host = "127.0.0.1:" + std::to_string(port);
    char dword[16];
    // The registry text wants a dword as eight hex digits: port 40000 becomes 00009c40.
    std::snprintf(dword, sizeof dword, "%08x", port);
    const std::string reg = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Tesk Marlov\\Orvik]\r\n"
                            "\"ListenPort\"=dword:" + std::string(dword) + "\r\n\"TempAscii\"=\"" + S->scratch +
                            "/spool\"\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Tesk Marlov\\Orvik\\maps\\1]\r\n"
                            "\"Alias\"=\"INVOICES\"\r\n";
    std::ofstream(S->scratch + "/bench.reg", std::ios::binary) << reg;
    platform::Process tool;
    // The import has to be finished before the listener starts, so that the port, the spool folder
    // and the INVOICES definition are in place by then.
    if (tool.Start({ProgramDir() + "/orvikreg", "import", S->scratch + "/bench.reg"}) != 0 ||
        tool.Wait(30000) != platform::WAIT_OBJECT_0 || tool.ExitCode() != 0) {
        std::fprintf(stderr, "orvikreg import failed\n");
        return false;
    }
    // A started process is not yet a ready one, so the clients wait for this line in its log, for
    // at most 20 seconds.
    if (S->listener.Start({ProgramDir() + "/orviklis"}) != 0 ||
        !WaitForLine(S->scratch + "/data", "Orviklis.Exe temp ascii: ", 20000)) {
        std::fprintf(stderr, "the listener did not start\n");
        return false;
    }
    if (S->ztax.Load(ProgramDir() + "/libztaxapi.so") != 0) {
        std::fprintf(stderr, "libztaxapi.so: %s\n", S->ztax.LoadError().c_str());
        return false;
    }
    S->maicomm2 = S->ztax.GetProc<ztax_maicomm2_fn>("_maicomm2");
    return S->maicomm2 != nullptr;
}

void StopListener()
{
    // The listener is asked to close through its window. If there is no such window, or it has not
    // ended after 30 seconds, it is terminated, so main can go on to remove the scratch folder.
    if (platform::HWND w = platform::FindWindowByProp("Orviklis.Exe"))
        platform::PostMessage(w, platform::WM_CLOSE, 0, 0);
    if (S->listener.Wait(30000) != platform::WAIT_OBJECT_0)
        S->listener.Terminate(0);
}

// The raw queue's device: every connection is one job, read to its end.
class CaptureServer {
public:
    bool Start(std::uint16_t port)
    {
        platform::SocketAddress at;
        platform::SocketAddress::FromText("127.0.0.1", port, at);
        platform::Socket s;
        // The port is bound and listening before the thread exists, so a port already in use is
        // reported to the caller, and a connection made right after Start finds a listener.
        if (s.Create(platform::AddressFamily::IPv4) != 0 || s.Bind(at) != 0 || s.Listen(64) != 0)
            return false;
        acceptor_ = std::make_unique<platform::TcpAcceptor>(std::move(s), platform::PeerAllowList::LocalNetworks(), 0);
        thread_ = std::thread([this] {
            for (;;) {
                platform::Socket c;
                platform::SocketAddress peer;
                if (acceptor_->Next(c, peer) == platform::TcpAcceptor::Result::Stopped)
                    return;
                char buf[65536];
                platform::DWORD error = 0;
                // The bytes are thrown away; the loop ends when the sender closes, or on an error
                // or a timeout. Connections are taken one at a time, so the next one waits until
                // this one is read out.
                while (c.Receive(buf, sizeof buf, 30000, error) > 0) {
                }
                acceptor_->EndConnection();
                ++captured_jobs;
            }
        });
        return true;
    }
    // Stopping the acceptor makes Next return Stopped, which ends the thread; a connection being
    // read is finished first. Both tests let this run after a Start that failed.
    void Stop()
    {
        if (acceptor_)
            acceptor_->Stop();
        if (thread_.joinable())
            thread_.join();
    }

private:
    std::unique_ptr<platform::TcpAcceptor> acceptor_;
    std::thread thread_;
};

void BM_ListenerUpload(benchmark::State& state)
{
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        // The shared counter gives every upload a number of its own across threads and cases, and
        // CheckListenerJobs tells the spool files apart by it.
        const std::string job = Payload(size, uploads.fetch_add(1));
        char out[16];
        if (S->maicomm2("INVOICES", S->host.c_str(), job.data(), static_cast<int>(job.size()), out, sizeof out, 30) !=
            0)
            ++upload_failures;
    }
    // Each thread reports its own iterations and the library adds them up, so with 8 clients the
    // rate is that of all of them together. An upload that failed is an iteration too; it shows in
    // upload_failures.
    state.counters["jobs"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void BM_CupsRawQueue(benchmark::State& state)
{
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    long n = 0;
    for (auto _ : state) {
        // n starts again in every thread and run, so contents repeat here. The CUPS jobs are told
        // apart by their ids instead.
        const std::string job = Payload(size, ++n);
        const int id = cupsCreateJob(CUPS_HTTP_DEFAULT, S->queue.c_str(), "bench", 0, nullptr);
        // The calls depend on each other in this order, and the first that fails skips the rest.
        // The 1 marks the document as the last of its job. CUPS_HTTP_DEFAULT is a connection per
        // thread, so the clients don't share one.
        bool ok = id > 0 &&
                  cupsStartDocument(CUPS_HTTP_DEFAULT, S->queue.c_str(), id, "job.bin", CUPS_FORMAT_RAW, 1) ==
                      HTTP_STATUS_CONTINUE &&
                  cupsWriteRequestData(CUPS_HTTP_DEFAULT, job.data(), job.size()) == HTTP_STATUS_CONTINUE &&
                  cupsFinishDocument(CUPS_HTTP_DEFAULT, S->queue.c_str()) == IPP_STATUS_OK;
        if (!ok) {
            ++cups_failures;
            continue;
        }
        std::lock_guard<std::mutex> hold(ids_lock);
        if (!cups_ids.insert(id).second)
            ++cups_failures; // an id given twice
    }
    state.counters["jobs"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// Every upload's spool file, each number once, each with its own bytes.
bool CheckListenerJobs(long& files)
{
    std::set<std::string> bodies;
    files = 0;
    std::error_code ec;
    // The only definition is number 1, INVOICES, and its jobs are looked for in the folder of that
    // number. If the folder can't be opened, files stays 0, which fails the check as soon as there
    // was an upload.
    for (const auto& e : fs::directory_iterator(S->scratch + "/spool/1", ec)) {
        ++files;
        std::ifstream in(e.path(), std::ios::binary);
        std::string head(32, '\0');
        in.read(head.data(), 32);
        // The search starts after the space that follows "job" and stops at the one after the
        // number, so "job 42 jjj" is kept as "job 42".
        bodies.insert(head.substr(0, head.find(' ', 4)));
    }
    // The file count alone is not enough: with 100 uploads, one lost and another stored twice
    // still make 100 files, but only 99 different tags.
    return files == uploads.load() && static_cast<long>(bodies.size()) == files && upload_failures.load() == 0;
}

} // namespace

int main(int argc, char** argv)
{
    const char* capture = std::getenv("ORVIK_TEST_CUPS_CAPTURE_PORT");
    if (!std::getenv("CUPS_SERVER") || !capture) {
        std::fprintf(stderr, "the test services are not running: start scripts/services/start-all.sh and source "
                             "$ORVIK_SVC_DIR/env\n");
        return 1;
    }
    Setup setup;
    S = &setup;
    CaptureServer device;
    // The device listens before any job is submitted, so CUPS finds it when it delivers the first
    // one.
    if (!device.Start(static_cast<std::uint16_t>(std::atoi(capture)))) {
        std::fprintf(stderr, "cannot take the raw queue's port %s\n", capture);
        return 1;
    }
    if (!StartListener()) {
        device.Stop();
        return 1;
    }

    // The two ways are registered in turn for each size and client count, so the rates that are
    // compared come from neighbouring runs.
    for (const int size : {1024, 100 * 1024})
        for (const int threads : {1, 8}) {
            benchmark::RegisterBenchmark("listener_upload", BM_ListenerUpload)
                ->Arg(size)
                ->Threads(threads)
                ->UseRealTime();
            benchmark::RegisterBenchmark("cups_raw_queue", BM_CupsRawQueue)->Arg(size)->Threads(threads)->UseRealTime();
        }

    RateCollector rates("jobs");
    const bool ran = rates.RunAll(argc, argv);

    // CUPS hands its jobs to the device one after the other: wait for them.
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    // Gives up after five minutes, so a job that never arrives can't hang the program; the count
    // reached by then is printed below.
    while (captured_jobs.load() < static_cast<long>(cups_ids.size()) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));

    long files = 0;
    const bool listener_ok = CheckListenerJobs(files);
    std::printf("\n%-10s %-8s %16s %16s %8s\n", "job size", "clients", "listener jobs/s", "CUPS jobs/s", "ratio");
    for (const int size : {1024, 100 * 1024})
        for (const int threads : {1, 8}) {
            // Has to match the name the benchmark library builds from Arg, UseRealTime and
            // Threads, such as listener_upload/1024/real_time/threads:8.
            const std::string suffix = "/" + std::to_string(size) + "/real_time/threads:" + std::to_string(threads);
            const double l = rates.Rate("listener_upload" + suffix);
            const double c = rates.Rate("cups_raw_queue" + suffix);
            std::printf("%-10d %-8d %16.1f %16.1f %8.2f\n", size, threads, l, c, c > 0 ? l / c : 0.0);
        }
    std::printf("\nlistener: %ld uploads, %ld spool files, %ld failed: %s\n", uploads.load(), files,
                upload_failures.load(), listener_ok ? "none lost or duplicated" : "LOST OR DUPLICATED JOBS");
    std::printf("CUPS: %zu jobs accepted under distinct ids, %ld failed, %ld reached the device\n", cups_ids.size(),
                cups_failures.load(), captured_jobs.load());

    // Cancels and purges whatever is still in the queue, so nothing is left to be sent to a device
    // that is about to stop.
    cupsCancelJob2(CUPS_HTTP_DEFAULT, setup.queue.c_str(), CUPS_JOBID_ALL, 1);
    StopListener();
    device.Stop();
    // Comes after StopListener, as the listener keeps its logs and spool files in this folder.
    fs::remove_all(setup.scratch);
    return ran && listener_ok && cups_failures.load() == 0 ? 0 : 1;
}
