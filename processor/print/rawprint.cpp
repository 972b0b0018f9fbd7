// The RAW road of a print: the document's raw companion, the captured bytes
// before escape removal, sent to the printer untouched as one spool job.
#include "processor/print/printthread.h"

#include "platform/base/text.h"
#include "platform/fs/file.h"
#include "platform/fs/filefind.h"
#include "processor/folder/spoolnames.h"
#include "support/environ/environ.h"
#include "support/environ/profiler.h"

#include <vector>

bool TPrintThread::print_raw_data_bin(const std::u16string& printer_name, const std::string& document)
{
    cPROFILER profiler("TPrintThread::print_raw_data_bin", 1000);
    const std::string printer = platform::WideTo1253(printer_name);

    // Without its companion there is nothing to print: the action is not
    // done, and the dispatch keeps the document for a later try.
    const std::string companion = RawCompanionPath(document);
    if (!platform::FileExists(companion)) {
        LogLine("Raw printing aborting: missing file " + companion);
        return false;
    }

    platform::FileHandle data;
    if (data.Open(companion, platform::GENERIC_READ, platform::FILE_SHARE_READ, platform::OPEN_EXISTING) !=
        platform::ERROR_SUCCESS) {
        LogLine(std::string("Error opening datafile: ") + platform::ErrorText(platform::GetLastError()));
        return false;
    }

    std::unique_ptr<platform::TPrinter> handle;
    platform::DWORD error = platform::TPrinter::Open(printer_name, handle);
    if (error != platform::ERROR_SUCCESS) {
        LogLine("OpenPrinter failed for " + printer + ", error " + std::to_string(error));
        return false;
    }
    // A job that does not reach its end is cancelled, and the printer
    // closed, on every way out.
    auto give_up = [&] {
        handle->AbortPrinter();
        handle->Close();
        return false;
    };

    const std::string name = ExtractFileName(companion);
    error = handle->StartDocPrinter(name.substr(0, name.size() - ExtractFileExt(name).size()));
    if (error != platform::ERROR_SUCCESS) {
        LogLine("StartDocPrinter failed for " + printer + " :, error " + std::to_string(error));
        if (error == platform::ERROR_BUSY)
            LogLine("Printer is busy: " + printer);
        return give_up();
    }

    std::vector<char> block(4096);
    for (;;) {
        std::size_t read = 0;
        if (data.Read(block.data(), block.size(), &read) != platform::ERROR_SUCCESS) {
            LogLine(std::string("Error reading datafile: ") + platform::ErrorText(platform::GetLastError()));
            return give_up();
        }
        if (read == 0)
            break;
        error = handle->WritePrinter(block.data(), read);
        if (error != platform::ERROR_SUCCESS) {
            LogLine("WritePrinter failed for " + printer + " :, error " + std::to_string(error));
            return give_up();
        }
    }

    error = handle->EndDocPrinter();
    if (error != platform::ERROR_SUCCESS) {
        LogLine("EndDocPrinter failed for " + printer + " :, error " + std::to_string(error));
        return give_up();
    }
    error = handle->Close();
    if (error != platform::ERROR_SUCCESS) {
        LogLine("ClosePrinter failed for " + printer + " :, error " + std::to_string(error));
        return false;
    }
    return true;
}
