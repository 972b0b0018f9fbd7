// The parse-folder thread: the worker that serves the parse folder of one
// document definition.
//
// Other programs and people drop finished documents into the folder: PDF
// and CSV files, ZIP archives, retail receipt files (".lia") and the text
// files of fiscal signature devices ("..._a.txt"). Each pass first moves
// every dropped file into the folder of today's date inside the parse
// folder ("yyyymmdd"), stamping it with the time of the move, so that
// ScanWaitTime counts from the moment it left the parse folder; then it
// hands on, from every date folder, the files that have rested that long:
// PDF and CSV files to the document parser (cPARSELOAD), which leaves
// hand-off sets for the database processor; ZIP archives unpacked into the
// definition's fiscal folder ("{spool root}/{number}/tax"); receipt files
// moved into the parse folder's "lianiki" folder; fiscal device text files
// moved into the fiscal folder. Empty date folders of past days go.
//
// Nothing that arrives is overwritten on its way: a second drop of a name
// that still waits in today's date folder is moved in under a free name
// ("a (2).pdf"), and an archive that cannot be unpacked is kept in the
// date folder's "error" folder beside any earlier one of its name. An
// archive's contents reach the fiscal folder only when all of them could
// be unpacked. Symbolic links in the parse folder and its date folders are
// not followed: whoever may drop files there cannot make the thread read,
// stamp, move or delete what lies elsewhere.
//
// The settings are read from the environment's snapshot afresh by every
// pass; they change only while the thread is stopped.
#pragma once

#include "platform/base/winerror.h"
#include "platform/proc/thread.h"
#include "support/environ/environ.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>

class cPARSELOAD;
struct cZIPLIMITS;

// The unpacking limits of the settings (ZipMaxUnpackedMB, ZipMaxRatio).
cZIPLIMITS ZipLimits(const cSETTINGS& settings);

class TParseDirThread : public platform::TThread {
public:
    // A suspended thread for the definition at index.
    explicit TParseDirThread(int index);
    // Asks the thread to end and waits for it (it finishes the file in hand).
    ~TParseDirThread() override;

    // Sets FiscalFolder ("{spool root}/{number}/tax") and makes it when it
    // is missing. False after logging "Could not create folder: " and
    // "Stopping scan for " when it cannot be made: the parse folder is then
    // not served.
    bool MakeFiscalFolder();

    // One pass: the dropped files moved into today's date folder, then
    // every date folder collected and handed on, and the empty date folders
    // of past days removed. True when some file left a date folder (parsed,
    // set aside, unpacked, moved on); files that wait (not rested, not
    // accepted yet, kept by a failure) do not count, so that the thread
    // pauses between passes that only meet them.
    bool DoScanFolder();

    // Stamps the file source with the current time as its last write and
    // moves it to destination (1253 paths). A destination name that is
    // taken gets a free name beside it ("a (2).pdf"). When the file is
    // still held open elsewhere (its exclusive open is refused), or the
    // stamp or the move fails, the failure is logged (once while it lasts)
    // and the file stays for the next pass.
    void MoveToInnerDir(const std::string& source, const std::string& destination);

    // Collects the files of one date folder and hands on those that have
    // rested ScanWaitTime seconds: CSV files, then PDF files, then receipt
    // files, then archives; fiscal device text files are moved at once.
    // count receives the number of files (not folders) in the folder. True
    // when some file left the folder.
    bool CollectAndProcess(const std::string& folder, int& count);

    // Unpacks the archive into the fiscal folder and deletes it; an archive
    // that does not unpack whole is moved into the "error" folder beside it
    // (under a free name there) and nothing of it reaches the fiscal folder.
    // True when the archive left its folder.
    bool ProcessZipFile(const std::string& archive);

    // The position of the thread's definition in the environment's list.
    const int DefinitionIndex;
    // The Windows error of the last failed call, kept for its log line.
    platform::DWORD LastError = 0;
    // "{spool root}/{number}/tax", set by MakeFiscalFolder.
    std::string FiscalFolder;
    // The line being composed for the day log (CLR labels).
    std::ostringstream Log;

    // The pause after a pass that handed nothing on: IdleSteps waits of
    // IdleStepMs, ended early by a terminate request.
    int IdleSteps = 30;
    platform::DWORD IdleStepMs = 100;

protected:
    // Makes the fiscal folder, then runs passes until the thread is asked
    // to end.
    void Execute() override;

private:
    // The settings in force and this thread's definition in them.
    struct cSNAPSHOT {
        std::shared_ptr<const cSETTINGS> Settings;
        const cIFKEYMAP* Definition = nullptr;
    };
    // Throws std::out_of_range when the settings have no definition at the
    // thread's index.
    cSNAPSHOT Snapshot() const;
    // "{label}: {path} is a symbolic link; left in place": the thread
    // follows no symbolic link in its folders, neither a dropped file nor a
    // date folder.
    static std::string LinkLeftInPlace(const char* label, const std::string& path);
    // The definition's parse folder as 1253 text.
    static std::string ParseFolder(const cIFKEYMAP& definition);

    // Logs "About to process {path}, ({position}/{total})" before a file
    // is handed on, once while the same file comes back unchanged.
    void Announce(const std::string& path, std::size_t position, std::size_t total);
    // Hands one PDF or CSV file to the parser (with the scan model when one
    // is given) and deletes it when the parser took it. True when the file
    // left its folder.
    bool ParseOne(cPARSELOAD& parser, const std::string& path, const std::string& scan_model, std::size_t position,
                  std::size_t total);
    // Moves a file into folder under its own name; false after logging the
    // failure (label, once while it lasts).
    bool MoveOn(const char* label, const std::string& path, const std::string& folder, platform::DWORD flags);

    // Conditions that last many passes (a file held open, a name taken, a
    // document the parser leaves waiting) are reported once, not every 3
    // seconds: LogOnce logs the line when it is new for the key, and a key
    // that no pass touches any more (the file has gone, or the condition
    // ended) is forgotten at the end of the pass.
    void LogOnce(const std::string& key, const std::string& line);
    bool Said(const std::string& key, const std::string& line);
    void Touch(const std::string& key);
    void ForgetUntouched();
    void LogLine(const std::string& line) const;

    std::map<std::string, std::string> said_;
    std::set<std::string> touched_;
};
