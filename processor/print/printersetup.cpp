// The printer of a print and its settings record.
#include "processor/print/printthread.h"

#include "platform/base/text.h"
#include "platform/print/printer.h"
#include "support/environ/environ.h"

// A failed open does not throw: it is logged and leaves Printer null, which PrintFile and
// ResetPrinterData test before using it.
cPHANDLE::cPHANDLE(const cPRACTION& action)
{
    TheEnviron->LogMessage("About to open printer " + platform::WideTo1253(action.Printer));
    const platform::DWORD error = platform::TPrinter::Open(action.Printer, Printer);
    if (error != platform::ERROR_SUCCESS) {
        TheEnviron->LogMessage("Could not open printer! Error: " + std::to_string(error));
        Printer.reset();
    }
}

// Lays the action's settings over a mode already filled by the printer. Clearing dmFields first
// means that only members marked below count as set; the printer's other values stay in the
// structure unmarked.
void SetDevModeFromAction(const cPRACTION& action, platform::DEVMODE& mode)
{
    mode.dmFields = 0;
    if (action.Orientation == 1 || action.Orientation == 2) {
        mode.dmOrientation = action.Orientation == 1 ? platform::DMORIENT_PORTRAIT : platform::DMORIENT_LANDSCAPE;
        mode.dmFields |= platform::DM_ORIENTATION;
    }
    mode.dmPaperSize = static_cast<std::int16_t>(action.PageSize);
    mode.dmFields |= platform::DM_PAPERSIZE;
    // Page size 0 stands for a custom paper, whose sides come from the action. They are stored in
    // 16 bits as tenths of a millimetre, so a side can be at most 32767, about 3.27 metres.
    if (action.PageSize == 0) {
        mode.dmPaperLength = static_cast<std::int16_t>(action.UserHeight);
        mode.dmPaperWidth = static_cast<std::int16_t>(action.UserWidth);
        mode.dmFields |= platform::DM_PAPERLENGTH | platform::DM_PAPERWIDTH;
    }
    switch (action.Duplex) {
    case 1:
        mode.dmDuplex = platform::DMDUP_SIMPLEX;
        mode.dmFields |= platform::DM_DUPLEX;
        break;
    case 2:
        mode.dmDuplex = platform::DMDUP_HORIZONTAL;
        mode.dmFields |= platform::DM_DUPLEX;
        break;
    case 3:
        mode.dmDuplex = platform::DMDUP_VERTICAL;
        mode.dmFields |= platform::DM_DUPLEX;
        break;
    default:
        break;
    }
    mode.dmDefaultSource = static_cast<std::int16_t>(action.PaperSource);
    mode.dmFields |= platform::DM_DEFAULTSOURCE;
    // One copy or fewer leaves the field unmarked.
    if (action.Copies > 1) {
        mode.dmCopies = static_cast<std::int16_t>(action.Copies);
        mode.dmFields |= platform::DM_COPIES;
    }
}

// Only compares the default printer with the action's and logs the result; no setting is changed,
// and the caller gets no answer to act on. If the default cannot be read, its name stays empty and
// is logged as different.
void TPrintThread::ResetPrinterMargins()
{
    const std::string printer = platform::WideTo1253(Action->Printer);
    std::u16string name;
    std::string default_printer;
    const platform::DWORD error = platform::GetDefaultPrinter(name);
    if (error != platform::ERROR_SUCCESS)
        LogLine("Get Default Printer error " + std::to_string(error));
    else
        default_printer = platform::WideTo1253(name);
    if (!platform::AnsiSameText(default_printer, printer))
        LogLine("Found default printer " + default_printer + ", need to reset to " + printer);
    else
        LogLine("Found default printer=" + default_printer + " (as needed)");
}

// The order matters: DocumentProperties fills the mode, so applying the action first would lose
// its settings. After a false answer the mode is not fit for creating a context.
bool TPrintThread::ResetPrinterData(const cPHANDLE& handle, platform::DEVMODE& mode)
{
    if (!handle.Printer)
        return false;
    LogLine("About to call DocumentProperties (read)");
    const platform::DWORD error = handle.Printer->DocumentProperties(mode);
    if (error != platform::ERROR_SUCCESS) {
        LogLine("Could not read printer properties! Error: " + std::to_string(error));
        return false;
    }
    SetDevModeFromAction(*Action, mode);
    return true;
}
