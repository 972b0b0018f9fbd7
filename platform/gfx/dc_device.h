// Inside the device context: what a kind of device (a page in memory, a PDF
// or PostScript file, a printer) gives the drawing code. Only the dc* and
// bitmap files of this layer and the printer device of platform/print
// include this header.
#pragma once

#include "platform/gfx/dc.h"

#include <cairo.h>

#include <string>

// What a C handle holds.
struct orvik_dc {
    platform::TDeviceContext* dc = nullptr;
    int pushed = 0; // transforms pushed through the handle and not popped
};

namespace platform {

// Makes a colour (0x00BBGGRR) the source of the drawing that follows.
inline void SetCairoColor(cairo_t* cr, COLORREF color)
{
    cairo_set_source_rgb(cr, (color & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0, ((color >> 16) & 0xFF) / 255.0);
}

class TDCDevice {
public:
    virtual ~TDCDevice() = default;

    // Whether pages need StartDoc first (files and printers); a page in
    // memory is open from the start.
    virtual bool NeedsDocument() const = 0;
    // Opens the output; output, when not empty, replaces the device's file.
    // 0 or a Windows error.
    virtual DWORD StartDoc(const std::string& doc_name, const std::string& output, const TPageSetup& setup) = 0;
    // A new cairo context for the next page, its user space in sheet
    // pixels (x right, y down, from the sheet's top-left corner); null with
    // error set when the page cannot be had.
    virtual cairo_t* StartPage(const TPageSetup& setup, DWORD& error) = 0;
    // Ends the page drawn on cr (destroying cr). 0 or a Windows error.
    virtual DWORD EndPage(cairo_t* cr) = 0;
    // Completes the output. 0 or a Windows error.
    virtual DWORD EndDoc() = 0;
    // Drops the output.
    virtual void AbortDoc() = 0;
};

// The page of a bitmap: pages draw on its pixels; StartPage makes them
// white. The bitmap is the device's own (raster pages) or lent (canvas).
class TBitmapDevice : public TDCDevice {
public:
    explicit TBitmapDevice(TBitmap* bitmap, bool owned) : bitmap_(bitmap), owned_(owned) {}
    ~TBitmapDevice() override;

    TBitmap* Bitmap() const { return bitmap_; }
    bool NeedsDocument() const override { return false; }
    DWORD StartDoc(const std::string&, const std::string&, const TPageSetup&) override { return 0; }
    cairo_t* StartPage(const TPageSetup& setup, DWORD& error) override;
    DWORD EndPage(cairo_t* cr) override;
    DWORD EndDoc() override { return 0; }
    void AbortDoc() override {}
    // Whether StartPage clears the page (raster pages) or keeps what the
    // bitmap holds (a canvas).
    bool ClearOnStart = true;

private:
    TBitmap* bitmap_;
    bool owned_;
};

// A context over a bitmap's pixels that starts with its page open.
std::unique_ptr<TDeviceContext> NewBitmapCanvas(TBitmap* bitmap);

// The device of CreatePdfDC and CreatePostScriptDC (a 1253 file name that
// StartDoc's output replaces when given), for devices that write files of
// their own.
std::unique_ptr<TDCDevice> NewFileDevice(bool postscript, const std::string& file);

} // namespace platform
