// A form page drawn to PDF three ways, each page a PDF file of its own as
// the print thread writes them: through the drawing layer (the device
// context that forms are composed on), by a plain cairo and Pango program
// that makes a layout for every field, and with cairo's simple text calls.
//
// The page: 40 text fields in four fonts (Greek and Latin, some centred or
// right-aligned as the form's alignment asks, measured first), a frame,
// ruled lines, and a Code 128 bitmap. A third of the fields are values that
// change from page to page, the rest labels of the form. Each way draws the
// same texts at the same places in the same faces and sizes.
//
// Timed in CPU seconds of the running thread (cairo's PDF writing
// included), the repetitions interleaved. The layer and plain Pango are
// timed on a warm thread (page after page on the same thread) and on a
// fresh thread for each page, as the processor composes every print on a
// print thread of its own (the CPU seconds of that thread): plain Pango
// then loads its fonts again for every page (its font map is one per
// thread), while the layer's text engine is the process's. Prints the
// pages per second of each way and the layer's ratios after the table.
#include "platform/base/text.h"
#include "platform/fs/folders.h"
#include "platform/gfx/dc.h"
#include "support/forms/code128.h"

#include "rate_collector.h"
#include "thread_cpu.h"

#include <benchmark/benchmark.h>
#include <cairo/cairo-pdf.h>
#include <cairo/cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRes = 300;          // dots per inch of the page
constexpr double kPoint = kRes / 72.0;

struct FontSpec {
    const char* face;  // as forms name it
    const char* real;  // the face fontconfig gives for it
    double points;
    bool bold;
    bool italic;
};
const FontSpec kFonts[] = {
    {"Arial", "Liberation Sans", 10, false, false},
    {"Arial", "Liberation Sans", 12, true, false},
    {"Courier New", "Liberation Mono", 10, false, false},
    {"Arial", "Liberation Sans", 8, false, true},
};

enum Align { LEFT, CENTER, RIGHT };

struct Field {
    int x, y, width; // pixels; width: the box an aligned field sits in
    int font;
    Align align;
    std::string utf8;
    bool value = false; // a value of the document, not a label of the form
};

// The text of a field on the n-th page: labels stay, values change from
// document to document.
std::string PageText(const Field& f, long page)
{
    return f.value ? f.utf8 + " " + std::to_string(100000 + page % 100000) : f.utf8;
}

std::vector<Field> MakeFields()
{
    const char* const texts[] = {
        "ΤΙΜΟΛΟΓΙΟ ΠΩΛΗΣΗΣ",      "Αρ. 2024/000117",     "Ημερομηνία 05/03/2024", "Πελάτης: Ωμέγα Α.Ε.",
        "Α.Φ.Μ. 094123456",        "Δ.Ο.Υ. Καλαμαριάς",   "Αγίου Δημητρίου 24",    "Θεσσαλονίκη 546 46",
        "Κωδικός",                 "Περιγραφή",           "Ποσότητα",              "Τιμή",
        "Αξία",                    "ΦΠΑ %",               "LAD-001",               "Ελαιόλαδο παρθένο 1 lt",
        "12",                      "7,40",                "88,80",                 "13",
        "MEL-014",                 "Μέλι θυμαρίσιο 450 g", "6",                     "9,15",
        "54,90",                   "13",                  "Σύνολο αξίας",          "143,70",
        "ΦΠΑ",                     "18,68",               "Πληρωτέο",              "162,38",
        "Τρόπος πληρωμής: Μετρητά", "Σελίδα 1 από 1",      "Ευχαριστούμε",          "www.example.gr",
        "Invoice no. 2024/000117", "Total EUR 162.38",    "Signature",             "Mark 400001234567",
    };
    std::vector<Field> fields;
    for (int i = 0; i < 40; ++i) {
        Field f;
        f.x = 150 + (i % 4) * 560;
        f.y = 300 + (i / 4) * 220;
        f.width = 520;
        f.font = i % 4;
        f.align = i % 5 == 3 ? RIGHT : i % 7 == 2 ? CENTER : LEFT;
        f.utf8 = texts[i];
        f.value = i % 3 == 1;
        fields.push_back(f);
    }
    return fields;
}

struct Scene {
    std::string folder;
    std::vector<Field> fields;
    std::unique_ptr<platform::TBitmap> barcode;
    platform::TPageSetup setup = platform::TPageSetup::FromTenthsMm(2100, 2970, kRes, kRes);

    Scene()
    {
        folder = platform::TempFolder() + "/bench_formdraw." + std::to_string(getpid());
        std::filesystem::create_directories(folder);
        fields = MakeFields();
        barcode = MakeCode128Bitmap("400001234567", 3);
    }
    ~Scene() { std::filesystem::remove_all(folder); }
    std::string File(const char* name) const { return folder + "/" + name; }
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

// The frame and ruled lines, and where the barcode goes.
constexpr int kFrame[4] = {100, 200, 2380, 2600};
constexpr int kBarcodeAt[2] = {1500, 2700};

// --- Through the drawing layer ----------------------------------------------------

std::vector<platform::LOGFONT> LayerFonts()
{
    std::vector<platform::LOGFONT> fonts;
    for (const FontSpec& font_wanted : kFonts) {
        platform::LOGFONT lf;
        lf.lfHeight = -static_cast<std::int32_t>(std::lround(font_wanted.points * kPoint));
        lf.lfWeight = font_wanted.bold ? platform::FW_BOLD : platform::FW_NORMAL;
        lf.lfItalic = font_wanted.italic ? 1 : 0;
        platform::SetFaceName(lf, font_wanted.face);
        fonts.push_back(lf);
    }
    return fonts;
}

// The n-th page through the layer; false when its PDF was not written.
bool LayerPage(const Scene& s, const std::string& file, const std::vector<platform::LOGFONT>& fonts, long page)
{
    auto dc = platform::CreatePdfDC(file, s.setup);
    dc->StartDoc("bench");
    dc->StartPage();
    dc->SetBkMode(platform::TRANSPARENT);
    dc->SelectPen(platform::TPen{platform::PS_SOLID, 3, platform::clBlack});
    dc->SelectBrush(platform::TBrush{platform::BS_HOLLOW, platform::clWhite});
    dc->Rectangle(kFrame[0], kFrame[1], kFrame[2], kFrame[3]);
    for (int row = 0; row < 10; ++row) {
        dc->MoveTo(kFrame[0], 280 + row * 220);
        dc->LineTo(kFrame[2], 280 + row * 220);
    }
    for (std::size_t i = 0; i < s.fields.size(); ++i) {
        const Field& f = s.fields[i];
        const std::string text = platform::Utf8ToCp1253(PageText(f, page));
        dc->SelectFont(fonts[static_cast<std::size_t>(f.font)]);
        int x = f.x;
        if (f.align != LEFT) {
            const int width = dc->GetTextExtent(text).cx;
            x = f.align == RIGHT ? f.x + f.width - width : f.x + (f.width - width) / 2;
        }
        dc->TextOut(x, f.y, text);
    }
    dc->StretchDraw({kBarcodeAt[0], kBarcodeAt[1], kBarcodeAt[0] + s.barcode->Width() * 2,
                     kBarcodeAt[1] + s.barcode->Height() * 2},
                    *s.barcode);
    dc->EndPage();
    return dc->EndDoc() > 0;
}

void BM_FormPageThroughTheLayer(benchmark::State& state)
{
    Scene& s = TheScene();
    const std::string file = s.File("layer.pdf");
    const std::vector<platform::LOGFONT> fonts = LayerFonts();
    long page = 0;
    for (auto _ : state) {
        if (!LayerPage(s, file, fonts, ++page)) {
            state.SkipWithError("the PDF was not written");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_FormPageThroughTheLayer)->Unit(benchmark::kMillisecond);

void BM_FormPageThroughTheLayer_FreshThread(benchmark::State& state)
{
    Scene& s = TheScene();
    const std::string file = s.File("layer-fresh.pdf");
    const std::vector<platform::LOGFONT> fonts = LayerFonts();
    TimePages(state, true, [&](long page) { return LayerPage(s, file, fonts, page); });
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_FormPageThroughTheLayer_FreshThread)->Unit(benchmark::kMillisecond)->UseManualTime();

// --- A plain cairo and Pango program ----------------------------------------------

// The page with cairo in device pixels of the page (300 dpi).
cairo_t* NewPdfPage(const Scene& s, const std::string& file, cairo_surface_t*& surface)
{
    surface = cairo_pdf_surface_create(file.c_str(), s.setup.PaperWidth * 72.0 / kRes,
                                       s.setup.PaperHeight * 72.0 / kRes);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, 72.0 / kRes, 72.0 / kRes);
    cairo_set_source_rgb(cr, 0, 0, 0);
    return cr;
}

void DrawLinesAndBarcode(cairo_t* cr, const Scene& s)
{
    cairo_set_line_width(cr, 3);
    cairo_rectangle(cr, kFrame[0] + 1.5, kFrame[1] + 1.5, kFrame[2] - kFrame[0] - 3, kFrame[3] - kFrame[1] - 3);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 3);
    for (int row = 0; row < 10; ++row) {
        cairo_move_to(cr, kFrame[0], 280 + row * 220 + 1.5);
        cairo_line_to(cr, kFrame[2], 280 + row * 220 + 1.5);
    }
    cairo_stroke(cr);
    cairo_save(cr);
    cairo_translate(cr, kBarcodeAt[0], kBarcodeAt[1]);
    cairo_scale(cr, 2, 2);
    cairo_set_source_surface(cr, s.barcode->Surface(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
}

// One form page into file per benchmark iteration, with cairo alone: the
// lines and the barcode, then each field's text of that page through
// draw_field(cr, field, text). Stops with an error when a PDF was not
// written.
template <class DrawField>
void DrawFormPages(benchmark::State& state, const Scene& s, const std::string& file, DrawField draw_field)
{
    long page = 0;
    for (auto _ : state) {
        ++page;
        cairo_surface_t* surface;
        cairo_t* cr = NewPdfPage(s, file, surface);
        DrawLinesAndBarcode(cr, s);
        for (const Field& f : s.fields)
            draw_field(cr, f, PageText(f, page));
        cairo_destroy(cr);
        cairo_surface_finish(surface);
        const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
        cairo_surface_destroy(surface);
        if (!ok) {
            state.SkipWithError("the PDF was not written");
            break;
        }
    }
}

// The fonts of plain Pango; freed with it.
struct PangoFonts {
    PangoFonts()
    {
        for (const FontSpec& font_wanted : kFonts) {
            PangoFontDescription* d = pango_font_description_new();
            pango_font_description_set_family(d, font_wanted.real);
            pango_font_description_set_weight(d, font_wanted.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
            pango_font_description_set_style(d, font_wanted.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
            pango_font_description_set_absolute_size(d, font_wanted.points * kPoint * PANGO_SCALE);
            fonts.push_back(d);
        }
    }
    ~PangoFonts()
    {
        for (PangoFontDescription* d : fonts)
            pango_font_description_free(d);
    }
    PangoFonts(const PangoFonts&) = delete;
    PangoFonts& operator=(const PangoFonts&) = delete;

    // A field's text in a layout of its own, placed by its alignment.
    void DrawField(cairo_t* cr, const Field& f, const std::string& text) const
    {
        PangoLayout* layout = pango_cairo_create_layout(cr);
        pango_layout_set_font_description(layout, fonts[static_cast<std::size_t>(f.font)]);
        pango_layout_set_text(layout, text.c_str(), -1);
        double x = f.x;
        if (f.align != LEFT) {
            PangoRectangle logical;
            pango_layout_get_extents(layout, nullptr, &logical);
            const double width = logical.width / static_cast<double>(PANGO_SCALE);
            x = f.align == RIGHT ? f.x + f.width - width : f.x + (f.width - width) / 2;
        }
        cairo_move_to(cr, x, f.y);
        pango_cairo_show_layout(cr, layout);
        g_object_unref(layout);
    }

    std::vector<PangoFontDescription*> fonts;
};

void BM_FormPagePlainPango(benchmark::State& state)
{
    Scene& s = TheScene();
    const std::string file = s.File("pango.pdf");
    const PangoFonts fonts;
    DrawFormPages(state, s, file,
                  [&](cairo_t* cr, const Field& f, const std::string& text) { fonts.DrawField(cr, f, text); });
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_FormPagePlainPango)->Unit(benchmark::kMillisecond);

void BM_FormPagePlainPango_FreshThread(benchmark::State& state)
{
    Scene& s = TheScene();
    const std::string file = s.File("pango-fresh.pdf");
    const PangoFonts fonts;
    TimePages(state, true, [&](long page) {
        cairo_surface_t* surface;
        cairo_t* cr = NewPdfPage(s, file, surface);
        DrawLinesAndBarcode(cr, s);
        for (const Field& f : s.fields)
            fonts.DrawField(cr, f, PageText(f, page));
        cairo_destroy(cr);
        cairo_surface_finish(surface);
        const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
        cairo_surface_destroy(surface);
        return ok;
    });
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_FormPagePlainPango_FreshThread)->Unit(benchmark::kMillisecond)->UseManualTime();

// --- cairo's simple text calls --------------------------------------------------------

void BM_FormPageCairoToyText(benchmark::State& state)
{
    Scene& s = TheScene();
    const std::string file = s.File("toy.pdf");
    DrawFormPages(state, s, file, [](cairo_t* cr, const Field& f, const std::string& text) {
        const FontSpec& font_wanted = kFonts[f.font];
        cairo_select_font_face(cr, font_wanted.real, font_wanted.italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                               font_wanted.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, font_wanted.points * kPoint);
        double x = f.x;
        if (f.align != LEFT) {
            cairo_text_extents_t extents;
            cairo_text_extents(cr, text.c_str(), &extents);
            x = f.align == RIGHT ? f.x + f.width - extents.x_advance : f.x + (f.width - extents.x_advance) / 2;
        }
        cairo_font_extents_t fe;
        cairo_font_extents(cr, &fe);
        cairo_move_to(cr, x, f.y + fe.ascent);
        cairo_show_text(cr, text.c_str());
    });
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_FormPageCairoToyText)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    RateCollector collector("items_per_second");
    if (!collector.RunAllRepeated(argc, argv, 10))
        return 1;
    const double layer = collector.RateOf("BM_FormPageThroughTheLayer");
    const double pango = collector.RateOf("BM_FormPagePlainPango");
    const double layer_fresh = collector.RateOf("BM_FormPageThroughTheLayer_FreshThread");
    const double pango_fresh = collector.RateOf("BM_FormPagePlainPango_FreshThread");
    const double toy = collector.RateOf("BM_FormPageCairoToyText");
    std::printf("\nForm page of %zu fields, lines and a Code 128 bitmap, one PDF file a page\n",
                TheScene().fields.size());
    std::printf("Through the drawing layer:          %8.1f pages/s\n", layer);
    std::printf("Plain cairo and Pango (layout each): %8.1f pages/s\n", pango);
    std::printf("cairo simple text calls:             %8.1f pages/s\n", toy);
    std::printf("Through the layer, fresh thread:     %8.1f pages/s\n", layer_fresh);
    std::printf("Plain Pango, fresh thread:           %8.1f pages/s\n", pango_fresh);
    if (pango > 0 && toy > 0) {
        std::printf("Layer / plain Pango:                 %8.2f\n", layer / pango);
        std::printf("Layer / cairo simple text:           %8.2f\n", layer / toy);
    }
    if (pango_fresh > 0 && layer > 0) {
        std::printf("Layer / plain Pango, fresh thread:   %8.2f\n", layer_fresh / pango_fresh);
        std::printf("Layer fresh / warm thread:           %8.2f\n", layer_fresh / layer);
    }
    return 0;
}
