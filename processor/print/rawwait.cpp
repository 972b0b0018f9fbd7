// The raw roads of a print, while the processor has no raw printing: a
// RAW action's document is not sent anywhere; the print answers failure
// with a log line, and the dispatch keeps the working file for a later
// try.
#include "processor/print/printthread.h"

#include "platform/base/text.h"
#include "support/environ/environ.h"

bool TPrintThread::print_raw_data_bin(const std::u16string& printer, const std::string& document)
{
    LogLine("TPrintThread::print_raw_data_bin: raw printing on " + platform::WideTo1253(printer) +
            " is not available yet; " + document + " is kept for a later try");
    return false;
}

bool TPrintThread::print_raw_data_pdf(const std::u16string& printer, const std::string& document)
{
    LogLine("TPrintThread::print_raw_data_pdf: PDF printing on " + platform::WideTo1253(printer) +
            " is not available yet; " + document + " is kept for a later try");
    return false;
}
