// Direct access to PDF files: page count, sizes and rotation, and rendering
// a page to a picture file or onto a device context, without loading the
// document for changes.
#include "platform/pdf/pdf.h"

#include "platform/pdf/pdfdoc.h"
#include "platform/base/text.h"
#include "platform/gfx/dc.h"

#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>
#include <poppler.h>

#include <cairo.h>

#include <cmath>
#include <cstdint>

namespace platform {

namespace {

// Bitmap headers are little-endian: the low byte goes first whatever the machine's own order, so
// 54 is written as 36 00 in hex.
void Put16(std::string& out, unsigned v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

void Put32(std::string& out, std::uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// A 24-bit Windows bitmap, rows bottom up, each padded to four bytes.
std::string BitmapFile(const poppler::image& img, double dpi)
{
    const int w = img.width(), h = img.height();
    // Rounds the row up to a multiple of four: 5 pixels take 15 bytes, and (15 + 3) & ~3 gives 16.
    const std::uint32_t row = (static_cast<std::uint32_t>(w) * 3 + 3) & ~3u;
    const std::uint32_t pixels = row * static_cast<std::uint32_t>(h);
    // The header wants pixels per metre and an inch is 0.0254 m: 96 dpi gives 3780.
    const auto per_metre = static_cast<std::uint32_t>(std::lround(dpi / 0.0254));
    std::string out;
    out.reserve(54 + pixels);
    out += "BM";
    // 54 is the 14-byte file header plus the 40-byte info header; the same number, two fields on,
    // is the offset at which the pixels begin.
    Put32(out, 54 + pixels);
    Put32(out, 0);
    Put32(out, 54);
    Put32(out, 40); // BITMAPINFOHEADER
    Put32(out, static_cast<std::uint32_t>(w));
    // A positive height declares the rows as stored bottom up, which the loop below has to match
    // by starting with the last one.
    Put32(out, static_cast<std::uint32_t>(h));
    Put16(out, 1);
    Put16(out, 24);
    Put32(out, 0); // BI_RGB
    Put32(out, pixels);
    Put32(out, per_metre);
    Put32(out, per_metre);
    Put32(out, 0);
    Put32(out, 0);
    const char* data = img.const_data();
    const int stride = img.bytes_per_row();
    for (int y = h - 1; y >= 0; --y) {
        // Rows are found through bytes_per_row, since the image's rows may be longer than their
        // pixels.
        const auto* p = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        std::size_t start = out.size();
        for (int x = 0; x < w; ++x) {
            const std::uint32_t argb = p[x];
            // Blue, green, red is the order a 24-bit bitmap wants; the alpha in the top byte is
            // dropped.
            out += static_cast<char>(argb & 0xFF);
            out += static_cast<char>((argb >> 8) & 0xFF);
            out += static_cast<char>((argb >> 16) & 0xFF);
        }
        // Fills the row up to its padded length: one zero byte for the 5-pixel row.
        out.append(row - (out.size() - start), '\0');
    }
    return out;
}

using DirectFiles = std::map<int, std::unique_ptr<PdfDirectFile>>;

// The open file of handle when it has page page_ref (1..count), else null.
poppler::document* FileWithPage(const DirectFiles& files, int handle, int page_ref)
{
    // The pointer returned belongs to the map's entry and is valid until DACloseFile erases that
    // entry.
    auto it = files.find(handle);
    if (it == files.end() || page_ref < 1 || page_ref > it->second->Doc->pages())
        return nullptr;
    return it->second->Doc.get();
}

// Page page_ref of the open file of handle, or null.
std::unique_ptr<poppler::page> OpenPage(const DirectFiles& files, int handle, int page_ref)
{
    poppler::document* doc = FileWithPage(files, handle, page_ref);
    return std::unique_ptr<poppler::page>(doc ? doc->create_page(page_ref - 1) : nullptr);
}

} // namespace

int PdfLibrary::DAOpenFileReadOnly(const std::u16string& file, const std::u16string& password)
{
    const std::string pw = WideToUtf8(password);
    auto direct = std::make_unique<PdfDirectFile>();
    direct->SysName = PdfSysName(file);
    direct->Password = pw;
    // The one password is offered both as owner and as user password, so either kind opens the
    // file.
    direct->Doc.reset(poppler::document::load_from_file(direct->SysName, pw, pw));
    // A wrong password can still yield a document, but a locked one, whose pages cannot be read;
    // it is dropped without using up a handle.
    if (!direct->Doc || direct->Doc->is_locked())
        return 0;
    // Handles count upwards and are not given out again after a close, so an old handle finds
    // nothing instead of another file.
    const int handle = next_direct_++;
    direct_[handle] = std::move(direct);
    return handle;
}

int PdfLibrary::DAGetPageCount(int handle)
{
    auto it = direct_.find(handle);
    return it == direct_.end() ? 0 : it->second->Doc->pages();
}

int PdfLibrary::DAFindPage(int handle, int page)
{
    // The page reference is the page number itself, so there is nothing to release.
    return FileWithPage(direct_, handle, page) ? page : 0;
}

int PdfLibrary::DAPageRotation(int handle, int page_ref)
{
    std::unique_ptr<poppler::page> page = OpenPage(direct_, handle, page_ref);
    if (!page)
        return 0;
    switch (page->orientation()) {
    case poppler::page::landscape: return 90;
    case poppler::page::upside_down: return 180;
    case poppler::page::seascape: return 270;
    // 0 stands for an upright page as well as for a bad handle or page.
    default: return 0;
    }
}

double PdfLibrary::DAGetPageWidth(int handle, int page_ref)
{
    std::unique_ptr<poppler::page> page = OpenPage(direct_, handle, page_ref);
    return page ? page->page_rect(poppler::crop_box).width() : 0;
}

double PdfLibrary::DAGetPageHeight(int handle, int page_ref)
{
    std::unique_ptr<poppler::page> page = OpenPage(direct_, handle, page_ref);
    return page ? page->page_rect(poppler::crop_box).height() : 0;
}

int PdfLibrary::DARenderPageToFile(int handle, int page_ref, int options, double dpi, const std::u16string& file)
{
    // Written as !(dpi > 0) so that a NaN is refused too; dpi <= 0 would let it through.
    if (options != 0 || !(dpi > 0) || dpi > 2400)
        return 0;
    std::unique_ptr<poppler::page> page = OpenPage(direct_, handle, page_ref);
    if (!page)
        return 0;
    poppler::page_renderer renderer;
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    // BitmapFile reads each pixel as one 32-bit word, so this format is requested here and checked
    // again after rendering.
    renderer.set_image_format(poppler::image::format_argb32);
    poppler::image img = renderer.render_page(page.get(), dpi, dpi);
    if (!img.is_valid() || img.format() != poppler::image::format_argb32)
        return 0;
    return PdfWriteFile(file, BitmapFile(img, dpi)) ? 1 : 0;
}

int PdfLibrary::DARenderPageToDC(int handle, int page_ref, double dpi, TDeviceContext& dc)
{
    cairo_t* cr = dc.Cairo();
    // FileWithPage also proves that the handle exists, so the at() below cannot throw.
    if (!cr || !(dpi > 0) || dpi > 2400 || !FileWithPage(direct_, handle, page_ref))
        return 0;
    const PdfDirectFile& file = *direct_.at(handle);
    // poppler's cairo renderer keeps the page's vectors and text; it reads
    // the file through a document of its own.
    GError* error = nullptr;
    // The GLib interface opens documents by URI, not by path; the name and password kept by
    // DAOpenFileReadOnly are there for this second opening.
    gchar* uri = g_filename_to_uri(file.SysName.c_str(), nullptr, &error);
    if (!uri) {
        g_clear_error(&error);
        return 0;
    }
    PopplerDocument* doc = poppler_document_new_from_file(uri, file.Password.c_str(), &error);
    g_free(uri);
    // error is set only if the load failed; clearing a null error does nothing, so one call serves
    // both outcomes.
    g_clear_error(&error);
    if (!doc)
        return 0;
    PopplerPage* page = poppler_document_get_page(doc, page_ref - 1);
    if (!page) {
        g_object_unref(doc);
        return 0;
    }
    // poppler draws the page as displayed, its rotation applied, from the
    // top-left corner, one unit a point.
    const int res_x = dc.GetDeviceCaps(LOGPIXELSX), res_y = dc.GetDeviceCaps(LOGPIXELSY);
    // The scale must not outlast this page, or later drawing on the same context would be enlarged
    // too.
    cairo_save(cr);
    // At 600 dots per inch a point becomes 600 / 72 = 8.33 units, so a page 595 points wide covers
    // about 4958.
    cairo_scale(cr, res_x / 72.0, res_y / 72.0);
    poppler_page_render_for_printing(page, cr);
    cairo_restore(cr);
    // A cairo error stays on the context once it has occurred, so one check after drawing covers
    // all the steps before it.
    const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    g_object_unref(page);
    g_object_unref(doc);
    return drawn ? 1 : 0;
}

int PdfLibrary::DACloseFile(int handle)
{
    // Erasing the entry also destroys the document; closing the same handle twice gives 0 the
    // second time.
    return direct_.erase(handle) ? 1 : 0;
}

} // namespace platform
