// The printers of the barcode library, on the printing layer: a job of its
// own is a printer device context that becomes one job on the queue, and a
// printer's resolution is the one its queue reports.
#include "barcode/printer.h"

#include "platform/base/text.h"
#include "platform/print/printer.h"
#include "platform/print/printer_dc.h"

#include <mutex>

namespace {

// The library's current printer; empty while no call has named one, which
// means the system's default printer at the time of use.
std::mutex current_mutex;
std::u16string current_printer;

// "{what}: {Windows error text} ({number})".
std::string Failure(const std::string& what, platform::DWORD error)
{
    return what + ": " + platform::ErrorText(error) + " (" + std::to_string(error) + ")";
}

// The printer the next job or look-up uses; false with reason when there
// is none.
bool CurrentPrinter(std::u16string& name, std::string& reason)
{
    {
        std::lock_guard<std::mutex> hold(current_mutex);
        name = current_printer;
    }
    if (!name.empty())
        return true;
    if (const platform::DWORD error = platform::GetDefaultPrinter(name)) {
        reason = Failure("no default printer", error);
        return false;
    }
    return true;
}

// One page on the printer's device context; the job is cancelled unless it
// was ended.
class cPRINTERJOB : public cOWNJOB {
public:
    cPRINTERJOB(std::unique_ptr<platform::TPrinterDC> dc, std::string printer)
        : dc_(std::move(dc)), printer_(std::move(printer))
    {
    }
    ~cPRINTERJOB() override
    {
        if (!ended_)
            dc_->AbortDoc();
    }

    orvik_dc* Dc() override { return dc_->Handle(); }

    bool End(std::string& reason) override
    {
        ended_ = true;
        if (dc_->EndPage() <= 0) {
            reason = Failure("the page for " + printer_ + " could not be ended", platform::GetLastError());
            dc_->AbortDoc();
            return false;
        }
        if (dc_->EndDoc() <= 0) {
            reason = Failure("the job on " + printer_ + " could not be sent", platform::GetLastError());
            return false;
        }
        return true;
    }

private:
    std::unique_ptr<platform::TPrinterDC> dc_;
    std::string printer_;
    bool ended_ = false;
};

} // namespace

std::unique_ptr<cOWNJOB> StartOwnJob(std::string& reason)
{
    std::u16string name;
    if (!CurrentPrinter(name, reason))
        return nullptr;
    const std::string printer = platform::WideTo1253(name);
    std::unique_ptr<platform::TPrinterDC> dc;
    if (const platform::DWORD error = platform::TPrinterDC::Create(name, nullptr, dc)) {
        reason = Failure("printer " + printer, error);
        return nullptr;
    }
    // The queue's own defaults (paper, resolution) make the page.
    if (dc->StartDoc("Barcode") <= 0) {
        reason = Failure("no job on " + printer, platform::GetLastError());
        return nullptr;
    }
    if (dc->StartPage() <= 0) {
        reason = Failure("no page on " + printer, platform::GetLastError());
        dc->AbortDoc();
        return nullptr;
    }
    return std::make_unique<cPRINTERJOB>(std::move(dc), printer);
}

bool SelectPrinter(const std::string& name, std::string& reason)
{
    std::vector<std::u16string> printers;
    if (const platform::DWORD error = platform::EnumPrinters(printers)) {
        reason = Failure("cannot look up printer " + name, error);
        return false;
    }
    const std::u16string wanted = platform::WideFrom1253(name);
    for (const std::u16string& printer : printers) {
        if (printer == wanted) {
            std::lock_guard<std::mutex> hold(current_mutex);
            current_printer = printer;
            return true;
        }
    }
    reason = "no printer is named " + name;
    return false;
}

int CurrentPrinterResolution(std::string& reason)
{
    std::u16string name;
    if (!CurrentPrinter(name, reason))
        return 0;
    std::unique_ptr<platform::TPrinter> printer;
    if (const platform::DWORD error = platform::TPrinter::Open(name, printer)) {
        reason = Failure("printer " + platform::WideTo1253(name), error);
        return 0;
    }
    return printer->Facts().ResX;
}
