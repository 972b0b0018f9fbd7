// Text of every page of a 200-page PDF with ExtractPdfText, beside poppler's
// own pdftotext (poppler-utils) on the same file.
//
// The PDF is generated with cairo: 200 A4 pages of 50 invoice lines each,
// Greek and Latin text in Liberation Sans. ExtractPdfText reads it with the
// plain reading-order option (3) and the laid-out option (7); pdftotext runs
// as a program, as an operator would run it, in its default mode and with
// -layout, writing its text to a file.
//
// Both are timed in CPU seconds, this thread's for ExtractPdfText and the
// child's (start-up included) for pdftotext, so that other work on the
// machine does not tilt the ratio; on an idle machine the two clocks agree.
//
// Prints the median pages per second of three runs of each and the ratios
// after the benchmark table.
#include "platform/fs/folders.h"
#include "platform/base/text.h"
#include "support/documents/pdflib.h"

#include "child_runs.h"
#include "rate_collector.h"

#include <benchmark/benchmark.h>
#include <cairo/cairo-pdf.h>
#include <cairo/cairo.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

constexpr int kPages = 200;

struct Files {
    std::string folder;
    std::string pdf;
    std::string text;

    Files()
    {
        folder = platform::TempFolder() + "/bench_pdftext." + std::to_string(getpid());
        std::filesystem::create_directories(folder);
        pdf = folder + "/invoices.pdf";
        text = folder + "/invoices.txt";
        cairo_surface_t* surface = cairo_pdf_surface_create(pdf.c_str(), 595, 842);
        cairo_t* cr = cairo_create(surface);
        cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 10);
        for (int page = 0; page < kPages; ++page) {
            for (int line = 0; line < 50; ++line) {
                char buf[200];
                std::snprintf(buf, sizeof buf, "%04d Τιμολόγιο πώλησης %d/%d Πελάτης Ωμέγα Α.Ε. ΑΦΜ 094123456",
                              line, page + 1, line);
                cairo_move_to(cr, 40, 40 + line * 15);
                cairo_show_text(cr, buf);
                std::snprintf(buf, sizeof buf, "%d,%02d €", (line * 37 + page) % 1000, line);
                cairo_move_to(cr, 480, 40 + line * 15);
                cairo_show_text(cr, buf);
            }
            cairo_show_page(cr);
        }
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    ~Files()
    {
        if (!std::getenv("KEEP_BENCH"))
            std::filesystem::remove_all(folder);
    }
};

Files& TheFiles()
{
    static Files files;
    return files;
}

void ExtractAll(benchmark::State& state, int option)
{
    Files& f = TheFiles();
    const std::u16string name = platform::WideFromUtf8(f.pdf);
    std::u16string text;
    for (auto _ : state) {
        if (!ExtractPdfText(name, text, option, 0)) {
            state.SkipWithError("ExtractPdfText failed");
            return;
        }
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["pages_per_second"] =
        benchmark::Counter(static_cast<double>(kPages), benchmark::Counter::kIsIterationInvariantRate);
}

void Pdftotext(benchmark::State& state, bool layout)
{
    Files& f = TheFiles();
    std::vector<std::string> argv = {"pdftotext"};
    if (layout)
        argv.push_back("-layout");
    argv.push_back(f.pdf);
    argv.push_back(f.text);
    TimeChildRuns(state, argv, "pdftotext");
    state.counters["pages_per_second"] =
        benchmark::Counter(static_cast<double>(kPages), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ExtractPdfText_Plain(benchmark::State& state) { ExtractAll(state, 3); }
void BM_Pdftotext(benchmark::State& state) { Pdftotext(state, false); }
void BM_ExtractPdfText_Layout(benchmark::State& state) { ExtractAll(state, 7); }
void BM_Pdftotext_Layout(benchmark::State& state) { Pdftotext(state, true); }
BENCHMARK(BM_ExtractPdfText_Plain)->Unit(benchmark::kMillisecond)->MinTime(2)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_Pdftotext)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_ExtractPdfText_Layout)->Unit(benchmark::kMillisecond)->MinTime(2)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_Pdftotext_Layout)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    RateCollector collector("pages_per_second");
    if (!collector.RunAll(argc, argv))
        return 1;
    auto rate = [&](const std::string& prefix) { return collector.Rate(prefix + "/"); };
    const double plain = rate("BM_ExtractPdfText_Plain"), tool = rate("BM_Pdftotext");
    const double layout = rate("BM_ExtractPdfText_Layout"), tool_layout = rate("BM_Pdftotext_Layout");
    std::printf("\nPDF: %d pages of Greek invoice text\n", kPages);
    std::printf("ExtractPdfText, all pages, option 3:  %8.0f pages/s\n", plain);
    std::printf("pdftotext (default mode):             %8.0f pages/s\n", tool);
    std::printf("ExtractPdfText, all pages, option 7:  %8.0f pages/s\n", layout);
    std::printf("pdftotext -layout:                    %8.0f pages/s\n", tool_layout);
    if (tool > 0)
        std::printf("Ratio ExtractPdfText / pdftotext:        %5.2f (target >= 0.90)\n", plain / tool);
    if (tool_layout > 0)
        std::printf("Ratio with layout:                       %5.2f\n", layout / tool_layout);
    return 0;
}
