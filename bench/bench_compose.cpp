// Page composition of a one-page invoice into a PDF file, beside a plain
// cairo and Pango program that draws the same content.
//
// The invoice: an A4 form of 40 fields cut from a document page of Greek
// and Latin text (each with its own font, some right-aligned), 4 fixed
// texts, a frame, 6 rules, the Code 128 Id barcode with its text, and a
// QR code of a myDATA text (version 10 or more). The composition draws it
// as the print thread draws a page (DrawFormObjects, DrawIdBarcode,
// DrawMyQRcode) on a PDF device context at 600 dpi and ends the document;
// the plain program makes one Pango layout per text on a cairo PDF
// surface, draws the Code 128 symbol from zint's bars and the QR code from
// qrcodegen's modules (a picture of one pixel a module, as the composition
// draws it; and in a run of its own a square of a path each, which makes a
// smaller but slower page), and finishes the surface. Each iteration writes
// one complete one-page PDF file.
//
// Both are timed, in CPU seconds of the drawing thread, on a warm thread
// (the same thread page after page) and on a fresh thread for each page, as the processor composes every print on a
// print thread of its own: there the plain program loads its fonts again
// for every page (Pango's font map is one per thread), while the drawing
// layer's text engine is the process's.
//
// Prints the median pages per second and the like-for-like ratios (the QR
// code a picture on both sides) after the benchmark table.
#include "platform/base/text.h"
#include "platform/fs/folders.h"
#include "platform/gfx/dc.h"
#include "processor/compose/einvmark.h"
#include "processor/compose/formobjects.h"
#include "processor/compose/idbarcode.h"
#include "processor/document/filedata.h"
#include "support/forms/code128.h"
#include "support/settings/ifkeymap.h"

#include "rate_collector.h"
#include "thread_cpu.h"

#include <benchmark/benchmark.h>
#include <cairo/cairo-pdf.h>
#include <cairo/cairo.h>
#include <pango/pangocairo.h>
#include <qrcodegen.hpp>
#include <zint.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char* const kMyData =
    "https://mydatapi.example.gr/myDATA/TimologioQR?mark=400001234567890&uid=0A1B2C3D4E5F60718293A4B5C6D7E8F9"
    "01234567&αφμ=094123456&εκδότης=Ωμέγα Εμπορική Α.Ε.&σύνολο=144,60";
const char* const kIdentifier = "123456789012";

// One field of the invoice: where it is read (line, column, width) and
// where it goes (tenths of a millimetre), in which size.
struct cFIELD {
    int line, col, width;
    int x, y, size;
    bool bold, right;
};

// The document page (UTF-8 here): a header, 12 item lines and totals.
std::vector<std::string> DocumentLines()
{
    std::vector<std::string> lines = {
        "ΤΙΜΟΛΟΓΙΟ ΠΩΛΗΣΗΣ       Α/Α 000123     15/03/2024",
        "Πελάτης: Ωμέγα Εμπορική Α.Ε.      ΑΦΜ 094123456",
        "Διεύθυνση: Αγίου Δημητρίου 24, Θεσσαλονίκη",
        "ΔΟΥ: Καλαμαριάς          Τηλ. 2310 123456",
    };
    for (int i = 1; i <= 12; ++i) {
        char line[160];
        std::snprintf(line, sizeof line, "%04d Ελαιόλαδο παρθένο 1 λίτρου   %3d  %6d,%02d  %7d,%02d", 1000 + i, i,
                      i * 3, i * 7 % 100, i * i * 3, i * 11 % 100);
        lines.push_back(line);
    }
    lines.push_back("Καθαρή αξία      1.234,56   ΦΠΑ 24%    296,29");
    lines.push_back("ΣΥΝΟΛΟ ΠΛΗΡΩΤΕΟ  1.530,85");
    return lines;
}

// 40 fields: 4 of the header, 3 of each of the 12 items (code,
// description, amount), the net value and the total.
std::vector<cFIELD> Fields()
{
    std::vector<cFIELD> fields = {
        {1, 1, 18, 150, 150, 14, true, false},   {1, 29, 6, 1500, 160, 10, false, false},
        {2, 10, 22, 150, 420, 10, false, false}, {2, 45, 9, 1500, 420, 10, false, false},
    };
    for (int i = 0; i < 12; ++i) {
        const int y = 900 + i * 70;
        fields.push_back({5 + i, 1, 4, 150, y, 9, false, false});
        fields.push_back({5 + i, 6, 28, 400, y, 9, false, false});
        fields.push_back({5 + i, 42, 10, 1600, y, 9, false, true});
    }
    fields.push_back({17, 18, 8, 1600, 1900, 10, false, true});
    fields.push_back({18, 18, 8, 1600, 2000, 12, true, true});
    return fields;
}

struct cTEXT {
    const char* text;
    int x, y, size;
};
const cTEXT kTexts[] = {
    {"Ωμέγα Εμπορική Α.Ε. - Εμπόριο τροφίμων", 150, 250, 8},
    {"Κωδ.  Περιγραφή                     Ποσ.   Αξία", 150, 820, 9},
    {"Ευχαριστούμε για την προτίμηση", 150, 2600, 8},
    {"Σελίδα 1 από 1", 1700, 2800, 8},
};

struct cRULE {
    int x, y, w, h;
};
const cRULE kRules[] = {{100, 700, 1900, 0}, {100, 880, 1900, 0}, {100, 1760, 1900, 0},
                        {100, 2100, 1900, 0}, {1450, 700, 0, 1060}, {380, 700, 0, 1060}};

constexpr int kRes = 600;

std::string FontText(int size, bool bold)
{
    return "161;0;Arial;" + std::to_string(size) + ";" + (bold ? "1" : "0") + ";0;0;0";
}

// --- The composition -------------------------------------------------------------

struct cINVOICE {
    std::string folder;
    cXMLPAGEDATA form;
    std::unique_ptr<cFILEDATA> document;
    cPRACTION action{"Master"};
    cBAR128INFO id_placement{"1;150;2250;30;1;0;Arial;8;0;0;0;0"};

    cINVOICE()
    {
        folder = platform::TempFolder() + "/bench_compose." + std::to_string(getpid());
        std::filesystem::create_directories(folder);
        std::string text;
        for (const std::string& line : DocumentLines())
            text += platform::Utf8ToCp1253(line) + "\r\n";
        const std::string file = folder + "/invoice.tx1";
        std::ofstream(file, std::ios::binary) << text;
        cIFKEYMAP definition(1);
        definition.Actions.emplace_back("Master");
        document = std::make_unique<cFILEDATA>(file, definition, 1);
        document->MyData = platform::Utf8ToCp1253(kMyData);

        for (const cFIELD& f : Fields()) {
            cOBJECT* o = form.AddObject(OBJ_SOURCE);
            o->Properties = {{"Line", std::to_string(f.line)},  {"Col", std::to_string(f.col)},
                             {"Width", std::to_string(f.width)}, {"Out_X", std::to_string(f.right ? f.x - 400 : f.x)},
                             {"Out_Y", std::to_string(f.y)},     {"Out_Width", "400"},
                             {"Out_Height", "60"},               {"Font", FontText(f.size, f.bold)},
                             {"NoRect", "1"},                    {"Trim", "Yes"}};
            if (f.right)
                o->Properties["Out_Align"] = "Right";
        }
        for (const cTEXT& t : kTexts) {
            cOBJECT* o = form.AddObject(OBJ_TEXT);
            o->Properties = {{"Text", platform::Utf8ToCp1253(t.text)},
                             {"Out_X", std::to_string(t.x)},
                             {"Out_Y", std::to_string(t.y)},
                             {"Out_Width", "1000"},
                             {"Out_Height", "60"},
                             {"Font", FontText(t.size, false)},
                             {"NoRect", "1"}};
        }
        cOBJECT* frame = form.AddObject(OBJ_RECTANGLE);
        frame->Properties = {{"Out_X", "100"}, {"Out_Y", "100"}, {"Out_Width", "1900"},
                             {"Out_Height", "500"}, {"Line_width", "4"}};
        for (const cRULE& r : kRules) {
            cOBJECT* o = form.AddObject(r.h == 0 ? OBJ_HORZLINE : OBJ_VERTLINE);
            o->Properties = {{"Out_X", std::to_string(r.x)},     {"Out_Y", std::to_string(r.y)},
                             {"Out_Width", std::to_string(r.w)}, {"Out_Height", std::to_string(r.h)},
                             {"Line_width", "3"}};
        }
        action.MyQrCodePosX = 150;
        action.MyQrCodePosY = 225;
        action.MyQrCodeWidth = 35;
    }
    ~cINVOICE()
    {
        if (!std::getenv("KEEP_BENCH"))
            std::filesystem::remove_all(folder);
    }
};

cINVOICE& Invoice()
{
    static cINVOICE invoice;
    return invoice;
}

bool ComposePage(cINVOICE& invoice, const std::string& file)
{
    auto dc = platform::CreatePdfDC(file, platform::TPageSetup::FromTenthsMm(2100, 2970, kRes, kRes));
    if (dc->StartDoc("invoice") <= 0 || dc->StartPage() <= 0)
        return false;
    cPRINTDC page(dc.get());
    page.ResX = page.ResY = kRes;
    dc->SetBkMode(platform::TRANSPARENT);
    cFORMPAGE what;
    what.Form = &invoice.form;
    what.Lines = &invoice.document->Pages.at(0);
    TBarcodePieces data;
    DrawFormObjects(page, what, data);
    DrawIdBarcode(page, invoice.id_placement, kIdentifier);
    DrawMyQRcode(page, invoice.action, *invoice.document);
    return dc->EndPage() > 0 && dc->EndDoc() > 0;
}

// --- The plain cairo and Pango program -------------------------------------------

struct cPLAIN {
    std::vector<std::string> texts; // UTF-8, the fields' texts as cut
    std::vector<PangoFontDescription*> fonts;

    cPLAIN()
    {
        const std::vector<std::string> lines = DocumentLines();
        for (const cFIELD& f : Fields()) {
            // The same cut, by characters of the UTF-8 line.
            const std::u16string line = platform::WideFromUtf8(lines[static_cast<std::size_t>(f.line - 1)]);
            std::u16string cut = f.col - 1 < static_cast<int>(line.size())
                                     ? line.substr(static_cast<std::size_t>(f.col - 1), static_cast<std::size_t>(f.width))
                                     : std::u16string();
            while (!cut.empty() && cut.back() == u' ')
                cut.pop_back();
            while (!cut.empty() && cut.front() == u' ')
                cut.erase(0, 1);
            texts.push_back(platform::WideToUtf8(cut));
            fonts.push_back(Font(f.size, f.bold));
        }
        for (const cTEXT& t : kTexts)
            fonts.push_back(Font(t.size, false));
    }
    ~cPLAIN()
    {
        for (PangoFontDescription* f : fonts)
            pango_font_description_free(f);
    }
    static PangoFontDescription* Font(int size, bool bold)
    {
        PangoFontDescription* d = pango_font_description_from_string("Liberation Sans");
        pango_font_description_set_absolute_size(d, size * PANGO_SCALE);
        if (bold)
            pango_font_description_set_weight(d, PANGO_WEIGHT_BOLD);
        return d;
    }
};

cPLAIN& Plain()
{
    static cPLAIN plain;
    return plain;
}

double Pts(int tenths)
{
    return tenths / 254.0 * 72.0;
}

void ShowText(cairo_t* cr, const std::string& utf8, const PangoFontDescription* font, double x, double y,
              bool right)
{
    PangoLayout* layout = pango_cairo_create_layout(cr);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, utf8.c_str(), -1);
    if (right) {
        int w = 0, h = 0;
        pango_layout_get_size(layout, &w, &h);
        x -= static_cast<double>(w) / PANGO_SCALE;
    }
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
}

// The QR code as a picture of one pixel a module, scaled without
// smoothing: the way the composition puts it on the page.
void QrPicture(cairo_t* cr, const qrcodegen::QrCode& qr, double x, double y, double module)
{
    const int size = qr.getSize();
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, size, size);
    unsigned char* data = cairo_image_surface_get_data(picture);
    const int stride = cairo_image_surface_get_stride(picture);
    for (int r = 0; r < size; ++r)
        for (int c = 0; c < size; ++c)
            reinterpret_cast<std::uint32_t*>(data + r * stride)[c] = qr.getModule(c, r) ? 0 : 0xFFFFFF;
    cairo_surface_mark_dirty(picture);
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, module, module);
    cairo_set_source_surface(cr, picture, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(picture);
}

bool PlainPage(cPLAIN& plain, const std::string& file, bool qr_picture)
{
    cairo_surface_t* surface = cairo_pdf_surface_create(file.c_str(), Pts(2100), Pts(2970));
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0, 0, 0);

    const std::vector<cFIELD> fields = Fields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const cFIELD& f = fields[i];
        ShowText(cr, plain.texts[i], plain.fonts[i], Pts(f.x), Pts(f.y), f.right);
    }
    for (std::size_t i = 0; i < std::size(kTexts); ++i)
        ShowText(cr, kTexts[i].text, plain.fonts[fields.size() + i], Pts(kTexts[i].x), Pts(kTexts[i].y), false);

    cairo_set_line_width(cr, 4 * 72.0 / kRes);
    cairo_rectangle(cr, Pts(100), Pts(100), Pts(1900), Pts(500));
    cairo_stroke(cr);
    cairo_set_line_width(cr, 3 * 72.0 / kRes);
    for (const cRULE& r : kRules) {
        cairo_move_to(cr, Pts(r.x), Pts(r.y));
        cairo_line_to(cr, Pts(r.x + r.w), Pts(r.y + r.h));
        cairo_stroke(cr);
    }

    // Code 128 of the packed identifier, 30 mm wide, its text below.
    const std::string packed = PackDigits64(kIdentifier);
    zint_symbol* symbol = ZBarcode_Create();
    symbol->symbology = BARCODE_CODE128;
    symbol->show_hrt = 0;
    bool ok = ZBarcode_Encode(symbol, reinterpret_cast<const unsigned char*>(packed.c_str()),
                              static_cast<int>(packed.size())) < ZINT_ERROR &&
              ZBarcode_Buffer_Vector(symbol, 0) < ZINT_ERROR;
    if (ok) {
        const double sx = Pts(300) / symbol->vector->width, sy = Pts(100) / symbol->vector->height;
        for (const zint_vector_rect* bar = symbol->vector->rectangles; bar; bar = bar->next)
            cairo_rectangle(cr, Pts(150) + bar->x * sx, Pts(2250) + bar->y * sy, bar->width * sx, bar->height * sy);
        cairo_fill(cr);
        ShowText(cr, "    " + packed, plain.fonts[0], Pts(150), Pts(2360), false);
    }
    ZBarcode_Delete(symbol);

    // The QR code, 35 mm wide.
    const qrcodegen::QrCode qr = qrcodegen::QrCode::encodeText(kMyData, qrcodegen::QrCode::Ecc::QUARTILE);
    const double module = 35 * 72 / 25.4 / qr.getSize();
    if (qr_picture) {
        QrPicture(cr, qr, 150 * 72 / 25.4, 225 * 72 / 25.4, module);
    } else {
        for (int y = 0; y < qr.getSize(); ++y)
            for (int x = 0; x < qr.getSize(); ++x)
                if (qr.getModule(x, y))
                    cairo_rectangle(cr, 150 * 72 / 25.4 + x * module, 225 * 72 / 25.4 + y * module, module, module);
        cairo_fill(cr);
    }

    cairo_show_page(cr);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    ok = ok && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

void ComposeBenchmark(benchmark::State& state, bool fresh_thread)
{
    cINVOICE& invoice = Invoice();
    const std::string file = invoice.folder + "/composed.pdf";
    TimePages(state, fresh_thread, [&](long) { return ComposePage(invoice, file); });
    state.counters["pages_per_second"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}

void PlainBenchmark(benchmark::State& state, bool qr_picture, bool fresh_thread)
{
    cPLAIN& plain = Plain();
    const std::string file = Invoice().folder + "/plain.pdf";
    TimePages(state, fresh_thread, [&](long) { return PlainPage(plain, file, qr_picture); });
    state.counters["pages_per_second"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ComposeInvoice(benchmark::State& state) { ComposeBenchmark(state, false); }
void BM_ComposeInvoice_FreshThread(benchmark::State& state) { ComposeBenchmark(state, true); }
// The QR code as the composition draws it, a picture; and its modules as
// squares of a path, as zint and qrcodegen hand them over.
void BM_PlainCairoPango_QrPicture(benchmark::State& state) { PlainBenchmark(state, true, false); }
void BM_PlainCairoPango_QrPicture_FreshThread(benchmark::State& state) { PlainBenchmark(state, true, true); }
void BM_PlainCairoPango_QrPath(benchmark::State& state) { PlainBenchmark(state, false, false); }

// The CPU seconds of the thread that drew each page.
#define ORVIK_PAGE_BENCHMARK(name) \
    BENCHMARK(name)->Unit(benchmark::kMillisecond)->MinTime(2)->Repetitions(3)->ReportAggregatesOnly(true)->UseManualTime()
ORVIK_PAGE_BENCHMARK(BM_ComposeInvoice);
ORVIK_PAGE_BENCHMARK(BM_PlainCairoPango_QrPicture);
ORVIK_PAGE_BENCHMARK(BM_ComposeInvoice_FreshThread);
ORVIK_PAGE_BENCHMARK(BM_PlainCairoPango_QrPicture_FreshThread);
ORVIK_PAGE_BENCHMARK(BM_PlainCairoPango_QrPath);

} // namespace

int main(int argc, char** argv)
{
    RateCollector collector("pages_per_second");
    if (!collector.RunAll(argc, argv))
        return 1;
    const double composed = collector.Rate("BM_ComposeInvoice/");
    const double plain = collector.Rate("BM_PlainCairoPango_QrPicture/");
    const double composed_fresh = collector.Rate("BM_ComposeInvoice_FreshThread/");
    const double plain_fresh = collector.Rate("BM_PlainCairoPango_QrPicture_FreshThread/");
    const double path = collector.Rate("BM_PlainCairoPango_QrPath/");
    std::printf("\nOne-page invoice: 40 fields, 4 texts, frame and rules, Code 128, QR code; one PDF file a page\n");
    std::printf("                                  warm thread   fresh thread\n");
    std::printf("Page composition:                 %8.1f       %8.1f pages/s\n", composed, composed_fresh);
    std::printf("Plain cairo and Pango:            %8.1f       %8.1f pages/s\n", plain, plain_fresh);
    if (plain > 0)
        std::printf("Ratio composition / plain, warm:     %5.2f (target >= 1.00)\n", composed / plain);
    if (plain_fresh > 0)
        std::printf("Ratio composition / plain, fresh:    %5.2f\n", composed_fresh / plain_fresh);
    if (composed > 0)
        std::printf("Composition fresh / warm thread:     %5.2f\n", composed_fresh / composed);
    std::printf("Plain with the QR modules as squares of a path: %8.1f pages/s (not like for like)\n", path);
    return 0;
}
