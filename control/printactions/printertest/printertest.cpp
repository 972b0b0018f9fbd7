/*
 * Sends a test to a printer in one of two ways: two lines of text drawn through a device context,
 * or a chosen file passed to the spooler byte for byte. Test picks the way, and both print methods
 * reset LastError, stop at the first failing step, keep its code there and tell the user through
 * Report.
 */
#include "control/printactions/printertest/printertest.h"

#include "platform/base/text.h"
#include "platform/fs/file.h"
#include "platform/print/printer.h"
#include "platform/print/printer_dc.h"

#include <memory>

using namespace platform;

namespace {

const char* const kDocName = "Test Print";
const std::size_t kPiece = 4096;

} // namespace

void cPRINTERTEST::Report(const std::string& text)
{
    // The callback is optional; without one the messages are dropped and LastError still holds the
    // code.
    if (Show)
        Show(text);
}

bool cPRINTERTEST::Test(const std::string& printer, cCHOICE choice)
{
    if (printer.empty()) {
        Report("No printer selected!\r\nPlease close dialog and select a printer first!");
        return false;
    }
    if (choice == cCHOICE::Soft) {
        SoftPrint(printer);
    } else if (choice == cCHOICE::Direct) {
        std::string file;
        // A cancelled choice, or no chooser set, prints nothing, and Test still returns true.
        if (ChooseFile && ChooseFile(file))
            DirectPrint(printer, file);
    } else {
        return false;
    }
    // Means the choice was handled. A failure while printing shows in LastError, not here.
    return true;
}

void cPRINTERTEST::SoftPrint(const std::string& printer)
{
    LastError = 0;
    const std::u16string name = WideFromUtf8(printer);
    std::unique_ptr<TPrinter> handle;
    // The drawing below does not use this handle; opening it first reports an unreachable printer
    // before a device context is made.
    if (DWORD error = TPrinter::Open(name, handle); error != ERROR_SUCCESS) {
        LastError = error;
        Report("Could not open printer, error: " + std::to_string(error));
        return;
    }
    std::unique_ptr<TPrinterDC> dc;
    if (DWORD error = TPrinterDC::Create(name, nullptr, dc); error != ERROR_SUCCESS) {
        LastError = error;
        Report("CreateDC failed, error: " + std::to_string(error));
        return;
    }
    if (dc->StartDoc(kDocName) <= 0) {
        // Taken before Report runs, since later calls may overwrite the thread's last error.
        LastError = GetLastError();
        Report("StartDoc error " + std::to_string(LastError));
        return;
    }
    if (dc->StartPage() <= 0) {
        LastError = GetLastError();
        Report("StartPage error " + std::to_string(LastError));
        // The document has already been started, so it is dropped rather than left half done.
        dc->AbortDoc();
        return;
    }
    dc->TextOut(10, 10, "abcdefghijklmnopqrstuvwxyz");
    dc->TextOut(10, 100, G("αβγδεζηθικλμνξοπρστυφχψως"));
    if (dc->EndPage() <= 0) {
        LastError = GetLastError();
        Report("EndPage error " + std::to_string(LastError));
        dc->AbortDoc();
        return;
    }
    if (dc->EndDoc() <= 0) {
        LastError = GetLastError();
        Report("EndDoc error " + std::to_string(LastError));
    }
}

void cPRINTERTEST::DirectPrint(const std::string& printer, const std::string& file)
{
    LastError = 0;
    // Holds the byte counts of the current run only, so the previous run's are cleared.
    Pieces.clear();
    FileHandle data;
    if (DWORD error = data.Open(file, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING); error != ERROR_SUCCESS) {
        LastError = error;
        Report(std::string("Error opening datafile: ") + ErrorText(error));
        return;
    }
    std::unique_ptr<TPrinter> handle;
    if (DWORD error = TPrinter::Open(WideFromUtf8(printer), handle); error != ERROR_SUCCESS) {
        LastError = error;
        Report("OpenPrinter failed for " + printer + ", error " + std::to_string(error));
        return;
    }
    // Each failure after the job is asked for aborts it and closes the
    // printer; the file closes with its owner.
    auto fail = [&](const char* step, DWORD error) {
        LastError = error;
        Report(std::string(step) + " failed for " + printer + " :, error " + std::to_string(error));
        // A busy printer gets a second message, but only when starting the job failed.
        if (error == ERROR_BUSY && std::string(step) == "StartDocPrinter")
            Report("Printer is busy: " + printer);
        handle->AbortPrinter();
        handle->Close();
    };
    if (DWORD error = handle->StartDocPrinter(kDocName); error != ERROR_SUCCESS)
        return fail("StartDocPrinter", error);
    std::string buffer(kPiece, '\0');
    for (;;) {
        std::size_t read = 0;
        if (DWORD error = data.Read(buffer.data(), kPiece, &read); error != ERROR_SUCCESS)
            return fail("ReadFile", error);
        // Zero bytes mark the end of the file, so an empty file gives a job without data.
        if (read == 0)
            break;
        if (DWORD error = handle->WritePrinter(buffer.data(), read); error != ERROR_SUCCESS)
            return fail("WritePrinter", error);
        // Recorded after a successful write. With full reads a file of 10000 bytes leaves 4096,
        // 4096 and 1808.
        Pieces.push_back(read);
    }
    if (DWORD error = handle->EndDocPrinter(); error != ERROR_SUCCESS)
        return fail("EndDocPrinter", error);
    // Closed explicitly so that an error from closing can be reported.
    if (DWORD error = handle->Close(); error != ERROR_SUCCESS) {
        LastError = error;
        Report("ClosePrinter failed for " + printer + " :, error " + std::to_string(error));
    }
}
