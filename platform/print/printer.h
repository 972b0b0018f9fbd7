// Printers as the programs know them from the Windows spooler, on CUPS: a
// printer is a CUPS destination (queue) named as the print action names
// it; the scheduler is the one the environment names (CUPS_SERVER, the
// client configuration, else the local one).
//
// TPrinter stands in for a spooler printer handle: OpenPrinter, the
// printer's default settings (DocumentProperties), RAW jobs
// (StartDocPrinter, WritePrinter, EndDocPrinter, AbortPrinter) and
// ClosePrinter. A RAW job's bytes reach the printer as they are, without
// any filter. The printer list (EnumPrinters) and the default printer
// (GetDefaultPrinter) are read from the scheduler. The machine's default
// printer is never changed from here: on CUPS it is the administrator's
// setting, not a program's.
//
// Names are UTF-16 (the W calls) or code page 1253 (the A calls); CUPS
// compares queue names without regard to case. Every call that can fail
// returns 0 or a Windows error number (printerror.h) and leaves the same
// number as the thread's last error; every exchange with the scheduler has
// a time limit. A printer object belongs to one thread at a time.
//
// Look-ups: what the scheduler says of a queue (its details, resolution,
// papers and defaults) is kept by the process for 30 seconds and serves
// every printer object, device context and file job of that queue on any
// thread meanwhile; a job on the queue that fails drops it, so the next
// call asks again. The default printer's name is kept the same way, for
// each set of the user's choices (LPDEST, PRINTER, the home folder's
// lpoptions). An administrator's change thus shows within half a minute.
//
// Driver kind: what the printer's driver writes when a document is printed
// to a file (printer_dc.h). It is read from the queue's option
// "orvik-driver-kind", which an administrator sets with
//     lpadmin -p QUEUE -o orvik-driver-kind-default=postscript
// The value "postscript" (any letter case) gives PostScript; any other
// value, or none, gives PDF.
#pragma once

#include "platform/base/winerror.h"
#include "platform/print/devmode.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace platform {

enum class TDriverKind { Pdf, PostScript };

// The driver kind that a value of the queue option "orvik-driver-kind"
// stands for (null: the option is not set).
TDriverKind DriverKindOf(const char* option_value);

class TCupsConnection;
class TCupsDest;
class TCupsJob;

class TPrinter {
public:
    // OpenPrinter. ERROR_INVALID_PRINTER_NAME (1801) when no queue has the
    // name; RPC_S_SERVER_UNAVAILABLE (1722) when the scheduler does not
    // answer. The access a Windows caller asks for has no meaning here.
    static DWORD Open(const std::u16string& name, std::unique_ptr<TPrinter>& printer);
    static DWORD Open(const std::string& name, std::unique_ptr<TPrinter>& printer);
    // ClosePrinter; a RAW job that was not ended is cancelled.
    ~TPrinter();
    TPrinter(const TPrinter&) = delete;
    TPrinter& operator=(const TPrinter&) = delete;

    // The queue's name as the scheduler spells it.
    std::u16string Name() const;
    TDriverKind DriverKind() const;
    const TPrinterFacts& Facts() const { return facts_; }

    // DocumentProperties with DM_OUT_BUFFER: the printer's default settings
    // (devmode.h, MakeDefaultDevMode).
    DWORD DocumentProperties(DEVMODE& mode) const;

    // StartDocPrinter at level 1 with data type "RAW": creates the job under
    // the document name (1253 text) and opens its document; job_id receives
    // the job's number. ERROR_BUSY (170) when the queue does not take jobs
    // now (it rejects them, or it is busy or full); ERROR_INVALID_PARAMETER
    // (87) while another job of this handle is open; ERROR_INVALID_HANDLE
    // (6) after Close.
    DWORD StartDocPrinter(const std::string& doc_name, int* job_id = nullptr);
    // WritePrinter: sends size bytes; written receives size on success and 0
    // on failure (the scheduler takes the bytes as a stream).
    DWORD WritePrinter(const void* data, std::size_t size, std::size_t* written = nullptr);
    // EndDocPrinter: the job is complete and the queue's to print.
    DWORD EndDocPrinter();
    // AbortPrinter: cancels the open job; harmless without one.
    DWORD AbortPrinter();
    // ClosePrinter with its result: cancels an open job and drops the
    // connection. The object can only be destroyed afterwards.
    DWORD Close();

private:
    TPrinter();
    DWORD OpenQueue(const std::string& utf8_name);

    std::unique_ptr<TCupsConnection> connection_;
    std::unique_ptr<TCupsDest> dest_;
    std::unique_ptr<TCupsJob> job_;
    TPrinterFacts facts_;
    bool open_ = false;
};

// EnumPrinters (level 1, local and connected printers): the names of the
// scheduler's queues and instances. An empty list is no error.
DWORD EnumPrinters(std::vector<std::u16string>& names);

// GetDefaultPrinter: the default queue of this user (the LPDEST and
// PRINTER variables, lpoptions) or of the scheduler, as the scheduler
// spells it. ERROR_FILE_NOT_FOUND (2) when there is none, or when the
// user's choice names no queue.
DWORD GetDefaultPrinter(std::u16string& name);

} // namespace platform
