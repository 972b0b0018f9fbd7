// The printers of the barcode library. The printing layer that reaches
// the system's printers is not part of this build yet, so every way to a
// printer answers with the reason; drawing on a device context the caller
// gives and writing files at a given resolution do not come here.
#include "barcode/printer.h"

namespace {

constexpr const char* kNoPrinting = "no printing layer in this build to reach printers";

} // namespace

std::unique_ptr<cOWNJOB> StartOwnJob(std::string& reason)
{
    reason = kNoPrinting;
    return nullptr;
}

bool SelectPrinter(const std::string& name, std::string& reason)
{
    reason = "cannot look up printer " + name + ": " + kNoPrinting;
    return false;
}

int CurrentPrinterResolution(std::string& reason)
{
    reason = kNoPrinting;
    return 0;
}
