// "Test Printer" (TFormPrTest's model): checks a print action's destination
// printer with a one-page test drawn through the printer's device context
// ("Soft print"), or by sending a file unchanged as a RAW job ("Direct
// print"). Every failing step is reported once, through Show, with the
// message and the Windows error number the operator is used to; after a
// failed direct print step the job is aborted and the printer closed.
#pragma once

#include "platform/base/winerror.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class cPRINTERTEST {
public:
    enum class cCHOICE { None, Soft, Direct };

    // Shows one message (a plain message dialog in the window).
    std::function<void(const std::string&)> Show;
    // Asks for the file of a direct print; false when cancelled.
    std::function<bool(std::string& file)> ChooseFile;

    // "Test" on the printer name (UTF-8, as CUPS spells it). False when
    // the dialog stays open (no printer named, or no choice made); true
    // when it closes, the test run whether it succeeded or not.
    bool Test(const std::string& printer, cCHOICE choice);

    // The one-page test: the lower-case Latin alphabet at (10, 10) and the
    // Greek one at (10, 100), in device units, in a document "Test Print".
    void SoftPrint(const std::string& printer);
    // The file (1253 path) in pieces of 4096 bytes as a RAW job "Test Print".
    void DirectPrint(const std::string& printer, const std::string& file);

    // The last failed step's Windows error (0 after a clean run).
    platform::DWORD LastError = 0;
    // The sizes of the pieces the last direct print wrote, in order.
    std::vector<std::size_t> Pieces;

private:
    void Report(const std::string& text);
};
