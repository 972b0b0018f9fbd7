// A picture in memory: 32-bit pixels (opaque, or with alpha for pictures
// that carry transparency), drawn on with its own device context and drawn
// onto pages by a device context.
//
// Picture files load through libjpeg (JPEG) and gdk-pixbuf (BMP, PNG, GIF,
// TIFF); colour profiles embedded in them are not applied.
#pragma once

#include "platform/gfx/font.h"

#include <cstdint>
#include <memory>
#include <string>

typedef struct _cairo_surface cairo_surface_t;

namespace platform {

using COLORREF = std::uint32_t; // 0x00BBGGRR

class TDeviceContext;

class TBitmap {
public:
    // An empty bitmap (0 x 0).
    TBitmap();
    // A white bitmap; empty when the pixels cannot be had.
    TBitmap(int width, int height);
    ~TBitmap();
    TBitmap(TBitmap&& other) noexcept;
    TBitmap& operator=(TBitmap&& other) noexcept;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return width_ <= 0 || height_ <= 0; }
    // Whether pixels may be transparent (a picture file with alpha).
    bool HasAlpha() const { return alpha_; }

    // New white pixels of this size; false (and the bitmap empty) when
    // they cannot be had. The canvas, if any, starts again too.
    bool SetSize(int width, int height);
    // The colour of a pixel, as it would look on white paper; 0xFFFFFFFF
    // outside the bitmap.
    COLORREF GetPixel(int x, int y) const;

    // A device context that draws on the bitmap (96 dots per inch, no
    // offsets, the whole bitmap printable). Valid until the next SetSize,
    // load or destruction.
    TDeviceContext& Canvas();

    // Reads a picture file (1253 name). False with error set to the reason
    // when the file cannot be read or decoded; the bitmap is then left as
    // it was.
    bool LoadFromFile(const std::string& file, std::string& error);
    // Makes every pixel black or white, whichever is nearer to its
    // lightness on white paper (a one-bit picture's colours); an opaque
    // bitmap results.
    void MakeMonochrome();

    // Writes a PNG file (1253 name); false with the last error set.
    bool SaveToPng(const std::string& file) const;
    // Writes a 24-bit BMP file (1253 name) through gdk-pixbuf, the picture
    // as it looks on white paper; false with the last error set and no file
    // left behind.
    bool SaveToBmp(const std::string& file) const;

    // The pixels as cairo holds them; for this layer's drawing code.
    cairo_surface_t* Surface() const { return surface_; }

private:
    void Reset();

    cairo_surface_t* surface_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    bool alpha_ = false;
    std::unique_ptr<TDeviceContext> canvas_;
};

} // namespace platform
