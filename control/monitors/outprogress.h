// What "File Output Progress" shows and does: the output files that wait
// in the output queue ("outdir" under the spool root) with the destination
// their ".say" description names; delete, edit one description's
// destination, and replace a text in every description. The window
// (progressout.h) is a thin view over it.
#pragma once

#include "support/documents/outqueue.h"
#include "support/environ/environ.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

struct cOUTROW {
    std::string Filename, Created, Output; // the three columns
};

// The output queue folder of the settings (no trailing "/").
std::string OutputQueueFolder(const cSETTINGS& settings);
// Which files are queued and their descriptions: support/documents/outqueue.h.
// The value of the first line of the description whose name is OUTPATH
// (case ignored); empty when there is none or the file cannot be read.
std::string ReadOutpath(const std::string& say_path);

// One pass over the queue: the queued files and their destinations, in the
// order of the listing; it stops early once terminated. A listing that
// fails gives no files; an error other than a missing folder is written to
// the day log.
std::vector<cOUTROW> ListOutputQueue(const cSETTINGS& settings, const std::atomic<bool>& terminated);

// A description's text with its destination set: the first OUTPATH line
// gets the new value and every other line stays as it was; without such a
// line, "OUTPATH=" and the value come first. Lines end with CR LF.
std::string SetOutpath(const std::string& say_text, const std::string& destination);
// Every occurrence of what replaced by with (case counted, or ignored as
// the Greek Windows locale ignores it).
std::string ReplaceAll(const std::string& text, const std::string& what, const std::string& with,
                       bool case_sensitive);

class cOUTPROGRESS {
public:
    // Brings the rows in step with a pass: rows of files seen are updated
    // in place (matched by name, case ignored), new files are appended, and
    // rows of files that went are removed.
    void ApplyPass(const std::vector<cOUTROW>& seen);

    // The names of the rows at the indexes (in list order), or of every
    // row, taken when the operator chose them: the buttons act on these
    // files, whatever passes change in the list while a dialog is open.
    std::vector<std::string> Chosen(const std::vector<int>& selected) const;
    std::vector<std::string> AllNames() const;

    // Deletes the named queued files and their descriptions; nothing is
    // reported.
    static void Delete(const std::string& queue, const std::vector<std::string>& names);
    // Sets the destination in the description of the named queued file,
    // keeping its other lines; true (and the "Output" of its row, when it
    // still has one, set) when it was written. A file that has left the
    // queue gets no description.
    bool Edit(const std::string& queue, const std::string& name, const std::string& destination);
    // Replaces the text in the description of every named file; the number
    // of descriptions written. A description that cannot be read is
    // skipped.
    static int Replace(const std::string& queue, const std::vector<std::string>& names, const std::string& what,
                       const std::string& with, bool case_sensitive);

    // The label under the list: the row count and " files left", with the
    // countdown while it is above 0 (which it then lowers by one).
    std::string TickLabel();

    std::vector<cOUTROW> Rows;
    int Countdown = 0;
};
