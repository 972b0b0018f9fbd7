// The printer device context: the drawing layer's device context (gfx/dc.h)
// on a printer, as CreateDC("WINSPOOL", printer, NULL, device mode) gives
// it on Windows.
//
// Its sheet comes from the settings record and the queue (devmode.h,
// MakePageSetup): the queue's resolution (LOGPIXELSX/Y), the paper turned
// for landscape (PHYSICALWIDTH/HEIGHT), the unprintable margins of that
// paper (PHYSICALOFFSETX/Y) and the printable area (HORZRES/VERTRES, the
// clip box). Coordinates, pens, fonts and the C handle that the barcode
// library draws through work as on every device context.
//
// Where the pages go is decided at StartDoc:
// - without an output file, the document becomes one job on the queue:
//   StartDoc creates the job (with the record's options, devmode.h), so a
//   queue that does not take jobs fails StartDoc with ERROR_BUSY (170);
//   the pages are drawn as PDF into a temporary file, and EndDoc sends them
//   to the job as one document of type application/pdf. AbortDoc, or a
//   context destroyed before EndDoc, cancels the job.
// - with an output file ("print to file"), the printer's driver writes the
//   document into that file, in the format of the printer's driver kind
//   (printer.h tells where it is set): PDF by default, PostScript for a
//   printer whose kind is PostScript. No job is made. The file is held open
//   sharing nothing while it is written and is complete after EndDoc; a
//   failed or aborted document leaves no file.
#pragma once

#include "platform/gfx/dc.h"
#include "platform/print/devmode.h"
#include "platform/print/printer.h"

#include <memory>
#include <string>

namespace platform {

class TPrinterDevice;

class TPrinterDC : public TDeviceContext {
public:
    // CreateDC on the "WINSPOOL" driver: the printer's context with the
    // given settings record, or the printer's defaults without one.
    // ERROR_INVALID_PRINTER_NAME (1801) when no queue has the name,
    // RPC_S_SERVER_UNAVAILABLE (1722) when the scheduler does not answer.
    static DWORD Create(const std::u16string& printer, const DEVMODE* mode, std::unique_ptr<TPrinterDC>& dc);
    static DWORD Create(const std::string& printer, const DEVMODE* mode, std::unique_ptr<TPrinterDC>& dc);
    ~TPrinterDC() override;

    // ResetDC: the record applies to the pages that follow (their sheet);
    // the options of the job stay those in force at StartDoc. False with
    // the last error ERROR_INVALID_PARAMETER while a page is open.
    bool Reset(const DEVMODE& mode);

    // The record in force.
    const DEVMODE& Mode() const;
    TDriverKind DriverKind() const;
    // The queue's job between StartDoc and EndDoc (and after it, until the
    // next StartDoc); 0 before, when the document goes to a file, or when
    // the job was cancelled.
    int JobId() const;

private:
    // Takes ownership of device.
    TPrinterDC(TPrinterDevice* device, const TPageSetup& setup);

    TPrinterDevice* device_; // owned by the base class
};

} // namespace platform
