// The output targets of a print, while the processor writes no output
// files: an action whose pages go to a file (an output folder, the
// database hand-off, the e-invoice and fiscal mail folders, the e-invoice
// copy of a document ready for the e-invoice hand-off) is refused with a log line, and the dispatch keeps the working
// file for a later try; every other action prints on its printer.
#include "processor/print/printthread.h"

#include "platform/base/text.h"
#include "support/environ/environ.h"

bool TPrintThread::SelectOutputTarget(cOUTPUTTARGET& target)
{
    const cPRACTION& action = *Action;
    const bool file_output = !action.PrnOutDir.empty() || (EinvoiceCopy && Document.EinvoiceReady) ||
                             Document.ForeignEinvoice ||
                             platform::AnsiSameText(action.ServerIp, "\\\\RDBMS") ||
                             platform::AnsiSameText(action.ServerIp, "\\\\EINVOICE");
    if (file_output) {
        LogLine("TPrintThread::SelectOutputTarget: output files are not available yet; " + Document.FileName +
                " is kept for a later try");
        return false;
    }
    target.Folder.clear();
    target.Extension.clear();
    target.OutputPath.clear();
    return true;
}

bool TPrintThread::SetUpOutputFile(cOUTPUTTARGET&)
{
    return true;
}

void TPrintThread::FinishOutput(const cOUTPUTTARGET&) {}
