/*
 * Opens a queue by name, keeps what it reports, and sends RAW jobs to it, one at a time per
 * handle. The open job is the state that the calls share: StartDocPrinter sets it, WritePrinter
 * needs it, and EndDocPrinter or AbortPrinter clears it. Close also bars further jobs. The free
 * functions at the end list the destinations and name the default one without a handle.
 */
#include "platform/print/printer.h"

#include "platform/base/text.h"
#include "platform/print/cupsqueue_private.h"

namespace platform {

TDriverKind DriverKindOf(const char* option_value)
{
    return option_value && OrdinalCompareNoCase(option_value, "postscript") == 0 ? TDriverKind::PostScript
                                                                        : TDriverKind::Pdf;
}

TPrinter::TPrinter()
    : connection_(std::make_unique<TCupsConnection>()), dest_(std::make_unique<TCupsDest>())
{
}

TPrinter::~TPrinter()
{
    Close();
}

DWORD TPrinter::OpenQueue(const std::string& utf8_name)
{
    // The look-up may be the process's kept one: the scheduler is asked, and
    // the connection kept, only when needed (and then for the RAW jobs).
    if (const DWORD error = dest_->Find(*connection_, utf8_name))
        return error;
    facts_ = dest_->Facts();
    open_ = true;
    SetLastError(ERROR_SUCCESS);
    return ERROR_SUCCESS;
}

DWORD TPrinter::Open(const std::u16string& name, std::unique_ptr<TPrinter>& printer)
{
    printer.reset();
    std::unique_ptr<TPrinter> opened(new TPrinter());
    if (const DWORD error = opened->OpenQueue(WideToUtf8(name))) {
        // Destroyed before the error is set: the destructor runs Close, which sets the last error
        // to 0 when no job is open.
        opened.reset();
        SetLastError(error);
        return error;
    }
    printer = std::move(opened);
    return ERROR_SUCCESS;
}

DWORD TPrinter::Open(const std::string& name, std::unique_ptr<TPrinter>& printer)
{
    return Open(WideFrom1253(name), printer);
}

std::u16string TPrinter::Name() const
{
    return WideFromUtf8(dest_->Name());
}

TDriverKind TPrinter::DriverKind() const
{
    return DriverKindOf(dest_->Option("orvik-driver-kind"));
}

DWORD TPrinter::DocumentProperties(DEVMODE& mode) const
{
    mode = MakeDefaultDevMode(facts_);
    SetLastError(ERROR_SUCCESS);
    return ERROR_SUCCESS;
}

DWORD TPrinter::StartDocPrinter(const std::string& doc_name, int* job_id)
{
    if (!open_) {
        SetLastError(ERROR_INVALID_HANDLE);
        return ERROR_INVALID_HANDLE;
    }
    if (job_) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return ERROR_INVALID_PARAMETER;
    }
    // A look-up served from the process's kept one may have left no connection, so the first job
    // makes it here and later jobs use it again.
    if (!connection_->Get())
        if (const DWORD error = connection_->Connect())
            return error;
    auto job = std::make_unique<TCupsJob>(*connection_, *dest_);
    const std::string title = Cp1253ToUtf8(doc_name);
    if (const DWORD error = job->Create(title, {}))
        return error;
    if (const DWORD error = job->StartDocument(title, CUPS_FORMAT_RAW)) {
        job->Cancel();
        SetLastError(error);
        return error;
    }
    if (job_id)
        *job_id = job->Id();
    // Kept only once both the job and its document are open, so a failed start leaves the handle
    // free for another try.
    job_ = std::move(job);
    SetLastError(ERROR_SUCCESS);
    return ERROR_SUCCESS;
}

DWORD TPrinter::WritePrinter(const void* data, std::size_t size, std::size_t* written)
{
    if (written)
        *written = 0;
    // Null data is accepted with size 0 only. A failed write further down keeps the job open; the
    // caller still has to end or abort it.
    if (!job_ || (!data && size > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return ERROR_INVALID_PARAMETER;
    }
    if (const DWORD error = job_->Write(data, size))
        return error;
    if (written)
        *written = size;
    return ERROR_SUCCESS;
}

// Success frees the handle for the next job. After a failure the job stays set, and
// StartDocPrinter refuses with ERROR_INVALID_PARAMETER until AbortPrinter or Close clears it.
DWORD TPrinter::EndDocPrinter()
{
    if (!job_) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return ERROR_INVALID_PARAMETER;
    }
    const DWORD error = job_->Finish();
    if (error) {
        // The caller aborts next; the job is cancelled either way.
        job_->Cancel();
        SetLastError(error);
        return error;
    }
    job_.reset();
    return ERROR_SUCCESS;
}

DWORD TPrinter::AbortPrinter()
{
    DWORD error = ERROR_SUCCESS;
    if (job_) {
        error = job_->Cancel();
        // The job is let go even when the cancel failed; the error is still returned.
        job_.reset();
    }
    SetLastError(error);
    return error;
}

DWORD TPrinter::Close()
{
    // The job is cancelled while the connection is still there, and its result is kept for the
    // return. The destructor comes here again after an explicit Close, then without a job.
    const DWORD error = AbortPrinter();
    open_ = false;
    if (connection_)
        connection_->Close();
    SetLastError(error);
    return error;
}

DWORD EnumPrinters(std::vector<std::u16string>& names)
{
    names.clear();
    TCupsDestList dests;
    if (const DWORD error = dests.Fetch())
        return error;
    for (int i = 0; i < dests.Count(); ++i) {
        std::string name = dests[i].name ? dests[i].name : "";
        // An instance is listed beside its queue: "office" with instance "draft" gives
        // "office/draft".
        if (dests[i].instance)
            name += std::string("/") + dests[i].instance;
        names.push_back(WideFromUtf8(name));
    }
    SetLastError(ERROR_SUCCESS);
    return ERROR_SUCCESS;
}

DWORD GetDefaultPrinter(std::u16string& name)
{
    name.clear();
    TCupsConnection connection;
    std::string utf8;
    if (const DWORD error = TQueueLookups::Process().DefaultName(connection, utf8))
        return error;
    name = WideFromUtf8(utf8);
    return ERROR_SUCCESS;
}

} // namespace platform
