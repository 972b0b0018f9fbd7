// PDF files that the PDF tests make for themselves: pages of text drawn with
// cairo, changed afterwards with qpdf where cairo has no say (rotation, crop
// boxes, characters mapped to control codes).
#pragma once

#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif

#include <cairo/cairo-pdf.h>
#include <cairo/cairo.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace pdf_fixture {

// One run of text: UTF-8, baseline start in points from the top left corner.
struct TextRun {
    double x, y;
    std::string text;
    double size = 12;
    bool bold = false;
};

// A PDF of pages width x height points, one list of runs per page, drawn in
// Liberation Sans (which has Greek).
inline void MakePdf(const std::string& path, const std::vector<std::vector<TextRun>>& pages, double width = 595,
                    double height = 842)
{
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), width, height);
    cairo_t* cr = cairo_create(surface);
    for (const auto& page : pages) {
        for (const TextRun& run : page) {
            cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL,
                                   run.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
            cairo_set_font_size(cr, run.size);
            cairo_move_to(cr, run.x, run.y);
            cairo_show_text(cr, run.text.c_str());
        }
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
}

// Changes one page's dictionary key (page index from 0) in place.
inline void SetPageKey(const std::string& path, int index, const std::string& key, const std::string& value)
{
    std::string temp = path + ".set";
    {
        QPDF pdf;
        pdf.processFile(path.c_str());
        QPDFObjectHandle page = pdf.getAllPages().at(index);
        page.replaceKey(key, QPDFObjectHandle::parse(value));
        QPDFWriter writer(pdf, temp.c_str());
        writer.write();
    }
    std::filesystem::rename(temp, path);
}

// One page whose Helvetica text maps, through its ToUnicode table, the
// letters A..F to U+2206, U+2126, U+0013, U+2013, U+000C and "x": the shown
// text "xAxBxCxDxExF" reads back as x∆xΩx\x13x–x\fxx.
inline void MakeMappedCharsPdf(const std::string& path)
{
    QPDF pdf;
    pdf.emptyPDF();
    const std::string cmap =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n"
        "7 beginbfchar\n<41> <2206>\n<42> <2126>\n<43> <0013>\n<44> <2013>\n<45> <000C>\n<46> <0078>\n"
        "<78> <0078>\nendbfchar\n"
        "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    QPDFObjectHandle font = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
    font.replaceKey("/ToUnicode", pdf.newStream(cmap));
    QPDFObjectHandle page = pdf.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 595 842] >>"));
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
    fonts.replaceKey("/F1", font);
    resources.replaceKey("/Font", fonts);
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", pdf.newStream(std::string("BT /F1 20 Tf 72 700 Td (xAxBxCxDxExF) Tj ET\n")));
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page), false);
    QPDFWriter writer(pdf, path.c_str());
    writer.write();
}

// A PNG picture of w x h pixels in one colour (0xRRGGBB), opaque unless
// alpha is below 1.
inline void MakePng(const std::string& path, int w, int h, unsigned rgb, double alpha = 1)
{
    cairo_surface_t* surface =
        cairo_image_surface_create(alpha < 1 ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(surface);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0,
                          alpha);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
}

// A fresh folder for one test's files under ORVIK_TEST_OUT.
inline std::string OutDir(const std::string& name)
{
    const char* out = std::getenv("ORVIK_TEST_OUT");
    std::filesystem::path dir = std::filesystem::path(out ? out : "/tmp") / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

} // namespace pdf_fixture
