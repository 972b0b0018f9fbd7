// A folder thread's pass from a captured batch to working files: a job of
// 1,000 invoices (about 5 MB) of Greek DOS print data with dot-matrix
// escapes is split into one document per invoice, each stripped,
// converted, written with the raw companions of its two print actions and
// fanned out into its two working files. Beside it, the same bytes copied
// plainly into as many files, the least any way of cutting them can cost.
//
// Prints documents per second of both and their ratio after the table.
#include "platform/base/text.h"
#include "platform/fs/file.h"
#include "platform/proc/sysinfo.h"
#include "platform/registry/registry.h"
#include "platform/tests/cp737.h"
#include "processor/folder/procdirthread.h"
#include "support/environ/environ.h"

#include "rate_collector.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// The check in BM_BatchToWorkingFiles looks for a file name ending in _999, the last of 1,000
// documents counted from 0, so this count and that name have to change together.
constexpr int kInvoices = 1000;

// One invoice page of about 5 KB: a heading with the rule's words, a
// customer block and item lines, dot-matrix escapes in between.
std::string Invoice(int number)
{
    static const std::string heading = Cp737("ΤΙΜΟΛΟΓΙΟ ΠΩΛΗΣΗΣ");
    static const std::string customer = Cp737("Πελάτης: Ωμέγα Εμπορική Α.Ε.  Α.Φ.Μ. 094123456 Δ.Ο.Υ. Καλαμαριάς");
    static const std::string item = Cp737("Λάδι ελαιόλαδο παρθένο 1 λίτρου            ");
    const std::string E = "\x1b";
    std::string page = E + "@" + E + "E" + heading + E + "F" + "   No " + std::to_string(100000 + number) + "\r\n";
    page += customer + "\r\n" + E + "x1" + E + "3\x18";
    // The size is tested before a line is added, so the page passes 5,000 bytes by less than one
    // item line. The line number grows without padding, which makes later lines a little longer.
    for (int line = 0; page.size() < 5000; ++line)
        page += item + std::to_string(line + 1) + "  x 12,50   " + E + "-1" + "150,00" + E + "-0" + "\r\n";
    // The form feed ends the page, so the invoices can be joined into one job with nothing else
    // between them.
    return page + "\x0c";
}

struct Scene {
    std::string root;
    std::string spool;
    std::string job;
    std::unique_ptr<cENVIRON> env;
    std::unique_ptr<TProcDirThread> thread;

    Scene()
    {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char folder[] = "/tmp/orvik-bench-intake.XXXXXX";
        root = mkdtemp(folder);
        spool = root + "/spool";
        std::filesystem::create_directories(spool + "/1");
        std::filesystem::create_directories(root + "/tmp");
        // The variables are set before the registry and cENVIRON objects are made, so that
        // whatever these read from the environment already points into the scratch folder.
        setenv("ORVIK_ROOT", root.c_str(), 1);
        setenv("TESKLOGD", (root + "/data").c_str(), 1);
        setenv("TMPDIR", (root + "/tmp").c_str(), 1);

        platform::TRegistry reg(platform::KEY_ALL_ACCESS);
        reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
        const std::string base = "Software\\Tesk Marlov\\Orvik";
        reg.OpenKey(base, true);
        reg.WriteString("TempAscii", spool);
        reg.WriteInteger("BatchType", 1);
        reg.WriteInteger("PSTimerCheck", 0);
        // The later keys are written out in full from the root, with a leading backslash, because
        // another key is open by then.
        reg.OpenKey("\\" + base + "\\BatchData\\1", true);
        // The word of the rule is stored in code page 1253, while the invoices carry it in code
        // page 737. It is the first word of each invoice's heading, which stands on the page's
        // first line.
        reg.WriteString("lektiko", platform::Utf8ToCp1253("ΤΙΜΟΛΟΓΙΟ"));
        reg.WriteInteger("aLine", 1);
        reg.WriteInteger("height", 66);
        reg.OpenKey("\\" + base + "\\maps\\1", true);
        reg.WriteInteger("Encoding", 437);
        reg.WriteString("EscFile", platform::GetProgramFolder() + "/generic.esc");
        reg.OpenKey("\\" + base + "\\maps\\1\\Master", true);
        reg.WriteString("Printer", "lp");
        reg.OpenKey("\\" + base + "\\maps\\1\\Copy", true);
        reg.WriteString("ServerIp", "SALES@10.0.0.2");
        reg.CloseKey();

        env = std::make_unique<cENVIRON>();
        // The global pointer is set before the thread object is made, and the destructor goes the
        // other way round: the thread object first, then the pointer, then the environment it
        // pointed to.
        TheEnviron = env.get();
        thread = std::make_unique<TProcDirThread>(0);
        for (int i = 0; i < kInvoices; ++i)
            job += Invoice(i);
    }
    ~Scene()
    {
        thread.reset();
        TheEnviron = nullptr;
        env.reset();
        std::filesystem::remove_all(root);
    }

    // Leaves an empty folder, so that no iteration finds files of the one before it.
    void Clear(const std::string& folder)
    {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
};

// Built at the first call and kept to the end of the process, so both benchmarks work on the same
// job string and the set-up is paid once.
Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void BM_BatchToWorkingFiles(benchmark::State& state)
{
    Scene& scene = TheScene();
    const std::string folder = scene.spool + "/1";
    for (auto _ : state) {
        state.PauseTiming();
        scene.Clear(folder);
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // whole batch is on disk before the clock runs again.
        std::ofstream(folder + "/orvik_0000000001.txt", std::ios::binary) << scene.job;
        state.ResumeTiming();
        scene.thread->ProcessTempDir();
    }
    // Looked at once after the loop, so it speaks for the last iteration, whose files are still
    // there.
    if (!std::filesystem::exists(folder + "/!orvik_0000000001_999.tx2"))
        state.SkipWithError("the pass did not write the working files");
    // The counter is multiplied by the iterations and divided by the time: 10 passes in 2 seconds
    // give 1,000 * 10 / 2 = 5,000 documents per second.
    state.counters["docs/s"] = benchmark::Counter(kInvoices, benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * scene.job.size()));
}

void BM_PlainCopyIntoAsManyFiles(benchmark::State& state)
{
    Scene& scene = TheScene();
    const std::string folder = scene.root + "/copy";
    const std::size_t piece = scene.job.size() / kInvoices;
    for (auto _ : state) {
        state.PauseTiming();
        scene.Clear(folder);
        state.ResumeTiming();
        for (int i = 0; i < kInvoices; ++i) {
            platform::FileHandle file;
            file.Open(folder + "/" + std::to_string(i) + ".txt", platform::GENERIC_WRITE, 0, platform::CREATE_ALWAYS);
            // The division above rounds down, so the last file takes what is left over. A job of
            // 5,000,500 bytes gives 999 files of 5,000 bytes and a last one of 5,500.
            const std::size_t size = i + 1 < kInvoices ? piece : scene.job.size() - piece * i;
            file.Write(scene.job.data() + piece * i, size);
        }
    }
    state.counters["docs/s"] = benchmark::Counter(kInvoices, benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * scene.job.size()));
}

// Wall-clock time is used, so waiting for the disk counts too and not just the CPU time of this
// thread.
BENCHMARK(BM_BatchToWorkingFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainCopyIntoAsManyFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // The name has to be that of the counter which both benchmarks set.
    RateCollector rates("docs/s");
    if (!rates.RunAll(argc, argv))
        return 1;
    const double pass = rates.Rate("BM_BatchToWorkingFiles");
    const double copy = rates.Rate("BM_PlainCopyIntoAsManyFiles");
    std::printf("\nbatch of %d invoices (%.1f MB) to working files: %.0f documents/s\n", kInvoices,
                TheScene().job.size() / 1e6, pass);
    std::printf("plain copy into %d files: %.0f documents/s\n", kInvoices, copy);
    // The rates are inverse to the time per document, so the copy's rate is on top: 20,000 against
    // 4,000 documents per second means 5.0 times the cost.
    if (pass > 0)
        std::printf("the pass costs %.1f times the plain copy\n", copy / pass);
    return 0;
}
