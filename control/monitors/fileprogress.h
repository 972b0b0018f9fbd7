// What "File Processing Progress" shows and does: the documents that wait
// in the spool folder of every document definition ("Printer"), in the
// hand-off folder of every database definition ("Database (now)") and in
// its "delay" folder for a later retry ("Database (waiting)"); send now,
// delete, and the refresh countdown. The window (progressfiles.h) is a
// thin view over it.
#pragma once

#include "support/environ/environ.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

// The kinds of rows, in the order a pass lists them (the row's icon).
enum : int {
    PROGRESS_PRINTER = 0,
    PROGRESS_DB_NOW = 1,
    PROGRESS_DB_WAITING = 2,
};

struct cPROGRESSROW {
    int Kind = PROGRESS_PRINTER;
    int TabId = 0;
    std::string Type, TabIdText, Created, ExecuteAt, FileName; // the five columns
};

// One folder of a pass: its kind, definition number and listing pattern.
struct cWATCHEDFOLDER {
    int Kind = PROGRESS_PRINTER;
    int TabId = 0;
    std::string Folder;  // with a trailing "/"
    std::string Pattern; // Folder and the wildcard
};

// What one folder holds now: its rows, and the messages of times that could
// not be converted (shown to the operator).
struct cFOLDERLISTING {
    int Kind = PROGRESS_PRINTER;
    int TabId = 0;
    std::vector<cPROGRESSROW> Rows;
    std::vector<std::string> Messages;
};

// The spool root of the settings, with a trailing "/".
std::string SpoolRoot(const cSETTINGS& settings);

// The folders of one pass, in order: every document definition's spool
// folder, then every database definition's hand-off folder, then its
// "delay" folder, each by definition order.
std::vector<cWATCHEDFOLDER> WatchedFolders(const cSETTINGS& settings);

// Lists one folder. A folder that is missing lists nothing silently; any
// other listing error is written to the day log ("TFileProgressThread::
// onTimerExec: FindFirstFile(<pattern>) error <code>").
cFOLDERLISTING ListWatchedFolder(const cWATCHEDFOLDER& folder, std::int32_t db_retry_timeout);

// One listing pass over the settings' folders, handing each folder's
// listing on as it is made; it stops between folders once terminated.
void FileProgressPass(const cSETTINGS& settings, const std::atomic<bool>& terminated,
                      const std::function<void(cFOLDERLISTING)>& deliver);

// The rows of the window and what its buttons do to the files.
class cFILEPROGRESS {
public:
    // Replaces the rows of the listing's kind and definition by its rows
    // (appended at the end).
    void ApplyFolder(const cFOLDERLISTING& listing);

    // The file a row stands for.
    static std::string PathOf(const cSETTINGS& settings, const cPROGRESSROW& row);

    // The rows at the indexes (in list order), taken when the operator
    // chose them: the buttons act on these files, whatever passes change in
    // the list while a question is open.
    std::vector<cPROGRESSROW> Chosen(const std::vector<int>& selected) const;

    // Send now, for the chosen rows: a spool file's last-write time becomes
    // now, a delayed hand-off file moves back into its folder; a due
    // hand-off file is left alone. The messages to show, in order.
    static std::vector<std::string> SendNow(const cSETTINGS& settings, const std::vector<cPROGRESSROW>& chosen);
    // Deletes the files of the chosen rows; nothing is reported.
    static void Delete(const cSETTINGS& settings, const std::vector<cPROGRESSROW>& chosen);

    // The label under the list: the row count and " records", with the
    // countdown while it is above 0 (which it then lowers by one).
    std::string TickLabel();

    std::vector<cPROGRESSROW> Rows;
    // Seconds left to the next pass.
    int Countdown = 0;
};
