// The PostScript-to-PDF thread of the processor: it turns the PostScript
// that print actions and the fiscal hand-off leave behind into PDF.
//
// Two kinds of file wait for it:
// - "*.psa" in the output folder of every print action that has no
//   destination (ServerIp), has an output folder and writes ".psa" files
//   (the first part of its PrnExType): each becomes "*.pdf" beside it;
// - "mail/*.bx3" in every fiscal catalog (the spooler's client save folder
//   and the EAFDSS devices' folders): a job that begins with "%!PS"
//   becomes "*.bi3" by Ghostscript, any other is already final and is
//   moved to its "*.bi3" name.
// A file is taken only once it has rested (RestWaitTime) and nobody holds
// it open; an empty one is left alone. A conversion that fails leaves the
// file for the next pass. After a pass that converted nothing the thread
// waits (IdleWaitMs) and watches its stop request every 10 ms.
//
// The catalogs are listed once, when the thread starts: a reload stops the
// thread and starts a new one.
#pragma once

#include "platform/base/winerror.h"
#include "platform/proc/thread.h"

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

struct cSETTINGS;


// The fiscal catalogs whose mail folders the thread serves: the spooler's
// client save folder, then every EAFDSS device's folder, each folder once
// (compared without regard to case), empty ones left out.
std::vector<std::string> Ps2PdfCatalogs(const cSETTINGS& settings);

class TPs2PdfThread : public platform::TThread {
public:
    // Suspended, as every worker thread starts.
    TPs2PdfThread();
    ~TPs2PdfThread() override;

    // The ".psa" files of print action action_index (from 0) of definition
    // definition_index converted; the number converted.
    int ProcessDir(std::size_t definition_index, std::size_t action_index);
    // The ".bx3" jobs of a catalog's "mail" folder converted or moved; the
    // number converted (moves do not count).
    int ProcessMailDir(const std::string& catalog);

    // The pause after a pass that converted nothing.
    platform::DWORD IdleWaitMs = 3000;

    std::ostringstream Log;
    platform::DWORD LastError = 0;

protected:
    void Execute() override;

private:
    // Calls convert(path) for every file of folder (with its "/") matching
    // mask that may be taken, until the thread is asked to stop; the number
    // of calls that returned true. A listing failure other than a missing
    // folder is logged under the label where.
    int EachJob(const char* where, const std::string& folder, const char* mask,
                const std::function<bool(const std::string&)>& convert);
};
