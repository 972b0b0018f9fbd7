// The one settings and environment object of a program.
//
// Every program with a main window (the control program, the processor, the
// database processor, the background-jobs program, the listener) builds one
// cENVIRON when its main window is created and reaches it through
// TheEnviron. It holds the program's paths and identity, the day log and
// its queue for the log service, the locks its threads share, and the
// settings read from the registry.
//
// Settings are an immutable snapshot. Some programs re-read their settings
// while their threads run; a reload therefore never edits the snapshot that
// readers hold: it copies the settings in force, lets the readers fill the
// copy and publishes the copy as a whole. A thread takes Settings() once for
// a piece of work and reads that snapshot to its end; the next piece sees
// the new one.
#pragma once

#include "platform/base/stringlist.h"
#include "platform/proc/sync.h"
#include "platform/proc/thread.h"
#include "platform/base/time.h"
#include "platform/base/winerror.h"
#include "support/text/strutil.h"
// Settings records filled by the registry readers.
#include "support/environ/logforward.h"
#include "support/settings/batchdata.h"
#include "support/settings/einvfield.h"
#include "support/settings/pdfindex.h"
#include "support/settings/ifkeymap.h"
#include "support/settings/scandir.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

class cLOGFORWARDER;
// The shared connection of the e-invoice e-mail lookup (environ_ado.cpp).
struct cEILOOKUP;
struct cEILOOKUPFREE {
    void operator()(cEILOOKUP* lookup) const;
};
namespace platform {
class TRegistry;
}

// Releases the regular-expression character tables.
struct cPCRETABLESFREE {
    void operator()(const unsigned char* tables) const;
};

// The settings read from the registry, with their values before any reader
// ran. Text is code page 1253; TempAscii is wide. Times of day are
// hour * 100 + minute.
struct cSETTINGS {
    bool Capture = false;
    bool AcceptTcp = true;
    bool BatchType = false;
    bool MySetGreek = false;
    bool AllowSourceEdit = false;
    bool RescanXmlForEmail = false;
    bool PrnServiceCheck = false;
    bool KeepBranchIdProp = true;
    bool Printing = true;
    std::int32_t SendFilePriority = 2;
    std::int32_t MoveVerify = 0;
    std::int32_t DbtWaitTime = 0;
    std::int32_t RestWaitTime = 3;
    std::int32_t ScanWaitTime = 60;
    std::int32_t TaxWaitTime = 120;
    std::int32_t UqryTimeout = 3600;
    std::int32_t DebugFlags = 0;

    std::u16string TempAscii;
    std::string FirstTempDir;
    std::string RdbmsTempDir;
    std::string ScanMetaDir;
    std::string ScanEmailDir;
    std::string ScanHRDir;
    std::string SrvDataDir;
    std::string UqueriesDir;
    std::string ScanEmailDbms;
    std::string ScanHRDbms;
    std::string MailDataPath;
    std::string ps2pdf_cmd;
    std::string ps2pdf_params;
    std::string SmtpHostPort, SmtpFrom, SmtpCc, SmtpBcc, SmtpSubject;
    // The mail relay's login and TLS: a relay that wants a login gets one,
    // and only over TLS; SmtpTls asks for STARTTLS without a login. Empty
    // and off by default: the plain relay of the local network. The
    // password is never logged.
    std::string SmtpUser, SmtpPassword;
    bool SmtpTls = false;
    std::string EmailSendFolder;
    // Folders (separated by ";") that output delivery and folder move
    // requests may act in; empty: the system's own folders.
    std::string DeliveryRoots;
    // Where the database processor writes the point-of-sale price list;
    // empty: "PLU.txt" in the data folder.
    std::string PriceListFile;
    std::string ClientSaveDir;
    // No reader: the control program's preferences show them.
    std::string SignRptSources, SignRptOutDir;

    std::int32_t EmailSendHow = 0;
    std::int32_t EmailSendAt = 0, ADrunAt = 0, RestartAt = 0;
    std::int32_t ADloadAfter = 120;
    std::int32_t StationId = 0;
    std::int32_t ListenPort = 20004;
    std::int32_t TcpTimeout = 0;
    // What an archive dropped into a parse folder may unpack to: megabytes
    // in all, and times its own size (below 1: these defaults).
    std::int32_t ZipMaxUnpackedMB = 2048;
    std::int32_t ZipMaxRatio = 100;
    std::int32_t PSTimerCheck = 600;
    std::int32_t EmailDbIdx = -1;
    std::int32_t DbRetryTimeout = 600;
    std::int32_t MvFilesInterval = 60;
    std::int32_t EmailScanInterval = 3600;
    std::int32_t HRScanInterval = 3600;
    std::int32_t EmailSendInterval = 5400;
    std::int32_t FileRetryTime = 600;
    std::int32_t file_upd_ms = 3600000;
    std::int32_t SignRptDaysBack = -1; // no reader, as above
    std::int32_t keep_logs_for = 0;
    std::int32_t keep_ps_for = 0;
    std::string BarcDllPath;

    // --- Database sources and e-invoice e-mails (environ_ado.cpp) ---
    // Source number -> its database source (RegReadAdo).
    std::map<std::int32_t, cPDFINDEX> AdoMap;
    // Field value -> its e-mail mapping; group number -> group name
    // (ReadEinvEmails, from the source numbered EmailDbIdx).
    std::map<std::string, cEINVFIELD> EinvEmails;
    std::map<std::int32_t, std::string> EinvGroups;
    // --- end of the database sources ---

    // --- Filled by the registry readers of the settings lists ---
    // Document definitions with their print actions, in the order of their
    // numbers.
    std::vector<cIFKEYMAP> Maps;
    // Fiscal device identifier (exact case) -> its data catalog folder.
    std::map<std::string, std::string> EafdssDevices;
    std::vector<std::string> EafdssActive;
    std::vector<cSCHEDULE> Schedules;
    std::vector<cSCANDIR> ScanDirs;
    // Property names that are not stored, whatever their case.
    std::set<std::string, NoCaseCompare> Neglected;
    cBATCHVAR BatchVar;
    // --- end of the lists ---
    std::map<std::string, std::map<std::string, std::string>> Substitutes;
    // "name=path" lines: files served to other machines under a name.
    platform::TStringList UpdServiceList;
};

class cENVIRON {
public:
    // Builds the defaults and runs the readers; reports nothing to its
    // caller (readers log their failures and keep the defaults).
    cENVIRON();
    // Stops the log forwarder first, then releases the locks and tables.
    ~cENVIRON();
    cENVIRON(const cENVIRON&) = delete;
    cENVIRON& operator=(const cENVIRON&) = delete;

    // --- Settings ----------------------------------------------------------

    // The settings in force. Hold the pointer for a whole piece of work.
    std::shared_ptr<const cSETTINGS> Settings() const;
    // Runs fill on a private copy of the settings in force and publishes the
    // copy as the new snapshot. Readers use it; reloads come from the main
    // thread, one at a time.
    template <class Fill>
    void UpdateSettings(Fill&& fill)
    {
        std::lock_guard<std::mutex> writer(settings_writer_);
        auto draft = std::make_shared<cSETTINGS>(*Settings());
        fill(*draft);
        Publish(std::move(draft));
    }

    // Readers that a program may call again to reload; each empties what it
    // fills, then reads.
    void RegReadUpdService();
    // The readers' own steps, on the snapshot being built.
    void RegReadUpdService(cSETTINGS& s);

    void InitLogFolder();

    // --- Registry readers of the settings ------------------------------------
    // Each empties what it fills, then reads, logs what it cannot read and
    // keeps the values it had. The forms without arguments publish a new
    // snapshot; the others fill the snapshot being built.
    //
    // General values, default folders, the port monitor's and the tax-signing
    // spooler's folders, the document definitions, the station number and
    // spool root write-backs, Ghostscript.
    void RegReadSettings();
    void RegReadSettings(cSETTINGS& s);
    void RegReadBatchData();
    void RegReadBatchData(cSETTINGS& s);
    void RegReadEafdss();
    void RegReadEafdss(cSETTINGS& s);
    void RegReadScanDirs();
    void RegReadScanDirs(cSETTINGS& s);
    void RegReadScheduler();
    void RegReadScheduler(cSETTINGS& s);
    void RegReadNeglected();
    void RegReadNeglected(cSETTINGS& s);
    void RegReadSubstitute();
    void RegReadSubstitute(cSETTINGS& s);
    // The tax-signing spooler's "levyspooler.xml" in the maker's folder;
    // true when it gave ClientSaveDir (and MailDataPath with it).
    bool ReadLevySpoolerXml(cSETTINGS& s);
    // The document definitions and their print actions into Maps, which the
    // caller has emptied (part of RegReadSettings).
    void RegReadMaps(cSETTINGS& s);
    // Fills one print action from the key (under the registry object's
    // root); a key that does not open leaves the action as it is.
    void RegReadPrintAction(platform::TRegistry& reg, const std::string& key, cPRACTION& action);
    // --- end of the registry readers of the settings ---

    // --- Database sources and the e-invoice e-mail tables (environ_ado.cpp) ---
    // The numbered subkeys of "ADO" into AdoMap; makes each source's working
    // folder and starts the folder-tree threads of its folders.
    void RegReadAdo();
    void RegReadAdo(cSETTINGS& s);
    // ORVIK_EMAIL and ORVIK_EGRP of the source numbered EmailDbIdx into
    // EinvEmails and EinvGroups, over a connection of its own; errors are
    // logged, what was read before stays.
    void ReadEinvEmails();
    void ReadEinvEmails(cSETTINGS& s);
    // The mapping of one field value, asked of the database over one
    // connection that the program keeps for all lookups (one lookup at a
    // time, from any thread); null when no row matches or the lookup fails.
    std::unique_ptr<cEINVFIELD> EiReadEmail(const std::string& value);
    // The lookup's connection and its lock, made at the first lookup.
    std::unique_ptr<cEILOOKUP, cEILOOKUPFREE> EiLookup;
    std::once_flag EiLookupOnce;
    // --- end of the database sources ---

    // --- The day log ----------------------------------------------------------

    // One line into the day file and, once LogLock exists, into LogQueue. A
    // null text logs nothing. Never fails its caller: failures of the day
    // file go to the system log.
    void LogMessage(const char* text);
    void LogMessage(const std::string& text);
    void LogMessage(const std::ostringstream& stream);
    // LogMessage at a given local time (its date picks the day file).
    void LogMessageAt(const platform::SYSTEMTIME& now, const char* text);
    // Several lines at once, in their order, with the time of the call.
    void LogMessages(const std::vector<std::string>& texts);

    // One entry into "EafdssFwd.log" (the processor's fiscal forwarding).
    void LogEafdssFwd(const std::string& text);
    void LogEafdssFwd(const std::ostringstream& stream);

    // Deletes the day-log files ("yyyymmdd" and the extension, ".log" when
    // none is given) directly in the folder (the data folder when none is
    // given) whose last-write time is at or before cut_off (local time).
    void ClearOldLogs(const char* folder, const char* ext, platform::TDateTime cut_off);

    // Creates LogLock when it does not exist yet and starts the log
    // forwarder thread; the main window calls it right after construction.
    void StartLogForwarder();

    // --- File actions -----------------------------------------------------------

    // Moves source to target (1253 names) with the MoveFileEx flags,
    // checking a copy by size or SHA-1 as MoveVerify says. 0 or the Windows
    // error.
    platform::DWORD MoveFileVerify(const std::string& source, const std::string& target,
                                   platform::DWORD flags);
    // Ghostscript: PostScript into PDF; true when the PDF exists under its
    // name. A run that outlasts Ps2PdfTimeLimitMs is ended.
    bool convert_ps2pdf(const std::string& ps_path, const std::string& pdf_path);
    // True when a file last written at this time has rested RestWaitTime
    // seconds (or when the time cannot be converted).
    bool IsFileRested(const platform::FILETIME& last_write);
    void ReadExeVersion();
    void RegUpdateAppPath();

    // --- Sequence counter and service information file ---------------------
    // (environ_counter.cpp, environ_srvinfo.cpp)

    // Draws from "counter.dat" in DataDir: with increment the next number,
    // without it the last one drawn; -1 on any failure (logged). A counter
    // at its largest value (2147483647) draws no more: -1 and a log line,
    // the file unchanged.
    std::int32_t GetCounter(bool increment);
    // Sets ParentPath and StartedByService, then WriteServiceInfo.
    void UpdateServiceInfo(const std::string& program_file_name);
    // Records "<program_file_name>=1" (started by the service) or "=0" in
    // SrvDataDir's "ServiceInfo.dat".
    void WriteServiceInfo(const std::string& program_file_name);
    // The lines of "ServiceInfo.dat" (the list is emptied first).
    void ReadServiceInfo(platform::TStringList& list);

    // --- Identity, folders, run-time state ----------------------------------------

    bool OsIs64Bit = false;
    bool StartedByService = false;
    std::string ExeDir;   // the program's folder, no trailing "/"
    std::string Version;  // "major.minor.release.build"
    std::string RegBase;  // under HKEY_LOCAL_MACHINE
    std::string DataDir;  // data and log folder
    std::string UserName;
    std::string ParentPath;
    // TCP port of the local log service; no setting changes it.
    std::int32_t LogPort = 20110;
    // Milliseconds a Ghostscript run may take before it is ended.
    platform::DWORD Ps2PdfTimeLimitMs = 10 * 60 * 1000;

    // Log lines waiting for the log service, oldest first, under LogLock.
    // Past LogQueueLimit lines the oldest that are not being sent go, and a
    // note in their place says how many went.
    cLOGQUEUE LogQueue;
    std::size_t LogQueueLimit = 10000;

    std::unique_ptr<platform::TCriticalSection> PrinterCheckLock;
    std::unique_ptr<platform::TCriticalSection> PrintThreadsLock;
    std::unique_ptr<platform::TCriticalSection> LogLock;
    // The log forwarder; null when none runs.
    std::unique_ptr<cLOGFORWARDER> LogThread;
    // Printer name -> the print thread last started for it (under
    // PrintThreadsLock). Shared: a folder thread that waits for its print
    // thread still reads the result after a stop of all threads has taken
    // the thread out of the map.
    std::map<std::string, std::shared_ptr<platform::TThread>, NoCaseCompare> PrintThreads;
    // Character tables for regular expressions on 1253 text; null: none.
    std::unique_ptr<const unsigned char, cPCRETABLESFREE> PcreTables;

private:
    void Publish(std::shared_ptr<const cSETTINGS> settings);
    void QueueLogLine(const platform::SYSTEMTIME& now, const std::string& line);
    // "Error <error><what><path>": a failed step on a shared data file.
    void LogFileError(platform::DWORD error, const char* what, const std::string& path);

    mutable std::mutex settings_mutex_;
    std::mutex settings_writer_;
    std::shared_ptr<const cSETTINGS> settings_;

};

// The program's one environment; null until its main window creates it.
extern cENVIRON* TheEnviron;

// A line for the day log of the program's environment; library code used
// before there is one (or without one, as the tools do) stays silent.
void LogToEnviron(const std::string& text);

// Appends one day-log line to the day file of now's date in folder: the
// time, this process's letter and the text with line breaks and tabs made
// blanks and runs of blanks one blank. Code that has no environment of its
// own (the barcode library inside another program) logs through it.
// False when the day file could not be opened or locked (told to the
// system log); written, when given, receives the line without CR LF.
bool AppendDayLogLine(const std::string& folder, const platform::SYSTEMTIME& now, const char* text,
                      std::string* written = nullptr);
// Several lines of one moment with one opening of the day file: the
// writers of a run of files log it without opening the file for each line.
bool AppendDayLogLines(const std::string& folder, const platform::SYSTEMTIME& now,
                       const std::vector<std::string>& texts, std::vector<std::string>* written = nullptr);

// Guards "EafdssFwd.log"; the processor creates it at start, null elsewhere.
extern platform::TCriticalSection* LogEafdssLock;

// The letter of the log lines of a program file name: F control program,
// L listener, X processor, D database processor, C background jobs, U any
// other.
char ProgramLetterOf(const std::string& program_file_name);
// The letter of this process, chosen at the first call from the logical
// program file name and kept.
char ProgramLetter();

// Keeps the PostScript input of a suspiciously small PDF in "pskeep".
void CopyPsIfNeeded(cENVIRON* env, const std::string& ps_path, const std::string& pdf_path);
// The name of the user running the program.
std::string GetCurrentUserName();
// The data and log folder: TESKLOGD (an empty one counts as unset), else
// "Tesk Marlov/Orvik" in the common application data folder, else the
// program's folder.
std::string DataFolderPath();

// The tax-signing spooler's mail folder from its registry key
// ("ClientSaveDir" followed by "/mail"); mail_dir is left as it is when the
// key or the value is missing or empty. Errors go to env's log (TheEnviron's
// when none is given).
void RegReadLevySpoolerMailDir(std::string& mail_dir, cENVIRON* env = nullptr);
