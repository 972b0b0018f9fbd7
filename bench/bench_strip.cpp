// Escape stripping and code-page conversion of a captured Greek DOS (737)
// print file, beside glibc's iconv doing the code-page part alone (CP737 to
// CP1253) on the same bytes.
//
// The print file (10 MB) is generated: invoice lines of Greek and Latin text
// in code page 737, CR LF line ends, a form feed every 60 lines, and the
// escape sequences of a dot-matrix printer between them (plain, fixed,
// length-byte and terminated rules). StripFile reads it, strips it,
// converts it and writes the result; iconv converts it in memory.
// StripFile runs with each kind of vector instructions the processor has
// (StripKernel: plain, AVX2, AVX-512), the best one first.
//
// Both are timed in CPU seconds of the running thread (the kernel's time
// for reading and writing the files included), so that other work on the
// machine does not tilt the ratio; the repetitions run interleaved. Prints
// the median throughputs and their ratios after the benchmark table.
//
// Beside them, one invoice as a folder thread strips it (the demo's sample,
// a Greek DOS invoice of a few hundred bytes, with the shipped escape
// definitions): with the definition file read and its rules indexed for
// the job, as every job was once stripped, and with the rules kept for the
// definition, the file only looked at.
#include "platform/fs/folders.h"
#include "platform/tests/cp737.h"
#include "support/decode/codepage.h"
#include "support/decode/escremoval.h"
#include "support/decode/escrulesfile.h"
#include "support/decode/escstrip.h"

#include "rate_collector.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iconv.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kFileSize = 10 * 1024 * 1024;

// The definition file: about thirty rules, as a site's file has them.
const char* const kEscRules =
    "Dot-matrix printer sequences\r\n"
    "27 64\r\n15\r\n18\r\n14\r\n20\r\n"
    "27 69\r\n27 70\r\n27 71\r\n27 72\r\n27 52\r\n27 53\r\n27 48\r\n27 50\r\n27 77\r\n27 80\r\n27 103\r\n"
    "27 45 ?1\r\n27 87 ?1\r\n27 116 ?1\r\n27 51 ?1\r\n27 65 ?1\r\n27 67 ?1\r\n27 108 ?1\r\n27 81 ?1\r\n"
    "27 36 ?2\r\n27 42 ?3\r\n27 33 ?1\r\n"
    "27 40 115 #88\r\n27 38 108 #72\r\n27 91 @1\r\n";

std::string MakePrintFile()
{
    const std::string words[] = {
        Cp737("ΤΙΜΟΛΟΓΙΟ ΠΩΛΗΣΗΣ"), Cp737("Πελάτης: Ωμέγα Εμπορική Α.Ε."), Cp737("Διεύθυνση: Αγίου Δημητρίου 24, Θεσσαλονίκη"),
        Cp737("Α.Φ.Μ. 094123456 Δ.Ο.Υ. Καλαμαριάς"), Cp737("Κωδικός Περιγραφή Ποσότητα Τιμή Αξία"),
        Cp737("Λάδι ελαιόλαδο παρθένο 1 λίτρου"), Cp737("Σύνολο αξίας ΦΠΑ 24% Πληρωτέο"),
    };
    const std::string ESC = "\x1B";
    const std::string escapes[] = {
        ESC + "@", ESC + "E", ESC + "F", "\x0F", "\x12", ESC + "-\x01", ESC + "t\x01", ESC + "3\x18",
        ESC + "(s0p12h10v0s0b3X", ESC + "&l6D", ESC + "[\x04\x01" "abc", ESC + "$\x10\x00",
    };
    std::string data;
    data.reserve(kFileSize + 4096);
    unsigned line = 0;
    while (data.size() < kFileSize) {
        data += escapes[line % 12];
        data += words[line % 7];
        data += "   ";
        data += std::to_string(1000 + line * 7 % 9000);
        data += ",50 ";
        data += escapes[(line * 5 + 3) % 12];
        data += words[(line + 3) % 7];
        data += "\r\n";
        if (++line % 60 == 0)
            data += "\x0C";
    }
    return data;
}

struct Files {
    std::string folder;
    std::string input;
    std::string esc;
    std::string output;
    std::string data;

    Files()
    {
        folder = platform::TempFolder() + "/bench_strip." + std::to_string(getpid());
        std::filesystem::create_directories(folder);
        input = folder + "/capture.prn";
        esc = folder + "/generic.esc";
        output = folder + "/capture.txt";
        data = MakePrintFile();
        std::ofstream(input, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
        std::ofstream(esc, std::ios::binary) << kEscRules;
    }
    ~Files() { std::filesystem::remove_all(folder); }
};

Files& TheFiles()
{
    static Files files;
    return files;
}

// The argument: the most capable kind of vector instructions StripFile may
// take (cSTRIPKERNEL); kinds above what the processor has are left out.
void BM_StripFile737(benchmark::State& state)
{
    Files& f = TheFiles();
    LimitStripKernel(static_cast<cSTRIPKERNEL>(state.range(0)));
    if (static_cast<int>(StripKernel()) != state.range(0)) {
        LimitStripKernel(cSTRIPKERNEL::Avx512);
        state.SkipWithError("the processor lacks these instructions");
        return;
    }
    for (auto _ : state) {
        // Each job is stripped into a new file, as the processor does.
        state.PauseTiming();
        std::filesystem::remove(f.output);
        state.ResumeTiming();
        cTRANSINFO tables;
        std::string out = f.output;
        bool ff = false;
        if (!StripFile(tables, f.input, out, f.esc, ff, ENC_DOS737, false)) {
            state.SkipWithError("StripFile failed");
            break;
        }
        benchmark::DoNotOptimize(ff);
    }
    LimitStripKernel(cSTRIPKERNEL::Avx512);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.data.size()));
}
BENCHMARK(BM_StripFile737)->Arg(2)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The argument: 0 reads the definition file and indexes its rules for the
// invoice (a fresh cTRANSINFO), 1 takes the rules kept for it (cESCFILE).
void BM_StripInvoice(benchmark::State& state)
{
    Files& f = TheFiles();
    const std::string invoice = std::string(ORVIK_SOURCE_DIR) + "/scripts/demo/invoice.prn";
    const std::string esc = std::string(ORVIK_SOURCE_DIR) + "/processor/data/generic.esc";
    const std::string output = f.folder + "/invoice.txt";
    const bool kept = state.range(0) == 1;
    cESCFILE escapes;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(output);
        state.ResumeTiming();
        std::string out = output;
        bool ff = false;
        cTRANSINFO tables;
        const bool stripped = kept ? StripFile(escapes, invoice, out, esc, ff, ENC_DOS737, false)
                                   : StripFile(tables, invoice, out, esc, ff, ENC_DOS737, false);
        if (!stripped) {
            state.SkipWithError("StripFile failed");
            break;
        }
        benchmark::DoNotOptimize(ff);
    }
    if (kept && escapes.Loads() != 1)
        state.SkipWithError("the kept rules were read again");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(invoice)));
}
BENCHMARK(BM_StripInvoice)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ConvertToWindows737(benchmark::State& state)
{
    Files& f = TheFiles();
    std::string text;
    for (auto _ : state) {
        text = f.data;
        ConvertToWindows(text, ENC_DOS737);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.data.size()));
}
BENCHMARK(BM_ConvertToWindows737)->Unit(benchmark::kMillisecond);

void BM_Iconv737To1253(benchmark::State& state)
{
    Files& f = TheFiles();
    iconv_t cd = iconv_open("CP1253", "CP737");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        state.SkipWithError("iconv has no CP737 to CP1253");
        return;
    }
    std::string in = f.data;
    std::string out(in.size(), '\0');
    for (auto _ : state) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char* src = in.data();
        char* dst = out.data();
        std::size_t left = in.size(), room = out.size();
        if (iconv(cd, &src, &left, &dst, &room) == static_cast<std::size_t>(-1)) {
            state.SkipWithError("iconv stopped on the data");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    iconv_close(cd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.data.size()));
}
BENCHMARK(BM_Iconv737To1253)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    RateCollector collector("bytes_per_second");
    if (!collector.RunAllRepeated(argc, argv, 5))
        return 1;
    auto rate = [&](const std::string& prefix) { return collector.Rate(prefix); };
    const double iconv_rate = rate("BM_Iconv737To1253");
    const double convert = rate("BM_ConvertToWindows737");
    std::printf("\nPrint file: %.1f MB of Greek DOS 737 text with escapes\n", TheFiles().data.size() / 1048576.0);
    std::printf("glibc iconv CP737 -> CP1253 (in memory):  %8.1f MB/s\n", iconv_rate / 1048576.0);
    std::printf("ConvertToWindows 737 alone (in memory):   %8.1f MB/s\n", convert / 1048576.0);
    const char* const kinds[] = {"plain", "AVX2", "AVX-512"};
    for (int k = 2; k >= 0; --k) {
        const double strip = rate("BM_StripFile737/" + std::to_string(k));
        if (strip <= 0)
            continue;
        std::printf("StripFile, %-8s (read, strip, convert, write): %8.1f MB/s", kinds[k], strip / 1048576.0);
        if (iconv_rate > 0)
            std::printf(", %.2f times iconv", strip / iconv_rate);
        std::printf("\n");
    }
    if (iconv_rate > 0)
        std::printf("Ratio ConvertToWindows / iconv:           %8.2f\n", convert / iconv_rate);
    const double invoice = static_cast<double>(
        std::filesystem::file_size(std::string(ORVIK_SOURCE_DIR) + "/scripts/demo/invoice.prn"));
    const double each_job = rate("BM_StripInvoice/0");
    const double kept = rate("BM_StripInvoice/1");
    if (each_job > 0 && kept > 0)
        std::printf("One invoice (%.0f bytes): rules read and indexed for it %8.1f us, rules kept %8.1f us: "
                    "%.1f times as fast\n",
                    invoice, invoice / each_job * 1e6, invoice / kept * 1e6, kept / each_job);
    return 0;
}
