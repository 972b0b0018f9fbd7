// PDF and PostScript files as devices: one sheet per page, drawn by cairo
// in points and scaled so that the drawing code works in device pixels.
// The file is held open sharing nothing while it is written, so that the
// programs that take such files (after an exclusive open) leave it alone
// until it is complete.
#include "platform/gfx/dc.h"

#include "platform/gfx/dc_device.h"
#include "platform/fs/file.h"
#include "platform/fs/fileops.h"
#include "platform/base/text.h"

#include <cairo-pdf.h>
#include <cairo-ps.h>

namespace platform {

namespace {

enum class FileKind { Pdf, PostScript };

// Writes one document at a time. surface_ is set from a successful StartDoc until EndDoc or
// AbortDoc, and the other methods use it to tell whether a document is open. cairo's output passes
// through Write into buffer_ and from there to file_handle_.
class TFileDevice : public TDCDevice {
public:
    TFileDevice(FileKind kind, const std::string& file) : kind_(kind), file_(file) {}
    // A document that was never ended loses its partial file here; after EndDoc the surface and
    // the file are already closed and nothing is deleted.
    ~TFileDevice() override { AbortDoc(); }

    bool NeedsDocument() const override { return true; }

    DWORD StartDoc(const std::string& doc_name, const std::string& output, const TPageSetup& setup) override
    {
        // The output name holds for this document alone, as file_ stays unchanged. path_ is kept
        // because EndDoc and AbortDoc delete by it.
        path_ = output.empty() ? file_ : output;
        if (const DWORD error = file_handle_.Open(path_, GENERIC_WRITE, 0, CREATE_ALWAYS))
            return error;
        write_failed_ = false;
        const double w = Points(setup.PaperWidth, setup.ResX), h = Points(setup.PaperHeight, setup.ResY);
        if (kind_ == FileKind::Pdf) {
            // The surface keeps this pointer for its callbacks, so the device must stay at its
            // address until the surface is finished.
            surface_ = cairo_pdf_surface_create_for_stream(Write, this, w, h);
            if (!doc_name.empty())
                cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, Cp1253ToUtf8(doc_name).c_str());
            cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "Orvik");
        } else {
            surface_ = cairo_ps_surface_create_for_stream(Write, this, w, h);
            if (!doc_name.empty())
                cairo_ps_surface_dsc_comment(surface_, ("%%Title: " + Cp1253ToUtf8(doc_name)).c_str());
        }
        // cairo reports failure through the status of the surface it returns, not through null.
        // AbortDoc then also removes the file just created.
        if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
            AbortDoc();
            return ERROR_NOT_ENOUGH_MEMORY;
        }
        return 0;
    }

    cairo_t* StartPage(const TPageSetup& setup, DWORD& error) override
    {
        if (!surface_) {
            error = ERROR_INVALID_PARAMETER;
            return nullptr;
        }
        // Each sheet may have its own size.
        const double w = Points(setup.PaperWidth, setup.ResX), h = Points(setup.PaperHeight, setup.ResY);
        // cairo wants the page size set before anything is drawn on that page.
        if (kind_ == FileKind::Pdf) {
            cairo_pdf_surface_set_size(surface_, w, h);
        } else {
            cairo_ps_surface_dsc_begin_page_setup(surface_);
            cairo_ps_surface_set_size(surface_, w, h);
        }
        cairo_t* cr = cairo_create(surface_);
        if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
            cairo_destroy(cr);
            error = ERROR_NOT_ENOUGH_MEMORY;
            return nullptr;
        }
        // One device pixel becomes 72/res points: at 600 per inch the factor is 0.12, so 100
        // pixels cover 12 points. The two resolutions may differ.
        cairo_scale(cr, 72.0 / setup.ResX, 72.0 / setup.ResY);
        return cr;
    }

    DWORD EndPage(cairo_t* cr) override
    {
        cairo_show_page(cr);
        // Read after show_page, which can fail itself, and before the context is destroyed.
        const cairo_status_t status = cairo_status(cr);
        cairo_destroy(cr);
        if (write_failed_ || status != CAIRO_STATUS_SUCCESS)
            return ERROR_WRITE_FAULT;
        return 0;
    }

    DWORD EndDoc() override
    {
        if (!surface_)
            return ERROR_INVALID_PARAMETER;
        // The order matters: finishing sends the rest of the document through Write, FlushBuffer
        // then writes the tail smaller than a block, and only after both do the status and
        // write_failed_ tell whether the file is complete.
        cairo_surface_finish(surface_);
        FlushBuffer();
        const bool drawn = cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS && !write_failed_;
        cairo_surface_destroy(surface_);
        surface_ = nullptr;
        file_handle_.Close();
        if (!drawn) {
            DeleteFile(path_);
            return ERROR_WRITE_FAULT;
        }
        return 0;
    }

    void AbortDoc() override
    {
        // Finishing the surface still calls Write, so the file and the buffer must outlast it.
        if (surface_) {
            cairo_surface_finish(surface_);
            cairo_surface_destroy(surface_);
            surface_ = nullptr;
        }
        if (file_handle_.IsOpen()) {
            file_handle_.Close();
            DeleteFile(path_);
        }
        buffer_.clear();
    }

private:
    // For example, 300 pixels at 600 per inch are 36 points.
    static double Points(int pixels, int res) { return pixels * 72.0 / res; }

    // cairo hands its output over in many small pieces: they are gathered
    // and written in blocks.
    static cairo_status_t Write(void* closure, const unsigned char* data, unsigned int length)
    {
        auto* self = static_cast<TFileDevice*>(closure);
        self->buffer_.append(reinterpret_cast<const char*>(data), length);
        // Tested after appending, so a block can be larger than kBlock: 65500 bytes held plus 100
        // new ones are written as 65600.
        if (self->buffer_.size() >= kBlock)
            self->FlushBuffer();
        return self->write_failed_ ? CAIRO_STATUS_WRITE_ERROR : CAIRO_STATUS_SUCCESS;
    }

    // A failure stays in write_failed_ until the next StartDoc, so one that happens between pages
    // is still reported by EndPage or EndDoc. The buffer is emptied even then, which keeps it from
    // growing.
    void FlushBuffer()
    {
        if (!buffer_.empty() && (!file_handle_.IsOpen() || file_handle_.Write(buffer_.data(), buffer_.size()) != 0))
            write_failed_ = true;
        buffer_.clear();
    }

    static constexpr std::size_t kBlock = 65536;

    FileKind kind_;
    std::string file_;
    std::string path_;
    FileHandle file_handle_;
    std::string buffer_;
    cairo_surface_t* surface_ = nullptr;
    bool write_failed_ = false;
};

class TFileDC : public TDeviceContext {
public:
    TFileDC(FileKind kind, const std::string& file, const TPageSetup& setup)
        : TDeviceContext(std::make_unique<TFileDevice>(kind, file), setup)
    {
    }
};

} // namespace

std::unique_ptr<TDCDevice> NewFileDevice(bool postscript, const std::string& file)
{
    return std::make_unique<TFileDevice>(postscript ? FileKind::PostScript : FileKind::Pdf, file);
}

std::unique_ptr<TDeviceContext> CreatePdfDC(const std::string& file, const TPageSetup& setup)
{
    return std::make_unique<TFileDC>(FileKind::Pdf, file, setup);
}

std::unique_ptr<TDeviceContext> CreatePostScriptDC(const std::string& file, const TPageSetup& setup)
{
    return std::make_unique<TFileDC>(FileKind::PostScript, file, setup);
}

} // namespace platform
