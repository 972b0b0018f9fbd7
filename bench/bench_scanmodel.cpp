// Scan-model extraction of a 200-page invoice PDF, beside poppler's own
// pdftotext -bbox (word boxes) on the same file.
//
// The PDF is generated with cairo: 200 A4 pages of an invoice, a header
// with number and date on the first page, a page number on every page, 45
// lines of Greek and Latin item text, the total on the last page. The scan
// model has two profiles: another supplier's, which fails, then the
// invoice's own, with first-page, middle-page and last-page rules (plain
// and regular-expression filters, start and end texts) and a constant.
//
// Measured:
//   - extraction: the positioned text of every page (FillTextObjArray with
//     option 4, as the parser reads it) and the profiles matched on it;
//   - the whole parse with a scan model (ParsePDFEx): the extraction, the
//     laid-out text of every page for the text file, and the hand-off set
//     written into place;
//   - pdftotext -bbox, run as a program writing its word boxes to a file.
// Timed in CPU seconds (this thread's, the child's for pdftotext), so that
// other work on the machine does not tilt the ratio.
//
// Prints the median pages per second of three runs of each and the ratio of
// the extraction to pdftotext -bbox after the benchmark table.
#include "platform/base/text.h"
#include "platform/fs/folders.h"
#include "support/environ/environ.h"
#include "support/parse/parseload.h"
#include "support/parse/scanmatch.h"
#include "support/text/regex.h"

#include "child_runs.h"
#include "rate_collector.h"

#include <benchmark/benchmark.h>
#include <cairo/cairo-pdf.h>
#include <cairo/cairo.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

constexpr int kPages = 200;

const char* const kModel = R"(<?xml version="1.0" encoding="UTF-8"?>
<scanmodel>
  <profile name="ACME">
    <rec><pgtyp>0</pgtyp><x>0</x><y>0</y><width>595</width><height>120</height>
      <fieldname>Supplier</fieldname><filterstr>ACME S.A.</filterstr></rec>
  </profile>
  <profile name="Omega">
    <rec><pgtyp>0</pgtyp><x>300</x><y>40</y><width>250</width><height>20</height>
      <fieldname>ΑΡΙΘΜΟΣ</fieldname><isregex>1</isregex><filterstr>^[0-9]+$</filterstr>
      <startstr>No</startstr></rec>
    <rec><pgtyp>0</pgtyp><x>300</x><y>62</y><width>250</width><height>14</height>
      <fieldname>Ημερομηνία</fieldname><fieldtype>2</fieldtype></rec>
    <rec><pgtyp>0</pgtyp><x>40</x><y>40</y><width>250</width><height>20</height>
      <fieldname>ΕΠΩΝΥΜΙΑ</fieldname><filterstr>Ωμέγα</filterstr></rec>
    <rec><pgtyp>1</pgtyp><x>480</x><y>800</y><width>100</width><height>20</height>
      <fieldname>PAGES</fieldname><fieldtype>1</fieldtype><isregex>1</isregex><filterstr>[0-9]+</filterstr>
      <startstr>Page</startstr></rec>
    <rec><pgtyp>2</pgtyp><x>380</x><y>760</y><width>200</width><height>20</height>
      <fieldname>ΣΥΝΟΛΟ</fieldname><filterstr>,</filterstr><endhow>1</endhow></rec>
    <rec><pgtyp>3</pgtyp><fieldname>Source</fieldname><filterstr>SCANNED</filterstr></rec>
  </profile>
</scanmodel>
)";

struct Files {
    std::string folder;
    std::string pdf;
    std::string bbox;
    std::string scanmeta;
    std::unique_ptr<cENVIRON> env;

    Files()
    {
        folder = platform::TempFolder() + "/bench_scanmodel." + std::to_string(getpid());
        scanmeta = folder + "/scanmeta";
        std::filesystem::create_directories(scanmeta);
        std::filesystem::create_directories(folder + "/root");
        pdf = folder + "/invoice.pdf";
        bbox = folder + "/invoice.html";
        std::ofstream(scanmeta + "/invoice.xml") << kModel;
        MakeInvoice();

        // A scratch environment: registry, data folder and counter of its own.
        setenv("ORVIK_ROOT", (folder + "/root").c_str(), 1);
        setenv("TESKLOGD", (folder + "/data").c_str(), 1);
        env = std::make_unique<cENVIRON>();
        env->PcreTables.reset(MakeGreekPcreTables());
        const std::string meta = scanmeta;
        env->UpdateSettings([&](cSETTINGS& s) { s.ScanMetaDir = meta; });
    }
    ~Files()
    {
        env.reset();
        if (!std::getenv("KEEP_BENCH"))
            std::filesystem::remove_all(folder);
    }

    void MakeInvoice()
    {
        cairo_surface_t* surface = cairo_pdf_surface_create(pdf.c_str(), 595, 842);
        cairo_t* cr = cairo_create(surface);
        cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        auto text = [&](double x, double y, double size, const std::string& s) {
            cairo_set_font_size(cr, size);
            cairo_move_to(cr, x, y);
            cairo_show_text(cr, s.c_str());
        };
        char buf[200];
        for (int page = 1; page <= kPages; ++page) {
            if (page == 1) {
                text(40, 55, 14, "Ωμέγα Εμπορική Α.Ε.");
                text(310, 55, 12, "Invoice No 4711");
                text(310, 72, 10, "05.03.2024");
            }
            for (int line = 0; line < 45; ++line) {
                std::snprintf(buf, sizeof buf, "%04d Είδος %d/%d Κωδικός ΑΒ-%05d", line + 1, page, line,
                              page * 100 + line);
                text(40, 110 + line * 14.5, 9, buf);
                std::snprintf(buf, sizeof buf, "%d,%02d", (line * 37 + page) % 1000, line);
                text(480, 110 + line * 14.5, 9, buf);
            }
            std::snprintf(buf, sizeof buf, "Page %d", page);
            text(490, 815, 9, buf);
            if (page == kPages)
                text(390, 775, 12, "1.234.567,89 EUR");
            cairo_show_page(cr);
        }
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
};

Files& TheFiles()
{
    static Files files;
    return files;
}

void BM_ScanModelExtraction(benchmark::State& state)
{
    Files& f = TheFiles();
    std::vector<cSCANPROFILE> profiles;
    if (!ReadScanProfiles(f.scanmeta + "/invoice.xml", profiles)) {
        state.SkipWithError("scan model not read");
        return;
    }
    const std::u16string name = platform::WideFromUtf8(f.pdf);
    const cSCANSINK sink{f.env.get(), "bench"};
    for (auto _ : state) {
        cTEXTPAGES pages;
        if (!FillTextObjArray(name, 4, pages)) {
            state.SkipWithError("FillTextObjArray failed");
            return;
        }
        DropLeadingEmptyPages(pages);
        cSCANVALUES values;
        if (!MatchScanProfiles(pages, profiles, values, sink) || values.count("DOCDATE") == 0) {
            state.SkipWithError("the invoice profile did not match");
            return;
        }
        benchmark::DoNotOptimize(values);
    }
    state.counters["pages_per_second"] =
        benchmark::Counter(static_cast<double>(kPages), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ParsePDFEx(benchmark::State& state)
{
    Files& f = TheFiles();
    for (auto _ : state) {
        cPARSELOAD parser(f.env.get());
        parser.DefinitionIndex = -1;
        if (!parser.ParsePDFEx(f.pdf, "invoice.xml")) {
            state.SkipWithError("ParsePDFEx failed");
            return;
        }
        state.PauseTiming();
        for (const auto& e : std::filesystem::directory_iterator(f.scanmeta))
            if (e.path().extension() != ".xml")
                std::filesystem::remove(e.path());
        state.ResumeTiming();
    }
    state.counters["pages_per_second"] =
        benchmark::Counter(static_cast<double>(kPages), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PdftotextBbox(benchmark::State& state)
{
    Files& f = TheFiles();
    const std::vector<std::string> argv = {"pdftotext", "-bbox", f.pdf, f.bbox};
    TimeChildRuns(state, argv, "pdftotext");
    state.counters["pages_per_second"] =
        benchmark::Counter(static_cast<double>(kPages), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_ScanModelExtraction)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->MinTime(2)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_ParsePDFEx)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->MinTime(2)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_PdftotextBbox)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    RateCollector collector("pages_per_second");
    if (!collector.RunAll(argc, argv))
        return 1;
    auto rate = [&](const std::string& prefix) { return collector.Rate(prefix + "/"); };
    const double extraction = rate("BM_ScanModelExtraction"), parse = rate("BM_ParsePDFEx");
    const double tool = rate("BM_PdftotextBbox");
    std::printf("\nPDF: %d pages of a Greek invoice\n", kPages);
    std::printf("Scan-model extraction (items + profiles): %8.0f pages/s\n", extraction);
    std::printf("ParsePDFEx (extraction, text, hand-off):  %8.0f pages/s\n", parse);
    std::printf("pdftotext -bbox:                          %8.0f pages/s\n", tool);
    if (tool > 0) {
        std::printf("Ratio extraction / pdftotext -bbox:          %5.2f (target >= 0.50)\n", extraction / tool);
        std::printf("Ratio ParsePDFEx / pdftotext -bbox:          %5.2f\n", parse / tool);
    }
    return 0;
}
