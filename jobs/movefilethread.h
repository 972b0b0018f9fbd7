// The output mover of the background jobs: delivers the files that the
// document processor leaves in its output queue to the destinations named in
// their descriptions, turns PostScript output into PDF where a destination
// asks for it, and carries out the folder move requests of the log folder.
//
// Output queue: the folder "outdir" under the spool root. A queue file is
// taken when it is not empty, its name ends (case ignored) with ".bin",
// ".pdf", "_a.txt", "_b.txt" or "_e.txt", a ".bin" has rested RestWaitTime
// seconds, and it can be opened exclusively (nobody writes it any more). Its
// description is the file of the same name with the extension ".say"
// (saydesc.h); a gzip copy of an output file (".bin.gz") shares its plain
// file's description and goes to the same destinations with ".gz" added.
// Every destination gets a copy; a ".bin", or its gzip copy, whose
// destination ends with ".psa" becomes a PDF of the plain name in the queue
// (copied when it is a PDF already, converted by Ghostscript when it is
// PostScript), which a later pass delivers with ".pdf" in place of the
// destination's extension.
// Once every destination is served the queue file and its description go;
// after a partial delivery the description keeps the destinations still to
// serve. A destination folder that does not exist is left alone for ten
// minutes.
//
// Move requests: the ".mov" files of the log folder (movrequest.h). The
// content of the source folder moves into the destination folder, subfolders
// included, and the request is deleted once all of it has moved.
//
// Both act only inside the allowed folders (deliveryroots.h) and never
// through a symbolic link; each move request, and each destination of a
// description that is refused, is logged with the owner of its file.
#pragma once

#include "jobs/deliveryroots.h"
#include "platform/proc/thread.h"

#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>

class cENVIRON;

class TMoveFileThread : public platform::TThread {
public:
    // Created suspended; takes the detail switch (bit 0 of DebugFlags) from
    // the settings now in force.
    explicit TMoveFileThread(cENVIRON& env);
    ~TMoveFileThread() override;

    // One pass over the output queue; the number of deliveries made (copies
    // and PDF files made that succeeded). Virtual, as the passes are what
    // the loop runs (a test runs one that fails).
    virtual int ProcessForBin();
    // One pass over the move requests; the number carried out.
    virtual int ProcessForMov();
    // Moves the content of source into destination, subfolders included,
    // removing each emptied subfolder (source itself stays). True when
    // everything moved; false when anything stayed behind (it is logged).
    bool MoveDirectory(const std::string& source, const std::string& destination);
    // The same for two open folders: every entry below them is reached
    // through the folder above it, without following a link.
    bool MoveDirectory(const platform::FolderHandle& source, const platform::FolderHandle& destination);

    // How long a missing destination folder is left alone, and how long a
    // queue file waits for its description, in milliseconds and seconds.
    static constexpr std::uint32_t kMissingFolderMs = 600000;
    static constexpr std::int32_t kDescriptionWaitSeconds = 600;

protected:
    // Passes until terminated: a pass that did something is followed by the
    // next at once, an idle one by a pause of MvFilesInterval seconds (a
    // stop is seen within 100 ms). A failure inside a pass is logged and the
    // next pass follows as after an idle one.
    void Execute() override;

private:
    // A ".bin" queue file with a ".psa" destination: its PDF in the queue;
    // 1 when it was made now, else 0.
    int MakePdf(const std::string& queue_file);
    // Copies the queue file path to destination when its folder lies in the
    // allowed folders without a link on the way; true (and a log line) when
    // it was delivered. A missing folder goes into NonExistent; a refusal or
    // a failed copy is logged (once per file, destination and cause).
    bool Deliver(const std::string& path, const std::string& say, const std::string& destination,
                 std::uint32_t now);
    // Logs text once for the queue file path and cause, however many passes
    // meet it again, until the file leaves the queue (Forget).
    void LogFailure(const std::string& path, const std::string& cause, const std::string& text);
    void Forget(const std::string& path);
    // Logs a refused path once in ten minutes (refusals repeat every pass).
    void LogRefusal(const std::string& key, const std::string& text);
    void Log(const char* label, const std::string& text);
    void Log(const std::string& text);

    cENVIRON& env_;
    bool verbose_ = false;
    // Destination folder -> the tick at which it was found missing.
    std::map<std::string, std::uint32_t> NonExistent;
    // Refusals already logged -> the tick of the log line.
    std::map<std::string, std::uint32_t> refusals_;
    // Failures already logged: queue file -> its causes.
    std::map<std::string, std::set<std::string>> failures_;
    cDELIVERYROOTS roots_;
    std::ostringstream log_;
};
