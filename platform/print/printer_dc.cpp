/*
 * Draws printer pages through a PDF or PostScript file device and, when no output file is named,
 * sends the finished PDF to the queue as one job. StartDoc creates the job and a temporary spool
 * file, the pages are drawn into that file, and EndDoc sends it and deletes it. A device without a
 * job is printing to a file, and the scheduler then has no part in the document. TPrinterDC passes
 * the device to its base class and keeps a plain pointer to it for the settings and the job
 * number.
 */
#include "platform/print/printer_dc.h"

#include "platform/base/text.h"
#include "platform/fs/file.h"
#include "platform/fs/fileops.h"
#include "platform/fs/folders.h"
#include "platform/gfx/dc_device.h"
#include "platform/print/cupsqueue_private.h"

#include <vector>

namespace platform {

// Pages of a printer: a PDF or PostScript file device does the drawing;
// this device adds the queue's job around it, or picks the file's format
// by the driver kind.
class TPrinterDevice : public TDCDevice {
public:
    // A document still open is aborted here, which cancels its job and deletes its spool file.
    ~TPrinterDevice() override { AbortDoc(); }

    DWORD Open(const std::string& name, const DEVMODE* mode)
    {
        // The process's kept look-up of the queue, or one made now; the
        // scheduler is asked again when a document starts, and an idle
        // connection is not kept meanwhile.
        if (const DWORD error = dest_.Find(name))
            return error;
        Facts = dest_.Facts();
        Kind = DriverKindOf(dest_.Option("orvik-driver-kind"));
        // A given record is taken whole, not merged with the queue's defaults: a member whose flag
        // is clear gives no job option.
        Mode = mode ? *mode : MakeDefaultDevMode(Facts);
        SetLastError(ERROR_SUCCESS);
        return ERROR_SUCCESS;
    }

    bool NeedsDocument() const override { return true; }

    DWORD StartDoc(const std::string& doc_name, const std::string& output, const TPageSetup& setup) override
    {
        // One document at a time: the file device stands for the open one until EndDoc or AbortDoc
        // drops it.
        if (file_)
            return ERROR_INVALID_PARAMETER;
        job_id_ = 0;
        if (!output.empty()) {
            // The driver kind counts only here. The path goes to the file device itself, so its
            // StartDoc gets an empty output name.
            file_ = NewFileDevice(Kind == TDriverKind::PostScript, output);
            const DWORD error = file_->StartDoc(doc_name, "", setup);
            if (error)
                file_.reset();
            return error;
        }

        title_ = Cp1253ToUtf8(doc_name);
        if (const DWORD error = connection_.Connect())
            return error;
        // The job is created before anything is drawn, so a refusal by the queue shows at once and
        // the job number is known while pages are made. Its document is opened only in EndDoc.
        auto job = std::make_unique<TCupsJob>(connection_, dest_);
        if (const DWORD error = job->Create(title_, MakePrintOptions(Mode)))
            return error;
        if (const DWORD error = GetTempFileName(TempFolder(), "prn", spool_)) {
            job->Cancel();
            // Cleared so that DropSpool does not later delete a file under a name that was never
            // made.
            spool_.clear();
            return error;
        }
        // A job's spool is PDF whatever the driver kind, as SendSpool declares it to be
        // application/pdf.
        file_ = NewFileDevice(false, spool_);
        if (const DWORD error = file_->StartDoc(doc_name, "", setup)) {
            job->Cancel();
            DropSpool();
            return error;
        }
        job_ = std::move(job);
        job_id_ = job_->Id();
        return ERROR_SUCCESS;
    }

    cairo_t* StartPage(const TPageSetup& setup, DWORD& error) override
    {
        if (!file_) {
            error = ERROR_INVALID_PARAMETER;
            return nullptr;
        }
        return file_->StartPage(setup, error);
    }

    DWORD EndPage(cairo_t* cr) override { return file_->EndPage(cr); }

    DWORD EndDoc() override
    {
        if (!file_)
            return ERROR_INVALID_PARAMETER;
        // The file device must finish and be released first, so that SendSpool reads a complete
        // PDF.
        DWORD error = file_->EndDoc();
        file_.reset();
        if (!job_)
            return error;
        if (!error)
            error = SendSpool();
        if (error) {
            // One place cancels for every failure, of the drawing or of the sending; SendSpool
            // just returns its error. After success the job number stays, so JobId still answers
            // once the document has ended.
            job_->Cancel();
            job_id_ = 0;
        }
        job_.reset();
        DropSpool();
        return error;
    }

    // Can be called in any state, since each part is tested first. After a successful EndDoc it
    // finds nothing to undo and leaves the job number as it is.
    void AbortDoc() override
    {
        if (file_) {
            file_->AbortDoc();
            file_.reset();
        }
        if (job_) {
            job_->Cancel();
            job_.reset();
            job_id_ = 0;
        }
        DropSpool();
    }

    int JobId() const { return job_id_; }

    DEVMODE Mode;
    TPrinterFacts Facts;
    TDriverKind Kind = TDriverKind::Pdf;

private:
    // The spooled PDF becomes the job's one document.
    DWORD SendSpool()
    {
        FileHandle in;
        if (const DWORD error = in.Open(spool_, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING))
            return error;
        if (const DWORD error = job_->StartDocument(title_, "application/pdf"))
            return error;
        std::vector<char> block(65536);
        // A spool of 150000 bytes read in full blocks goes out as 65536, 65536 and 18928 bytes;
        // the next read gives 0 and ends the loop.
        for (;;) {
            std::size_t got = 0;
            if (const DWORD error = in.Read(block.data(), block.size(), &got))
                return error;
            if (got == 0)
                break;
            if (const DWORD error = job_->Write(block.data(), got))
                return error;
        }
        return job_->Finish();
    }

    void DropSpool()
    {
        if (!spool_.empty()) {
            DeleteFile(spool_);
            spool_.clear();
        }
    }

    // Members are destroyed in reverse order, so the job goes before the destination and the
    // connection it was made with.
    TCupsConnection connection_;
    TCupsDest dest_;
    std::unique_ptr<TCupsJob> job_;
    std::unique_ptr<TDCDevice> file_;
    std::string spool_;
    std::string title_;
    int job_id_ = 0;
};

// The base class owns the device; the second pointer only borrows it and must not be deleted.
TPrinterDC::TPrinterDC(TPrinterDevice* device, const TPageSetup& setup)
    : TDeviceContext(std::unique_ptr<TDCDevice>(device), setup), device_(device)
{
}

TPrinterDC::~TPrinterDC() = default;

DWORD TPrinterDC::Create(const std::u16string& printer, const DEVMODE* mode, std::unique_ptr<TPrinterDC>& dc)
{
    dc.reset();
    auto device = std::make_unique<TPrinterDevice>();
    if (const DWORD error = device->Open(WideToUtf8(printer), mode)) {
        // Destroyed before the error is set, since its destructor runs AbortDoc and could disturb
        // the last error.
        device.reset();
        SetLastError(error);
        return error;
    }
    const TPageSetup setup = MakePageSetup(device->Mode, device->Facts);
    dc.reset(new TPrinterDC(device.release(), setup));
    SetLastError(ERROR_SUCCESS);
    return ERROR_SUCCESS;
}

DWORD TPrinterDC::Create(const std::string& printer, const DEVMODE* mode, std::unique_ptr<TPrinterDC>& dc)
{
    return Create(WideFrom1253(printer), mode, dc);
}

bool TPrinterDC::Reset(const DEVMODE& mode)
{
    // The record is stored only when the new sheet is accepted, so the sheet and the job options
    // of the next StartDoc stay in step. The queue's facts are those read at Create.
    if (!ResetPage(MakePageSetup(mode, device_->Facts)))
        return false;
    device_->Mode = mode;
    return true;
}

const DEVMODE& TPrinterDC::Mode() const
{
    return device_->Mode;
}

TDriverKind TPrinterDC::DriverKind() const
{
    return device_->Kind;
}

int TPrinterDC::JobId() const
{
    return device_->JobId();
}

} // namespace platform
