// The print thread: prints one print action of one document.
//
// The destination dispatch of a folder thread makes one per print, gives
// it its own copies of the document record, of the action's form and (for
// PCL documents) of the document's PCL commands, lets Init copy the
// document definition out of the settings in force, starts it and waits
// for DoneEvent with the action's time limit. The thread runs the page
// composition (PrintFile) once on its copies, so a reload of the settings
// or the end of the folder thread does not change what it prints, and
// reports through PrintResult and DoneEvent.
//
// An error that escapes the composition ends the whole processor at once
// (the service manager starts it again). The document that caused it is
// first moved out of the spool folder into its "error" folder, with a log
// line, so that the next start goes on with the documents after it instead
// of meeting the same error again.
//
// The pieces of a print live in files of their own: the thread and its
// set-up here (printthread.cpp), the printer handle and the printer's
// settings record (printersetup.cpp), the page composition (printfile.cpp,
// drawing the pages with processor/compose/), the raw roads (rawprint.cpp,
// pdfprint.cpp), the PCL text of a page (pclprint.cpp), the job's e-invoice
// note (einvnote.cpp) and the output targets (processor/targets/).
#pragma once

#include "platform/gfx/font.h"
#include "platform/print/devmode.h"
#include "platform/print/printer.h"
#include "platform/proc/sync.h"
#include "platform/proc/thread.h"
#include "processor/document/filedata.h"
#include "support/decode/pcl.h"
#include "support/forms/xmlpage.h"
#include "support/settings/ifkeymap.h"

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

class cPRINTDC;

// The printer of a print action, opened for the length of one print.
class cPHANDLE {
public:
    // Logs "About to open printer " and the action's Printer, then opens
    // it; a printer that cannot be opened is logged ("Could not open
    // printer! Error: " and the Windows error) and leaves Printer null.
    explicit cPHANDLE(const cPRACTION& action);
    std::unique_ptr<platform::TPrinter> Printer;
};

// The action's page settings written into a printer settings record: the
// flags of the record are replaced by exactly those of the settings that
// apply (orientation 1 portrait, 2 landscape; the paper code always, with
// the user size when it is 0; duplex 1 simplex, 2 short edge, 3 long edge;
// the paper bin always; copies above 1). Members whose flag stays clear
// keep the printer's own value.
void SetDevModeFromAction(const cPRACTION& action, platform::DEVMODE& mode);

// Where one run of the page composition writes its pages: on the printer
// (no output path) or, by the printer's driver, into an output file.
struct cOUTPUTTARGET {
    std::string Folder;       // empty: the pages are printed
    std::string Extension;    // empty: the pages are printed
    std::string FinalFolder;  // set for the output queue only
    std::string OutName;      // the output file's name without extension
    std::string Title;        // the spool document's title
    std::string OutputPath;   // the file the driver writes; empty: printer
    bool RemoveNote = false;  // the job's ".tno" note goes once printed
    bool FiscalMail = false;  // the fiscal mail folder: hand-off files follow
};

class TPrintThread : public platform::TThread {
public:
    // Suspended, with empty members, both flags false, indexes 0, no event.
    TPrintThread();
    // Asks the thread to end and waits for it (its members are in use
    // until then).
    ~TPrintThread() override;

    // Copies the definition at DefinitionIndex of the settings in force and
    // points Action at its action CopyTabNo, then makes DoneEvent (manual
    // reset, not set). False, logged, when CopyTabNo names no action
    // ("CopyTabNo unexpected value: ") or the index names no definition;
    // the thread must then not be started.
    bool Init();

    // The page composition and output of the document (printfile.cpp):
    // true when the document was printed or written (also when the action
    // has no printer), false when it was not. Virtual so that a test can
    // make a composition that fails in a way no document makes it fail.
    virtual bool PrintFile();

    // Tells the operator how the action's printer stands to the default
    // printer, with the lines they know. The default printer is the
    // administrator's setting here and is never switched for a print: a
    // queue's page set-up (margins) comes with its own device context.
    void ResetPrinterMargins();
    // The printer's settings record with the action's page settings
    // (SetDevModeFromAction); false, logged, when the printer's own cannot
    // be read.
    bool ResetPrinterData(const cPHANDLE& handle, platform::DEVMODE& mode);

    // The raw road (rawprint.cpp): the document's raw companion
    // ("!{name}.bin{N}" beside "!{name}.tx{N}") sent to the printer
    // untouched as one RAW job named after the companion without its
    // extension. False, logged, when the companion is missing or cannot be
    // read, or the printer does not take the job (the job is then
    // cancelled).
    bool print_raw_data_bin(const std::u16string& printer, const std::string& document);
    // The PDF road (pdfprint.cpp): every page of a PDF document rendered on
    // the printer. Each page gets the action's page settings when they fit
    // it (its paper, else A3 for an A3 page and A4 for any other, turned as
    // the page is), and the pages that follow each other on the same sheet
    // make one job ("Orvik PDF printout"), so the action's duplex and copies
    // hold. False, logged, at the first page that cannot be printed.
    bool print_raw_data_pdf(const std::u16string& printer, const std::string& document);
    // The printer's own settings record (its defaults); false, logged
    // through Log, when the printer cannot be opened or asked.
    bool PrepareDevmode(const std::u16string& printer, platform::DEVMODE& mode);
    // The ISO A name of a page of two sides in points ("A4", "A3" ...),
    // either side first, each within 1 %; "Unknown" when none fits.
    static void GetPaperName(std::string& name, double side, double other_side);

    // The PCL text and rules of page page_index (from 0) of a PCL document
    // drawn on the page at their PCL positions (pclprint.cpp). Positions and
    // fonts are followed over all the commands from the first, so a page
    // starts as the pages before it left them; the font given is where the
    // font commands start from, and is not changed. A unit of measure of 0
    // or less is refused with a log line. Logs "No PCL data!" for an empty
    // list.
    void pclDataPrint(cPRINTDC& page, const platform::TFont& font, int page_index,
                      const std::vector<cPCLCOMMAND>& commands);

    // The job's e-invoice note (einvnote.cpp): the ".tno" file beside the
    // document, named like it without its leading "!". GetEinvPdfName reads
    // its whole content, byte for byte, into name; false, logged, when it is
    // missing or cannot be read (name is then left as it was).
    // RemovePdfSpec deletes it when it exists.
    bool GetEinvPdfName(const std::string& document, std::string& name);
    void RemovePdfSpec(const std::string& document);

    // The output target of a run (processor/targets/): chosen once the spool
    // document's name is fixed, its file prepared before the spool document
    // starts, and finished after it ended. The first two end the run with
    // false (logged); nothing is then printed. SetUpOutputFile leaves
    // OutputPath empty when the pages go to the printer.
    bool SelectOutputTarget(cOUTPUTTARGET& target);
    bool SetUpOutputFile(cOUTPUTTARGET& target);
    void FinishOutput(const cOUTPUTTARGET& target);
    // A run that set up its file and then made no output (no pages, the
    // spool document failed): the output queue's description that the set-up
    // wrote goes too, as it describes nothing and the mover never takes a
    // description alone. One beside a queued file of the same name stays.
    void DropOutputDescription(const cOUTPUTTARGET& target);

    std::ostringstream Log;
    cIFKEYMAP Definition{0};
    const cPRACTION* Action = nullptr; // inside Definition
    std::vector<cPCLCOMMAND> PclCommands;
    // Read by the creator only after DoneEvent was set.
    bool PrintResult = false;
    // The document composed to no pages ("No pages defined!"): it never
    // will, and is no document to try again.
    bool NoPages = false;
    bool EinvoiceCopy = false;
    std::int32_t DefinitionIndex = 0;
    std::unique_ptr<platform::TEvent> DoneEvent;
    std::string FormFile;
    cFILEDATA Document;
    cXMLPAGEDATA Form;
    std::int32_t CopyTabNo = 0;

protected:
    // Does nothing when the thread was asked to end before it ran (the
    // event stays unset); otherwise PrintFile, its result, and the event.
    void Execute() override;

private:
    // Logs the composition's error, moves the document aside and ends the
    // process with exit code 1; never returns.
    [[noreturn]] void EndOnPrintError(const std::string& message);
    void LogLine(const std::string& line) const;
};
