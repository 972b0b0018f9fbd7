/*
 * Holds a picture as a cairo image surface and moves it between files, pixels and a drawing
 * canvas. Loading reads the whole file into memory and picks a decoder by its first bytes: libjpeg
 * for JPEG, gdk-pixbuf for the rest. Both paths end in a new surface that replaces the old one
 * only on success. Pixels are premultiplied when alpha_ is set, and GetPixel lays them over white
 * for MakeMonochrome and SaveToBmp. The canvas is tied to both the bitmap's address and its
 * surface, so it is dropped whenever either changes.
 */
#include "platform/gfx/bitmap.h"

#include "platform/gfx/dc.h"
#include "platform/gfx/dc_device.h"
#include "platform/fs/file.h"
#include "platform/fs/fileops.h"
#include "platform/fs/fspath.h"
#include "platform/base/memstream.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <jpeglib.h>

namespace platform {

namespace {

// The caller owns the surface returned. Sizes of zero or less and failed allocations give nullptr.
cairo_surface_t* NewSurface(int width, int height, bool alpha)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    cairo_surface_t* s = cairo_image_surface_create(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, width, height);
    // cairo reports failure through an error surface, not a null pointer, and that one is
    // destroyed here too.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    return s;
}

void PaintWhite(cairo_surface_t* s)
{
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(s);
}

// --- JPEG through libjpeg -------------------------------------------------

struct JpegError {
    // Must stay the first member: libjpeg knows only the address of Manager, and JpegErrorExit
    // casts it back to the whole JpegError.
    jpeg_error_mgr Manager;
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
};

// libjpeg requires that error_exit does not return, and its default ends the process. This one
// keeps the message and jumps back into DecodeJpeg.
void JpegErrorExit(j_common_ptr info)
{
    auto* error = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, error->Message);
    std::longjmp(error->Jump, 1);
}

// Decodes into rows of 0xFFRRGGBB pixels. Every C++ object lives in the
// caller's frame, so the jump on a decoding error skips no destructor.
bool DecodeJpeg(const unsigned char* data, std::size_t size, std::vector<std::uint32_t>& pixels, int& width,
                int& height, int& components, std::string& error)
{
    jpeg_decompress_struct info;
    JpegError jerr;
    info.err = jpeg_std_error(&jerr.Manager);
    jerr.Manager.error_exit = JpegErrorExit;
    jerr.Message[0] = 0;
    std::vector<unsigned char> row;
    // setjmp gives 0 when first called; an error in a libjpeg call below lands here a second time
    // with 1, and the decoder is released.
    if (setjmp(jerr.Jump)) {
        jpeg_destroy_decompress(&info);
        error = jerr.Message;
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    components = info.num_components;
    // libjpeg turns YCCK into CMYK but neither of them into RGB, so these two are taken as CMYK
    // and converted by hand below. Grey and YCbCr files come out as RGB directly.
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    const bool inverted = cmyk && info.saw_Adobe_marker;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&info);
    width = static_cast<int>(info.output_width);
    height = static_cast<int>(info.output_height);
    const int channels = info.output_components;
    row.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(channels));
    pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    while (info.output_scanline < info.output_height) {
        // Read before the call, since jpeg_read_scanlines moves output_scanline on.
        const int y = static_cast<int>(info.output_scanline);
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&info, rows, 1);
        std::uint32_t* out = &pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width)];
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = &row[static_cast<std::size_t>(x) * static_cast<std::size_t>(channels)];
            unsigned r, g, b;
            if (cmyk) {
                // Adobe writes CMYK inverted; both kinds become RGB simply.
                unsigned c = p[0], m = p[1], yy = p[2], k = p[3];
                if (!inverted) {
                    c = 255 - c;
                    m = 255 - m;
                    yy = 255 - yy;
                    k = 255 - k;
                }
                // By now 255 means no ink, so multiplying by k darkens. Plain CMYK 0, 255, 255, 0
                // was flipped to 255, 0, 0, 255 and gives r = 255, g = b = 0: red.
                r = c * k / 255;
                g = m * k / 255;
                b = yy * k / 255;
            } else {
                r = p[0];
                g = p[1];
                b = p[2];
            }
            out[x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// Copies row by row because cairo's stride may be wider than width * 4. The flush before and
// mark_dirty after are what cairo needs around direct access to its pixels.
cairo_surface_t* SurfaceFromPixels(const std::vector<std::uint32_t>& pixels, int width, int height)
{
    cairo_surface_t* s = NewSurface(width, height, false);
    if (!s)
        return nullptr;
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < height; ++y)
        std::memcpy(data + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride),
                    &pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width)],
                    static_cast<std::size_t>(width) * 4);
    cairo_surface_mark_dirty(s);
    return s;
}

// --- Other formats through gdk-pixbuf --------------------------------------

cairo_surface_t* SurfaceFromPixbuf(GdkPixbuf* pixbuf, bool& alpha)
{
    const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const int in_stride = gdk_pixbuf_get_rowstride(pixbuf);
    alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    // Only 8-bit samples with at least three channels can be read by the loop below; nullptr
    // without a message becomes "Unsupported picture" in LoadFromFile.
    if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels < 3)
        return nullptr;
    cairo_surface_t* s = NewSurface(width, height, alpha);
    if (!s)
        return nullptr;
    cairo_surface_flush(s);
    const unsigned char* in = gdk_pixbuf_read_pixels(pixbuf);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < height; ++y) {
        const unsigned char* src = in + static_cast<std::size_t>(y) * static_cast<std::size_t>(in_stride);
        auto* dst = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride));
        for (int x = 0; x < width; ++x, src += channels) {
            unsigned r = src[0], g = src[1], b = src[2], a = alpha ? src[3] : 255;
            if (a != 255) { // cairo keeps colours premultiplied
                // Adding 127 rounds to the nearest value: 200 at alpha 127 is 25400 / 255 = 99.6
                // and becomes 100, where plain division would give 99.
                r = (r * a + 127) / 255;
                g = (g * a + 127) / 255;
                b = (b * a + 127) / 255;
            }
            dst[x] = a << 24 | r << 16 | g << 8 | b;
        }
    }
    cairo_surface_mark_dirty(s);
    return s;
}

// cairo hands over the PNG in pieces; closure is the open FileHandle. An error status ends the
// writing and comes back from cairo_surface_write_to_png_stream.
cairo_status_t WriteToFile(void* closure, const unsigned char* data, unsigned int length)
{
    return static_cast<FileHandle*>(closure)->Write(data, length) == ERROR_SUCCESS ? CAIRO_STATUS_SUCCESS
                                                                                  : CAIRO_STATUS_WRITE_ERROR;
}

} // namespace

TBitmap::TBitmap() = default;

TBitmap::TBitmap(int width, int height)
{
    SetSize(width, height);
}

TBitmap::~TBitmap()
{
    Reset();
}

TBitmap::TBitmap(TBitmap&& other) noexcept
{
    *this = std::move(other);
}

TBitmap& TBitmap::operator=(TBitmap&& other) noexcept
{
    // Without this test, moving a bitmap onto itself would destroy its picture in Reset. The
    // canvas is not carried over; Canvas makes a new one for this address.
    if (this != &other) {
        Reset();
        other.canvas_.reset(); // it draws on other's address
        surface_ = std::exchange(other.surface_, nullptr);
        width_ = std::exchange(other.width_, 0);
        height_ = std::exchange(other.height_, 0);
        alpha_ = std::exchange(other.alpha_, false);
    }
    return *this;
}

void TBitmap::Reset()
{
    // The canvas goes first, while the surface it was made for still exists.
    canvas_.reset();
    if (surface_)
        cairo_surface_destroy(surface_);
    surface_ = nullptr;
    width_ = height_ = 0;
    alpha_ = false;
}

// The old picture is gone even when this fails; the bitmap is then empty, with both sizes 0.
bool TBitmap::SetSize(int width, int height)
{
    Reset();
    surface_ = NewSurface(width, height, false);
    if (!surface_)
        return false;
    // A new image surface is all zeros, which would show as black.
    PaintWhite(surface_);
    width_ = width;
    height_ = height;
    return true;
}

COLORREF TBitmap::GetPixel(int x, int y) const
{
    // No real pixel has this value, as the colours returned below fill only the low 24 bits.
    if (!surface_ || x < 0 || y < 0 || x >= width_ || y >= height_)
        return 0xFFFFFFFFu;
    cairo_surface_flush(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    const std::uint32_t p =
        reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride))[x];
    // Without alpha the top byte of an RGB24 pixel means nothing, so the pixel counts as opaque.
    const unsigned a = alpha_ ? p >> 24 : 255;
    // Premultiplied colour over white paper.
    const unsigned r = ((p >> 16) & 0xFF) + (255 - a);
    // White adds 255 - a to each channel. Half-transparent red, 0x80800000, has a = 128 and gives
    // r = 128 + 127 = 255, g = b = 127. A premultiplied channel is at most a, so the sum stays
    // within 255.
    const unsigned g = ((p >> 8) & 0xFF) + (255 - a);
    const unsigned b = (p & 0xFF) + (255 - a);
    // COLORREF keeps red in the low byte, the reverse of cairo's order.
    return r | g << 8 | b << 16;
}

TDeviceContext& TBitmap::Canvas()
{
    // Made on first use and kept until Reset, which also ends the life of references handed out. A
    // newly loaded picture therefore starts without a canvas and passes through here again.
    if (!canvas_) {
        // Drawn-on pixels are no longer the file's: a PDF must not embed
        // the original JPEG for them.
        if (surface_)
            cairo_surface_set_mime_data(surface_, CAIRO_MIME_TYPE_JPEG, nullptr, 0, nullptr, nullptr);
        canvas_ = NewBitmapCanvas(this);
    }
    return *canvas_;
}

bool TBitmap::LoadFromFile(const std::string& file, std::string& error)
{
    TMemoryStream bytes;
    if (!bytes.LoadFromFile(file)) {
        error = "Cannot read " + file + " (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.Memory());
    const auto size = static_cast<std::size_t>(bytes.Size());
    cairo_surface_t* surface = nullptr;
    bool alpha = false;

    // The content decides, not the file's extension. The size test comes first so that shorter
    // files are not read past their end.
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
        std::vector<std::uint32_t> pixels;
        int width = 0, height = 0, components = 0;
        if (!DecodeJpeg(data, size, pixels, width, height, components, error))
            return false;
        surface = SurfaceFromPixels(pixels, width, height);
        // CMYK files are left out, so a PDF gets their converted pixels.
        if (surface && (components == 1 || components == 3)) {
            // A PDF can carry the file itself instead of its pixels.
            auto* copy = static_cast<unsigned char*>(std::malloc(size));
            // Without memory for the copy the picture still loads; only the embedded original is
            // lost.
            if (copy) {
                std::memcpy(copy, data, size);
                // The surface takes over copy and calls std::free on it when the data is no longer
                // needed.
                cairo_surface_set_mime_data(surface, CAIRO_MIME_TYPE_JPEG, copy, size, std::free, copy);
            }
        }
    } else {
        GError* gerror = nullptr;
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
        // Closing tells the loader that the data is complete, and it can still fail there on a
        // truncated file. The pixbuf is asked for only after both succeed.
        if (gdk_pixbuf_loader_write(loader, data, size, &gerror) && gdk_pixbuf_loader_close(loader, &gerror)) {
            if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader))
                surface = SurfaceFromPixbuf(pixbuf, alpha);
            else
                error = "Not a picture";
        } else {
            // A loader has to be closed before its last reference goes, also after a failed write.
            gdk_pixbuf_loader_close(loader, nullptr);
            error = gerror ? gerror->message : "Not a picture";
        }
        if (gerror)
            g_error_free(gerror);
        // The pixbuf belongs to the loader, so this waits until SurfaceFromPixbuf has copied its
        // pixels.
        g_object_unref(loader);
        if (!surface && error.empty())
            error = "Unsupported picture";
    }
    if (!surface) {
        if (error.empty())
            error = "Out of memory";
        return false;
    }
    // Nothing of the old picture is touched before this point, so a failed load leaves it and its
    // canvas as they were.
    Reset();
    surface_ = surface;
    width_ = cairo_image_surface_get_width(surface);
    height_ = cairo_image_surface_get_height(surface);
    alpha_ = alpha;
    return true;
}

bool TBitmap::SaveToPng(const std::string& file) const
{
    if (!surface_) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // Created as the caller's own file: never written through a link.
    FileHandle f;
    if (f.Open(file, GENERIC_WRITE, 0, CREATE_ALWAYS) != ERROR_SUCCESS)
        return false;
    cairo_surface_flush(surface_);
    const cairo_status_t status = cairo_surface_write_to_png_stream(surface_, WriteToFile, &f);
    f.Close();
    if (status != CAIRO_STATUS_SUCCESS) {
        // An unfinished file is not left behind. The last error is set after DeleteFile, which
        // could otherwise change it.
        DeleteFile(file);
        SetLastError(ERROR_WRITE_FAULT);
        return false;
    }
    return true;
}

// Works in place: GetPixel reads each pixel before it is overwritten. At the threshold of 128 pure
// green, luma 149, turns white and pure red, luma 76, turns black.
void TBitmap::MakeMonochrome()
{
    if (!surface_)
        return;
    cairo_surface_flush(surface_);
    unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    for (int y = 0; y < height_; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride));
        for (int x = 0; x < width_; ++x) {
            const COLORREF c = GetPixel(x, y);
            // Rec. 601 luma of the colour over white.
            const unsigned luma = (299 * (c & 0xFF) + 587 * ((c >> 8) & 0xFF) + 114 * ((c >> 16) & 0xFF)) / 1000;
            row[x] = luma >= 128 ? 0xFFFFFFFFu : 0xFF000000u;
        }
    }
    // Only after the loop, because GetPixel needs the old value to lay the remaining pixels over
    // white.
    alpha_ = false;
    cairo_surface_mark_dirty(surface_);
}

bool TBitmap::SaveToBmp(const std::string& file) const
{
    if (!surface_) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // cairo writes only PNG, so the picture goes through a pixbuf. It has no alpha channel;
    // GetPixel has already put transparent parts on white.
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width_, height_);
    if (!pixbuf) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    unsigned char* out = gdk_pixbuf_get_pixels(pixbuf);
    const int out_stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            const COLORREF c = GetPixel(x, y);
            // Three bytes a pixel, red first, with rows out_stride apart because they may be
            // padded.
            unsigned char* px = out + static_cast<std::size_t>(y) * out_stride + static_cast<std::size_t>(x) * 3;
            px[0] = c & 0xFF;
            px[1] = (c >> 8) & 0xFF;
            px[2] = (c >> 16) & 0xFF;
        }
    }
    // Created as the caller's own file: never written through a link.
    FileHandle f;
    if (f.Open(file, GENERIC_WRITE, 0, CREATE_ALWAYS) != ERROR_SUCCESS) {
        // Kept aside so that releasing the pixbuf cannot change the error the caller sees.
        const DWORD err = GetLastError();
        g_object_unref(pixbuf);
        SetLastError(err);
        return false;
    }
    GError* error = nullptr;
    // Returning false stops the save but fills in no GError, which is why error is tested for null
    // before it is freed.
    const auto write = [](const gchar* buf, gsize count, GError**, gpointer data) -> gboolean {
        return static_cast<FileHandle*>(data)->Write(buf, count) == ERROR_SUCCESS;
    };
    const gboolean saved = gdk_pixbuf_save_to_callback(pixbuf, write, &f, "bmp", &error, nullptr);
    g_object_unref(pixbuf);
    f.Close();
    if (!saved) {
        if (error)
            g_error_free(error);
        DeleteFile(file);
        SetLastError(ERROR_WRITE_FAULT);
        return false;
    }
    return true;
}

} // namespace platform
