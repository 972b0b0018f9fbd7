// The folder thread: the worker that serves one document definition.
//
// It polls the definition's spool folder and carries every captured job
// through its stages, one pass after the other: intake (intake.cpp),
// collection and generic-filter routing (collect.cpp), batch splitting
// (batch.cpp), escape removal (escremove.cpp), fan-out into one working
// file per print action (fanout.cpp), then the dispatch of each working
// file and the database hand-off of the database copy (both in
// processor/dispatch/, the print itself in processor/print/). Each stage is a
// group of member functions in a file of its own, so a stage can grow
// without touching the others; all of them run on this thread.
//
// When it is created (on the main thread) it loads the XML form of every
// print action printed on this machine and keeps it for its whole life; it
// looks at those form files once a minute and asks the main window for its
// own replacement (message 0x8002 with its definition's index) when one of
// them changed.
//
// The settings are read from the environment's snapshot afresh by every
// operation; the definition is the one at the thread's index, which stays
// the same for the thread's life (a reload replaces all threads).
#pragma once

#include "platform/base/stringlist.h"
#include "platform/base/time.h"
#include "platform/proc/thread.h"
#include "support/decode/escrulesfile.h"
#include "support/decode/pcl.h"
#include "support/environ/dailynote.h"
#include "support/environ/environ.h"
#include "support/forms/xmlpage.h"
#include "support/parse/handoff.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

class cFILEDATA;

// The message a folder thread posts to ask for its own replacement
// (WM_APP + 2); wParam is its definition's index.
constexpr std::uint32_t WM_XMLFILE_RELOAD = 0x8002;

// One XML form loaded by a folder thread for a print action.
struct cXMLINFO {
    std::string FormFile;          // the action's XmlFile
    platform::FILETIME FormTime;   // its last-write time when loaded; zero when unreadable
    cXMLPAGEDATA PageData;         // as loaded (empty when the file did not load)
    bool Loaded = false;           // the file was read as a form
};

class TProcDirThread : public platform::TThread {
public:
    // Builds a suspended thread for the definition at index and loads the
    // forms of its print actions (InitializeThreadXml) on the calling
    // thread.
    explicit TProcDirThread(int index);
    // Asks the thread to end and waits for it.
    ~TProcDirThread() override;

    int DefinitionIndex() const { return index_; }

    // --- Forms (procdirthread.cpp) ---------------------------------------------

    // Loads the form of every print action printed here: an action whose
    // ServerIp is empty or begins with two backslashes and whose XmlFile is
    // set; keyed by action number from 1. A form that does not load still
    // gets its entry.
    void InitializeThreadXml();
    // The last-write time of a form file; zero for an empty name or a file
    // whose attributes cannot be read (logged).
    platform::FILETIME GetXmlFileTime(const std::string& file);
    // True when no form file is newer than when it was loaded. Otherwise
    // logs "Need call XmlFileReload()", posts WM_XMLFILE_RELOAD with the
    // index to the main window and answers false (also after an error).
    bool CheckXmlFiles();

    // --- Intake (intake.cpp) ---------------------------------------------------

    // One pass over the spool folder. The number of captured files handed
    // to pre-processing plus the prepared files that the dispatch took in
    // hand; 0 when the pass found nothing to do (the thread then sleeps).
    int ProcessTempDir();

    // --- Collection and generic filter (collect.cpp) ----------------------------

    // Lists folder (ending in "/"): job and working files go into names as
    // they are, files of the further types of others (";" or "," separated)
    // under a fresh random ".txt" name. False when the folder cannot be
    // listed.
    bool GetTxFiles(const std::string& folder, const std::u16string& others, std::set<std::string>& names);
    // The generic filter of the definition on a document's bytes.
    bool GenericFilterAccepts(const std::string& data);
    // Hands a rejected prepared file to the definition RejectFilterTab
    // names: 1 when it was moved there, 0 otherwise.
    int RejectToTab(const std::string& path);
    // Deletes every raw companion of the file, then the file; failures are
    // not reported.
    void DeleteWithBinCopies(const std::string& path);

    // --- Escape removal (escremove.cpp) --------------------------------------

    // Turns the captured file into its prepared file "!name" beside it
    // (stripped, or moved unchanged when no print action needs clean text),
    // after making its raw companions. When it cannot, the captured file
    // stays for a later pass and no prepared file is left.
    void RemoveEscapes(const std::string& path, bool all_actions);

    // --- Batch splitting (batch.cpp) --------------------------------------------

    // The intake's step for a captured file that is not a ".sc" job:
    // writes the pieces of a batch (appending their names to list) and
    // removes the captured file, or passes the file to RemoveEscapes.
    void preprocForBatch(const std::string& path, platform::TStringList& list);
    // Looks for the words of the batch rules in the captured bytes and, on
    // a hit, splits (LoadBatchFiles). True on a hit.
    bool CheckForBatch(const std::string& path, const std::string& bytes, std::vector<std::string>& pieces);
    // Strips the batch body, cuts it into documents and writes them with
    // their raw companions, all or none. True when pieces were written
    // (their paths appended to pieces in writing order).
    bool LoadBatchFiles(const std::string& path, const std::string& bytes, std::vector<std::string>& pieces);
    // "!{name}_{index}{ext}" beside the captured file.
    static std::string BatchPieceName(const std::string& path, int index);

    // --- Fan-out (fanout.cpp) -------------------------------------------------

    // Makes the working file of every print action that takes the prepared
    // file (with the header word substituted) and the database copy, then
    // deletes the prepared file. All or nothing: when one cannot be made,
    // the ones made are removed and the prepared file stays.
    void ProcessFileT(const std::string& path);
    // Copies the captured file as the raw companion of every print action
    // that takes it and has a destination or a printer.
    void make2bincopies(const std::string& captured, const std::string& target, bool all_actions);
    // A copy of the captured file in the spool root's "Capture" folder.
    void CopyCapture(const std::string& captured);

    // --- Destination dispatch (processor/dispatch/) ------------------------------

    // Handles the working file of print action number action (from 1): its
    // copy filter, forwarding, e-invoice and fiscal checks, the print and
    // the e-invoice copy. The file ends done (deleted with its raw
    // companion), set aside (its last write moved FileRetryTime seconds
    // ahead) or untouched (met again by a later pass).
    void ProcessFile_1_2(const std::string& path, std::int32_t action);
    // Deletes the raw companion of a working file, then the file; failures
    // are not reported.
    void DeleteActionFiles(const std::string& path);
    // Hands the working file's raw companion to the destination
    // "[alias[#action]@]host[:port]" (forward.cpp): to another machine's
    // listener, or, with no host or exactly "localhost" or "127.0.0.1", to
    // another definition here. No alias means this definition's. True when
    // it was handed on.
    bool SendTcpFile(const std::string& path, const std::string& destination);
    // Uploads the companion to the listener at host ("host[:port]", port
    // 20004 when it names none) through the spooler client, with id as the
    // request's string id. True when the listener took it, or when the id
    // asked not to wait for the answer ("!") and the request went out
    // whole. False, with nothing logged, for a companion that cannot be read
    // or a spooler client that is not bound; the client's errors are logged.
    bool SendToListener(const std::string& companion, const std::string& id, const std::string& host);
    // Moves the companion into the spool folder of the definition that
    // alias_part ("alias[#action]") names, under the next number of the
    // shared counter: ".sc1" for the action "Master", ".sc2" for "Copy"
    // (any case), ".txt" for all its actions otherwise. True when it was
    // moved; false (logged) for this definition itself, an alias that no
    // definition has, or a folder that cannot be made.
    bool ChainOnLocalServer(const std::string& companion, const std::string& alias_part);
    // Queues the signing device's file base + "_" + letter + ".txt" in the
    // output queue for out_dir (outqueue.cpp), with its ".say" description.
    // A destination that exists already, a missing source and a failure to
    // queue are written to the fiscal forwarding log and the day log.
    void AddFileForCopy(const std::u16string& out_dir, const std::u16string& base, const std::string& letter);

    // --- Database copies and the print spooler (processor/dispatch/) -------------

    // Turns the database copy "!{name}.txx" into "!{name}.dbt" (and
    // "!{name}.dbi") for the database processor and deletes it; a copy that
    // cannot be handed off stays for a later pass. The files are written
    // here and put into place by the thread's hand-off queue, in the order
    // they were written; the copy goes once they are in place, and until
    // then the passes leave it alone (HandOffPending).
    void ProcessFileTXX(const std::string& path);
    // Whether the database copy waits for its hand-off to be put in place;
    // all such copies.
    bool HandOffPending(const std::string& path);
    std::set<std::string> HandOffsPending();
    // Returns once every hand-off given to the queue is in place (or has
    // failed) and its copy dealt with.
    void DrainHandOffs();
    // The text runs of a PCL document, one line each, into the ".dbt";
    // true when it was written and handed to the queue (which deletes the
    // copy once it is in place).
    bool XProcessPCL(const std::string& path);
    // The document into the ".dbt" and the form's field values into the
    // ".dbi"; true when they were written and handed to the queue.
    bool XProcessFile(const std::string& path, const cIFKEYMAP& definition, const cXMLPAGEDATA& form);
    // One print of a document on a print thread: what the thread gets.
    struct cPRINTREQUEST {
        std::string Working;
        std::u16string Printer; // printed on, and the key of the printer map
        std::int32_t Timeout = 0; // ms; 0 or less: 9,999,999
        bool EinvoiceCopy = false;
        std::int32_t DefinitionIndex = 0;
        std::int32_t CopyTabNo = 0;
        std::string FormFile;
        const cXMLPAGEDATA* Form = nullptr;
        const cFILEDATA* Document = nullptr;
        bool Pcl = false; // the thread gets a copy of PclCommands
    };
    enum class cPRINTEND { Finished, InitFailed, TimedOut, NoPages };
    // Starts a print thread for the request once the one before on the same
    // printer has ended, and waits for it with the request's time limit;
    // result receives its result (not for an e-invoice copy). A thread that
    // cannot be set up is not started nor registered (InitFailed for a
    // copy; for a print, a failed print). After the time limit the folder
    // thread is asked to end and the processor to close (TimedOut). A
    // document that composed to no pages is NoPages (a failed print, with
    // nothing logged here).
    cPRINTEND PrintDocument(const cPRINTREQUEST& request, bool& result);

    // Prints the e-invoice copy of the document that action's MakeEinvCopy
    // asks for ("<count>;<definition number>;<action index>"): on the action
    // it names, with that action's form, printer and time limit. Nothing
    // when it names no action or one without a printer, or when that action
    // prints on a form that has no objects (logged).
    cPRINTEND PrintEinvoiceCopy(const std::string& path, const cPRACTION& action, const cFILEDATA& document,
                                bool pcl);

    // True when the print spooler answers, or came up within the wait.
    bool StartVerifyPrintSpooler();
    // Waits, SpoolerPollMs apart and at most ten times, for the print
    // spooler to answer.
    bool WaitForPendingStart();
    // The pause between two looks at a print spooler that is not there.
    static platform::DWORD SpoolerPollMs;

    // The forms by action number, from 1.
    std::map<std::int32_t, cXMLINFO> Forms;
    // The PCL commands of the document being dispatched.
    std::vector<cPCLCOMMAND> PclCommands;
    // Forms of the print actions that e-invoice copies print on, by file,
    // loaded when a copy first needs one and again when the file changed.
    std::map<std::string, cXMLINFO> CopyForms;
    // The line being composed for the day log (CLR labels).
    std::ostringstream Log;

    // The tick of this thread's last form-file check: each definition's
    // thread checks its own forms once a minute (the first a minute after
    // they were loaded).
    std::uint32_t LastXmlCheck;
    // Milliseconds a pass that found nothing waits before the next one.
    static constexpr platform::DWORD IdleSleepMs = 200;

protected:
    // Runs passes until the thread is asked to end: after a pass that found
    // nothing, or one that failed (logged), it pauses IdleSleepMs.
    void Execute() override;
    // One pass of that loop.
    virtual int RunPass() { return ProcessTempDir(); }

private:
    // The settings in force and this thread's definition in them.
    struct cSNAPSHOT {
        std::shared_ptr<const cSETTINGS> Settings;
        const cIFKEYMAP* Definition = nullptr;
    };
    // Throws std::out_of_range when the settings have no definition at the
    // thread's index.
    cSNAPSHOT Snapshot() const;
    // The definition's spool folder, without a trailing "/".
    static std::string SpoolFolder(const cSETTINGS& settings, std::int32_t number);
    // What the thread reports about a file once, not on every pass: the
    // conditions that last many passes (a file that does not open, a name
    // that cannot be used, a stage that is not there yet).
    enum class cTOPIC { Open, Name, Dispatch, Stopped };
    // Logs the line when it is new for this file and topic (or differs from
    // what was said last), until Forget or until the file leaves the folder.
    void LogOnce(const std::string& path, cTOPIC topic, const std::string& line);
    void Forget(const std::string& path, cTOPIC topic);
    // Whether a file of the spool folder may be taken now (its writer has
    // done with it); a file that does not open is reported once.
    bool Takeable(const std::string& path);
    // The form an e-invoice copy prints with (dispatch.cpp).
    const cXMLPAGEDATA& CopyForm(std::int32_t definition_index, std::int32_t action_index);
    // Moves the file's last write retry_seconds into the future (logged
    // when it cannot).
    void SetAside(const std::string& path, std::int32_t retry_seconds);
    // A working file whose document has no pages goes, with its raw
    // companion, into the spool folder's "error" folder, told in one line;
    // when it cannot be moved it is set aside for retry_seconds instead.
    void SetAsideWithoutPages(const std::string& path, std::int32_t retry_seconds);

    // Drops what is remembered of files (said lines, files that wait) that
    // the last listing of folder did not show.
    void ForgetGone(const std::string& folder);

    // True when path is a prepared file that waits (see waiting_), still
    // unchanged and within retry_seconds; forgets it otherwise.
    bool StillWaiting(const std::string& path, std::int32_t retry_seconds);

    void LogLine(const std::string& line) const;
    // Deletes the file, a failure logged as "Error N, while deleting
    // <path>"; the error, or ERROR_SUCCESS.
    platform::DWORD DeleteLogged(const std::string& path);

    const int index_;
    std::map<std::pair<std::string, cTOPIC>, std::string> said_;
    // Files kept on purpose where they cannot be handed on (a database copy
    // without a form, a document chained to its own definition): told once
    // a day, with why and what the operator can do.
    cDAILYNOTE kept_;
    // Prepared files (by path) that their dispatch left exactly as they
    // were: passed over, unchanged, until FileRetryTime seconds have gone by.
    struct cWAITING {
        std::uint64_t Size = 0;
        std::uint64_t LastWrite = 0;
        std::uint32_t Since = 0; // tick
    };
    std::map<std::string, cWAITING> waiting_;
    // Every file name of the last listing of the spool folder.
    std::set<std::string> listed_;
    // The rules of the definition's escape file, read and indexed once and
    // again only when the file changes.
    cESCFILE escapes_;

    // Gives a written hand-off set of the database copy to the queue; when
    // it is in place the copy is deleted, when it cannot be put in place
    // the failure's line is logged and the copy stays for a later pass.
    void HandOff(cHANDOFFSET set, const std::string& copy, std::function<std::string(platform::DWORD)> failure);
    // The database copies whose hand-off the queue has not put in place yet.
    std::mutex handoff_lock_;
    std::set<std::string> handoff_pending_;
    // Made with the first hand-off; its follow-ups use the members above,
    // so it goes first.
    std::unique_ptr<cHANDOFFQUEUE> handoffs_;
};
