// Inside the PDF library: a loaded document as poppler reads it and qpdf
// changes it, and the drawings waiting to be laid over its pages. Only the
// pdf*.cpp files of this layer include this header.
#pragma once

// qpdf 11's shared pointers without its old PointerHolder names.
#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif

#include "platform/pdf/pdf.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cairo.h>
#include <poppler/cpp/poppler-document.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace platform {

// A qpdf document over the bytes it was read from. qpdf reads object data
// lazily, and a document that copied objects out of another one reads them
// from it when it is written, so both the bytes and the document stay alive
// as long as anybody refers to them.
struct QpdfFile {
    std::shared_ptr<const std::string> Bytes;
    QPDF Pdf;
};

// Drawings for one page, made with cairo into a one-page PDF of the page's
// media box size (x growing rightwards, y downwards from the top left).
class PdfOverlay {
public:
    PdfOverlay(double left, double bottom, double width, double height);
    ~PdfOverlay();
    PdfOverlay(const PdfOverlay&) = delete;
    PdfOverlay& operator=(const PdfOverlay&) = delete;

    cairo_t* Cr() { return cr_; }
    double Left() const { return left_; }
    double Bottom() const { return bottom_; }
    double Width() const { return width_; }
    double Height() const { return height_; }
    // Ends the drawing and returns the PDF it made.
    std::string Finish();

private:
    static cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length);

    double left_, bottom_, width_, height_;
    std::string pdf_;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
};

struct PdfDocument {
    // The document as last read or written; what poppler reads.
    std::shared_ptr<const std::string> Bytes;
    std::string Password; // UTF-8
    // Loaded for changes on first need.
    std::shared_ptr<QpdfFile> Edit;
    // Edit holds changes that Bytes lacks.
    bool Changed = false;
    // Documents that Edit copied objects from (merged documents, overlays).
    std::vector<std::shared_ptr<QpdfFile>> Sources;
    // poppler's reading of Bytes, made on first need.
    std::unique_ptr<poppler::document> View;

    std::map<int, std::unique_ptr<PdfOverlay>> Overlays; // by page index
    std::set<int> PendingNormalize;                     // page indexes

    int Page = 1;   // the selected page
    int Origin = 0; // 0 bottom left, 1 top left

    // A blank document of one A4 page.
    static std::unique_ptr<PdfDocument> Blank();

    int PageCount();
    // Loads Edit from Bytes when it is not loaded yet.
    bool EnsureEdit();
    // Brings Bytes up to date with every change and drawing; loads View.
    bool EnsureView();
    // Lays every waiting drawing over its page and writes Edit into Bytes.
    bool Commit();
    // The page dictionary of a page index (Edit must be loaded).
    QPDFObjectHandle PageObject(int index);
    // Carries out a deferred normalisation of the page.
    bool Normalize(int index);
    // Lays the waiting drawings of one page over it.
    bool FlushOverlay(int index);
    // The overlay of the selected page, made when missing (normalising first).
    PdfOverlay* Overlay();
    // y of the current origin in the overlay's top-down space.
    double OverlayY(PdfOverlay* overlay, double y) const
    {
        return Origin == 1 ? y : overlay->Height() - y;
    }
    void Touched() { Changed = true; View.reset(); }
};

struct PdfLibrary::FontSpec {
    std::string Family; // fontconfig family name
    bool Bold = false;
    bool Italic = false;
};

// A picture loaded for drawing: a cairo surface of its pixels.
struct PdfImage {
    cairo_surface_t* Surface = nullptr;
    int Width = 0;
    int Height = 0;
    PdfImage() = default;
    PdfImage(const PdfImage&) = delete;
    PdfImage& operator=(const PdfImage&) = delete;
    ~PdfImage()
    {
        if (Surface)
            cairo_surface_destroy(Surface);
    }
};

// A file opened for direct access.
struct PdfDirectFile {
    std::unique_ptr<poppler::document> Doc;
    // The file's UTF-8 name and password, for renderers that open it
    // themselves.
    std::string SysName;
    std::string Password;
};

// The UTF-8 name the system calls take.
std::string PdfSysName(const std::u16string& file);
// The whole file; false when it cannot be read.
bool PdfReadFile(const std::u16string& file, std::string& bytes);
// Writes a new file beside the old one and renames it over it.
bool PdfWriteFile(const std::u16string& file, const std::string& bytes);
// poppler prints its complaints about damaged files to stderr unless told.
void PdfQuietPoppler();

// PDF rectangles as [llx lly urx ury] with the corners put in order.
QPDFObjectHandle::Rectangle PdfRect(QPDFObjectHandle box);

} // namespace platform
